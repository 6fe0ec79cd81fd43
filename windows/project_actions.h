// What the main window does with a listed project's stored path: open it,
// show it in its folder, copy it, open a terminal there, and mark the
// listed projects whose paths cannot be reached. None of it changes the
// catalogue.
#pragma once

#include <cstdint>

#include "app/toolkit.h"

namespace quillory::projectActions {

// Open, reveal and openTerminal first check the project's path off the GUI
// thread, and act once its answer comes back there.
void open(std::int32_t index);
void reveal(std::int32_t index);
void copyPath(std::int32_t index);
void openTerminal(std::int32_t index);

// Starts checking the paths of the projects the list shows, and greys the
// items whose paths are missing or cannot be reached as the answers come;
// an earlier round's answers are dropped.
void markUnreachable(const toolkit::Window& window, std::string_view list);

}  // namespace quillory::projectActions
