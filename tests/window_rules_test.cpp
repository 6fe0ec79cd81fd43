// The keyboard and modality rules every backend follows, on their own and
// as the headless user meets them in a window of the test's own.
#include "app/toolkit/window_rules.h"

#include <gtest/gtest.h>

#include <set>

#include "app/toolkit/headless/driver.h"
#include "app/toolkit/type_to_find.h"

namespace quillory::toolkit {
namespace {

using rules::Action;
using rules::Key;

int activations = 0, menus = 0, presses = 0;

// clang-format off
constexpr Control controls[] = {
    {"说明",   Kind::label,   8, 8,   100, 20, "项目："},
    {"列表",   Kind::listBox, 8, 30,  100, 80, "", plain, {}, {}, nullptr,
               [] { ++activations; }, [] { ++menus; }},
    {"简介",   Kind::editBox, 8, 120, 100, 40, "", multiLine},
    {"路径",   Kind::editBox, 8, 170, 100, 20, ""},
    {"确定",   Kind::button,  8, 200, 60,  24, "确定", plain, {}, {}, [] { ++presses; }},
    {"另一个", Kind::listBox, 8, 230, 100, 80, ""},  // no handlers of its own
    {"提示",   Kind::label,   8, 320, 100, 20, "完"},
};
// clang-format on
constexpr int list = 1, description = 2, path = 3, ok = 4, plainList = 5;

const Window window = {"规则", 200, 400, closeBoxOnly, nullptr, controls};

TEST(WindowRules, DecideWhatEachKeyDoesWhereverTheFocusIs) {
    struct Case {
        rules::Keystroke press;
        Action action;
    };
    const Case cases[] = {
        // Tab order skips the labels and wraps at both ends; with the focus
        // on no control, it starts from either end.
        {{Key::tab, list}, {Action::focus, description}},
        {{Key::tab, plainList}, {Action::focus, list}},
        {{Key::tab, -1}, {Action::focus, list}},
        {{Key::shiftTab, list}, {Action::focus, plainList}},
        {{Key::shiftTab, -1}, {Action::focus, plainList}},
        {{Key::shiftTab, ok}, {Action::focus, path}},
        // Escape closes, once for a held key.
        {{Key::escape, path}, {Action::close}},
        {{Key::escape, -1}, {Action::close}},
        {{Key::escape, path, false, true}, {Action::nothing}},
        // Enter: a line break in the multi-line box, the item activated in a
        // list that has one selected and a handler for it, else nothing.
        {{Key::enter, description}, {Action::lineBreak, description}},
        {{Key::enter, path}, {Action::nothing}},
        {{Key::enter, ok}, {Action::nothing}},
        {{Key::enter, list, true}, {Action::activate, list}},
        {{Key::enter, list, false}, {Action::nothing}},
        {{Key::enter, plainList, true}, {Action::nothing}},
        {{Key::enter, -1}, {Action::nothing}},
        // Space presses the focused button only.
        {{Key::space, ok}, {Action::press, ok}},
        {{Key::space, path}, {Action::native}},
        {{Key::space, list, true}, {Action::native}},
        // The context-menu keys ask a list with a selected item for its menu.
        {{Key::contextMenu, list, true}, {Action::contextMenu, list}},
        {{Key::contextMenu, list, false}, {Action::native}},
        {{Key::contextMenu, plainList, true}, {Action::native}},
        {{Key::contextMenu, path}, {Action::native}},
        {{Key::other, list, true}, {Action::native}},
    };
    for (const auto& c : cases) {
        const Action got = rules::onKey(controls, c.press);
        EXPECT_EQ(got, c.action) << "key " << int(c.press.key) << " on " << c.press.focus
                                 << ": got " << int(got.kind) << " " << got.control;
    }
    EXPECT_EQ(rules::firstTabStop(controls), list);
}

TEST(WindowRules, AWindowOfLabelsAloneHasNoFocusToMove) {
    constexpr Control labels[] = {{"一", Kind::label, 0, 0, 10, 10, "一"},
                                  {"二", Kind::label, 0, 10, 10, 10, "二"}};
    EXPECT_EQ(rules::firstTabStop(labels), -1);
    EXPECT_EQ(rules::onKey(labels, {Key::tab, -1}), Action{Action::nothing});
    EXPECT_EQ(rules::onKey(labels, {Key::shiftTab, -1}), Action{Action::nothing});
    EXPECT_EQ(rules::onKey(labels, {Key::enter, -1}), Action{Action::nothing});
}

TEST(ModalStack, PutsBackWhatEachLoadDisabledWhenItsWindowGoes) {
    int main = 0, about = 0, box = 0;  // the windows' names
    std::set<const void*> open = {&main, &about, &box};
    const auto stillOpen = [&](rules::ModalStack::WindowId id) { return open.count(id) > 0; };
    rules::ModalStack modals;
    modals.opening(&about, {{&main, true, 3}});
    modals.opening(&box, {{&main, false, 3}, {&about, true, 1}});

    // The inner load's window goes first: the main window stays disabled,
    // as the outer load left it.
    open.erase(&box);
    const auto inner = modals.closed(&box, stillOpen);
    ASSERT_EQ(inner.size(), 2u);
    EXPECT_EQ(inner[0].window, &main);
    EXPECT_FALSE(inner[0].enabled);
    EXPECT_EQ(inner[1].window, &about);
    EXPECT_TRUE(inner[1].enabled);
    EXPECT_EQ(inner[1].focus, 1);
    EXPECT_TRUE(modals.closed(&box, stillOpen).empty());  // asked again: nothing

    open.erase(&about);
    const auto outer = modals.closed(&about, stillOpen);
    ASSERT_EQ(outer.size(), 1u);
    EXPECT_TRUE(outer[0].enabled);
    EXPECT_EQ(outer[0].focus, 3);

    // A window that went while disabled is not put back.
    modals.opening(&about, {{&main, true, 0}});
    open.erase(&main);
    EXPECT_TRUE(modals.closed(&about, stillOpen).empty());
}

class WindowKeysTest : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::reset();
        activations = menus = presses = 0;
    }
    void TearDown() override { headless::reset(); }
};

// The headless backend carries the rules out as a screen backend does.
TEST_F(WindowKeysTest, TheListsKeysActivateAndAskForTheMenuOnlyWithASelection) {
    using headless::press;
    ASSERT_TRUE(load(window));
    const Item two[] = {{"甲", 1}, {"乙", 2}};
    const Item one[] = {{"丙", 3}};
    setItems(window, "列表", two, -1);
    setItems(window, "另一个", one, -1);
    EXPECT_EQ(headless::focus(window), "列表");

    // Nothing selected: the keys keep their old meaning.
    press(window, headless::Key::enter);
    press(window, headless::Key::shiftF10);
    press(window, headless::Key::menu);
    EXPECT_EQ(activations + menus, 0);
    EXPECT_EQ(selection(window, "列表"), -1);

    headless::select(window, "列表", 1);
    press(window, headless::Key::enter);
    EXPECT_EQ(activations, 1);
    press(window, headless::Key::shiftF10);
    press(window, headless::Key::menu);
    EXPECT_EQ(menus, 2);
    EXPECT_EQ(selection(window, "列表"), 1);

    // A list without the handlers does nothing with them.
    for (int i = 0; i < 4; ++i) press(window, headless::Key::tab);
    ASSERT_EQ(headless::focus(window), "另一个");
    headless::select(window, "另一个", 0);
    press(window, headless::Key::enter);
    press(window, headless::Key::shiftF10);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(menus, 2);

    // Round to the button: Enter presses it not, Space does.
    press(window, headless::Key::shiftTab);
    ASSERT_EQ(headless::focus(window), "确定");
    press(window, headless::Key::enter);
    EXPECT_EQ(presses, 0);
    press(window, headless::Key::space);
    EXPECT_EQ(presses, 1);

    press(window, headless::Key::escape);
    EXPECT_FALSE(isOpen(window));
}

// A find that takes two seconds on the search's clock, as one over a huge
// list may: the pause before a new search counts from its answer.
std::int64_t searchClock = 0;
std::string searchedFor;
bool slowFind(std::string_view text, int, bool) {
    searchedFor = text;
    searchClock += 2000;
    return true;
}

TEST(TypeToFind, ThePauseCountsFromTheAnswerNotFromTheKeystroke) {
    Control slowList{"列表", Kind::listBox, 0, 0, 100, 80, ""};
    slowList.onFind = slowFind;
    rules::Search search;
    search.typed(slowList, "z", [] { return searchClock; });
    searchClock += 1000;  // typed a second after the answer came
    search.typed(slowList, "e", [] { return searchClock; });
    EXPECT_EQ(searchedFor, "ze");
    searchClock += rules::Search::pauseMs;  // a full pause after the answer
    search.typed(slowList, "t", [] { return searchClock; });
    EXPECT_EQ(searchedFor, "t");
}

}  // namespace
}  // namespace quillory::toolkit
