// The GTK backend's windows and controls as its units share them: each
// window of a layout (Instance) and the widgets of its controls.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/toolkit.h"
#include "app/toolkit/cut_text.h"
#include "app/toolkit/scale.h"
#include "app/toolkit/type_to_find.h"

namespace quillory::toolkit::gtk {

// Texts cross into GTK as UTF-8.
std::string utf8(std::string_view gbk);
Text gbk(const char* utf8Text);

struct Instance;
struct ItemModel;  // a list's rows

struct ControlWidget {
    const Control* layout = nullptr;
    GtkWidget* widget = nullptr;  // the label, button, entry, text view or tree view
    GtkWidget* box = nullptr;     // what sits in the GtkFixed
    Instance* owner = nullptr;
    bool userInput = false;  // a list's selection may change only by the user's hand
    bool programmatic = false;
    // What the control does not show of its text (UTF-8, LF line breaks),
    // with the position of its "…" in characters.
    cut::Rest<std::string> rest;
    bool settingText = false;  // the program, not the user, changes the text
    // A list's rows; while it fills, its view is without them (detached),
    // until the idle source `attaching` gives them back.
    ItemModel* items = nullptr;
    bool detached = false;
    guint attaching = 0;
    // A searching list's input method: characters typed into it, an input
    // method's committed text included, go to its search.
    GtkIMContext* input = nullptr;
    ~ControlWidget();
};

struct Instance {
    const Window* layout = nullptr;
    GtkWidget* window = nullptr;
    std::vector<std::unique_ptr<ControlWidget>> controls;
    GMainLoop* modalLoop = nullptr;
    bool destroying = false;
    GtkWidget* fixed = nullptr;       // holds the controls
    GtkCssProvider* style = nullptr;  // the window's fonts and colours
    Scale scale;                      // the desktop's text scale the window is laid out at
    // Type-to-find in the window's list and its box (made with the first
    // search).
    rules::Search search;
    GtkWidget* searchBox = nullptr;
    ~Instance() {
        if (style) g_object_unref(style);
    }
};

// The program's windows, bottom to top.
extern std::vector<std::unique_ptr<Instance>> instances;

// A widget put into the window's GtkFixed after it was built is one more
// child of the window's accessible.
void adopt(Instance& inst, GtkWidget* widget);

}  // namespace quillory::toolkit::gtk
