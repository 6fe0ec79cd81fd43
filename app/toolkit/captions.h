// Which label captions which control, read once from a window's table for
// every backend: a screen reader names an edit box or a list box by its
// caption (Control::labelledBy), and a message window by its message
// (Window::describedBy).
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "app/toolkit.h"

namespace quillory::toolkit::captions {

// The row of the label that captions `row`; -1 when none does, or when the
// name given is not a label of the table.
int labelRow(std::span<const Control> controls, size_t row);

// The accessible name a caption's text gives (GBK): the text less a
// trailing colon, full-width or not.
std::string_view nameFrom(std::string_view caption);

// The rows of the labels that hold the window's message (describedBy), in
// its order; a name that is no label of the table is left out.
std::vector<size_t> messageRows(const Window& window);

// Every row once, in the order the controls are to be made: each caption
// label directly before the control it captions, the rest in table order.
std::vector<size_t> creationOrder(std::span<const Control> controls);

}  // namespace quillory::toolkit::captions
