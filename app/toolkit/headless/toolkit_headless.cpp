// The toolkit in memory, for tests: windows and controls are plain records,
// the user is the driver, and message loops run the driver's scripts. A
// control shows a long text cut as the screen backends do, in GBK.
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>  // also the clock: <chrono> itself holds a text GBK cannot

#include "app/toolkit.h"
#include "app/toolkit/captions.h"
#include "app/toolkit/cut_text.h"
#include "app/toolkit/dropped.h"
#include "app/toolkit/headless/desktop_driver.h"
#include "app/toolkit/headless/driver.h"
#include "app/toolkit/misuse.h"
#include "app/toolkit/type_to_find.h"
#include "app/toolkit/window_rules.h"
#include "store/gbk_codec.h"

namespace quillory::toolkit {
namespace {

// Its byte length is the mark's length for both show and whole, so the two must use this same
// constant to find and strip the mark.
constexpr std::string_view ellipsis = "…";

// One control's record: text is what shows, possibly cut with the mark, while rest keeps the tail
// that was cut off and the mark's byte offset.
struct ControlState {
    const Control* layout;
    Text text;  // what shows
    std::vector<std::pair<Text, std::int32_t>> items;
    std::map<int, Text> notes;  // by item index
    int selected = -1;
    int top = 0;                      // a list's first row in view
    std::vector<char32_t> unsavable;  // typed characters GBK cannot hold, in order
    cut::Rest<Text> rest;             // what does not show; its "…" at a byte offset

    void show(std::string_view value) {
        // gbkHead gives how many leading bytes of value fit the control's limit. When all fit,
        // nothing is held; otherwise the tail from head is held, with the mark recorded at the end
        // of the kept head.
        const size_t head = cut::gbkHead(value, cut::limitFor(*layout));
        text = Text(value.substr(0, head));
        if (head == value.size()) {
            rest.drop();
        } else {
            rest.hold(Text(value.substr(head)), text.size(), ellipsis.size());
            text += ellipsis;
        }
    }
    Text whole() const {
        // The shown text is returned as is when nothing is held, or when the bytes at the recorded
        // offset are no longer the mark. Otherwise cut::whole puts the held tail back in place of
        // the mark.
        if (!rest.held() || text.compare(rest.mark(), ellipsis.size(), ellipsis) != 0) return text;
        return cut::whole(text, rest.mark(), ellipsis.size(), rest.rest());
    }
    // A list shows whole rows of 16 pixels.
    int rowsInView() const { return std::max(1, layout->height / 16); }
    // The list's first row in view where the rows allow it, row in view.
    void scroll(int first, int row) {
        const int count = int(items.size());
        // The first row is kept between 0 and the last start that still fills the view: 10 items
        // in 3 rows allow a top of 7 at most. A negative row asks for nothing more.
        top = std::clamp(first, 0, std::max(0, count - rowsInView()));
        if (row < 0) return;
        // The row is then pulled into view. With top 0, 3 rows and row 5, top becomes 3, so rows 3
        // to 5 show.
        if (row < top) top = row;
        if (row >= top + rowsInView()) top = row - rowsInView() + 1;
    }
    // The user's typing, at the end.
    void append(std::string_view typed) {
        // rest is told that typed.size() bytes went in at the end with none removed, before the
        // text grows, so its record of the mark keeps step with the text.
        rest.replaced(text.size(), 0, typed.size());
        text += typed;
    }
};

// One open window: its controls in the layout's order, whether it takes input, and whether it has
// finished being created.
struct WindowState {
    const Window* layout;
    std::vector<ControlState> controls;
    bool enabled = true;
    bool shown = false;
    bool destroying = false;
    // -1 when no control has the focus.
    int focus = -1;        // index into controls
    rules::Search search;  // in the focused list
};

// The last entry is the top window, whose scripts the main loop runs.
std::vector<std::unique_ptr<WindowState>> windows;  // bottom to top
// Each window's queued scripts, keyed by its layout; each script is used once and then dropped.
std::map<const Window*, std::deque<std::function<void()>>> scripts;
std::vector<headless::MessageBoxShown> boxes;
rules::ModalStack modals;
// Answers queued by whenMenu and whenAsked, each taken by the next menu or question in order.
std::deque<std::function<int(const std::vector<Text>&)>> menuAnswers;
std::deque<bool> questionAnswers;

// Tasks posted to the GUI thread; never freed, as workers may post while
// the program ends.
struct Posted {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::function<void()>> tasks;
};
Posted& posted() {
    static Posted* p = new Posted;
    return *p;
}
bool refusing = false;
bool mainLoopStarted = false;
std::int64_t clock = 0;  // milliseconds; moved on by the test
// Type-to-find reads time through this function, so it sees the test's clock and not real time.
std::int64_t clockMs() {
    return clock;
}

// Timers by when they are due, then by their number: the order they were
// set in.
std::map<std::pair<std::int64_t, Timer>, std::function<void()>> timers;
// Numbers start at 1 and only grow, as reset leaves this alone, so a Timer kept from before a
// reset never matches a new one in cancel.
Timer lastTimer = 0;

std::string name(const Window& w) {
    return std::string(w.caption);
}

// A window marked destroying already counts as not open, before pump removes it.
WindowState* find(const Window& w) {
    for (auto& s : windows)
        if (s->layout == &w && !s->destroying) return s.get();
    return nullptr;
}

WindowState& open(const Window& w) {
    if (auto* s = find(w)) return *s;
    throw headless::NotPossible("window not open: " + name(w));
}

// Controls are matched by name in the layout's order, the first match winning. The window must be
// open first, or open throws NotPossible.
ControlState& control(const Window& w, std::string_view c) {
    for (auto& s : open(w).controls)
        if (s.layout->name == c) return s;
    noSuchControl(w, c);
}

// Destroys the windows asked for: what a message loop does next.
void pump() {
    // Each pass takes the first window marked destroying, as erasing it ends the iteration.
    // Windows it disabled as a modal get back their earlier enabled state, and their focus only
    // when that state is enabled. The loop repeats until no window is marked.
    for (;;) {
        auto it = std::find_if(windows.begin(), windows.end(),
                               [](const auto& s) { return s->destroying; });
        if (it == windows.end()) return;
        const auto stillOpen = [](rules::ModalStack::WindowId id) {
            return std::any_of(windows.begin(), windows.end(),
                               [&](const auto& s) { return s.get() == id && !s->destroying; });
        };
        for (const auto& below : modals.closed(it->get(), stillOpen)) {
            // Modal ids are WindowState pointers, as loadModal hands them to the stack.
            auto* s = static_cast<WindowState*>(const_cast<void*>(below.window));
            s->enabled = below.enabled;
            if (below.enabled) s->focus = below.focus;
        }
        windows.erase(it);
    }
}

// Runs the user's script for the window, once per appearance.
bool runScript(const Window& w) {
    auto it = scripts.find(&w);
    if (it == scripts.end() || it->second.empty()) return false;
    auto act = std::move(it->second.front());
    it->second.pop_front();
    // pump runs right after the script, so a window the script closed is gone before the loop
    // checks it again.
    act();
    pump();
    return true;
}

// What a message loop does while the user does nothing: runs the tasks
// posted to the GUI thread, else waits for one until the next timer is due
// (moving the clock on to it) and runs that timer. False when nothing comes
// within five seconds and no timer is set.
bool runPostedOrTimer() {
    Posted& p = posted();
    std::function<void()> task;
    {
        std::unique_lock<std::mutex> hold(p.mutex);
        // The real wait is bounded by how far the next timer is on the test's clock. At clock 100
        // with a timer due at 250 it waits up to 150 real milliseconds for a task. An overdue
        // timer gives no wait, and no timer gives 5000.
        const auto wait = std::chrono::milliseconds(
            timers.empty()
                ? 5000
                : std::clamp<std::int64_t>(timers.begin()->first.first - clock, 0, 5000));
        if (p.arrived.wait_for(hold, wait, [&] { return !p.tasks.empty(); })) {
            task = std::move(p.tasks.front());
            p.tasks.pop_front();
        }
    }
    if (task) {
        task();
    } else if (!timers.empty()) {
        auto due = timers.extract(timers.begin());
        // An overdue timer runs without moving the clock back.
        clock = std::max(clock, due.key().first);
        due.mapped()();
    } else {
        return false;
    }
    pump();
    return true;
}

WindowState& build(const Window& w) {
    auto s = std::make_unique<WindowState>();
    s->layout = &w;
    for (const auto& c : w.controls) {
        // Every field starts empty with no row selected. show then sets the layout's text, cut as
        // the control's limit requires.
        s->controls.push_back({&c, {}, {}, {}, -1, 0, {}, {}});
        s->controls.back().show(c.text);
    }
    // A new window's focus starts on its layout's first tab stop.
    s->focus = rules::firstTabStop(w.controls);
    windows.push_back(std::move(s));
    return *windows.back();
}

WindowState& usable(const Window& w) {
    auto& s = open(w);
    // shown is set only after onCreated, so user actions tried from within onCreated are refused.
    if (!s.enabled || !s.shown) throw headless::NotPossible("window disabled: " + name(w));
    return s;
}

void runHandler(const ControlState& c) {
    if (c.layout->handler) c.layout->handler();
    pump();
}

}  // namespace

bool load(const Window& window) {
    // A window already open is reported loaded without building it again or running onCreated a
    // second time.
    if (find(window)) return true;
    if (refusing) return false;
    auto& s = build(window);
    if (window.onCreated) window.onCreated();
    s.shown = true;
    return true;
}

// Every window already open is disabled, with its earlier enabled state and focus kept for the
// modal stack, so pump can give them back when this window goes.
void loadModal(const Window& window) {
    if (find(window)) return;
    std::vector<rules::ModalStack::Disabled> disabled;
    for (auto& other : windows) {
        disabled.push_back({other.get(), other->enabled, other->focus});
        other->enabled = false;
    }
    auto& s = build(window);
    modals.opening(&s, std::move(disabled));
    if (window.onCreated) window.onCreated();
    s.shown = true;
    // The nested loop: runs until this window has gone.
    while (find(window)) {
        // Each pass runs the next queued script for this window, else one posted task or due
        // timer. Only when neither exists does the window stall.
        if (!runScript(window) && !runPostedOrTimer())
            throw headless::Stalled("nobody answers " + name(window));
    }
}

void destroy(const Window& window) {
    // Only marks the window; the next pump removes it and re-enables the windows below.
    if (auto* s = find(window)) s->destroying = true;
}

bool isOpen(const Window& window) {
    return find(window) != nullptr;
}

bool takesInput(const Window& window) {
    return open(window).enabled;
}

std::string_view focusedControl(const Window& window) {
    // A disabled window reports no focus.
    return open(window).enabled ? headless::focus(window) : std::string_view();
}

void moveFocus(const Window& window, std::string_view c) {
    auto& s = open(window);
    // The control's index comes from its address within the window's controls. A disabled window
    // ignores the move.
    const auto row = &control(window, c) - s.controls.data();
    if (s.enabled) s.focus = int(row);
}

Text text(const Window& window, std::string_view c) {
    return control(window, c).whole();
}

char32_t unsavableCharacter(const Window& window, std::string_view c) {
    auto& s = control(window, c);
    // The first unsavable character typed, or 0 when none was.
    return s.unsavable.empty() ? 0 : s.unsavable.front();
}

void setText(const Window& window, std::string_view c, std::string_view text) {
    auto& s = control(window, c);
    s.show(text);
    // Text set by the program holds no typed unsavable characters.
    s.unsavable.clear();
}

namespace {
Text itemShown(std::string_view text) {
    // A row too long for one line is cut with the mark, but no rest is kept, so the cut row is all
    // items() and itemText ever return.
    const size_t head = cut::gbkHead(text, cut::lineLimit);
    return head == text.size() ? Text(text) : Text(text.substr(0, head)) + Text(ellipsis);
}
}  // namespace

void setItems(const Window& window, std::string_view c, std::span<const Item> rows,
              std::int32_t keep) {
    auto& s = control(window, c);
    if (s.layout->kind != Kind::listBox) return;
    // New rows end any search; a control that is not a list box ignores the call.
    open(window).search.end();
    s.items.clear();
    s.items.reserve(rows.size());
    s.selected = -1;
    for (const Item& row : rows) {
        // The first row whose value equals keep is selected, so among duplicates the earliest
        // wins. A negative keep leaves nothing selected.
        if (keep >= 0 && s.selected < 0 && row.value == keep) s.selected = int(s.items.size());
        s.items.emplace_back(itemShown(row.text), row.value);
    }
    // Notes are dropped because their indices named the old rows. The view keeps its first row
    // where the new count allows and brings the selection into view.
    s.notes.clear();
    s.scroll(s.top, s.selected);
}

Text itemText(const Window& window, std::string_view c, int index) {
    auto& s = control(window, c);
    // An index out of range gives an empty text, and itemValue gives -1.
    if (index < 0 || size_t(index) >= s.items.size()) return {};
    return s.items[size_t(index)].first;
}

std::int32_t itemValue(const Window& window, std::string_view c, int index) {
    auto& s = control(window, c);
    if (index < 0 || size_t(index) >= s.items.size()) return -1;
    return s.items[size_t(index)].second;
}

int selection(const Window& window, std::string_view c) {
    return control(window, c).selected;
}

void selectItem(const Window& window, std::string_view c, int index) {
    auto& s = control(window, c);
    // A selection by the program runs no handler, unlike the user's select. An index out of range
    // is ignored.
    if (s.layout->kind == Kind::listBox && index >= 0 && size_t(index) < s.items.size()) {
        s.selected = index;
        s.scroll(s.top, index);
    }
}

namespace {
void showBox(std::string_view text, std::string_view caption, Icon icon, char32_t character,
             const std::filesystem::path& path = {}, std::optional<Answer> preset = {}) {
    // The owner is the last shown window not being destroyed, which is the topmost in the windows'
    // order.
    std::string_view owner;
    for (auto& s : windows)
        if (!s->destroying && s->shown) owner = s->layout->caption;
    boxes.push_back({Text(text), Text(caption), icon, owner, character, path, preset});
    // Written to stderr too, so a test of a process that exits right after its box can still read
    // it.
    std::fprintf(stderr, "[%.*s] %.*s\n", int(caption.size()), caption.data(), int(text.size()),
                 text.data());
}
}  // namespace

void messageBox(std::string_view text, std::string_view caption, Icon icon) {
    showBox(text, caption, icon, 0);
}

void messageBox(std::string_view before, char32_t character, std::string_view after,
                std::string_view caption, Icon icon) {
    // '?' stands in the text where the character would be, and the character itself is kept for
    // the test to check.
    showBox(Text(before) + '?' + Text(after), caption, icon, character);
}

void messageBox(std::string_view before, const std::filesystem::path& path, std::string_view after,
                std::string_view caption, Icon icon) {
    const NamedPath one[] = {{path, Text(after)}};
    messageBox(before, one, caption, icon);
}

void messageBox(std::string_view before, std::span<const NamedPath> paths, std::string_view caption,
                Icon icon) {
    Text text(before);
    for (const NamedPath& p : paths) {
        const auto name = p.path.u8string();
        // Each path goes in as GBK converted from its UTF-8 form, followed by its own after text.
        // Only the first path is recorded on the box, or an empty path when there are none.
        text += codec::utf8ToGbk({reinterpret_cast<const char*>(name.data()), name.size()});
        text += p.after;
    }
    showBox(text, caption, icon, 0, paths.empty() ? std::filesystem::path() : paths.front().path);
}

namespace {
bool ask(std::string_view text, std::string_view caption, Answer preset,
         const std::filesystem::path& path) {
    showBox(text, caption, Icon::information, 0, path, preset);
    // The box is recorded before the missing answer throws, so messageBoxes still shows the
    // question nobody answered.
    if (questionAnswers.empty()) throw headless::Stalled("nobody answers: " + std::string(text));
    const bool ok = questionAnswers.front();
    questionAnswers.pop_front();
    return ok;
}
}  // namespace

bool askOkCancel(std::string_view text, std::string_view caption, Answer preset) {
    return ask(text, caption, preset, {});
}

bool askOkCancel(std::string_view before, const std::filesystem::path& path, std::string_view after,
                 std::string_view caption, Answer preset) {
    const auto name = path.u8string();
    const Text text = Text(before) +
                      codec::utf8ToGbk({reinterpret_cast<const char*>(name.data()), name.size()}) +
                      Text(after);
    return ask(text, caption, preset, path);
}

int popupMenu(const Window& window, std::string_view c, std::span<const std::string_view> entries) {
    // Looked up only so that a closed window or unknown control fails here, before any menu answer
    // is taken.
    control(window, c);
    if (menuAnswers.empty()) throw headless::Stalled("nobody answers the menu of " + name(window));
    auto choose = std::move(menuAnswers.front());
    menuAnswers.pop_front();
    const int chosen = choose(std::vector<Text>(entries.begin(), entries.end()));
    // A choice out of range counts as dismissing the menu: choosing 5 among three entries gives
    // -1.
    return chosen >= 0 && size_t(chosen) < entries.size() ? chosen : -1;
}

void setItemNote(const Window& window, std::string_view c, int index, std::string_view note) {
    auto& s = control(window, c);
    if (index < 0 || size_t(index) >= s.items.size()) return;
    // An empty note removes the row's note, giving the row the list's own look back.
    if (note.empty()) {
        s.notes.erase(index);
    } else {
        s.notes[index] = Text(note);
    }
}

void afterFirstPaint(std::function<void()> task) {
    // There is no painting here, so the task simply waits among the posted tasks.
    post(std::move(task));
}

Timer after(int ms, std::function<void()> task) {
    // A negative delay counts as zero, making the timer due at the current clock.
    timers.emplace(std::pair(clock + std::max(ms, 0), ++lastTimer), std::move(task));
    return lastTimer;
}

void cancel(Timer timer) {
    // The map is ordered by due time, so the whole map is searched for the number.
    std::erase_if(timers, [timer](const auto& t) { return t.first.second == timer; });
}

void post(std::function<void()> task) {
    Posted& p = posted();
    {
        std::lock_guard<std::mutex> hold(p.mutex);
        p.tasks.push_back(std::move(task));
    }
    // Waiters are woken after the lock is released.
    p.arrived.notify_all();
}

void runMainLoop() {
    mainLoopStarted = true;
    while (!windows.empty()) {
        // Only the top window's scripts run; scripts for windows below wait until the windows
        // above them have gone.
        const Window& top = *windows.back()->layout;
        if (!runScript(top) && !runPostedOrTimer())
            throw headless::Stalled("nobody answers " + name(top));
    }
}

namespace headless {

void whenShown(const Window& window, std::function<void()> act) {
    // Several scripts for one window run one after another, one per pass of the loop that shows
    // it.
    scripts[&window].push_back(std::move(act));
}

void click(const Window& window, std::string_view c) {
    usable(window);
    auto& s = control(window, c);
    // The window must take input before the control is checked to be a button.
    if (s.layout->kind != Kind::button) throw NotPossible("not a button: " + std::string(c));
    runHandler(s);
}

void doubleClick(const Window& window, std::string_view c, int row) {
    // select runs the selection handler only when the row changes; the activation handler runs
    // either way.
    select(window, c, row);
    auto& s = control(window, c);
    if (s.layout->onActivated) s.layout->onActivated();
    pump();
}

void rightClick(const Window& window, std::string_view c, int row) {
    // As with doubleClick, the selection handler runs first, and only when the row changes.
    select(window, c, row);
    auto& s = control(window, c);
    if (s.layout->onContextMenu) s.layout->onContextMenu();
    pump();
}

void whenAsked(bool ok) {
    questionAnswers.push_back(ok);
}

void drop(const Window& window, std::string_view c, const std::vector<std::u8string>& paths) {
    usable(window);
    std::vector<Dropped> items;
    // Bytes that are not UTF-8 stand for a name the platform cannot spell
    // as text.
    for (const auto& p : paths) {
        // Non-UTF-8 names are passed on as their raw bytes through notText.
        const std::string_view utf8(reinterpret_cast<const char*>(p.data()), p.size());
        items.push_back(codec::isUtf8(utf8) ? droppedPath(utf8, std::filesystem::path(p))
                                            : notText(std::string(utf8)));
    }
    DropHandler handler = window.onDropped;
    if (!c.empty()) {
        // A control's own drop handler takes precedence over the window's; a control without one
        // lets the window's handle the drop.
        if (auto on = control(window, c).layout->onDropped) handler = on;
    }
    if (handler) handler(items);
    pump();
}

void whenMenu(std::function<int(const std::vector<Text>&)> choose) {
    menuAnswers.push_back(std::move(choose));
}

Text itemNote(const Window& window, std::string_view c, int row) {
    const auto& notes = control(window, c).notes;
    auto it = notes.find(row);
    return it == notes.end() ? Text() : it->second;
}

void runPosted(const std::function<bool()>& done, int timeoutMs) {
    Posted& p = posted();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // done is checked before each task. The deadline covers the whole call, not each task alone.
    while (!done()) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> hold(p.mutex);
            if (!p.arrived.wait_until(hold, deadline, [&] { return !p.tasks.empty(); })) {
                throw Stalled("the posted tasks did not come in time");
            }
            task = std::move(p.tasks.front());
            p.tasks.pop_front();
        }
        task();
        pump();
    }
}

void runQueued() {
    std::deque<std::function<void()>> now;
    {
        std::lock_guard<std::mutex> hold(posted().mutex);
        // Taking the whole queue leaves tasks that these tasks post for a later run.
        now.swap(posted().tasks);
    }
    for (auto& task : now) {
        task();
        pump();
    }
}

void awaitPosted(int timeoutMs) {
    Posted& p = posted();
    std::unique_lock<std::mutex> hold(p.mutex);
    // The task found is left queued for runPosted or runQueued to run.
    if (!p.arrived.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                            [&] { return !p.tasks.empty(); })) {
        throw Stalled("no task was posted in time");
    }
}

void select(const Window& window, std::string_view c, int row) {
    usable(window);
    auto& s = control(window, c);
    if (s.layout->kind != Kind::listBox || row < 0 || size_t(row) >= s.items.size())
        throw NotPossible("no row " + std::to_string(row) + " in " + std::string(c));
    open(window).search.end();      // a click ends a search
    // Clicking the row already selected fires no handler, though it still ends any search.
    if (s.selected == row) return;  // no change, no event
    s.selected = row;
    runHandler(s);
}

void type(const Window& window, std::string_view c, std::string_view text) {
    usable(window);
    auto& s = control(window, c);
    if (s.layout->kind == Kind::listBox) {
        // Typed into the list with the focus: its search's, or nothing.
        auto& w = open(window);
        // A list takes typed text only while it has the focus, and then gives it to type-to-find,
        // timed by the test's clock.
        if (w.focus < 0 || &w.controls[size_t(w.focus)] != &s)
            throw NotPossible("no focus on " + std::string(c));
        w.search.typed(*s.layout, text, clockMs);
        pump();
        return;
    }
    // Labels and buttons cannot be typed into.
    if (s.layout->kind != Kind::editBox) throw NotPossible("not an edit box: " + std::string(c));
    s.append(text);
}

void erase(const Window& window, std::string_view c) {
    // Typing nothing runs the same checks as typing does, and then the text is emptied along with
    // its cut-off rest and any unsavable characters.
    type(window, c, "");
    auto& s = control(window, c);
    s.text.clear();
    s.rest.drop();
    s.unsavable.clear();
}

void type(const Window& window, std::string_view c, char32_t unsavable) {
    // The box shows '?', and the real character is kept in order for unsavableCharacter.
    type(window, c, "?");
    control(window, c).unsavable.push_back(unsavable);
}

namespace {
rules::Key ruleKey(Key key) {
    // Both context-menu keys mean the same to the window's rules. Arrows, backspace and the find
    // keys mean nothing to them and fall back to other.
    switch (key) {
        case Key::tab:
            return rules::Key::tab;
        case Key::shiftTab:
            return rules::Key::shiftTab;
        case Key::enter:
            return rules::Key::enter;
        case Key::space:
            return rules::Key::space;
        case Key::escape:
            return rules::Key::escape;
        case Key::shiftF10:
        case Key::menu:
            return rules::Key::contextMenu;
        case Key::down:
        case Key::up:
        case Key::backspace:
        case Key::f3:
        case Key::shiftF3:
            break;
    }
    return rules::Key::other;
}

std::optional<rules::SearchKey> searchKey(Key key) {
    // Keys that drive type-to-find: down and F3 step to the next match, up and Shift+F3 to the
    // previous one.
    switch (key) {
        case Key::backspace:
            return rules::SearchKey::backspace;
        case Key::escape:
            return rules::SearchKey::escape;
        case Key::down:
        case Key::f3:
            return rules::SearchKey::next;
        case Key::up:
        case Key::shiftF3:
            return rules::SearchKey::previous;
        case Key::enter:
            return rules::SearchKey::enter;
        default:
            return std::nullopt;
    }
}
}  // namespace

void press(const Window& window, Key key) {
    auto& w = usable(window);
    ControlState* focused = w.focus >= 0 ? &w.controls[size_t(w.focus)] : nullptr;
    // A search key first goes to the focused control's search. Only when the search does not take
    // it does the key reach the window's rules, so Escape during a search need not close the
    // window.
    if (auto k = searchKey(key); k && focused && w.search.key(*focused->layout, *k, clockMs)) {
        pump();
        return;
    }
    if (key == Key::tab || key == Key::shiftTab) w.search.end();  // the focus leaves
    // The rules also learn whether the focused control has a selected row.
    const auto action =
        rules::onKey(window.controls, {ruleKey(key), w.focus, focused && focused->selected >= 0});
    ControlState* target = action.control >= 0 ? &w.controls[size_t(action.control)] : nullptr;
    switch (action.kind) {
        case rules::Action::close:
            closeBox(window);
            return;
        case rules::Action::focus:
            w.focus = action.control;
            return;
        case rules::Action::press:
            runHandler(*target);
            return;
        case rules::Action::lineBreak:
            // Enter in an edit box that takes line breaks adds CRLF at the end.
            target->append("\r\n");
            return;
        case rules::Action::activate:
            target->layout->onActivated();
            pump();
            return;
        case rules::Action::contextMenu:
            target->layout->onContextMenu();
            pump();
            return;
        case rules::Action::nothing:
            return;
        case rules::Action::native:
            break;
    }
    // What the focused control does with the key by itself.
    switch (key) {
        // A key the rules leave to the control: a space typed into an edit box.
        case Key::space:
            if (focused && focused->layout->kind == Kind::editBox) focused->append(" ");
            break;
        case Key::down:
        case Key::up:
            if (focused && focused->layout->kind == Kind::listBox && !focused->items.empty()) {
                int last = int(focused->items.size()) - 1;
                // With no selection, both arrows select row 0. Otherwise the selection steps and
                // stops at either end: down on the last row leaves it unchanged and fires no
                // handler.
                int row = focused->selected < 0 ? 0
                          : key == Key::down    ? std::min(focused->selected + 1, last)
                                                : std::max(focused->selected - 1, 0);
                if (row != focused->selected) {
                    focused->selected = row;
                    focused->scroll(focused->top, row);
                    runHandler(*focused);
                }
            }
            break;
        default:
            break;
    }
}

void closeBox(const Window& window) {
    // A window disabled under a modal one cannot be closed by the user.
    usable(window).destroying = true;
    pump();
}

bool isEnabled(const Window& window) {
    return open(window).enabled;
}

std::string_view focus(const Window& window) {
    auto& s = open(window);
    return s.focus < 0 ? std::string_view() : s.controls[size_t(s.focus)].layout->name;
}

Text shown(const Window& window, std::string_view c) {
    return control(window, c).text;
}

Text accessibleName(const Window& window, std::string_view c) {
    const ControlState& state = control(window, c);
    // A label or button is named by its shown text, cut as it shows. Other controls take their
    // name from the caption row that labelRow finds, or none.
    if (state.layout->kind == Kind::label || state.layout->kind == Kind::button) return state.text;
    auto& controls = open(window).controls;
    const size_t row = size_t(&state - controls.data());
    const int label = captions::labelRow(window.controls, row);
    return label < 0 ? Text() : Text(captions::nameFrom(controls[size_t(label)].text));
}

Text accessibleDescription(const Window& window) {
    auto& controls = open(window).controls;
    Text message;
    for (size_t row : captions::messageRows(window)) {
        if (controls[row].text.empty()) continue;
        // Message labels are joined with CRLF, and empty ones are skipped.
        if (!message.empty()) message += "\r\n";
        message += controls[row].text;
    }
    return message;
}

std::vector<Text> items(const Window& window, std::string_view c) {
    std::vector<Text> out;
    for (const auto& [t, v] : control(window, c).items) out.push_back(t);
    return out;
}

Placement placement(const Window& window) {
    open(window);
    // Windows are centred on the fixed screen: a width of 400 gives a left of 440.
    return {(screenWidth - window.width) / 2, (screenHeight - window.height) / 2,
            clientWidth(window), clientHeight(window)};
}

const std::vector<MessageBoxShown>& messageBoxes() {
    return boxes;
}

void refuseWindows(bool refuse) {
    refusing = refuse;
}

void advanceClock(int ms) {
    const std::int64_t until = clock + ms;
    // Each timer due runs at its own time, in order; one it sets that is
    // due by then runs too.
    while (!timers.empty() && timers.begin()->first.first <= until) {
        auto due = timers.extract(timers.begin());
        clock = due.key().first;
        due.mapped()();
        // pump after each timer lets windows it closed go before the next timer runs.
        pump();
    }
    // The clock ends at the target whether or not any timer ran.
    clock = until;
}

int firstInView(const Window& window, std::string_view c) {
    return control(window, c).top;
}

void scroll(const Window& window, std::string_view c, int row) {
    usable(window);
    auto& s = control(window, c);
    // The user's scroll keeps no row in view; it only moves the first row, clamped to what the
    // rows allow.
    s.scroll(row, -1);
}

SearchBox searchBox(const Window& window) {
    const auto& search = open(window).search;
    // noMatch is set only while a search is on.
    return {search.on(), search.text(), search.on() && !search.matched()};
}

void reset() {
    refusing = false;
    clock = 0;
    timers.clear();
    windows.clear();
    scripts.clear();
    boxes.clear();
    modals = {};
    menuAnswers.clear();
    questionAnswers.clear();
    mainLoopStarted = false;
    // The desktop's recorded calls and answers are forgotten too. Posted tasks are cleared last,
    // under their mutex, since workers may still post.
    desktop::headless::reset();
    std::lock_guard<std::mutex> hold(posted().mutex);
    posted().tasks.clear();
}

}  // namespace headless
}  // namespace quillory::toolkit
