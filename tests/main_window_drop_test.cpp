// Files and folders dropped from the file manager onto the windows, as new
// projects: one opens the add window filled in, several are added at once
// after one question, and a drop onto a path box fills that box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/file_system_seam.h"
#include "tests/support/program.h"
#include "windows/add_project_window.h"
#include "windows/dropped_paths.h"
#include "windows/main_window.h"
#include "windows/modify_project_window.h"

namespace quillory {
namespace {

using namespace toolkit::headless;
using files::seam::Call;
using testing::catalogueBytes;
using testing::Project;
using testing::readBytes;
using testing::writeBytes;
// Short aliases for the layouts, so each call to the headless driver names its window by the
// layout.
const auto& main = MainWindow::layout;
const auto& add = AddProjectWindow::layout;

// The catalogue every test in the fixture starts from. Each expected catalogue below is this list
// with entries appended, so the original entry is also checked to stay first and unchanged.
const std::vector<Project> one = {{"甲项目", "第一个", "D:\\甲"}};

class MainWindowDropTest : public testing::ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // The catalogue is written before start() runs the program, so the main window's list
        // opens with the one project 甲项目.
        writeBytes(folder.catalogue(), catalogueBytes(one));
    }
};

TEST(DroppedPaths, TheLastComponentNamesTheProject) {
    // Each pair is a dropped path and the name lastComponent must give. "D:\\代码\\记账本\\" ends in a
    // separator and still yields 记账本. A root such as "C:\\" or "/" has nothing after its
    // separator, so the whole path comes back.
    const std::pair<std::string, std::string> cases[] = {
        {"/home/li/代码/记账本", "记账本"},
        {"D:\\代码\\记账本\\", "记账本"},  // a folder's trailing separator
        {"/srv/site.tar.gz", "site.tar.gz"},
        {"D:\\a\\\x81\x5c", "\x81\x5c"},  // a character whose trail byte is "\"
        {"C:\\", "C:\\"},                 // no component: the path itself
        {"/", "/"},
    };
    // The path is streamed into any failure, so the failing case is identified.
    for (const auto& [path, name] : cases)
        EXPECT_EQ(droppedPaths::lastComponent(path), name) << path;
}

TEST_F(MainWindowDropTest, OneItemOpensTheAddWindowFilledIn) {
    // Handlers registered with whenShown run when that window appears during start(). This one
    // checks the fields the drop filled in and types a description. The catalogue check at the end
    // shows that the clicks on 按钮1 and then 按钮2 store the project with that description.
    whenShown(add, [] {
        EXPECT_EQ(toolkit::text(add, "新项目名"), "记账本");
        EXPECT_EQ(toolkit::text(add, "新项目路径"), "/home/li/代码/记账本");
        type(add, "新项目简介", "家用");
        click(add, "按钮1");
        click(add, "按钮2");
    });
    // The prompt that follows the add is answered with its 按钮1, so the drop returns and the list
    // can be checked.
    whenShown(AddedPromptWindow::layout, [] { click(AddedPromptWindow::layout, "按钮1"); });
    start([] {
        // No control is named, so the drop lands on the window itself. A single item goes through
        // the add window rather than the question.
        drop(main, "", {u8"/home/li/代码/记账本"});
        EXPECT_EQ(items(main, "列表框1"), (std::vector<Text>{"甲项目", "记账本"}));
    });
    // The comparison is byte for byte through catalogueBytes, so the order of entries and the
    // typed description both matter.
    auto expected = one;
    expected.push_back({"记账本", "家用", "/home/li/代码/记账本"});
    EXPECT_EQ(readBytes(folder.catalogue()), catalogueBytes(expected));
}

TEST_F(MainWindowDropTest, SeveralItemsAreAddedInOneChangeAfterOneQuestion) {
    // SeamControl counts file-system calls made through the seam. Renames are used here as the
    // measure of commits.
    testing::SeamControl seam;
    // The yes/no question is answered with yes.
    whenAsked(true);
    start([&] {
        // Counting from before the drop leaves out any renames made at startup. A difference of 1
        // then means the three projects were written in one replacement of the file, not one per
        // item.
        const int before = seam.count(Call::rename);
        drop(main, "路径", {u8"/srv/甲", u8"/srv/乙/", u8"/srv/丙"});
        EXPECT_EQ(seam.count(Call::rename) - before, 1);  // one commit
        EXPECT_EQ(items(main, "列表框1"), (std::vector<Text>{"甲项目", "甲", "乙", "丙"}));
        // The count is 4: the starting project plus the three dropped.
        EXPECT_EQ(shown(main, "项目数值"), "4");
    });
    // The only message box is the question, which counts 3 items.
    ASSERT_EQ(messageBoxes().size(), 1u);
    EXPECT_EQ(messageBoxes()[0].text, "添加这 3 个项目？");
    auto expected = one;
    expected.push_back({"甲", "", "/srv/甲"});
    // The stored path keeps its trailing separator, while the name (乙) drops it.
    expected.push_back({"乙", "", "/srv/乙/"});
    expected.push_back({"丙", "", "/srv/丙"});
    EXPECT_EQ(readBytes(folder.catalogue()), catalogueBytes(expected));
}

TEST_F(MainWindowDropTest, CancellingTheQuestionAddsNothing) {
    // The question is declined, so the catalogue must stay byte-identical to the starting one.
    whenAsked(false);
    start([] { drop(main, "", {u8"/srv/a", u8"/srv/b"}); });
    EXPECT_EQ(readBytes(folder.catalogue()), catalogueBytes(one));
}

// A path the catalogue cannot hold as it is named is never stored altered:
// each such item is named with its reason in one notice, and the question
// asks about the rest.
TEST_F(MainWindowDropTest, PathsThatCannotBeStoredAreNamedAndLeftOut) {
    // The path is built byte by byte rather than from a UTF-8 literal. The notice below shows
    // those last bytes as question marks.
    const std::u8string gbkBytes = {u8'/',         u8's',         u8'r',
                                    u8'v',         u8'/',         char8_t(0xB2),
                                    char8_t(0xE2), char8_t(0xCA), char8_t(0xD4)};
    whenAsked(true);
    start([&] {
        // Two paths that can be stored (a and b) are mixed in among four that are refused. The
        // notice must list the refused ones in drop order, and the stored ones must keep their
        // order.
        drop(main, "",
             {u8"/srv/a", u8"/srv/z\U0001F600", u8"/srv/行一\n行二", u8"/srv/b", u8"/srv/回车\r",
              gbkBytes});
    });
    // There are two boxes, in order: the notice of refused items, then the question about the
    // rest.
    ASSERT_EQ(messageBoxes().size(), 2u);
    EXPECT_EQ(messageBoxes()[0].caption, "提示：");
    // Each refused path takes one line, followed by its reason in parentheses. The emoji appears
    // as "?", while the newline and the carriage return stay raw inside their entries.
    EXPECT_EQ(messageBoxes()[0].text,
              "以下项目无法添加：\n"
              "/srv/z?（名称中有项目文件无法保存的字符，只能保存GBK字符）\n"
              "/srv/行一\n行二（名称中有换行符，项目文件无法保存）\n"
              "/srv/回车\r（名称中有换行符，项目文件无法保存）\n"
              "/srv/????（名称不是有效的文字，无法保存）");
    // The question counts only the 2 paths that can be stored.
    EXPECT_EQ(messageBoxes()[1].text, "添加这 2 个项目？");
    auto expected = one;
    expected.push_back({"a", "", "/srv/a"});
    expected.push_back({"b", "", "/srv/b"});
    EXPECT_EQ(readBytes(folder.catalogue()), catalogueBytes(expected));
}

TEST_F(MainWindowDropTest, AnItemRefusedAloneWritesNothingAndOpensNothing) {
    // Two lone refused items: one with a line break, one with a character the catalogue cannot
    // hold.
    for (const std::u8string& refused :
         {std::u8string(u8"/srv/行一\n行二"), std::u8string(u8"/srv/\U0001F600")}) {
        // The loop resets between passes. The check that exactly one box was shown relies on the
        // previous pass's boxes being gone.
        reset();
        start([&] {
            drop(main, "", {refused});
            // A lone refused item does not open the add window, as a lone storable item does.
            EXPECT_FALSE(toolkit::isOpen(add));
        });
        ASSERT_EQ(messageBoxes().size(), 1u);
        // The text begins with the notice heading. No question follows, since nothing is left to
        // add.
        EXPECT_EQ(messageBoxes()[0].text.find("以下项目无法添加："), 0u);
        EXPECT_EQ(readBytes(folder.catalogue()), catalogueBytes(one));
    }
}

TEST_F(MainWindowDropTest, APathBoxTakesTheDropAndAnEmptyNameBoxItsName) {
    whenShown(add, [] {
        // The drop sets the path box. The name box was empty, so it takes the last component of
        // the path.
        drop(add, "新项目路径", {u8"/srv/记账本"});
        EXPECT_EQ(toolkit::text(add, "新项目路径"), "/srv/记账本");
        EXPECT_EQ(toolkit::text(add, "新项目名"), "记账本");
        // A name the user typed stays.
        erase(add, "新项目名");
        type(add, "新项目名", "账本");
        drop(add, "新项目简介", {u8"/srv/新账本"});  // anywhere on the window
        EXPECT_EQ(toolkit::text(add, "新项目路径"), "/srv/新账本");
        EXPECT_EQ(toolkit::text(add, "新项目名"), "账本");
        // Only 按钮2 is clicked here, without 按钮1. The catalogue check after start shows that
        // nothing was stored.
        click(add, "按钮2");
    });
    // The 添加项目 button opens the add window, which runs the handler above.
    start([] { click(main, "添加项目"); });
    EXPECT_EQ(readBytes(folder.catalogue()), catalogueBytes(one));
}

TEST_F(MainWindowDropTest, TheModifyWindowsNewPathBoxTakesTheDrop) {
    const auto& modify = ModifyProjectWindow::layout;
    whenShown(modify, [&] {
        // Only the new-path box takes the drop. 编辑框6 and 编辑框3 still show the selected project's
        // name and old path.
        drop(modify, "编辑框4", {u8"/srv/新址"});
        EXPECT_EQ(toolkit::text(modify, "编辑框4"), "/srv/新址");
        EXPECT_EQ(toolkit::text(modify, "编辑框6"), "甲项目");
        EXPECT_EQ(toolkit::text(modify, "编辑框3"), "D:\\甲");
        click(modify, "按钮2");
    });
    start([] {
        // Row 0 is selected, so the modify window opens on 甲项目.
        select(main, "列表框1", 0);
        click(main, "修改项目");
    });
}

}  // namespace
}  // namespace quillory
