// The window that adds projects one after the other, and its prompt.
#pragma once

#include "app/toolkit.h"

namespace quillory {

namespace AddProjectWindow {
extern const toolkit::Window layout;
void onCreated();
void onAddClicked();
void onCancelClicked();
void onPathDropped(std::span<const toolkit::Dropped> items);
// Loads the window with its name and path boxes filled, as after a drop.
void loadWith(std::string_view name, std::string_view path);
}  // namespace AddProjectWindow

namespace AddedPromptWindow {
extern const toolkit::Window layout;
void onConfirmClicked();
}  // namespace AddedPromptWindow

}  // namespace quillory
