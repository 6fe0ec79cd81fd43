// How a backend lays out a control's text: in the control's font at a scale,
// as the window at that scale shows it.
#pragma once

#include "app/toolkit.h"
#include "app/toolkit/scale.h"

namespace quillory::testing {

struct Measured {
    int width = 0, height = 0;  // pixels the text takes
    int lines = 0;
};

// The control's table text in its font at the scale; broken into lines
// at `wrapWidth` pixels when that is above 0.
Measured measureText(const toolkit::Control& control, toolkit::Scale scale, int wrapWidth);

}  // namespace quillory::testing
