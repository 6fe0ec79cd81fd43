// The conformance cases on the Win32 backend.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it builds on.
#include <commctrl.h>

#include "tests/conformance/backend.h"

namespace quillory::conformance {

void dropPostedTasks() {}

}  // namespace quillory::conformance

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    return RUN_ALL_TESTS();
}
