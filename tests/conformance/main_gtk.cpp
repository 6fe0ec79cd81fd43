// The conformance cases on the GTK backend, on the display DISPLAY names.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>

#include "tests/conformance/backend.h"

namespace quillory::conformance {

void dropPostedTasks() {}

}  // namespace quillory::conformance

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // GTK runs threads of its own: a death test starts the program afresh
    // rather than fork it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!gtk_init_check(&argc, &argv)) {
        std::fputs("no display to open windows on\n", stderr);
        return 1;
    }
    return RUN_ALL_TESTS();
}
