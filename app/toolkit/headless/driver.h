// The headless backend's user: tests act through these calls exactly as a
// user would at the screen, and read what the windows show.
//
// A test scripts what the user does whenever a window appears; the main loop
// and every modal load run those scripts. A window left open with no script
// for it is a program waiting for input the test never gives: the loop
// throws Stalled.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/toolkit.h"

namespace quillory::toolkit::headless {

struct Stalled : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An action the user cannot take: a control that does not exist, a window
// that is disabled or not open.
struct NotPossible : std::logic_error {
    using std::logic_error::logic_error;
};

// Queues what the user does the next time the window appears.
void whenShown(const Window& window, std::function<void()> act);

// The keys a user presses; shiftF10 and menu (the Menu key) both ask for
// the context menu.
enum class Key {
    tab,
    shiftTab,
    enter,
    space,
    escape,
    down,
    up,
    shiftF10,
    menu,
    backspace,
    f3,
    shiftF3
};

void click(const Window& window, std::string_view control);
void select(const Window& window, std::string_view control, int row);
// Into an edit box: the text at its end. Into a list, which must have the
// focus: characters for its type-to-find.
void type(const Window& window, std::string_view control, std::string_view text);
// Selects all of the box's text and deletes it.
void erase(const Window& window, std::string_view control);
// Types one character that GBK cannot hold; the box shows it as '?'.
void type(const Window& window, std::string_view control, char32_t unsavable);
void press(const Window& window, Key key);
void closeBox(const Window& window);
// The mouse on a list's item: a double-click selects and activates it; the
// right button selects it and asks for its context menu.
void doubleClick(const Window& window, std::string_view control, int row);
void rightClick(const Window& window, std::string_view control, int row);
// Queues the user's answer to the next question (askOkCancel): true for
// "确定". The question shows among messageBoxes(); one nobody answers
// throws Stalled.
void whenAsked(bool ok);
// Files dropped from the file manager onto the control (empty: onto the
// window, where no control is), their paths in UTF-8.
void drop(const Window& window, std::string_view control, const std::vector<std::u8string>& paths);

// Queues the user's answer to the next pop-up menu: given its entries, the
// index chosen, or -1 to dismiss it. A menu nobody answers throws Stalled.
void whenMenu(std::function<int(const std::vector<Text>& entries)> choose);

// What the screen shows. A control shows a long text cut, as
// app/toolkit/cut_text.h says; toolkit::text reads all it holds.
Text shown(const Window& window, std::string_view control);
bool isEnabled(const Window& window);
std::string_view focus(const Window& window);
std::vector<Text> items(const Window& window, std::string_view control);
// The name a screen reader gives the control: a label's or a button's
// text; an edit box's or a list box's caption (Control::labelledBy), less
// its colon; empty when it has none.
Text accessibleName(const Window& window, std::string_view control);
// The description a screen reader gets of a window that holds a message:
// the texts of its message's labels (Window::describedBy), as they stand,
// one to a line; empty for another window.
Text accessibleDescription(const Window& window);
struct Placement {
    int left, top, clientWidth, clientHeight;
};
Placement placement(const Window& window);
inline constexpr int screenWidth = 1280, screenHeight = 1024;

struct MessageBoxShown {
    Text text, caption;
    Icon icon;
    std::string_view owner;             // caption of the owning window; empty for none
    char32_t character = 0;             // a character GBK cannot hold, shown as '?' in text
    std::filesystem::path path = {};    // a path the box names, shown through GBK in text
    std::optional<Answer> preset = {};  // a question's preset button; none for a message
};
// Message boxes shown so far; each is closed at once with its OK button.
// Each is also written to standard error, where a test of a process that
// ends right after its box can still read it.
const std::vector<MessageBoxShown>& messageBoxes();

// The note a list item carries; empty when it has the list's own look.
Text itemNote(const Window& window, std::string_view control, int row);

// Runs the tasks posted to the GUI thread, as they come, until done()
// holds; throws Stalled when it does not within timeoutMs.
void runPosted(const std::function<bool()>& done, int timeoutMs = 5000);
// Runs the tasks that wait now, and no later ones.
void runQueued();
// Waits until a task has been posted, and runs none; throws Stalled when
// none comes within timeoutMs.
void awaitPosted(int timeoutMs = 5000);

// Makes every further load fail, as when the system cannot create a window.
void refuseWindows(bool refuse);

// Moves the clock the program's timers and type-to-find's pause run on;
// each timer due by then runs at its time, in order.
void advanceClock(int ms);
// A list's first row in view; the list shows as many whole rows of 16
// pixels as its height holds.
int firstInView(const Window& window, std::string_view control);
// The user scrolls the list so that row is its first in view, as far as
// the rows allow.
void scroll(const Window& window, std::string_view control, int row);
// The search box of the window's list, as it shows.
struct SearchBox {
    bool shown;
    Text text;
    bool noMatch;  // drawn in red
};
SearchBox searchBox(const Window& window);

// Forgets every window, script and message box, and the desktop's recorded
// calls and answers: a fresh start.
void reset();

}  // namespace quillory::toolkit::headless
