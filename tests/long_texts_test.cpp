// Texts too long to show whole: each control shows their head and "…", and
// holds them whole, so that nothing stored is ever cut. Driven as a user
// would on the headless toolkit, which cuts as the screen backends do.
#include <gtest/gtest.h>

#include "app/state.h"
#include "app/toolkit/cut_text.h"
#include "tests/support/program.h"
#include "windows/delete_project_window.h"
#include "windows/main_window.h"
#include "windows/modify_project_window.h"

namespace quillory {
namespace {

using namespace toolkit::headless;
using testing::catalogueBytes;
using testing::Project;
using testing::readBytes;
using testing::writeBytes;
namespace cut = toolkit::cut;
const auto& main = MainWindow::layout;
const auto& warning = DeleteWarningWindow::layout;
const auto& modify = ModifyProjectWindow::layout;

// A text of n characters, one and two bytes wide by turns: a cut that
// splits a character, or counts bytes as characters, shows in it.
Text mixed(size_t n) {
    Text t;
    t.reserve(n * 3 / 2 + 2);
    for (size_t i = 0; i < n; ++i) t += i % 2 ? "甲" : "a";
    return t;
}
Text cutAt(size_t n) {
    return mixed(n) + "…";
}

const Project shortOne = {"甲项目", "第一个", "D:\\甲"};
const Project longOne = {mixed(20000), mixed(2'500'000), mixed(cut::boxLimit + 1)};
const Project atLimits = {mixed(cut::lineLimit), mixed(cut::boxLimit), "D:\\丙"};

using LongTextsTest = testing::ProgramTest;

TEST_F(LongTextsTest, ControlsShowTheHeadOfALongTextAndHoldItWhole) {
    writeBytes(folder.catalogue(), catalogueBytes({shortOne, longOne, atLimits}));
    whenShown(warning, [] {
        EXPECT_EQ(shown(warning, "要删除的项目名"), cutAt(cut::wrappedLimit));
        EXPECT_EQ(toolkit::text(warning, "要删除的项目名"), longOne.name);
        click(warning, "按钮2");
    });
    start([] {
        // Up to the limit a text shows whole; one character more is cut.
        EXPECT_EQ(items(main, "列表框1"),
                  (std::vector<Text>{shortOne.name, cutAt(cut::lineLimit), atLimits.name}));
        select(main, "列表框1", 1);
        EXPECT_EQ(shown(main, "简介"), cutAt(cut::boxLimit));
        EXPECT_EQ(shown(main, "路径"), cutAt(cut::boxLimit));
        EXPECT_EQ(toolkit::text(main, "简介"), longOne.brief);
        EXPECT_EQ(toolkit::text(main, "路径"), longOne.path);
        click(main, "删除项目");
        select(main, "列表框1", 2);
        EXPECT_EQ(shown(main, "简介"), atLimits.brief);
        EXPECT_EQ(toolkit::text(main, "简介"), atLimits.brief);
    });
}

// What the user does to the new description box of the modify window, and
// the description stored then.
struct DescriptionEdit {
    const char* what;
    void (*edit)();
    Text stored;
};

TEST_F(LongTextsTest, AModifyStoresTheLongTextsTheBoxesHold) {
    const DescriptionEdit cases[] = {
        {"left alone", [] {}, longOne.brief},
        {"typed on at the end", [] { type(modify, "编辑框5", "尾"); }, longOne.brief + "尾"},
        {"emptied and typed anew",
         [] {
             erase(modify, "编辑框5");
             type(modify, "编辑框5", "新简介");
         },
         "新简介"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(folder.catalogue(), catalogueBytes({shortOne, longOne}));
        whenShown(modify, [&] {
            EXPECT_EQ(shown(modify, "编辑框5"), cutAt(cut::boxLimit));
            EXPECT_EQ(toolkit::text(modify, "编辑框2"), longOne.brief);
            erase(modify, "编辑框6");
            type(modify, "编辑框6", "新名");
            c.edit();
            whenShown(ModifiedPromptWindow::layout,
                      [] { click(ModifiedPromptWindow::layout, "按钮1"); });
            click(modify, "按钮1");
        });
        start([] {
            select(main, "列表框1", 1);
            click(main, "修改项目");
        });
        EXPECT_EQ(readBytes(folder.catalogue()),
                  catalogueBytes({shortOne, {"新名", c.stored, longOne.path}}));
        reset();
        testing::resetState();
    }
}

// How the "…" that stands for the part not shown follows the user's edits
// of the text around it, found from the texts before and after each edit
// and the caret after it: the rest stays where the "…" goes, and goes with
// it.
TEST(CutTextTest, TheRestFollowsItsMarkThroughEdits) {
    struct Case {
        const char* what;
        std::u16string before, after;  // "~" is the mark
        size_t caret;
        std::u16string held;  // after the edit, the mark replaced by "<rest>"
    };
    const Case cases[] = {
        {"typed before", u"ab~", u"abX~", 3, u"abX<rest>"},
        {"typed after", u"ab~", u"ab~X", 4, u"ab<rest>X"},
        {"a mark typed before it", u"ab~", u"ab~~", 3, u"ab~<rest>"},
        {"a mark typed after it", u"ab~", u"ab~~", 4, u"ab<rest>~"},
        {"deleted before", u"ab~", u"a~", 1, u"a<rest>"},
        {"pasted over the start", u"ab~", u"XYZ~", 3, u"XYZ<rest>"},
        {"the mark deleted", u"ab~", u"ab", 2, u"ab"},
        {"the mark typed over", u"ab~", u"abX", 3, u"abX"},
        {"all typed over", u"ab~", u"X", 1, u"X"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cut::Rest<std::u16string> rest;
        rest.hold(u"<rest>", c.before.find(u'~'), 1);
        auto change = cut::changeBetween(std::u16string_view(c.before),
                                         std::u16string_view(c.after), c.caret);
        rest.replaced(change.at, change.removed, change.inserted);
        std::u16string held = c.after;
        if (rest.held()) {
            ASSERT_EQ(held[rest.mark()], u'~');
            held = cut::whole(held, rest.mark(), 1, rest.rest());
        }
        EXPECT_EQ(held, c.held);
    }
}

}  // namespace
}  // namespace quillory
