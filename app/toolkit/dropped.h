// A dropped file's path as the windows get it (toolkit::Dropped), from the
// path as the platform names it.
#pragma once

#include <string_view>

#include "app/toolkit.h"

namespace quillory::toolkit {

// From a path in UTF-8.
Dropped droppedPath(std::string_view utf8);

}  // namespace quillory::toolkit
