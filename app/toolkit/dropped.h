// A dropped file's path as the windows get it (toolkit::Dropped), from the
// path as the platform names it.
#pragma once

#include <string_view>

#include "app/toolkit.h"

namespace quillory::toolkit {

// From a path in UTF-8, and the path as the platform names it.
Dropped droppedPath(std::string_view utf8, std::filesystem::path native);

// A path whose name is not valid text in the platform's encoding.
Dropped notText(std::filesystem::path native);

}  // namespace quillory::toolkit
