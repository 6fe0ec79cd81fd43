// The port's conformance cases: each is a script of the program's own port
// calls, checking what the port gives back. The same cases are linked with
// every backend (headless, GTK under Xvfb, Win32 under Wine), so a backend
// that answers differently from the others fails here.
//
// A real backend acts only in its message loop: a case loads its window,
// does its work in tasks and timers of the loop, and destroys the window,
// which ends runMainLoop.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/path_checks.h"
#include "app/toolkit.h"
#include "tests/conformance/backend.h"

namespace quillory {
namespace {

using namespace toolkit;

int userSelections = 0;  // the list's handler: the user's own selection
void onSelected() {
    ++userSelections;
}

constexpr Control controls[] = {
    {.name = "标签",
     .kind = Kind::label,
     .left = 10,
     .top = 12,
     .width = 80,
     .height = 20,
     .text = "名称："},
    {.name = "名称",
     .kind = Kind::editBox,
     .left = 100,
     .top = 10,
     .width = 200,
     .height = 22,
     .text = "初始文字"},
    {.name = "列表",
     .kind = Kind::listBox,
     .left = 10,
     .top = 40,
     .width = 290,
     .height = 160,
     .handler = onSelected},
    {.name = "确定",
     .kind = Kind::button,
     .left = 10,
     .top = 210,
     .width = 80,
     .height = 26,
     .text = "确定"},
};
constexpr Window shown{.caption = "一致性",
                       .width = 330,
                       .height = 290,
                       .titleBoxes = closeBoxOnly,
                       .onCreated = nullptr,
                       .controls = controls};

constexpr Control modalControls[] = {
    {.name = "回答", .kind = Kind::editBox, .left = 10, .top = 10, .width = 180, .height = 22},
    {.name = "关闭",
     .kind = Kind::button,
     .left = 10,
     .top = 40,
     .width = 80,
     .height = 26,
     .text = "关闭"},
};
constexpr Window modal{.caption = "模态",
                       .width = 220,
                       .height = 120,
                       .titleBoxes = closeBoxOnly,
                       .onCreated = nullptr,
                       .controls = modalControls};

// Loads the window, runs the script once the message loop runs, and returns
// when the window has gone. A script that never ends is a failure: a timer
// closes its windows after ten seconds.
void run(std::function<void()> script) {
    userSelections = 0;
    ASSERT_TRUE(load(shown));
    const Timer guard = after(10000, [] {
        ADD_FAILURE() << "the script did not end";
        destroy(modal);
        destroy(shown);
    });
    post(std::move(script));
    runMainLoop();
    cancel(guard);
    EXPECT_FALSE(isOpen(shown));
}

std::vector<Item> rowsOf(const std::vector<int>& values) {
    std::vector<Item> rows;
    for (int v : values) rows.push_back({"项目" + std::to_string(v), v});
    return rows;
}

TEST(Port, ReadsBackTheTextsOfItsTable) {
    run([] {
        const struct {
            std::string_view control, text;
        } texts[] = {{"标签", "名称："}, {"名称", "初始文字"}, {"确定", "确定"}};
        for (const auto& t : texts) EXPECT_EQ(text(shown, t.control), t.text) << t.control;
        setText(shown, "名称", "新的文字");
        EXPECT_EQ(text(shown, "名称"), "新的文字");
        EXPECT_EQ(selection(shown, "列表"), -1);
        EXPECT_EQ(itemValue(shown, "列表", 0), -1);
        EXPECT_EQ(itemText(shown, "列表", 0), "");
        EXPECT_TRUE(isOpen(shown));
        destroy(shown);
        EXPECT_FALSE(isOpen(shown));
    });
}

TEST(Port, FillsAListSelectsAndReadsItBack) {
    run([] {
        const std::vector<Item> rows = {{"甲", 10}, {"乙", 20}, {"丙", 30}};
        setItems(shown, "列表", rows, -1);
        EXPECT_EQ(selection(shown, "列表"), -1);
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(itemText(shown, "列表", int(i)), rows[i].text) << i;
            EXPECT_EQ(itemValue(shown, "列表", int(i)), rows[i].value) << i;
        }
        EXPECT_EQ(itemValue(shown, "列表", 3), -1);
        EXPECT_EQ(itemText(shown, "列表", -1), "");
        selectItem(shown, "列表", 2);
        EXPECT_EQ(selection(shown, "列表"), 2);
        selectItem(shown, "列表", 3);  // no such item: the selection stays
        EXPECT_EQ(selection(shown, "列表"), 2);
        post([] {
            EXPECT_EQ(selection(shown, "列表"), 2);
            EXPECT_EQ(userSelections, 0);
            destroy(shown);
        });
    });
}

// setItems keeps the caller's item selected wherever it now is, and runs
// no handler.
struct Refill {
    const char* what;
    std::vector<int> before;
    int selected;  // row selected before, or -1
    std::vector<int> after;
    int keep;
    int expected;  // row selected after, or -1
};
const Refill refills[] = {
    {"moved down", {1, 2, 3}, 1, {0, 1, 5, 2}, 2, 3},
    {"moved up", {1, 2, 3, 4}, 3, {4, 1, 2}, 4, 0},
    {"gone", {1, 2, 3}, 1, {1, 3}, 2, -1},
    {"none kept", {1, 2, 3}, 1, {1, 2, 3}, -1, -1},
    {"given with no selection before", {1, 2, 3}, -1, {1, 2, 3}, 3, 2},
    {"rows unchanged", {1, 2, 3}, 2, {1, 2, 3}, 3, 2},
    {"into an empty list", {1, 2}, 0, {}, 1, -1},
};

// Runs the refill, checks it at once and again once the loop has run, then
// the next one.
void refill(size_t k) {
    if (k == std::size(refills)) return destroy(shown);
    const Refill& r = refills[k];
    setItems(shown, "列表", rowsOf(r.before), -1);
    if (r.selected >= 0) selectItem(shown, "列表", r.selected);
    setItems(shown, "列表", rowsOf(r.after), r.keep);
    EXPECT_EQ(selection(shown, "列表"), r.expected) << r.what;
    for (size_t i = 0; i < r.after.size(); ++i)
        EXPECT_EQ(itemValue(shown, "列表", int(i)), r.after[i]) << r.what;
    post([k] {
        EXPECT_EQ(selection(shown, "列表"), refills[k].expected) << refills[k].what << ", later";
        EXPECT_EQ(userSelections, 0) << refills[k].what;
        refill(k + 1);
    });
}

TEST(Port, SetItemsKeepsTheSelectionByValue) {
    run([] { refill(0); });
}

// selectItem right after a refill, of a few rows and of more than a list
// takes one by one.
std::vector<int> manyRows(int from, int count) {
    std::vector<int> values;
    for (int v = from; v < from + count; ++v) values.push_back(v);
    return values;
}
const struct {
    const char* what;
    std::vector<int> values;
    int row;
} selectAfter[] = {
    {"a few rows", {7, 8, 9}, 1},
    {"many rows", manyRows(100, 900), 450},
    {"many other rows", manyRows(5000, 700), 699},
    {"a few again", {1, 2}, 0},
};

void selectAfterRefill(size_t k) {
    if (k == std::size(selectAfter)) return destroy(shown);
    setItems(shown, "列表", rowsOf(selectAfter[k].values), -1);
    selectItem(shown, "列表", selectAfter[k].row);
    EXPECT_EQ(selection(shown, "列表"), selectAfter[k].row) << selectAfter[k].what;
    post([k] {
        EXPECT_EQ(selection(shown, "列表"), selectAfter[k].row) << selectAfter[k].what << ", later";
        selectAfterRefill(k + 1);
    });
}

TEST(Port, SelectsRightAfterARefill) {
    run([] { selectAfterRefill(0); });
}

TEST(Port, PostRunsTasksOnTheGuiThreadInTurn) {
    const auto gui = std::this_thread::get_id();
    std::vector<int> ran;
    run([&] {
        post([&] { ran.push_back(1); });
        post([&] { ran.push_back(2); });
        EXPECT_TRUE(ran.empty()) << "a posted task ran before the loop did";
        std::thread other([&] {
            post([&] {
                EXPECT_EQ(std::this_thread::get_id(), gui);
                ran.push_back(3);
                destroy(shown);
            });
        });
        other.join();
    });
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(Port, TimersRunInTurnAndACancelledOneNever) {
    std::vector<int> ran;
    run([&] {
        after(300, [&] { ran.push_back(4); });
        after(100, [&] {
            ran.push_back(1);
            after(100, [&] { ran.push_back(2); });  // due at 200
        });
        const Timer cancelled = after(150, [&] { ran.push_back(99); });
        after(250, [&] { ran.push_back(3); });
        cancel(cancelled);
        cancel(0);
        EXPECT_TRUE(ran.empty()) << "a timer ran before its time";
        after(600, [&] {
            cancel(cancelled);  // has not run, and never will
            destroy(shown);
        });
    });
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
}

TEST(Port, AModalLoadDisablesTheOwnerAndGivesItsFocusBack) {
    run([] {
        moveFocus(shown, "确定");
        EXPECT_EQ(focusedControl(shown), "确定");
        EXPECT_TRUE(takesInput(shown));
        post([] {
            EXPECT_TRUE(isOpen(modal));
            EXPECT_FALSE(takesInput(shown));
            EXPECT_EQ(focusedControl(shown), "");
            EXPECT_TRUE(takesInput(modal));
            EXPECT_EQ(focusedControl(modal), "回答");
            destroy(modal);
        });
        loadModal(modal);  // returns once the modal window has gone
        EXPECT_FALSE(isOpen(modal));
        EXPECT_TRUE(takesInput(shown));
        EXPECT_EQ(focusedControl(shown), "确定");
        post([] {
            EXPECT_TRUE(takesInput(shown));
            EXPECT_EQ(focusedControl(shown), "确定") << "once the loop has run";
            destroy(shown);
        });
    });
}

TEST(Port, AMisspeltControlNameStopsTheProgram) {
    run([] {
        const Item rows[] = {{"甲", 1}};
        const std::pair<const char*, std::function<void()>> calls[] = {
            {"text", [] { text(shown, "名字"); }},
            {"unsavableCharacter", [] { unsavableCharacter(shown, "名字"); }},
            {"setText", [] { setText(shown, "名字", "x"); }},
            {"setItems", [&] { setItems(shown, "列表框", rows, 1); }},
            {"itemText", [] { itemText(shown, "列表框", 0); }},
            {"itemValue", [] { itemValue(shown, "列表框", 0); }},
            {"selection", [] { selection(shown, "列表框"); }},
            {"selectItem", [] { selectItem(shown, "列表框", 0); }},
            {"setItemNote", [] { setItemNote(shown, "列表框", 0, "注"); }},
            {"moveFocus", [] { moveFocus(shown, "确认"); }},
        };
        for (const auto& [what, call] : calls) EXPECT_DEATH(call(), "no control") << what;
        destroy(shown);
    });
}

// The path checks hand their answers to the GUI thread with a posted task.
// When that task is dropped, the next answer still comes.
TEST(PathChecks, TheNextAnswerComesAfterAHandOverWasDropped) {
    const Text missing =
        (std::filesystem::temp_directory_path() / "quillory-no-such-folder").string();
    pathChecks::start({{1, missing}}, [](int, desktop::PathState) {});
    conformance::dropPostedTasks();
    std::vector<std::pair<int, desktop::PathState>> answers;
    run([&] {
        pathChecks::start({{2, missing}}, [&](int row, desktop::PathState state) {
            answers.emplace_back(row, state);
            destroy(shown);
        });
    });
    pathChecks::abandon();
    EXPECT_EQ(answers,
              (std::vector<std::pair<int, desktop::PathState>>{{2, desktop::PathState::missing}}));
}

}  // namespace
}  // namespace quillory
