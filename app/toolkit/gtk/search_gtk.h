// Type-to-find in a GTK list (app/toolkit/type_to_find.h decides it): the
// list's input method, the keys a search takes, and the box that shows it.
#pragma once

#include "app/toolkit/gtk/widgets_gtk.h"

namespace quillory::toolkit::gtk {

// Gives a list with an onFind its input method, whose committed text goes
// to the window's search.
void makeSearchable(ControlWidget& list);
// The keys a search takes while it is on, and the characters that start
// or extend one; true when the search used the key.
bool searchKey(Instance& inst, ControlWidget& list, GdkEventKey* event);
// Ends the window's search, if one is on: a click on the list.
void endSearch(Instance& inst);

}  // namespace quillory::toolkit::gtk
