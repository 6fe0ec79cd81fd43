// Files dropped from the file manager onto a GTK window, as URI lists.
#pragma once

#include "app/toolkit/gtk/widgets_gtk.h"

namespace quillory::toolkit::gtk {

// Files dropped onto the window go to the handler of the edit box they
// land on, else to the window's. Every edit box of such a window takes
// files only.
void acceptDrops(Instance& inst);

}  // namespace quillory::toolkit::gtk
