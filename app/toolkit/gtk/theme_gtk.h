// A window's look on GTK: the fonts the layouts name, with families that
// hold the same characters, and the colours of the user's GTK theme for
// everything a layout leaves to the system.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "app/toolkit.h"
#include "app/toolkit/scale.h"

namespace quillory::toolkit::gtk {

struct Palette {
    GdkRGBA window, windowText;        // the window and its labels and buttons
    GdkRGBA box, boxText;              // edit boxes and lists
    GdkRGBA selection, selectionText;  // a list's selected item
    GdkRGBA unreachable;               // a noted item's text
};

// The theme's colours, as read last.
const Palette& palette();

// The CSS of a window: its fonts at the scale, the theme's colours, and the
// colours its layout sets itself.
std::string styleCss(const Window& window, Scale scale);

// The families, as a CSS list, that stand for a font face a layout names;
// the empty face is the system's default GUI font.
std::string fontFamily(std::string_view face);

// The default GUI font's character height, in pixels at 96 dpi.
inline constexpr int defaultFontHeight = 12;

// Reads the theme's colours, once; restyle runs whenever the user changes
// the theme or its dark variant.
void watchTheme(void (*restyle)());

}  // namespace quillory::toolkit::gtk
