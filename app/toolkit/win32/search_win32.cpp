#include <windows.h>
// After windows.h, which they build on.
#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "app/toolkit/win32/windows_win32.h"

namespace quillory::toolkit::win32 {
namespace {

// The search's clock: the system's uptime in milliseconds, whole (a long,
// 32 bits here, would overflow after 24.8 days).
std::int64_t nowMs() {
    return std::int64_t(GetTickCount64());
}

ControlWindow* searchingList(Instance& inst) {
    for (auto& c : inst.controls)
        if (c.layout->kind == Kind::listBox && c.layout->onFind) return &c;
    return nullptr;
}

// Shows the window's search as it stands: its text in a box over the
// list's top right edge, red when nothing matches; no box when none is on.
void showSearch(Instance& inst) {
    ControlWindow* list = searchingList(inst);
    if (!inst.search.on() || !list) {
        if (inst.searchBox) ShowWindow(inst.searchBox, SW_HIDE);
        return;
    }
    if (!inst.searchBox) {
        inst.searchBox =
            CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_BORDER | SS_NOPREFIX, 0, 0, 0, 0,
                            inst.hwnd, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    // The list's font as it is now: a change of DPI replaces the fonts.
    SendMessageW(inst.searchBox, WM_SETFONT, SendMessageW(list->hwnd, WM_GETFONT, 0, 0), FALSE);
    const std::wstring text = wide(inst.search.text());
    SetWindowTextW(inst.searchBox, text.c_str());
    SIZE size{};
    HDC dc = GetDC(inst.searchBox);
    HGDIOBJ before =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(list->hwnd, WM_GETFONT, 0, 0)));
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
    SelectObject(dc, before);
    ReleaseDC(inst.searchBox, dc);
    const int width = size.cx + 8, height = size.cy + 4;
    RECT place;
    GetWindowRect(list->hwnd, &place);
    MapWindowPoints(nullptr, inst.hwnd, reinterpret_cast<POINT*>(&place), 2);
    SetWindowPos(inst.searchBox, HWND_TOP, std::max(place.left, place.right - width - 4),
                 std::max(0L, place.top - height / 2), width, height,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(inst.searchBox, nullptr, TRUE);
}

// The window and the list a message goes to, when the list searches.
std::pair<Instance*, ControlWindow*> searchTarget(const MSG& msg) {
    auto [inst, c] = targetOf(msg.hwnd);
    if (!c || c->layout->kind != Kind::listBox || !c->layout->onFind) return {nullptr, nullptr};
    return {inst, c};
}

}  // namespace

void endSearch(Instance& inst) {
    if (!inst.search.on()) return;
    inst.search.end();
    showSearch(inst);
}

// The keys a search takes while it is on; true when it used the key.
bool searchKey(const MSG& msg) {
    if (msg.message != WM_KEYDOWN) return false;
    auto [inst, list] = searchTarget(msg);
    if (!list) return false;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    rules::SearchKey key;
    switch (msg.wParam) {
        case VK_BACK:
            key = rules::SearchKey::backspace;
            break;
        case VK_ESCAPE:
            key = rules::SearchKey::escape;
            break;
        case VK_DOWN:
            key = rules::SearchKey::next;
            break;
        case VK_UP:
            key = rules::SearchKey::previous;
            break;
        case VK_F3:
            key = shift ? rules::SearchKey::previous : rules::SearchKey::next;
            break;
        case VK_RETURN:
            key = rules::SearchKey::enter;
            break;
        default:
            return false;
    }
    const bool used = inst->search.key(*list->layout, key, nowMs);
    showSearch(*inst);
    return used;
}

// A character typed into a searching list, an input method's included,
// goes to its search instead of the list's own jump to an item; true when
// the search took it. The mouse on the list ends a search.
bool searchInput(const MSG& msg) {
    const bool character = msg.message == WM_CHAR || msg.message == WM_IME_CHAR;
    const bool click = msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN;
    if (!character && !click) return false;
    auto [inst, list] = searchTarget(msg);
    if (!list) return false;
    if (click) {
        endSearch(*inst);
        return false;
    }
    const wchar_t typed = wchar_t(msg.wParam);
    if (typed < L' ') return inst->search.on();  // a control character, of a key the search took
    // A character GBK cannot hold (or half of one) matches nothing stored:
    // it is left out.
    const std::wstring_view one(&typed, 1);
    const Text gbk = firstUnsavable(one) == 0 ? narrow(one) : Text();
    if (gbk.empty()) return inst->search.on();
    if (!inst->search.typed(*list->layout, gbk, nowMs)) return false;
    showSearch(*inst);
    return true;
}

HBRUSH searchBoxColours(Instance& inst, HWND label, HDC dc) {
    if (!inst.searchBox || label != inst.searchBox) return nullptr;
    SetTextColor(dc, inst.search.matched() ? GetSysColor(COLOR_WINDOWTEXT) : RGB(0xe0, 0x1b, 0x24));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    return GetSysColorBrush(COLOR_WINDOW);
}

}  // namespace quillory::toolkit::win32
