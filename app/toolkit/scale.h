// How a layout grows on a screen with more pixels to the inch, or on a
// desktop that asks for larger text: every table rectangle and font height
// by the same factor, on every backend alike.
#pragma once

#include <cstdint>

#include "app/toolkit.h"

namespace quillory::toolkit {

// A factor as a fraction: the window's DPI over 96 on Win32, the desktop's
// text resolution over 96 dpi on GTK. The default leaves everything as the
// tables give it.
struct Scale {
    int numerator = 96;
    int denominator = 96;
    constexpr bool operator==(const Scale&) const = default;
};

// A length of a table at this scale: the nearest whole pixel, halves up (as
// Win32's MulDiv rounds).
constexpr int scaled(int pixels, Scale s) {
    if (s.denominator <= 0 || s.numerator <= 0) return pixels;
    const std::int64_t product = std::int64_t(pixels) * s.numerator;
    return int((product + s.denominator / 2) / s.denominator);
}

// A font's character height at this scale, rounded down. A text that fills
// its rectangle exactly at 96 dpi (n characters of height h in n × h pixels)
// then still fits at every scale: n × floor(h·s) ≤ round(n·h·s). Rounded to
// the nearest, 8 characters of 21 px would take 256 px of a 252 px label at
// 150 %.
constexpr int scaledFont(int pixels, Scale s) {
    if (s.denominator <= 0 || s.numerator <= 0) return pixels;
    return int(std::int64_t(pixels) * s.numerator / s.denominator);
}

struct Rectangle {
    int left, top, width, height;
    constexpr bool operator==(const Rectangle&) const = default;
};

// A control's table rectangle at this scale.
constexpr Rectangle scaled(const Control& c, Scale s) {
    return {scaled(c.left, s), scaled(c.top, s), scaled(c.width, s), scaled(c.height, s)};
}

}  // namespace quillory::toolkit
