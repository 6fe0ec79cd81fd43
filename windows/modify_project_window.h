// The window that shows a project's stored texts beside editable copies and
// stores the copies, and its prompt.
#pragma once

#include "app/toolkit.h"
#include "store/project_store.h"

namespace quillory {

namespace ModifyProjectWindow {
extern const toolkit::Window layout;
// Opens the window on project, as the main window showed it.
void loadFor(const ShownProject& project);
void onCreated();
void onConfirmClicked();
void onCancelClicked();
void onPathDropped(std::span<const toolkit::Dropped> items);
}  // namespace ModifyProjectWindow

namespace ModifiedPromptWindow {
extern const toolkit::Window layout;
void onConfirmClicked();
}  // namespace ModifiedPromptWindow

}  // namespace quillory
