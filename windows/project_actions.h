// What the main window does with a listed project's stored path: open it,
// show it in its folder, copy it, open a terminal there, and mark the
// listed projects whose paths cannot be reached. None of it changes the
// catalogue.
#pragma once

#include <cstdint>

#include "app/toolkit.h"
#include "store/project_store.h"

namespace quillory::projectActions {

// Each acts on the project as the list showed it. Open, reveal and
// openTerminal first check the project's path off the GUI thread, and act
// once its answer comes back there.
void open(const ShownProject& project);
void reveal(const ShownProject& project);
void copyPath(const ShownProject& project);
void openTerminal(const ShownProject& project);

// Starts checking the paths of the projects the list shows, and greys the
// items whose paths are missing or cannot be reached as the answers come;
// an earlier round's answers are dropped.
void markUnreachable(const toolkit::Window& window, std::string_view list);

}  // namespace quillory::projectActions
