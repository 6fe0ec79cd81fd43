// Port calls that no backend may let pass quietly.
#pragma once

#include <string_view>

#include "app/toolkit.h"

namespace quillory::toolkit {

// A call that names a control its window's table does not hold is a
// programming error on every backend: it is reported on standard error and
// the program stops, instead of the call quietly doing nothing.
[[noreturn]] void noSuchControl(const Window& window, std::string_view name);

}  // namespace quillory::toolkit
