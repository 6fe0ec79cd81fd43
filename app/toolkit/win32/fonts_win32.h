// The fonts the Win32 backend gives its controls, at a window's DPI. The
// caller owns each font made.
#pragma once

#include <windows.h>

#include "app/toolkit.h"

namespace quillory::toolkit::win32 {

// The system's GUI font for this DPI.
HFONT defaultFont(UINT dpi);

// The named face at the layout's character height scaled to this DPI
// (rounded down, scale.h), or where a system lacks it the same face under
// the name that system knows it by.
HFONT namedFont(const Font& font, UINT dpi);

}  // namespace quillory::toolkit::win32
