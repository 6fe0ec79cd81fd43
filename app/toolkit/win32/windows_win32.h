// The Win32 backend's windows and controls as its units share them.
#pragma once

#include <windows.h>
// After windows.h, which it builds on.
#include <commctrl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/toolkit.h"
#include "app/toolkit/cut_text.h"
#include "app/toolkit/type_to_find.h"

namespace quillory::toolkit::win32 {

// Texts cross with the store's converter, so that a byte GBK cannot read
// or a character it cannot hold is treated as the file layer treats it.
std::wstring wide(std::string_view gbk);
// A character that GBK cannot hold becomes '?'.
Text narrow(std::wstring_view utf16);
// The first character that GBK cannot hold; a surrogate pair is one
// character, a lone surrogate counts as U+FFFD.
char32_t firstUnsavable(std::wstring_view utf16);

struct ControlWindow {
    const Control* layout = nullptr;
    HWND hwnd = nullptr;
    // What the control does not show of its text, with the position of its
    // "…"; while there is such a rest, what an edit box showed last, to find
    // what each change of the user's replaced.
    cut::Rest<std::wstring> rest;
    std::wstring shownBefore;
    bool settingText = false;           // the program, not the user, changes the text
    std::map<int, std::wstring> notes;  // a list's noted items, by index
    HWND tip = nullptr;                 // a list's tooltip, made with its first note
    int pointed = -1;                   // the item under the pointer, as the tooltip knows
    std::vector<std::int32_t> values;   // a list's item values, by index
    bool filling = false;               // a list takes items without drawing
};

// One window of a layout, and its controls.
struct Instance {
    const Window* layout = nullptr;
    unsigned serial = 0;
    HWND hwnd = nullptr;
    std::vector<ControlWindow> controls;
    std::vector<HFONT> fonts;  // owned; deleted once the controls are gone
    HWND focus = nullptr;      // the control to give the focus to on activation
    bool destroying = false;   // asked to go: no longer open for the program
    bool finishing = false;    // DestroyWindow is under way
    // Type-to-find in the window's list, and its box (made with the first
    // search).
    rules::Search search;
    HWND searchBox = nullptr;
};

// The program's windows, bottom to top.
extern std::vector<std::unique_ptr<Instance>> instances;

Instance* byHwnd(HWND hwnd);
ControlWindow* controlOf(Instance* inst, HWND hwnd);
// The program's window a message's window belongs to, and the control that
// window is; null for what is not ours.
struct Target {
    Instance* inst;
    ControlWindow* control;
};
Target targetOf(HWND hwnd);
// A list's item at a point of its client area; -1 below the last one.
int itemAt(HWND list, POINT at);

// ---- Type-to-find (search_win32.cpp) ----------------------------------------

// The keys a search takes while it is on; true when it used the key.
bool searchKey(const MSG& msg);
// A character typed into a searching list, or the mouse on it; true when
// the search took the message.
bool searchInput(const MSG& msg);
// The list lost the focus: its search, if any, ends.
void endSearch(Instance& inst);
// The colours of the search box, when label is it; null otherwise.
HBRUSH searchBoxColours(Instance& inst, HWND label, HDC dc);

// ---- Notes of list items (notes_win32.cpp) ----------------------------------

// The note as the item's accessible description; null clears it.
void describe(HWND list, int index, const std::wstring* note);
// A message window's role (alert or dialog) and description; a null
// message clears both.
void announceAs(HWND window, bool alert, const std::wstring* message);
// A list's tooltip, which shows the note of the item under the pointer.
HWND makeTip(HWND window, HWND list);
// The tooltip asks for its text (TTN_GETDISPINFOW).
LRESULT onTipText(Instance& inst, NMTTDISPINFOW* info);
// A message of the loop: the pointer moving over a list with a tooltip.
void pointerMoved(const MSG& msg);

// ---- Dropped files (drops_win32.cpp) ----------------------------------------

// WM_DROPFILES, from the loop: true when it was one.
bool filesDropped(const MSG& msg);

}  // namespace quillory::toolkit::win32
