// The warning that names the project to delete, and the prompt after it.
#pragma once

#include "app/toolkit.h"
#include "store/project_store.h"

namespace quillory {

namespace DeleteWarningWindow {
extern const toolkit::Window layout;
// Warns before removing project, as the main window showed it.
void loadFor(const ShownProject& project);
void onCreated();
void onConfirmClicked();
void onBackClicked();
}  // namespace DeleteWarningWindow

namespace DeletedPromptWindow {
extern const toolkit::Window layout;
void onConfirmClicked();
}  // namespace DeletedPromptWindow

}  // namespace quillory
