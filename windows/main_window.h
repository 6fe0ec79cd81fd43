// The start-up window: the list of projects, the selected project's
// description and path, the count, and the buttons that open the others.
#pragma once

#include "app/toolkit.h"
#include "store/project_store.h"

namespace quillory::MainWindow {

extern const toolkit::Window layout;

void onCreated();
void onListItemSelected();
void onListItemActivated();
void onListContextMenu();
bool onListFind(std::string_view text, int direction, bool starting);
void onFilesDropped(std::span<const toolkit::Dropped> items);
void onAddClicked();
void onModifyClicked();
void onDeleteClicked();
void onAboutClicked();
void onExitClicked();

// Routines the other windows call, also while this one lies disabled.
void refreshList();
void showCount();
// Takes project as the selection that the next refresh keeps: the project a
// change has just made of the selected one.
void follow(const ShownProject& project);

}  // namespace quillory::MainWindow
