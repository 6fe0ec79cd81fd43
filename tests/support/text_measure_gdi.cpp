// Texts measured with GDI, in the fonts the Win32 backend gives the control
// at the scale's DPI, broken into lines as a static control breaks them.
#include <windows.h>

#include <string>

#include "app/toolkit/win32/fonts_win32.h"
#include "store/gbk_codec.h"
#include "tests/support/text_measure.h"

namespace quillory::testing {

using namespace toolkit;

Measured measureText(const Control& c, Scale scale, int wrapWidth) {
    const UINT dpi = UINT(scaled(USER_DEFAULT_SCREEN_DPI, scale));
    HFONT font = c.font.face.empty() ? win32::defaultFont(dpi) : win32::namedFont(c.font, dpi);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ before = SelectObject(dc, font);
    const std::u16string units = codec::gbkToUtf16(c.text);
    const std::wstring text(units.begin(), units.end());
    RECT r{0, 0, wrapWidth > 0 ? wrapWidth : 0, 0};
    UINT format = DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS;
    format |= wrapWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE;
    DrawTextW(dc, text.c_str(), int(text.size()), &r, format);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, before);
    DeleteDC(dc);
    DeleteObject(font);
    const int lineHeight = metrics.tmHeight > 0 ? int(metrics.tmHeight) : 1;
    return {int(r.right - r.left), int(r.bottom - r.top), int(r.bottom - r.top) / lineHeight};
}

}  // namespace quillory::testing
