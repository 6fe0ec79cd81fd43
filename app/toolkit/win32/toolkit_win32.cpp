// The toolkit on Win32, on the W functions only.
//
// Texts are GBK in the program and UTF-16 here, converted by the store's
// converter (code page 936 whatever the system's own code page is). Every
// table coordinate and font is scaled by the window's DPI / 96 (scale.h; the
// manifest asks for per-monitor awareness v2). Keys go through the window's rules in
// the message loop rather than IsDialogMessage, whose defaults press buttons
// on Enter. A destroy is a posted message, so it happens once the asking
// handler has returned to a loop. A long text shows cut (cut_text.h); the
// part a control does not show is kept aside.
// Type-to-find (search_win32), the notes of list items (notes_win32) and
// dropped files (drops_win32) are units of their own, on the windows and
// controls of windows_win32.h.
#include <windows.h>
// After windows.h, which they build on.
#include <commctrl.h>
#include <shellapi.h>
#include <shellscalingapi.h>
#include <windowsx.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/toolkit.h"
#include "app/toolkit/captions.h"
#include "app/toolkit/cut_text.h"
#include "app/toolkit/misuse.h"
#include "app/toolkit/scale.h"
#include "app/toolkit/type_to_find.h"
#include "app/toolkit/win32/fonts_win32.h"
#include "app/toolkit/win32/windows_win32.h"
#include "app/toolkit/window_rules.h"
#include "store/gbk_codec.h"

namespace quillory::toolkit {

namespace win32 {
// Texts cross with the store's converter, so that a byte GBK cannot read
// or a character it cannot hold is treated as the file layer treats it.
std::wstring wide(std::string_view gbk) {
    const std::u16string units = codec::gbkToUtf16(gbk);
    return std::wstring(units.begin(), units.end());
}

// A character that GBK cannot hold becomes '?'.
Text narrow(std::wstring_view utf16) {
    return codec::utf16ToGbk(std::u16string(utf16.begin(), utf16.end()));
}

// The first character that GBK cannot hold; a surrogate pair is one
// character, a lone surrogate counts as U+FFFD.
char32_t firstUnsavable(std::wstring_view utf16) {
    return codec::firstOutsideGbk(std::u16string(utf16.begin(), utf16.end()));
}

std::vector<std::unique_ptr<Instance>> instances;

Instance* byHwnd(HWND hwnd) {
    for (auto& i : instances)
        if (i->hwnd == hwnd) return i.get();
    return nullptr;
}

ControlWindow* controlOf(Instance* inst, HWND hwnd) {
    for (auto& c : inst->controls)
        if (c.hwnd == hwnd) return &c;
    return nullptr;
}

Target targetOf(HWND hwnd) {
    HWND root = GetAncestor(hwnd, GA_ROOT);
    Instance* inst = root ? byHwnd(root) : nullptr;
    return {inst, inst ? controlOf(inst, hwnd) : nullptr};
}

int itemAt(HWND list, POINT at) {
    const LRESULT hit = SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(at.x, at.y));
    return HIWORD(hit) != 0 ? -1 : int(LOWORD(hit));
}
}  // namespace win32

namespace {

using win32::announceAs;
using win32::byHwnd;
using win32::controlOf;
using win32::ControlWindow;
using win32::describe;
using win32::endSearch;
using win32::firstUnsavable;
using win32::Instance;
using win32::instances;
using win32::itemAt;
using win32::narrow;
using win32::targetOf;
using win32::wide;

constexpr wchar_t className[] = L"QuilloryWindow";
constexpr UINT destroyMessage = WM_APP + 1;  // carries out destroy()
constexpr UINT raiseMessage = WM_APP + 2;    // activates the topmost window
constexpr UINT filledMessage = WM_APP + 4;   // the window's lists draw again
constexpr int firstControlId = 1000;

// ---- Texts ----------------------------------------------------------------

std::wstring utf16(char32_t c) {
    if (c < 0x10000) return std::wstring(1, wchar_t(c));
    c -= 0x10000;
    return {wchar_t(0xD800 + (c >> 10)), wchar_t(0xDC00 + (c & 0x3FF))};
}

constexpr wchar_t ellipsis = L'\u2026';  // "…"

// The text's first `limit` characters, and "…" when there are more.
std::wstring clipped(std::wstring text, size_t limit) {
    const size_t head = cut::utf16Head(std::wstring_view(text), limit);
    if (head == text.size()) return text;
    text.resize(head);
    return text + ellipsis;
}

std::wstring windowText(HWND hwnd) {
    int n = GetWindowTextLengthW(hwnd);
    if (n <= 0) return {};
    std::wstring s(size_t(n) + 1, L'\0');
    s.resize(size_t(GetWindowTextW(hwnd, s.data(), n + 1)));
    return s;
}

// ---- Windows of the program -----------------------------------------------

// What the control is to show of a text; the rest, if any, is kept aside.
std::wstring shownPart(ControlWindow& c, std::wstring text) {
    const size_t head = cut::utf16Head(std::wstring_view(text), cut::limitFor(*c.layout));
    if (head == text.size()) {
        c.rest.drop();
        c.shownBefore.clear();
        return text;
    }
    c.rest.hold(text.substr(head), head, 1);
    text.resize(head);
    text += ellipsis;
    c.shownBefore = text;
    return text;
}

// All the control holds: what it shows, its "…" replaced by the rest.
std::wstring held(const ControlWindow& c) {
    std::wstring shown = windowText(c.hwnd);
    if (!c.rest.held() || c.rest.mark() >= shown.size() || shown[c.rest.mark()] != ellipsis)
        return shown;
    return cut::whole(shown, c.rest.mark(), 1, c.rest.rest());
}

// A window that holds a message is announced as its role, with the texts
// of its message's labels as its description.
void describeWindow(const Instance& inst) {
    const Window& layout = *inst.layout;
    if (layout.role == WindowRole::window) return;
    std::wstring message;
    for (size_t row : captions::messageRows(layout)) {
        const std::wstring part = held(inst.controls[row]);
        if (part.empty()) continue;
        if (!message.empty()) message += L"\r\n";
        message += part;
    }
    announceAs(inst.hwnd, layout.role == WindowRole::alert, &message);
}

// The user changed an edit box that shows a cut text: the "…" moves with
// the change, or goes with the rest when the change removed it.
void edited(ControlWindow& c) {
    if (c.settingText || !c.rest.held()) return;
    std::wstring now = windowText(c.hwnd);
    DWORD caret = 0;
    SendMessageW(c.hwnd, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&caret));
    const auto change =
        cut::changeBetween(std::wstring_view(c.shownBefore), std::wstring_view(now), caret);
    c.rest.replaced(change.at, change.removed, change.inserted);
    c.shownBefore = c.rest.held() ? std::move(now) : std::wstring();
}

unsigned lastSerial = 0;
rules::ModalStack modals;  // the windows each modal load disabled
bool mainLoopRunning = false;
HWND hiddenOwner = nullptr;

Instance* bySerial(unsigned serial) {
    for (auto& i : instances)
        if (i->serial == serial) return i.get();
    return nullptr;
}

Instance* find(const Window& w) {
    for (auto& i : instances)
        if (i->layout == &w && !i->destroying) return i.get();
    return nullptr;
}

ControlWindow* control(const Window& w, std::string_view name) {
    Instance* i = find(w);
    if (!i) return nullptr;
    for (auto& c : i->controls)
        if (c.layout->name == name) return &c;
    noSuchControl(w, name);
}

// The control's table row; -1 for a window that is none of them.
int rowOf(const Instance& inst, HWND hwnd) {
    for (size_t i = 0; hwnd && i < inst.controls.size(); ++i)
        if (inst.controls[i].hwnd == hwnd) return int(i);
    return -1;
}

// ---- Geometry and fonts ---------------------------------------------------

Scale scaleFor(UINT dpi) {
    return {int(dpi), USER_DEFAULT_SCREEN_DPI};
}

int scale(int pixels, UINT dpi) {
    return scaled(pixels, scaleFor(dpi));
}

HMONITOR primaryMonitor() {
    return MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
}

UINT primaryDpi() {
    UINT x = USER_DEFAULT_SCREEN_DPI, y = USER_DEFAULT_SCREEN_DPI;
    if (FAILED(GetDpiForMonitor(primaryMonitor(), MDT_EFFECTIVE_DPI, &x, &y)))
        return GetDpiForSystem();
    return y;
}

DWORD windowStyle(const Window& layout) {
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    if (layout.titleBoxes & minimiseBox) style |= WS_MINIMIZEBOX;
    if (layout.titleBoxes & maximiseBox) style |= WS_MAXIMIZEBOX;
    return style;
}

// The outer size that gives the layout's client area at this DPI.
SIZE outerSize(const Window& layout, UINT dpi) {
    RECT r{0, 0, scale(clientWidth(layout), dpi), scale(clientHeight(layout), dpi)};
    AdjustWindowRectExForDpi(&r, windowStyle(layout), FALSE, 0, dpi);
    return {r.right - r.left, r.bottom - r.top};
}

RECT centredOnPrimary(SIZE size) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (GetMonitorInfoW(primaryMonitor(), &info)) screen = info.rcMonitor;
    LONG left = screen.left + (screen.right - screen.left - size.cx) / 2;
    LONG top = screen.top + (screen.bottom - screen.top - size.cy) / 2;
    return {left, top, left + size.cx, top + size.cy};
}

// The program's icon (the resource script's first) at the size the system
// shows it at this DPI: `metric` is SM_CXICON or SM_CXSMICON. Each size is
// loaded once and kept for the run.
HICON programIcon(int metric, UINT dpi) {
    static std::map<int, HICON> loaded;
    const int size = GetSystemMetricsForDpi(metric, dpi);
    auto& icon = loaded[size];
    if (!icon)
        icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1),
                                             IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    return icon;
}

// Places the controls and gives them their fonts for the DPI, and the window
// its icons.
void applyDpi(Instance& inst, UINT dpi) {
    SendMessageW(inst.hwnd, WM_SETICON, ICON_BIG,
                 reinterpret_cast<LPARAM>(programIcon(SM_CXICON, dpi)));
    SendMessageW(inst.hwnd, WM_SETICON, ICON_SMALL,
                 reinterpret_cast<LPARAM>(programIcon(SM_CXSMICON, dpi)));
    std::vector<HFONT> old = std::move(inst.fonts);
    inst.fonts.clear();
    HFONT standard = win32::defaultFont(dpi);
    inst.fonts.push_back(standard);
    for (auto& c : inst.controls) {
        const Control& l = *c.layout;
        const Rectangle r = scaled(l, scaleFor(dpi));
        SetWindowPos(c.hwnd, nullptr, r.left, r.top, r.width, r.height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        HFONT font = standard;
        if (!l.font.face.empty()) {
            font = win32::namedFont(l.font, dpi);
            inst.fonts.push_back(font);
        }
        SendMessageW(c.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        if (l.kind == Kind::listBox) {
            // One pixel more than the font's own height. The list draws its
            // items itself (to grey noted ones), so the font does not set it.
            HDC dc = GetDC(c.hwnd);
            HGDIOBJ before = SelectObject(dc, font);
            TEXTMETRICW metrics{};
            GetTextMetricsW(dc, &metrics);
            SelectObject(dc, before);
            ReleaseDC(c.hwnd, dc);
            SendMessageW(c.hwnd, LB_SETITEMHEIGHT, 0, MAKELPARAM(metrics.tmHeight + 1, 0));
        }
    }
    for (HFONT f : old) DeleteObject(f);
}

// ---- Focus and activation -------------------------------------------------

void noteFocus(Instance& inst) {
    HWND focus = GetFocus();
    if (focus && IsChild(inst.hwnd, focus)) inst.focus = focus;
}

// The control that last had the focus, else the first tab stop, else the
// window itself (a window of labels alone keeps the focus).
void giveFocus(Instance& inst) {
    if (inst.focus && IsWindow(inst.focus) && IsChild(inst.hwnd, inst.focus)) {
        SetFocus(inst.focus);
        return;
    }
    if (int first = rules::firstTabStop(inst.layout->controls); first >= 0) {
        SetFocus(inst.controls[size_t(first)].hwnd);
        return;
    }
    SetFocus(inst.hwnd);
}

// A window asked to go is passed over: what it owned would go with it.
Instance* topmostEnabled() {
    for (auto it = instances.rbegin(); it != instances.rend(); ++it)
        if (!(*it)->destroying && IsWindowEnabled((*it)->hwnd)) return it->get();
    return nullptr;
}

void activate(Instance& inst) {
    if (IsIconic(inst.hwnd)) ShowWindow(inst.hwnd, SW_RESTORE);
    SetForegroundWindow(inst.hwnd);
}

// ---- Destroying -----------------------------------------------------------

// A window that a modal load disabled, as it was: enabled again if it was,
// with the focus to go back to the control that had it.
void restore(const rules::ModalStack::Disabled& d) {
    auto* other = static_cast<Instance*>(const_cast<void*>(d.window));
    EnableWindow(other->hwnd, d.enabled);
    if (d.enabled && d.focus >= 0) other->focus = other->controls[size_t(d.focus)].hwnd;
}

bool stillOpen(rules::ModalStack::WindowId id) {
    return std::any_of(instances.begin(), instances.end(),
                       [&](const auto& i) { return i.get() == id && !i->finishing; });
}

void restoreDisabled(Instance& inst) {
    for (const auto& d : modals.closed(&inst, stillOpen)) restore(d);
}

// The windows below get their states back first, so that the window the
// user returns to is enabled when it is activated.
void finishDestroy(Instance& inst) {
    if (inst.finishing) return;
    inst.destroying = inst.finishing = true;
    restoreDisabled(inst);
    HWND hwnd = inst.hwnd;
    if (GetActiveWindow() == hwnd) {
        if (Instance* below = topmostEnabled()) SetActiveWindow(below->hwnd);
    }
    DestroyWindow(hwnd);  // the instance goes with WM_NCDESTROY
}

// Closed by the user: close box, Alt+F4 or Escape. No handler runs.
void closeNow(Instance& inst) {
    if (IsWindowEnabled(inst.hwnd)) finishDestroy(inst);
}

void forget(HWND hwnd) {
    auto it = std::find_if(instances.begin(), instances.end(),
                           [&](const auto& i) { return i->hwnd == hwnd; });
    if (it == instances.end()) return;
    restoreDisabled(**it);
    // Annotations are kept by window handle, which the system reuses.
    for (const ControlWindow& c : (*it)->controls)
        for (const auto& [index, note] : c.notes) describe(c.hwnd, index, nullptr);
    if ((*it)->layout->role != WindowRole::window) announceAs(hwnd, false, nullptr);
    for (HFONT f : (*it)->fonts) DeleteObject(f);
    instances.erase(it);
    if (instances.empty() && mainLoopRunning) PostQuitMessage(0);
}

// ---- Filling lists --------------------------------------------------------

// A list that takes many items draws none of them until it has them all:
// drawn one by one, they cost many times what they cost to add. It draws
// again once the message loop runs, or as its window shows.
void startFilling(Instance& inst, ControlWindow& c) {
    if (c.filling) return;
    c.filling = true;
    SendMessageW(c.hwnd, WM_SETREDRAW, FALSE, 0);
    PostMessageW(inst.hwnd, filledMessage, 0, 0);
}

void endFilling(Instance& inst) {
    for (auto& c : inst.controls) {
        if (!c.filling) continue;
        c.filling = false;
        SendMessageW(c.hwnd, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(c.hwnd, nullptr, TRUE);
    }
}

// ---- The window procedure -------------------------------------------------

LRESULT onCommand(Instance& inst, WPARAM wParam, LPARAM lParam) {
    ControlWindow* c = controlOf(&inst, reinterpret_cast<HWND>(lParam));
    const WORD code = HIWORD(wParam);
    if (c && c->layout->kind == Kind::editBox && code == EN_CHANGE) edited(*c);
    if (c && c->layout->kind == Kind::listBox && code == LBN_KILLFOCUS) endSearch(inst);
    if (!c || !c->layout->handler || inst.destroying) return 0;
    const bool clicked = c->layout->kind == Kind::button && code == BN_CLICKED;
    const bool selected = c->layout->kind == Kind::listBox && code == LBN_SELCHANGE;
    const bool activated = c->layout->kind == Kind::listBox && code == LBN_DBLCLK;
    // The handler may load and destroy windows: inst is not touched after it.
    if (clicked || selected) {
        c->layout->handler();
    } else if (activated && c->layout->onActivated &&
               SendMessageW(c->hwnd, LB_GETCURSEL, 0, 0) >= 0) {
        c->layout->onActivated();
    }
    return 0;
}

// A list's item as the system list draws it, in the colour of unavailable
// text when it carries a note and is not selected.
LRESULT onDrawItem(Instance& inst, const DRAWITEMSTRUCT* d) {
    ControlWindow* c = controlOf(&inst, d->hwndItem);
    if (!c || c->layout->kind != Kind::listBox) return FALSE;
    if (d->itemID == UINT(-1)) {
        if (d->itemState & ODS_FOCUS) DrawFocusRect(d->hDC, &d->rcItem);
        return TRUE;
    }
    const bool selected = d->itemState & ODS_SELECTED;
    const bool noted = c->notes.count(int(d->itemID)) != 0;
    FillRect(d->hDC, &d->rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetTextColor(d->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT
                                     : noted  ? COLOR_GRAYTEXT
                                              : COLOR_WINDOWTEXT));
    SetBkMode(d->hDC, TRANSPARENT);
    const LRESULT length = SendMessageW(d->hwndItem, LB_GETTEXTLEN, d->itemID, 0);
    std::wstring text(size_t(length > 0 ? length : 0), L'\0');
    if (length > 0) {
        SendMessageW(d->hwndItem, LB_GETTEXT, d->itemID, reinterpret_cast<LPARAM>(text.data()));
    }
    RECT place = d->rcItem;
    place.left += 1;
    DrawTextW(d->hDC, text.c_str(), int(text.size()), &place,
              DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS | DT_TOP);
    if (d->itemState & ODS_FOCUS) DrawFocusRect(d->hDC, &d->rcItem);
    return TRUE;
}

// Where the right button asked for the menu, in screen coordinates; the
// menu opens there. Unset when a key asked for it.
std::optional<POINT> menuPoint;

// The right button on a list's item selects it, as the user's own choice,
// then asks for its menu. A key's request (no point) is the keyboard core's.
LRESULT onContextMenu(Instance& inst, HWND hwnd, WPARAM wParam, LPARAM lParam) {
    ControlWindow* c = controlOf(&inst, reinterpret_cast<HWND>(wParam));
    if (!c || c->layout->kind != Kind::listBox || lParam == -1)
        return DefWindowProcW(hwnd, WM_CONTEXTMENU, wParam, lParam);
    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    POINT inList = at;
    ScreenToClient(c->hwnd, &inList);
    const int row = itemAt(c->hwnd, inList);
    if (row < 0) return 0;  // below the last item: no menu
    SetFocus(c->hwnd);
    if (SendMessageW(c->hwnd, LB_GETCURSEL, 0, 0) != row) {
        SendMessageW(c->hwnd, LB_SETCURSEL, WPARAM(row), 0);
        if (c->layout->handler) c->layout->handler();
    }
    if (c->layout->onContextMenu) {
        menuPoint = at;
        c->layout->onContextMenu();
        menuPoint.reset();
    }
    return 0;
}

// Labels: the layout's colour on the button face. Other controls that ask
// (none of the program's, as they stay enabled and editable) get the default.
LRESULT onColourStatic(Instance& inst, HWND hwnd, HDC dc, HWND label) {
    if (HBRUSH search = win32::searchBoxColours(inst, label, dc))
        return reinterpret_cast<LRESULT>(search);
    ControlWindow* c = controlOf(&inst, label);
    if (!c || c->layout->kind != Kind::label)
        return DefWindowProcW(hwnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                              reinterpret_cast<LPARAM>(label));
    const Colour colour = c->layout->colour;
    SetTextColor(dc, colour.set ? RGB(colour.red, colour.green, colour.blue)
                                : GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

}  // namespace
void firstPaintDone();
namespace {

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Instance* inst = byHwnd(hwnd);
    if (!inst) return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
        case WM_COMMAND:
            return onCommand(*inst, wParam, lParam);
        case WM_DRAWITEM:
            return onDrawItem(*inst, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        case WM_NOTIFY:
            if (reinterpret_cast<const NMHDR*>(lParam)->code == TTN_GETDISPINFOW)
                return win32::onTipText(*inst, reinterpret_cast<NMTTDISPINFOW*>(lParam));
            return DefWindowProcW(hwnd, message, wParam, lParam);
        case WM_PAINT: {
            const LRESULT painted = DefWindowProcW(hwnd, message, wParam, lParam);
            firstPaintDone();
            return painted;
        }
        case WM_CONTEXTMENU:
            return onContextMenu(*inst, hwnd, wParam, lParam);
        case WM_CTLCOLORSTATIC:
            return onColourStatic(*inst, hwnd, reinterpret_cast<HDC>(wParam),
                                  reinterpret_cast<HWND>(lParam));
        case WM_CLOSE:
            closeNow(*inst);
            return 0;
        case filledMessage:
            endFilling(*inst);
            return 0;
        case destroyMessage:
            finishDestroy(*inst);
            return 0;
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE) {
                noteFocus(*inst);
            } else if (!IsWindowEnabled(hwnd)) {
                // Reached through the taskbar while a modal window is open:
                // that window comes forward instead.
                PostMessageW(hwnd, raiseMessage, 0, 0);
            } else if (!HIWORD(wParam)) {
                giveFocus(*inst);
            }
            return 0;
        case raiseMessage:
            if (Instance* top = topmostEnabled(); top && top != inst && IsWindowVisible(top->hwnd))
                activate(*top);
            return 0;
        case WM_GETDPISCALEDSIZE: {
            *reinterpret_cast<SIZE*>(lParam) = outerSize(*inst->layout, UINT(wParam));
            return TRUE;
        }
        case WM_DPICHANGED: {
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            UINT dpi = HIWORD(wParam);
            SIZE size = outerSize(*inst->layout, dpi);
            applyDpi(*inst, dpi);
            SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, size.cx, size.cy,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_NCDESTROY:
            forget(hwnd);
            return DefWindowProcW(hwnd, message, wParam, lParam);
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

bool registerClass() {
    static bool registered = false;
    if (registered) return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = className;
    // Until a window has its own for its DPI (applyDpi), the system's.
    wc.hIcon = programIcon(SM_CXICON, GetDpiForSystem());
    wc.hIconSm = programIcon(SM_CXSMICON, GetDpiForSystem());
    registered = RegisterClassExW(&wc) != 0;
    return registered;
}

// Owns the modal windows, which so have no taskbar button.
HWND modalOwner() {
    if (!hiddenOwner && registerClass())
        hiddenOwner = CreateWindowExW(0, className, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
    return hiddenOwner;
}

// ---- Building -------------------------------------------------------------

struct ChildClass {
    const wchar_t* name;
    DWORD style;
    DWORD exStyle;
};

ChildClass childClass(const Control& l) {
    switch (l.kind) {
        case Kind::label: {
            DWORD style = SS_LEFT;
            if (l.style & noPrefix) style |= SS_NOPREFIX;
            if (l.style & verticallyCentred) style |= SS_CENTERIMAGE;
            return {L"STATIC", style, 0};
        }
        case Kind::button:
            return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0};
        case Kind::editBox:
            if (l.style & multiLine)
                return {L"EDIT",
                        ES_LEFT | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_TABSTOP,
                        WS_EX_CLIENTEDGE};
            return {L"EDIT", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE};
        case Kind::listBox:
            return {L"LISTBOX",
                    LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_USETABSTOPS | LBS_OWNERDRAWFIXED |
                        LBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP |
                        WS_CLIPSIBLINGS,  // never over the search box above it
                    WS_EX_CLIENTEDGE};
    }
    return {L"STATIC", SS_LEFT, 0};
}

Instance* build(const Window& layout, HWND owner) {
    if (!registerClass()) return nullptr;
    UINT dpi = primaryDpi();
    RECT place = centredOnPrimary(outerSize(layout, dpi));
    HINSTANCE module = GetModuleHandleW(nullptr);
    HWND hwnd = CreateWindowExW(0, className, wide(layout.caption).c_str(), windowStyle(layout),
                                place.left, place.top, place.right - place.left,
                                place.bottom - place.top, owner, nullptr, module, nullptr);
    if (!hwnd) return nullptr;
    auto inst = std::make_unique<Instance>();
    inst->layout = &layout;
    inst->serial = ++lastSerial;
    inst->hwnd = hwnd;
    Instance* built = inst.get();
    instances.push_back(std::move(inst));

    built->controls.resize(layout.controls.size());
    for (size_t row = 0; row < layout.controls.size(); ++row)
        built->controls[row].layout = &layout.controls[row];
    // Each caption label is made just before the control it captions: MSAA
    // and UI Automation name a control by the label before it in the
    // z-order. Tab follows the table whatever the z-order.
    for (size_t row : captions::creationOrder(layout.controls)) {
        ControlWindow& c = built->controls[row];
        const Control& l = *c.layout;
        ChildClass cls = childClass(l);
        const INT_PTR id = firstControlId + INT_PTR(row);
        c.hwnd = CreateWindowExW(cls.exStyle, cls.name, nullptr, WS_CHILD | WS_VISIBLE | cls.style,
                                 0, 0, 0, 0, hwnd, reinterpret_cast<HMENU>(id), module, nullptr);
        if (!c.hwnd) {
            DestroyWindow(hwnd);
            return nullptr;
        }
        // Edit boxes take any length of text, typed or set.
        if (l.kind == Kind::editBox) SendMessageW(c.hwnd, EM_SETLIMITTEXT, 0, 0);
        SetWindowTextW(c.hwnd, shownPart(c, wide(l.text)).c_str());
        // A box with its own drop handler takes the files dropped on it;
        // elsewhere they fall to the window.
        if (l.onDropped) DragAcceptFiles(c.hwnd, TRUE);
    }
    if (layout.onDropped) DragAcceptFiles(hwnd, TRUE);
    describeWindow(*built);
    // The window may have opened on a monitor of another DPI than asked for.
    UINT actual = GetDpiForWindow(hwnd);
    if (actual && actual != dpi) {
        dpi = actual;
        place = centredOnPrimary(outerSize(layout, dpi));
        SetWindowPos(hwnd, nullptr, place.left, place.top, place.right - place.left,
                     place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    applyDpi(*built, dpi);
    if (int first = rules::firstTabStop(layout.controls); first >= 0)
        built->focus = built->controls[size_t(first)].hwnd;
    return built;
}

void show(Instance& inst, int how) {
    endFilling(inst);
    ShowWindow(inst.hwnd, how);
    UpdateWindow(inst.hwnd);
    if (GetActiveWindow() == inst.hwnd) giveFocus(inst);
}

// ---- Keyboard -------------------------------------------------------------

void takeFocus(ControlWindow& c) {
    SetFocus(c.hwnd);
    // A one-line box is taken whole, as in a dialog.
    if (c.layout->kind == Kind::editBox && !(c.layout->style & multiLine))
        SendMessageW(c.hwnd, EM_SETSEL, 0, -1);
}

rules::Key ruleKey(const MSG& msg) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    switch (msg.wParam) {
        case VK_ESCAPE:
            return rules::Key::escape;
        case VK_TAB:
            return shift ? rules::Key::shiftTab : rules::Key::tab;
        case VK_RETURN:
            return rules::Key::enter;
        case VK_SPACE:
            return rules::Key::space;
        case VK_F10:  // a system key: WM_SYSKEYDOWN
            return shift ? rules::Key::contextMenu : rules::Key::other;
        case VK_APPS:
            return rules::Key::contextMenu;
        default:
            return rules::Key::other;
    }
}

// The key whose press the rules used: its release is used up too, or the
// default window procedure would act on it (the Menu key asks for the
// context menu as it comes up).
WPARAM usedKey = 0;

// Puts the key through the window's rules (window_rules.h), here in the loop
// rather than IsDialogMessage, whose defaults press buttons on Enter; true
// when the key was used.
bool handleKey(const MSG& msg) {
    if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) {
        if (msg.wParam != usedKey) return false;
        usedKey = 0;
        return true;
    }
    // F10 is a system key; with Alt, any key is the system's.
    const bool down =
        msg.message == WM_KEYDOWN || (msg.message == WM_SYSKEYDOWN && msg.wParam == VK_F10);
    if (!down) return false;
    if (msg.wParam == usedKey) usedKey = 0;  // its release was not seen
    if (win32::searchKey(msg)) {
        usedKey = msg.wParam;
        return true;
    }
    const rules::Key key = ruleKey(msg);
    if (key == rules::Key::other) return false;
    Instance* inst = targetOf(msg.hwnd).inst;
    if (!inst) return false;
    HWND root = inst->hwnd;
    const int row = rowOf(*inst, msg.hwnd);
    ControlWindow* focused = row >= 0 ? &inst->controls[size_t(row)] : nullptr;
    const bool selected = focused && focused->layout->kind == Kind::listBox &&
                          SendMessageW(focused->hwnd, LB_GETCURSEL, 0, 0) >= 0;
    const bool repeated = msg.lParam & (1 << 30);  // the key was down already
    const auto action = rules::onKey(inst->layout->controls, {key, row, selected, repeated});
    // A handler may load and destroy windows: inst is not touched after it.
    const Control* target =
        action.control >= 0 ? inst->controls[size_t(action.control)].layout : nullptr;
    switch (action.kind) {
        case rules::Action::press:      // the button's own Space
        case rules::Action::lineBreak:  // the edit box's own Enter
        case rules::Action::native:
            return false;
        case rules::Action::close:
            SendMessageW(root, WM_CLOSE, 0, 0);
            break;
        case rules::Action::focus:
            takeFocus(inst->controls[size_t(action.control)]);
            break;
        case rules::Action::activate:
            usedKey = msg.wParam;
            target->onActivated();
            return true;
        case rules::Action::contextMenu:
            usedKey = msg.wParam;
            target->onContextMenu();
            return true;
        case rules::Action::nothing:
            break;
    }
    usedKey = msg.wParam;
    return true;
}

void dispatch(const MSG& msg) {
    if (handleKey(msg) || win32::searchInput(msg) || win32::filesDropped(msg)) return;
    win32::pointerMoved(msg);
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

}  // namespace

// ---- The port -------------------------------------------------------------

namespace {
// A message-only window of the GUI thread that runs posted tasks; whichever
// loop is running (the main one, a modal one, a message box's) serves it.
constexpr UINT taskMessage = WM_APP + 3;
std::atomic<HWND> taskWindow{nullptr};

// Timers not yet run, by number; each is a timer of the task window with
// that number as its id, killed as it first goes off.
std::map<Timer, std::function<void()>> timers;
Timer lastTimer = 0;

LRESULT CALLBACK taskProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
        KillTimer(hwnd, wParam);
        auto due = timers.extract(Timer(wParam));
        if (!due.empty()) due.mapped()();
        return 0;
    }
    if (message != taskMessage) return DefWindowProcW(hwnd, message, wParam, lParam);
    std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lParam));
    (*task)();
    return 0;
}

void makeTaskWindow() {
    if (taskWindow.load()) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = taskProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QuilloryTasks";
    RegisterClassExW(&wc);
    taskWindow = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 wc.hInstance, nullptr);
}
}  // namespace

bool load(const Window& window) {
    makeTaskWindow();
    if (Instance* open = find(window)) {
        activate(*open);
        return true;
    }
    Instance* inst = build(window, nullptr);
    if (!inst) return false;
    unsigned serial = inst->serial;
    if (window.onCreated) window.onCreated();
    if (Instance* live = bySerial(serial); live && !live->destroying) show(*live, SW_SHOWDEFAULT);
    return true;
}

void loadModal(const Window& window) {
    if (Instance* open = find(window)) {
        activate(*open);
        return;
    }
    std::vector<rules::ModalStack::Disabled> disabled;
    for (auto& other : instances) {
        if (other->finishing) continue;
        noteFocus(*other);
        disabled.push_back(
            {other.get(), IsWindowEnabled(other->hwnd) != FALSE, rowOf(*other, other->focus)});
        EnableWindow(other->hwnd, FALSE);
    }
    Instance* inst = build(window, modalOwner());
    if (!inst) {
        for (const auto& d : disabled)
            if (stillOpen(d.window)) restore(d);
        return;
    }
    modals.opening(inst, std::move(disabled));
    unsigned serial = inst->serial;
    if (window.onCreated) window.onCreated();
    // The created handler may have asked for the destroy already, and a
    // message box's loop may have carried it out.
    if (Instance* live = bySerial(serial); live && !live->destroying) show(*live, SW_SHOW);
    MSG msg;
    while (bySerial(serial)) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            // The quit request is for the main loop below.
            PostQuitMessage(int(msg.wParam));
            return;
        }
        if (got < 0) return;
        dispatch(msg);
    }
}

void destroy(const Window& window) {
    Instance* inst = find(window);
    if (!inst) return;
    inst->destroying = true;
    PostMessageW(inst->hwnd, destroyMessage, 0, 0);
}

bool isOpen(const Window& window) {
    return find(window) != nullptr;
}

bool takesInput(const Window& window) {
    Instance* inst = find(window);
    return inst && IsWindowEnabled(inst->hwnd);
}

std::string_view focusedControl(const Window& window) {
    Instance* inst = find(window);
    if (!inst || !IsWindowEnabled(inst->hwnd)) return {};
    HWND focus = GetFocus();
    int row = IsChild(inst->hwnd, focus) ? rowOf(*inst, focus) : -1;
    if (row < 0) row = rowOf(*inst, inst->focus);
    return row < 0 ? std::string_view() : inst->controls[size_t(row)].layout->name;
}

void moveFocus(const Window& window, std::string_view name) {
    ControlWindow* c = control(window, name);
    Instance* inst = find(window);
    if (!c || !IsWindowEnabled(inst->hwnd)) return;
    inst->focus = c->hwnd;
    if (GetActiveWindow() == inst->hwnd) takeFocus(*c);
}

Text text(const Window& window, std::string_view name) {
    ControlWindow* c = control(window, name);
    return c ? narrow(held(*c)) : Text();
}

char32_t unsavableCharacter(const Window& window, std::string_view name) {
    ControlWindow* c = control(window, name);
    return c ? firstUnsavable(held(*c)) : 0;
}

void setText(const Window& window, std::string_view name, std::string_view value) {
    ControlWindow* c = control(window, name);
    if (!c) return;
    c->settingText = true;
    SetWindowTextW(c->hwnd, shownPart(*c, wide(value)).c_str());
    c->settingText = false;
    if (c->layout->kind == Kind::label) describeWindow(*find(window));
}

namespace {
HWND listBox(const Window& window, std::string_view name) {
    ControlWindow* c = control(window, name);
    return c && c->layout->kind == Kind::listBox ? c->hwnd : nullptr;
}
}  // namespace

void selectItem(const Window& window, std::string_view name, int index) {
    HWND list = listBox(window, name);
    if (list && index >= 0 && index < SendMessageW(list, LB_GETCOUNT, 0, 0))
        SendMessageW(list, LB_SETCURSEL, WPARAM(index), 0);
}

namespace {
void clearList(const Window& window, std::string_view name) {
    HWND list = listBox(window, name);
    if (!list) return;
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    if (ControlWindow* c = control(window, name)) {
        for (const auto& [index, note] : c->notes) describe(list, index, nullptr);
        c->notes.clear();
        c->values.clear();
        c->pointed = -1;
    }
}

int addItem(const Window& window, std::string_view name, std::string_view value,
            std::int32_t itemValue) {
    HWND list = listBox(window, name);
    if (!list) return -1;
    ControlWindow& c = *control(window, name);
    startFilling(*find(window), c);
    std::wstring item = clipped(wide(value), cut::lineLimit);
    LRESULT index = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    if (index < 0) return -1;
    // Kept here rather than as the item's data: one message less for each.
    if (size_t(index) >= c.values.size()) c.values.resize(size_t(index) + 1, -1);
    c.values[size_t(index)] = itemValue;
    return int(index);
}
}  // namespace

void setItems(const Window& window, std::string_view name, std::span<const Item> rows,
              std::int32_t keep) {
    HWND list = listBox(window, name);
    if (!list) return;
    Instance& inst = *find(window);
    endSearch(inst);
    // The rows go and come without a redraw between, and the list scrolls
    // back to where it was, as far as the new rows go.
    const LRESULT top = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
    startFilling(inst, *control(window, name));
    clearList(window, name);
    SendMessageW(list, LB_INITSTORAGE, WPARAM(rows.size()), LPARAM(rows.size() * 32));
    int kept = -1;
    for (const Item& row : rows) {
        const int index = addItem(window, name, row.text, row.value);
        if (kept < 0 && keep >= 0 && row.value == keep) kept = index;
    }
    if (top > 0) SendMessageW(list, LB_SETTOPINDEX, WPARAM(top), 0);
    if (kept >= 0) SendMessageW(list, LB_SETCURSEL, WPARAM(kept), 0);
}

Text itemText(const Window& window, std::string_view name, int index) {
    HWND list = listBox(window, name);
    if (!list || index < 0) return {};
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, WPARAM(index), 0);
    if (length == LB_ERR) return {};
    std::wstring item(size_t(length) + 1, L'\0');
    SendMessageW(list, LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(item.data()));
    item.resize(size_t(length));
    return narrow(item);
}

std::int32_t itemValue(const Window& window, std::string_view name, int index) {
    ControlWindow* c = control(window, name);
    if (!listBox(window, name) || index < 0 || size_t(index) >= c->values.size()) return -1;
    return c->values[size_t(index)];
}

int selection(const Window& window, std::string_view name) {
    HWND list = listBox(window, name);
    if (!list) return -1;
    LRESULT row = SendMessageW(list, LB_GETCURSEL, 0, 0);
    return row < 0 ? -1 : int(row);
}

namespace {
// A task dialog rather than MessageBoxW, whose button speaks the system's
// language: this one says "确定" (and for a question "取消") on every
// Windows. True when "确定" was chosen.
bool showBox(const std::wstring& text, std::string_view caption, Icon icon, bool question = false,
             Answer preset = Answer::ok) {
    const TASKDIALOG_BUTTON buttons[] = {{IDOK, L"确定"}, {IDCANCEL, L"取消"}};
    const std::wstring title = wide(caption);
    Instance* owner = topmostEnabled();
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner ? owner->hwnd : nullptr;
    // Escape and the close box close it, as they do a message box.
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = icon == Icon::error     ? TD_ERROR_ICON
                         : icon == Icon::warning ? TD_WARNING_ICON
                                                 : TD_INFORMATION_ICON;
    config.pszContent = text.c_str();
    config.cButtons = question ? 2 : 1;
    config.pButtons = buttons;
    // The preset button has the focus and takes Enter.
    config.nDefaultButton = question && preset == Answer::cancel ? IDCANCEL : IDOK;
    MessageBeep(icon == Icon::error     ? MB_ICONERROR
                : icon == Icon::warning ? MB_ICONWARNING
                                        : MB_ICONINFORMATION);
    int chosen = IDCANCEL;
    if (FAILED(TaskDialogIndirect(&config, &chosen, nullptr, nullptr))) return false;
    return chosen == IDOK;
}

// A text of a message box, cut when it is too long to read.
std::wstring boxText(std::string_view gbk) {
    return clipped(wide(gbk), cut::messageLimit);
}
}  // namespace

void messageBox(std::string_view text, std::string_view caption, Icon icon) {
    showBox(boxText(text), caption, icon);
}

bool askOkCancel(std::string_view text, std::string_view caption, Answer preset) {
    return showBox(boxText(text), caption, Icon::information, true, preset);
}

void messageBox(std::string_view before, char32_t character, std::string_view after,
                std::string_view caption, Icon icon) {
    showBox(boxText(before) + utf16(character) + boxText(after), caption, icon);
}

void messageBox(std::string_view before, const std::filesystem::path& path, std::string_view after,
                std::string_view caption, Icon icon) {
    const NamedPath one[] = {{path, Text(after)}};
    messageBox(before, one, caption, icon);
}

void messageBox(std::string_view before, std::span<const NamedPath> paths, std::string_view caption,
                Icon icon) {
    // The names as the file system has them: UTF-16, whatever GBK can hold.
    std::wstring text = boxText(before);
    for (const NamedPath& p : paths) text += p.path.wstring() + boxText(p.after);
    showBox(text, caption, icon);
}

bool askOkCancel(std::string_view before, const std::filesystem::path& path, std::string_view after,
                 std::string_view caption, Answer preset) {
    // The name as the file system has it: UTF-16, whatever GBK can hold.
    return showBox(boxText(before) + path.wstring() + boxText(after), caption, Icon::information,
                   true, preset);
}

int popupMenu(const Window& window, std::string_view name,
              std::span<const std::string_view> entries) {
    HWND list = listBox(window, name);
    if (!list) return -1;
    HMENU menu = CreatePopupMenu();
    if (!menu) return -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        AppendMenuW(menu, MF_STRING, UINT_PTR(i + 1), wide(entries[i]).c_str());
    }
    POINT at{};
    if (menuPoint) {
        at = *menuPoint;
    } else {
        // From the keyboard: below the selected item.
        RECT item{};
        const LRESULT row = SendMessageW(list, LB_GETCURSEL, 0, 0);
        if (row >= 0)
            SendMessageW(list, LB_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&item));
        at = {item.left, item.bottom};
        ClientToScreen(list, &at);
    }
    const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x,
                                      at.y, 0, GetParent(list), nullptr);
    DestroyMenu(menu);
    return chosen - 1;
}

void setItemNote(const Window& window, std::string_view name, int index, std::string_view note) {
    ControlWindow* c = control(window, name);
    HWND list = listBox(window, name);
    if (!c || !list || index < 0 || index >= SendMessageW(list, LB_GETCOUNT, 0, 0)) return;
    if (note.empty()) {
        if (c->notes.erase(index) != 0) describe(list, index, nullptr);
    } else {
        const std::wstring& kept = c->notes[index] = wide(note);
        describe(list, index, &kept);
        if (!c->tip) c->tip = win32::makeTip(GetAncestor(list, GA_ROOT), list);
    }
    RECT item{};
    if (SendMessageW(list, LB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&item)) !=
        LB_ERR) {
        InvalidateRect(list, &item, TRUE);
    }
}

namespace {
// Tasks that wait for the first paint; none once it has happened.
std::vector<std::function<void()>>* waitingForPaint = new std::vector<std::function<void()>>;
}  // namespace

void afterFirstPaint(std::function<void()> task) {
    if (waitingForPaint == nullptr) return post(std::move(task));
    waitingForPaint->push_back(std::move(task));
}

// The first WM_PAINT of any window lets the waiting tasks go.
void firstPaintDone() {
    if (waitingForPaint == nullptr) return;
    std::unique_ptr<std::vector<std::function<void()>>> tasks(waitingForPaint);
    waitingForPaint = nullptr;
    for (auto& task : *tasks) post(std::move(task));
}

Timer after(int ms, std::function<void()> task) {
    makeTaskWindow();
    const Timer timer = ++lastTimer;
    if (!SetTimer(taskWindow.load(), UINT_PTR(timer), UINT(std::max(ms, 0)), nullptr)) return 0;
    timers.emplace(timer, std::move(task));
    return timer;
}

void cancel(Timer timer) {
    if (timers.erase(timer)) KillTimer(taskWindow.load(), UINT_PTR(timer));
}

void post(std::function<void()> task) {
    HWND target = taskWindow.load();
    if (!target) return;
    auto* held = new std::function<void()>(std::move(task));
    if (!PostMessageW(target, taskMessage, 0, reinterpret_cast<LPARAM>(held))) delete held;
}

void runMainLoop() {
    if (instances.empty()) return;
    mainLoopRunning = true;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) dispatch(msg);
    mainLoopRunning = false;
}

}  // namespace quillory::toolkit
