// The conformance cases on the headless backend.
#include "app/toolkit/headless/driver.h"
#include "tests/conformance/backend.h"

namespace quillory::conformance {

void dropPostedTasks() {
    toolkit::headless::awaitPosted();
    toolkit::headless::reset();
}

}  // namespace quillory::conformance
