// The window toolkit as the windows see it: constant layout tables, and free
// functions that exactly one backend per executable implements (GTK, Win32,
// or the headless one the tests drive).
//
// Texts cross this boundary as GBK; each backend converts at its own edge.
// Positions are client coordinates; every backend gives a window the client
// area "outer size minus 6 × 25", so each layout fits as designed.
//
// Every window keeps these rules, on every backend (app/toolkit/window_rules.h
// decides them; a backend only translates its keys and carries them out):
// - A window shows with the focus on its first tab stop; every control but
//   a label is one, in table order.
// - Tab and Shift+Tab move the focus to the next and the previous tab stop,
//   wrapping at either end, whichever control has the focus.
// - Escape closes the window as its close box does, running no handler. A
//   held Escape closes one window, not each one below it in turn.
// - Enter breaks the line in a multi-line edit box; in a list with an item
//   selected it activates the item (the list's onActivated, when it has
//   one). Anywhere else it does nothing: no button is the default.
// - Space presses the focused button.
// - Shift+F10 and the Menu key in a list with an item selected ask for the
//   item's context menu (the list's onContextMenu, when it has one).
// - Every other key, and any key with Alt, is the focused control's own; an
//   input method composing text in an edit box has every key first.
// - Type-to-find (app/toolkit/type_to_find.h decides it): characters typed
//   into a list that has an onFind form a search text, shown in a small box
//   over the list's top edge while the search is on (red when nothing
//   matches); each keystroke selects the match as the user's own choice.
//   Backspace takes back a character (the last one ends the search), Down
//   and F3 go to the next match, Up and Shift+F3 to the previous one;
//   Escape, Enter, a click or the focus leaving the list ends it. After a
//   pause of 1.5 s from the last answer the box stays, and what is typed
//   next starts a new search. Escape closes the window only when no search is on.
// - A modal load disables every other window of the program until the modal
//   window has gone; then each is enabled again if it was before, with the
//   focus back on the control that had it. A disabled window takes no input
//   and cannot be closed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

#include "app/texts.h"

namespace quillory::toolkit {

using Handler = void (*)();
// A list's search (type-to-find): selects the item that text (GBK) finds,
// from the selected one on (direction 0), or the next (1) or previous (-1)
// match; starting says the search has just begun. False when nothing
// matches: the selection stays.
using FindHandler = bool (*)(std::string_view text, int direction, bool starting);

// A file or folder dropped from the file manager: its full path (GBK), or
// why its path cannot be stored, and the path as the platform names it to
// say so. Dropped text that names no local file never arrives.
struct Dropped {
    enum class Refusal {
        none,
        unsavable,  // a character GBK cannot hold
        lineBreak,  // a line break in a name, which the file cannot hold
        notText,    // a name that is not valid text in the platform's encoding
    };
    Text path;
    Refusal refusal = Refusal::none;
    std::filesystem::path native = {};
};
using DropHandler = void (*)(std::span<const Dropped> items);

enum class Kind { label, button, editBox, listBox };

// Style flags of a control.
enum Style : unsigned {
    plain = 0,
    multiLine = 1u << 0,          // edit box: wraps, scrolls down as it grows, Enter adds a line
    wordWrap = 1u << 1,           // label: wraps, lines drawn from the top
    verticallyCentred = 1u << 2,  // label: one line, centred from top to bottom
    noPrefix = 1u << 3,           // label: shows "&" as it is, never as a mnemonic
};

struct Font {
    std::string_view face;  // empty: the system's default GUI font
    int height = 0;         // character height in pixels
    int weight = 400;
};

struct Colour {
    bool set = false;
    std::uint8_t red = 0, green = 0, blue = 0;
};

struct Control {
    std::string_view name;
    Kind kind;
    int left, top, width, height;
    std::string_view text = {};
    unsigned style = plain;
    Font font = {};
    Colour colour = {};
    Handler handler = nullptr;  // clicked (button) or item selected by the user (list box)
    // List box, optional. An item activated: double-clicked, or Enter while
    // the list has the focus and an item is selected.
    Handler onActivated = nullptr;
    // List box, optional. The context menu asked for on an item: the right
    // button on it (which first selects it, as the user's own selection),
    // or Shift+F10 or the Menu key while the list has the focus and an item
    // is selected. Never on an empty list or with nothing selected.
    Handler onContextMenu = nullptr;
    // List box, optional: type-to-find.
    FindHandler onFind = nullptr;
    // Edit box, optional: files dropped onto it. Without it, a drop onto
    // the box is the window's.
    DropHandler onDropped = nullptr;
    // Edit box or list box, optional: the name of the label that captions
    // it. A screen reader names the control by that label's text, less a
    // trailing colon, and relates the two; on Win32 the label is made just
    // before the control, where MSAA and UI Automation look for it. A label
    // captions one control at most. Empty: no caption.
    std::string_view labelledBy = {};
};

enum TitleBoxes : unsigned {
    closeBoxOnly = 0,
    minimiseBox = 1u << 0,
    maximiseBox = 1u << 1,
};

// What a window is to a screen reader.
enum class WindowRole {
    window,  // a window to work in
    dialog,  // a window that shows a message: read out with it as it opens
    alert,   // a warning or a prompt: read out at once, whatever has the focus
};

struct Window {
    std::string_view caption;
    int width, height;  // outer size, frame and title bar included
    unsigned titleBoxes;
    Handler onCreated;
    std::span<const Control> controls;  // in tab order
    // Optional: files dropped onto the window, where no control takes them.
    DropHandler onDropped = nullptr;
    // Optional, for a window whose content is a message: its role, and the
    // labels that hold the message, in reading order. A screen reader gets
    // their texts, as they stand, as the window's description. Nothing
    // shown changes.
    WindowRole role = WindowRole::window;
    std::span<const std::string_view> describedBy = {};
};

// The client area every backend gives a window of the layout's outer size.
constexpr int clientWidth(const Window& w) {
    return w.width - 6;
}
constexpr int clientHeight(const Window& w) {
    return w.height - 25;
}

// Builds the window, runs its created handler, then shows it centred on the
// primary screen. False when the window could not be created.
bool load(const Window& window);

// Loads the window above every open one, which stay disabled until it has
// been destroyed; returns then. A window already open is only brought to the
// front, and the call returns at once.
void loadModal(const Window& window);

// The window goes when control next reaches a message loop.
void destroy(const Window& window);

bool isOpen(const Window& window);

// Whether the window takes input: false while a modal load has it disabled.
bool takesInput(const Window& window);
// The control that has the focus in the window, or gets it back when the
// window is next active; empty while the window is disabled, or when no
// control has it.
std::string_view focusedControl(const Window& window);
// Gives the control the focus, as a click on it would; nothing in a
// disabled window.
void moveFocus(const Window& window, std::string_view control);

// All the control holds, however little of it shows (app/toolkit/cut_text.h).
// A character that GBK cannot hold reads as '?'; check unsavableCharacter
// before storing a control's text.
Text text(const Window& window, std::string_view control);
// The first character in the control's text that GBK cannot hold; 0 if none.
char32_t unsavableCharacter(const Window& window, std::string_view control);
void setText(const Window& window, std::string_view control, std::string_view text);

// The value of the item at index; -1 when there is no such item.
std::int32_t itemValue(const Window& window, std::string_view control, int index);
// The selected item's index; -1 when none is selected.
int selection(const Window& window, std::string_view control);

// Selects the item at index and brings it into view, as the program's own
// choice: the list's handler does not run.
void selectItem(const Window& window, std::string_view control, int index);

// One row of a list: its text (GBK) and the caller's value for it.
struct Item {
    Text text;
    std::int32_t value;
};
// Replaces every row of the list in one go, as the program's own doing: the
// list's handler does not run, every note goes, and a search in the window
// ends (what it searched is gone). The item whose value is keep is
// selected and brought into view; otherwise (-1, or no item has it)
// nothing is. The list keeps its scroll position as far as the new rows and
// the kept item's view allow.
void setItems(const Window& window, std::string_view control, std::span<const Item> rows,
              std::int32_t keep);
// The text of the item at index as the list holds it (a long one cut, as
// it shows); empty when there is no such item.
Text itemText(const Window& window, std::string_view control, int index);

enum class Icon { information, warning, error };

// A modal message box owned by the topmost window of the program, or by none.
void messageBox(std::string_view text, std::string_view caption, Icon icon);
// The same, for a text that names a character GBK cannot hold: before, the
// character, after.
void messageBox(std::string_view before, char32_t character, std::string_view after,
                std::string_view caption, Icon icon);
// The same, for a text that names a file: before, the path as the platform
// names it, characters GBK cannot hold included, after.
void messageBox(std::string_view before, const std::filesystem::path& path, std::string_view after,
                std::string_view caption, Icon icon);
// The same, for a text that names files: before, then each path as the
// platform names it followed by its own text.
struct NamedPath {
    std::filesystem::path path;
    Text after;
};
void messageBox(std::string_view before, std::span<const NamedPath> paths, std::string_view caption,
                Icon icon);

// A modal question with the buttons "确定" and "取消", owned as messageBox's;
// true for "确定". The preset button has the focus and takes Enter: "取消"
// for a question whose "确定" could do harm.
enum class Answer { ok, cancel };
bool askOkCancel(std::string_view text, std::string_view caption, Answer preset = Answer::ok);
// The same, for a question that names a file: before, the path as the
// platform names it, characters GBK cannot hold included, after.
bool askOkCancel(std::string_view before, const std::filesystem::path& path, std::string_view after,
                 std::string_view caption, Answer preset = Answer::ok);

// A pop-up menu of entries at the list's selected item (or where the right
// button was pressed); returns the index of the entry chosen, -1 when the
// menu was dismissed. Modal while it shows.
int popupMenu(const Window& window, std::string_view control,
              std::span<const std::string_view> entries);

// Marks a list item: a non-empty note draws it greyed, with the note as its
// tooltip and accessible description; an empty note gives back the list's
// own look. Texts, order and selection never change.
void setItemNote(const Window& window, std::string_view control, int index, std::string_view note);

// Runs task on the GUI thread once control is back in a message loop. Safe
// to call from any thread; a task posted after the last window has gone may
// never run.
void post(std::function<void()> task);

// A timer on the GUI thread; 0 is none.
using Timer = std::uint64_t;
// Runs task once on the GUI thread, in a message loop, when ms milliseconds
// have passed; never, if it is cancelled first. GUI thread only.
Timer after(int ms, std::function<void()> task);
// Cancels a timer that has not run yet; nothing for one that has, or 0.
void cancel(Timer timer);

// Runs task as post does, but not before the program's windows have first
// been drawn: work that can wait never delays what the user sees first.
void afterFirstPaint(std::function<void()> task);

// Runs until the last window of the program has gone.
void runMainLoop();

}  // namespace quillory::toolkit
