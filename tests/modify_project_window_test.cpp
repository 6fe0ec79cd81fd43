// Modifying projects, driven as a user would on the headless toolkit.
#include "windows/modify_project_window.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "app/state.h"
#include "tests/support/file_system_seam.h"
#include "tests/support/program.h"
#include "windows/main_window.h"

namespace quillory {
namespace {

using namespace toolkit::headless;
using testing::catalogueBytes;
using testing::Project;
using testing::readBytes;
using testing::writeBytes;
// The three windows' layouts, through which every step below names a control by its caption.
const auto& main = MainWindow::layout;
const auto& modify = ModifyProjectWindow::layout;
const auto& prompt = ModifiedPromptWindow::layout;

// The catalogue most tests start from. Each entry holds a name, a description and a path, and the
// entries take keys 1 to 3 in that order.
const std::vector<Project> three = {
    {"甲项目", "第一个", "D:\\甲"}, {"乙项目", "第二个", "D:\\乙"}, {"丙项目", "第三个", "D:\\丙"}};

using ModifyProjectWindowTest = testing::ProgramTest;

// The six boxes, stored column first.
std::vector<Text> boxes() {
    // Left column 1, 2, 3, then right column 6, 5, 4, each as name, description, path. This is
    // also the order that Tab walks in the last test.
    std::vector<Text> shown;
    for (auto box : {"编辑框1", "编辑框2", "编辑框3", "编辑框6", "编辑框5", "编辑框4"})
        shown.push_back(toolkit::text(modify, box));
    return shown;
}

// Erasing first leaves the box holding only the given text.
void replace(std::string_view box, std::string_view text) {
    erase(modify, box);
    type(modify, box, text);
}

// 乙 is selected. Typing into the left column is dropped, and a project that another program added
// while the window was open survives the change.
TEST_F(ModifyProjectWindowTest, ANewNameIsStoredAndTheLeftColumnIsNot) {
    writeBytes(folder.catalogue(), catalogueBytes(three));
    auto changed = three;
    changed[1].name = "乙项目（新）";
    // Callbacks are registered before start(), which runs the program and calls each one when its
    // window shows. The prompt's callback is nested here so that it is registered before 按钮1 is
    // clicked.
    whenShown(modify, [&] {
        EXPECT_EQ(boxes(),
                  (std::vector<Text>{"乙项目", "第二个", "D:\\乙", "乙项目", "第二个", "D:\\乙"}));
        EXPECT_EQ(focus(modify), "编辑框1");
        replace("编辑框6", changed[1].name);
        type(modify, "编辑框1", "左边的改动");
        type(modify, "编辑框3", "也不存");
        // Another program adds a project: the count must not follow it.
        auto more = three;
        more.push_back({"丁项目", "", ""});
        // The file changes under the open window. The expected result gains 丁项目 too, because the
        // change is made to what the file holds at commit time.
        writeBytes(folder.catalogue(), catalogueBytes(more));
        changed.push_back(more[3]);
        whenShown(prompt, [] {
            EXPECT_EQ(toolkit::text(prompt, "标签1"), "修改成功");
            EXPECT_EQ(focus(prompt), "按钮1");
            // The modify window is disabled while its prompt is up.
            EXPECT_FALSE(isEnabled(modify));
            click(prompt, "按钮1");
            EXPECT_TRUE(toolkit::isOpen(modify));  // it goes once the prompt has
        });
        click(modify, "按钮1");
        // Once the prompt's callback has returned, the click has closed the window.
        EXPECT_FALSE(toolkit::isOpen(modify));
    });
    start([&] {
        select(main, "列表框1", 1);
        click(main, "修改项目");
        // The list is filled again from the file, so it shows four rows.
        EXPECT_EQ(items(main, "列表框1"),
                  (std::vector<Text>{"甲项目", "乙项目（新）", "丙项目", "丁项目"}));
        EXPECT_EQ(toolkit::text(main, "项目数值"), "3");
        // Row 1 of the list leaves selectedIndex at 2. It counts from one, as the catalogue's keys
        // do.
        EXPECT_EQ(selectedIndex, 2);
    });
    // The left column's edits and the typing into 编辑框3 are not in the file.
    EXPECT_EQ(readBytes(folder.catalogue()), catalogueBytes(changed));
}

// Each case edits the right column and checks the exact bytes stored, with no message box.
TEST_F(ModifyProjectWindowTest, StoresWhatTheRightColumnHoldsAsItIs) {
    struct Case {
        std::string_view what;
        std::function<void()> edit;
        Project stored;
    };
    const Case cases[] = {
        {"no change", [] {}, three[0]},
        {"an emptied name", [] { erase(modify, "编辑框6"); }, {"", "第一个", "D:\\甲"}},
        {"a line break typed into the description",
         [] {
             while (focus(modify) != "编辑框5") press(modify, Key::tab);
             // Enter inside a box inserts a line break rather than pressing a button. The stored
             // description shows that the break becomes a space: "第一个" + break + "续" gives "第一个
             // 续".
             press(modify, Key::enter);
             type(modify, "编辑框5", "续");
         },
         {"甲项目", "第一个 续", "D:\\甲"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the callbacks, windows and message boxes left by the previous case's run.
        reset();
        writeBytes(folder.catalogue(), catalogueBytes(three));
        whenShown(prompt, [] { click(prompt, "按钮1"); });
        whenShown(modify, [&] {
            c.edit();
            click(modify, "按钮1");
        });
        start([&] {
            select(main, "列表框1", 0);
            click(main, "修改项目");
            // An emptied name is stored and listed as an empty row, and the list keeps three rows.
            EXPECT_EQ(items(main, "列表框1")[0], c.stored.name);
            EXPECT_EQ(items(main, "列表框1").size(), 3u);
        });
        EXPECT_EQ(readBytes(folder.catalogue()), catalogueBytes({c.stored, three[1], three[2]}));
        EXPECT_TRUE(messageBoxes().empty());
    }
}

TEST_F(ModifyProjectWindowTest, AMissingPathShowsTheFallbackWhichAConfirmStores) {
    std::string bytes = catalogueBytes(three);
    // Removes the third project's path line, so key 3 has no path.
    bytes.erase(bytes.find("3=D:\\丙\r\n"), std::string("3=D:\\丙\r\n").size());
    writeBytes(folder.catalogue(), bytes);
    whenShown(prompt, [] { click(prompt, "按钮1"); });
    whenShown(modify, [] {
        // Both path boxes fall back to the prompt text, and confirming stores that text as the
        // path.
        EXPECT_EQ(toolkit::text(modify, "编辑框3"), "请选中要修改的项目");
        EXPECT_EQ(toolkit::text(modify, "编辑框4"), "请选中要修改的项目");
        click(modify, "按钮1");
    });
    start([&] {
        select(main, "列表框1", 2);
        click(main, "修改项目");
    });
    // The key comes back after the last line of its section.
    EXPECT_EQ(readBytes(folder.catalogue()), bytes + "3=请选中要修改的项目\r\n");
}

TEST_F(ModifyProjectWindowTest, CancelCloseBoxAndEscapeChangeNothing) {
    writeBytes(folder.catalogue(), catalogueBytes(three));
    const std::string before = readBytes(folder.catalogue());
    // Cancel, the window's close box and Escape each close without storing, even after the name
    // was edited.
    const std::function<void()> closes[] = {
        [] { click(modify, "按钮2"); },
        [] { closeBox(modify); },
        [] { press(modify, Key::escape); },
    };
    for (const auto& close : closes) {
        reset();
        whenShown(modify, [&] {
            replace("编辑框6", "不存");
            close();
        });
        start([&] {
            select(main, "列表框1", 0);
            click(main, "修改项目");
            EXPECT_FALSE(toolkit::isOpen(modify));
            EXPECT_EQ(items(main, "列表框1")[0], "甲项目");
            // The list's selection survives the window closing without a change.
            EXPECT_EQ(toolkit::selection(main, "列表框1"), 0);
        });
        EXPECT_EQ(readBytes(folder.catalogue()), before);
    }
}

TEST_F(ModifyProjectWindowTest, APromptClosedWithEscapeLeavesTheOldNameListed) {
    writeBytes(folder.catalogue(), catalogueBytes(three));
    whenShown(modify, [] {
        replace("编辑框6", "新名");
        // Escape dismisses the prompt. The change was already written before the prompt showed.
        whenShown(prompt, [] { press(prompt, Key::escape); });
        click(modify, "按钮1");
        EXPECT_FALSE(toolkit::isOpen(modify));
    });
    start([&] {
        select(main, "列表框1", 0);
        click(main, "修改项目");
        // Only the list misses the new name, which the file below holds.
        EXPECT_EQ(items(main, "列表框1")[0], "甲项目");
    });
    EXPECT_EQ(readBytes(folder.catalogue()),
              catalogueBytes({{"新名", "第一个", "D:\\甲"}, three[1], three[2]}));
}

TEST_F(ModifyProjectWindowTest, ASelectionThatNamesNoProjectIsRefusedAndTheWindowCloses) {
    writeBytes(folder.catalogue(), catalogueBytes(three));
    const std::string before = readBytes(folder.catalogue());
    whenShown(modify, [] {
        // With nothing selected in the list, every box shows the fallback text.
        EXPECT_EQ(boxes(), std::vector<Text>(6, "请选中要修改的项目"));
        click(modify, "按钮1");
        EXPECT_FALSE(toolkit::isOpen(modify));
    });
    // The window opens without a list selection.
    start([&] { click(main, "修改项目"); });
    ASSERT_EQ(messageBoxes().size(), 1u);
    EXPECT_EQ(messageBoxes()[0].text, "请选中要修改的项目");
    EXPECT_EQ(messageBoxes()[0].caption, "提示：");
    EXPECT_EQ(readBytes(folder.catalogue()), before);
}

TEST_F(ModifyProjectWindowTest, AProjectAnotherProgramChangedIsNotOverwritten) {
    writeBytes(folder.catalogue(), catalogueBytes(three));
    // While the window shows 乙项目, another program changes its description:
    // the user's change would overwrite what they never saw.
    const std::string meanwhile =
        catalogueBytes({three[0], {"乙项目", "别人改的", "D:\\乙"}, three[2]});
    whenShown(modify, [&] {
        replace("编辑框6", "乙项目（新）");
        // The other program's edit lands after the window read 乙项目, so the commit finds the
        // project differing from what the window showed.
        writeBytes(folder.catalogue(), meanwhile);
        click(modify, "按钮1");  // no prompt follows: none is scripted
        EXPECT_FALSE(toolkit::isOpen(modify));
    });
    start([&] {
        select(main, "列表框1", 1);
        click(main, "修改项目");
    });
    ASSERT_EQ(messageBoxes().size(), 1u);
    EXPECT_EQ(messageBoxes()[0].text, "该项目已被其他程序修改或删除，请更新列表后重试。");
    EXPECT_EQ(messageBoxes()[0].caption, "提示：");
    // The refusal's box belongs to the modify window, which is already closed by the time it is
    // checked.
    EXPECT_EQ(messageBoxes()[0].owner, modify.caption);
    // The other program's bytes stay as written.
    EXPECT_EQ(readBytes(folder.catalogue()), meanwhile);
}

// Another program rewrote the file after the list was filled, before and
// while the window is open: it shows the project the list showed selected,
// and changes it where it now is; the list keeps it selected.
TEST_F(ModifyProjectWindowTest, TheProjectShownIsChangedWhereverItNowIs) {
    writeBytes(folder.catalogue(), catalogueBytes(three));
    const Project inserted = {"新项目", "别人加的", "E:\\新"};
    whenShown(prompt, [] { click(prompt, "按钮1"); });
    whenShown(modify, [&] {
        // The window shows 乙 from its contents, even though the file was reordered after the list
        // was filled.
        EXPECT_EQ(boxes(),
                  (std::vector<Text>{"乙项目", "第二个", "D:\\乙", "乙项目", "第二个", "D:\\乙"}));
        replace("编辑框6", "乙项目（新）");
        // Another rewrite while the window is open puts 乙 at row 2 behind an inserted project.
        writeBytes(folder.catalogue(), catalogueBytes({inserted, three[2], three[1], three[0]}));
        click(modify, "按钮1");
    });
    start([&] {
        select(main, "列表框1", 1);
        // 乙 moves from row 1 to row 1 of the reversed order (丙, 乙, 甲), between selecting and
        // opening.
        writeBytes(folder.catalogue(), catalogueBytes({three[2], three[1], three[0]}));
        click(main, "修改项目");
        // In the final file (新, 丙, 乙, 甲), 乙 sits at row 2, and the selection follows it there.
        EXPECT_EQ(toolkit::selection(main, "列表框1"), 2);
        EXPECT_EQ(toolkit::text(main, "路径"), "D:\\乙");
    });
    EXPECT_TRUE(messageBoxes().empty());
    EXPECT_EQ(readBytes(folder.catalogue()),
              catalogueBytes({inserted, three[2], {"乙项目（新）", "第二个", "D:\\乙"}, three[0]}));
}

TEST_F(ModifyProjectWindowTest, RefusedTextsAndFailedWritesKeepTheWindowOpen) {
    writeBytes(folder.catalogue(), catalogueBytes(three));
    const std::string before = readBytes(folder.catalogue());
    testing::SeamControl seam;
    struct Case {
        std::string_view what;
        std::function<void()> edit;
        std::string_view inMessage;
        // Zero stands for cases where no single character is refused. For a GBK refusal, the box
        // carries the character itself.
        char32_t character = 0;
    };
    const Case cases[] = {
        {"the end marker as a name", [] { replace("编辑框6", "没了"); }, "项目名不能为“没了”。"},
        {"a character GBK cannot hold", [] { type(modify, "编辑框4", U'\u0E01'); },
         "“?”无法保存：项目文件只能保存GBK字符。", U'\u0E01'},
        {"a disk failing",
         [&] {
             replace("编辑框6", "新名");
             // The fault is armed inside the window's callback, so only the commit's fsync meets
             // it.
             seam.failNext(files::seam::Call::fsync, EIO);
         },
         "读写磁盘时出错"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        whenShown(modify, [&] {
            c.edit();
            const auto typed = boxes();
            click(modify, "按钮1");  // no prompt follows: none is scripted
            EXPECT_TRUE(toolkit::isOpen(modify));
            // A refused or failed commit leaves every box as typed, so the user can retry.
            EXPECT_EQ(boxes(), typed);
            // The window stays open, so Cancel closes it to let start() finish.
            click(modify, "按钮2");
        });
        start([&] {
            select(main, "列表框1", 0);
            click(main, "修改项目");
        });
        ASSERT_EQ(messageBoxes().size(), 1u);
        EXPECT_NE(messageBoxes()[0].text.find(c.inMessage), std::string::npos);
        EXPECT_EQ(messageBoxes()[0].character, c.character);
        EXPECT_EQ(messageBoxes()[0].owner, modify.caption);
        EXPECT_EQ(readBytes(folder.catalogue()), before);
        // A failed commit leaves no temporary file beside the catalogue.
        EXPECT_EQ(folder.strayFiles(), "");
    }
}

TEST_F(ModifyProjectWindowTest, TabFollowsTheColumnsAndEnterPressesNoButton) {
    writeBytes(folder.catalogue(), catalogueBytes(three));
    const std::vector<std::string_view> order = {"编辑框1", "编辑框2", "编辑框3", "编辑框6",
                                                 "编辑框5", "编辑框4", "按钮1",   "按钮2"};
    whenShown(modify, [&] {
        for (size_t i = 1; i <= order.size(); ++i) {
            press(modify, Key::tab);
            // After the eighth Tab, i % 8 is 0, so focus wraps from 按钮2 back to 编辑框1.
            EXPECT_EQ(focus(modify), order[i % order.size()]);
        }
        // Shift+Tab walks back from 编辑框1: first to order[7], 按钮2, and then down to order[0].
        for (size_t i = order.size(); i-- > 0;) {
            press(modify, Key::shiftTab);
            EXPECT_EQ(focus(modify), order[i]);
        }
        while (focus(modify) != "按钮1") press(modify, Key::tab);
        // Enter on the confirm button neither confirms nor closes the window.
        press(modify, Key::enter);
        EXPECT_TRUE(toolkit::isOpen(modify));
        // Tab moves focus to 按钮2, and Space presses it.
        press(modify, Key::tab);
        press(modify, Key::space);  // "取消"
        EXPECT_FALSE(toolkit::isOpen(modify));
    });
    start([&] {
        select(main, "列表框1", 0);
        click(main, "修改项目");
    });
}

}  // namespace
}  // namespace quillory
