// Type-to-find in the main window's list, typed as a user types: each
// keystroke selects the project found as a click would, and the search box
// shows the text while the search is on.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "app/desktop.h"
#include "app/state.h"
#include "app/toolkit/headless/desktop_driver.h"
#include "tests/support/file_system_seam.h"
#include "tests/support/program.h"
#include "windows/main_window.h"

namespace quillory {
namespace {

using namespace toolkit::headless;
using testing::catalogueBytes;
using testing::writeBytes;
// Alias for the main window's layout, used by every step and check.
const auto& main = MainWindow::layout;

// The rows are chosen so that one search can hit different fields. "ga" matches row 2 (the start
// of GAME's name, and gamma in its description), row 4 (gamedata in its path) and row 5 (inside
// "Omega gamut"). That is why F3 goes 2→4, Down three times wraps back to 2, and Shift+F3 wraps
// from 2 to 5.
const std::vector<testing::Project> projects = {
    {"Alpha 引擎", "游戏开发", "D:\\alpha"}, {"测试项目", "单元测试与集成", "D:\\work\\cs"},
    {"GAME 商店", "gamma 版本", "D:\\shop"}, {"银行对账", "财务", "E:\\bank"},
    {"Beta", "工具", "D:\\gamedata\\beta"},  {"Omega gamut", "", "D:\\o"},
};

// What the user does, one step at a time: text is typed into the list;
// "<BS>", "<Down>", "<Up>", "<F3>", "<S-F3>", "<Esc>" are keys; "+N" lets
// N milliseconds pass.
void act(const std::string& step) {
    // The key tokens of act(). A step matching none of them is either a clock step or text.
    static const std::vector<std::pair<std::string, Key>> keys = {
        {"<BS>", Key::backspace}, {"<Down>", Key::down},    {"<Up>", Key::up},
        {"<F3>", Key::f3},        {"<S-F3>", Key::shiftF3}, {"<Esc>", Key::escape}};
    for (const auto& [name, key] : keys) {
        if (step == name) return press(main, key);
    }
    // "+1500" advances the headless clock by stoi("1500") ms. The 2^31 cases add 2147483000 + 600
    // + 899 = 2147484499 ms, which passes the largest signed 32-bit count, so the pause must be
    // measured across that wrap.
    if (step.front() == '+') return advanceClock(std::stoi(step.substr(1)));
    // Anything else is typed into the list, a lone blank included.
    type(main, "列表框1", step);
}

// One scenario. row is 0-based; searching and noMatch are the expected states of the search box
// after the last step.
struct Case {
    const char* what;
    std::vector<std::string> steps;
    int row;  // selected at the end; -1 for none
    bool searching;
    bool noMatch;
};

// Lets gtest print a case by its description instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.what;
}

class MainWindowFindTest : public testing::ProgramTest, public ::testing::WithParamInterface<Case> {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        writeBytes(folder.catalogue(), catalogueBytes(projects));
    }
};

TEST_P(MainWindowFindTest, SelectsAsAClickWould) {
    const Case& c = GetParam();
    start([&] {
        for (const auto& step : c.steps) act(step);
        EXPECT_EQ(toolkit::selection(main, "列表框1"), c.row);
        const SearchBox box = searchBox(main);
        EXPECT_EQ(box.shown, c.searching);
        EXPECT_EQ(box.noMatch, c.noMatch);
        if (c.row >= 0) {
            // A found row must leave the same state as a click: the 1-based selectedIndex, plus
            // that project's path and description in their boxes.
            EXPECT_EQ(selectedIndex, c.row + 1);
            EXPECT_EQ(toolkit::text(main, "路径"), projects[size_t(c.row)].path);
            EXPECT_EQ(toolkit::text(main, "简介"), projects[size_t(c.row)].brief);
        }
    });
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, MainWindowFindTest, ::testing::Values(
    Case{"a name's start, letter by letter", {"g", "a", "m"}, 2, true, false},
    Case{"ASCII letters in either case", {"ALPHA"}, 0, true, false},
    Case{"a name's start before its middle", {"ga"}, 2, true, false},
    Case{"inside a name", {"gamu"}, 5, true, false},
    Case{"a description", {"单元"}, 1, true, false},
    Case{"a path", {"bank"}, 3, true, false},
    Case{"pinyin initials from the start", {"csxm"}, 1, true, false},
    Case{"pinyin initials inside", {"xm"}, 1, true, false},
    Case{"a character read hang", {"yhdz"}, 3, true, false},
    Case{"the same character read xing", {"yxdz"}, 3, true, false},
    Case{"no match keeps the selection", {"gam", "x"}, 2, true, true},
    Case{"no match with nothing selected", {"zzz"}, -1, true, true},
    Case{"Backspace takes a character back", {"gamx", "<BS>"}, 2, true, false},
    Case{"Backspace of the last character ends it", {"g", "<BS>"}, 2, false, false},
    Case{"F3 goes to the next match of any kind", {"ga", "<F3>"}, 4, true, false},
    Case{"Down as F3, wrapping round", {"ga", "<Down>", "<Down>", "<Down>"}, 2, true, false},
    Case{"Shift+F3 goes back, wrapping round", {"ga", "<S-F3>"}, 5, true, false},
    Case{"Up as Shift+F3", {"ga", "<F3>", "<Up>"}, 2, true, false},
    Case{"typing just before the pause ends extends it", {"gam", "+1499", "x"}, 2, true, true},
    Case{"the box stays after the pause", {"gam", "+1500"}, 2, true, false},
    Case{"typing after the pause starts anew", {"gam", "+1500", "cs"}, 1, true, false},
    Case{"each keystroke starts the pause again", {"g", "+1000", "a", "+1000", "x"}, 2, true, true},
    Case{"the pause across 2^31 ms of uptime", {"+2147483000", "gam", "+600", "+899", "x"}, 2, true, true},
    Case{"and its end there", {"+2147483000", "gam", "+600", "+900", "cs"}, 1, true, false},
    Case{"the keys go on with the search after the pause", {"ga", "+1500", "<F3>"}, 4, true, false},
    Case{"Escape ends it, keeping the item", {"bank", "<Esc>"}, 3, false, false},
    Case{"a blank starts no search", {" "}, -1, false, false}),
    [](const auto& info) {
        std::string name;
        // gtest test names allow only letters, digits and underscores. Every other character
        // becomes '_', so "a path" is named "a_path".
        for (const char* c = info.param.what; *c; ++c) name += std::isalnum(*c) ? *c : '_';
        return name;
    });
// clang-format on

class MainWindowFindEndTest : public testing::ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        writeBytes(folder.catalogue(), catalogueBytes(projects));
    }
};

// With a search on, the first Escape only ends the search. Only the second Escape closes the
// window.
TEST_F(MainWindowFindEndTest, EscapeClosesTheWindowOnlyWithNoSearchOn) {
    start([&] {
        type(main, "列表框1", "gam");
        press(main, Key::escape);
        EXPECT_TRUE(toolkit::isOpen(main));
        EXPECT_FALSE(searchBox(main).shown);
        press(main, Key::escape);
        EXPECT_FALSE(toolkit::isOpen(main));
    });
}

TEST_F(MainWindowFindEndTest, EscapeAfterThePauseEndsTheSearchNotTheWindow) {
    start([&] {
        type(main, "列表框1", "gam");
        // 5000 ms is well past the pause. The box still shows, because the pause only decides
        // whether typing extends the text or starts anew.
        advanceClock(5000);
        EXPECT_TRUE(searchBox(main).shown);
        press(main, Key::escape);
        EXPECT_TRUE(toolkit::isOpen(main));
        EXPECT_FALSE(searchBox(main).shown);
        // Ending the search keeps row 2, the project "gam" found.
        EXPECT_EQ(toolkit::selection(main, "列表框1"), 2);
        press(main, Key::escape);
        EXPECT_FALSE(toolkit::isOpen(main));
    });
}

TEST_F(MainWindowFindEndTest, LeavingTheListOrClickingEndsTheSearch) {
    start([&] {
        type(main, "列表框1", "gam");
        // Tab moves the focus out of the list, which ends the search. Shift+Tab brings the focus
        // back.
        press(main, Key::tab);
        EXPECT_FALSE(searchBox(main).shown);
        press(main, Key::shiftTab);
        type(main, "列表框1", "bank");
        select(main, "列表框1", 0);
        EXPECT_FALSE(searchBox(main).shown);
        // The next search starts from the clicked item.
        type(main, "列表框1", "b");
        // "b" lands on row 4 (Beta) rather than row 3, whose path E:\bank contains b. A name's
        // start ranks before a match elsewhere.
        EXPECT_EQ(toolkit::selection(main, "列表框1"), 4);
    });
}

TEST_F(MainWindowFindEndTest, EnterEndsTheSearchAndOpensTheFoundProject) {
    start([&] {
        type(main, "列表框1", "bank");
        press(main, Key::enter);
        EXPECT_FALSE(searchBox(main).shown);
        EXPECT_TRUE(toolkit::isOpen(main));
        // The notice comes from posted work, so posted work is run until a message box exists.
        runPosted([] { return !messageBoxes().empty(); });
    });
    // Its path does not exist: the notice says so, and nothing is opened.
    ASSERT_EQ(messageBoxes().size(), 1u);
    // rfind with position 0 can only match at the start, so this checks that the text begins with
    // the missing-path notice.
    EXPECT_EQ(messageBoxes()[0].text.rfind("路径不存在：", 0), 0u);
    EXPECT_EQ(messageBoxes()[0].path, desktop::resolve("E:\\bank"));
    // No desktop call was recorded, so the missing path was not opened.
    EXPECT_TRUE(desktop::headless::calls().empty());
}

// The search finds what the list shows; a file that cannot be read when
// the found project is shown is reported once in the search.
TEST_F(MainWindowFindEndTest, ACatalogueThatCannotBeReadIsReportedOncePerSearch) {
    start([&] {
        testing::SeamControl seam;
        // Every read fails with EACCES. The walk below shows several found projects, yet only one
        // notice must appear for the search.
        seam.failNext(files::seam::Call::read, EACCES, true);
        for (const char* step : {"g", "a", "m"}) type(main, "列表框1", step);
        press(main, Key::f3);
        press(main, Key::backspace);
        ASSERT_EQ(messageBoxes().size(), 1u);
        EXPECT_NE(messageBoxes()[0].text.find("没有访问权限"), std::string::npos);
        EXPECT_EQ(toolkit::selection(main, "列表框1"), 2);  // "ga" starts GAME 商店
        // The path box shows 错误 for the project whose read failed.
        EXPECT_EQ(toolkit::text(main, "路径"), "错误");
        // A failed read does not count as "no match".
        EXPECT_FALSE(searchBox(main).noMatch);
    });
}

}  // namespace
}  // namespace quillory
