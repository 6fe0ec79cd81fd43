// The fonts of the Win32 backend: the system's GUI font and the faces the
// layouts name, at a DPI.
#include "app/toolkit/win32/fonts_win32.h"

#include <string>
#include <utility>
#include <vector>

#include "app/toolkit/scale.h"
#include "store/gbk_codec.h"

namespace quillory::toolkit::win32 {
namespace {

int CALLBACK noteFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool installed(const std::wstring& face) {
    LOGFONTW query{};
    query.lfCharSet = DEFAULT_CHARSET;
    face.copy(query.lfFaceName, LF_FACESIZE - 1);
    bool found = false;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &query, noteFound, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

// The named face, or where a system lacks it the same face under the name
// that system knows it by. Without any of them the font mapper picks a
// Chinese face by the character set.
std::wstring faceFor(std::string_view gbkFace) {
    static std::vector<std::pair<std::wstring, std::wstring>> known;  // asked for, found
    const std::u16string units = codec::gbkToUtf16(gbkFace);
    std::wstring face(units.begin(), units.end());
    for (const auto& [asked, found] : known)
        if (asked == face) return found;
    std::vector<std::wstring> candidates{face};
    if (face == L"楷体_GB2312") candidates.insert(candidates.end(), {L"楷体", L"KaiTi"});
    if (face == L"黑体") candidates.push_back(L"SimHei");
    std::wstring found = face;
    for (const auto& candidate : candidates) {
        if (installed(candidate)) {
            found = candidate;
            break;
        }
    }
    known.emplace_back(face, found);
    return found;
}

}  // namespace

HFONT defaultFont(UINT dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
        return CreateFontIndirectW(&metrics.lfMessageFont);
    LOGFONTW font{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    font.lfHeight = MulDiv(font.lfHeight, int(dpi), int(GetDpiForSystem()));
    return CreateFontIndirectW(&font);
}

HFONT namedFont(const Font& font, UINT dpi) {
    LOGFONTW lf{};
    lf.lfHeight = -scaledFont(font.height, Scale{int(dpi), USER_DEFAULT_SCREEN_DPI});
    lf.lfWeight = font.weight;
    lf.lfCharSet = GB2312_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    faceFor(font.face).copy(lf.lfFaceName, LF_FACESIZE - 1);
    return CreateFontIndirectW(&lf);
}

}  // namespace quillory::toolkit::win32
