// Files and folders dropped from the file manager as new projects' paths.
#pragma once

#include <span>
#include <string_view>

#include "app/toolkit.h"

namespace quillory::droppedPaths {

// The path's last component, the name a project there is given: trailing
// separators ("\" or "/") are left out; a path with no component (a drive
// or the root) names itself.
Text lastComponent(std::string_view gbkPath);

// A drop onto a path box: the box takes the first item's path, and the
// name box its last component when it is empty. A path a project cannot
// store is refused with a notice that says why; true when the drop was
// taken.
bool intoBoxes(const toolkit::Window& window, std::string_view pathBox, std::string_view nameBox,
               std::span<const toolkit::Dropped> items);

}  // namespace quillory::droppedPaths
