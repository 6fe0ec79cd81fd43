// Deleting projects, driven as a user would on the headless toolkit.
#include "windows/delete_project_window.h"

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
// Tests pass these layouts to the toolkit and headless calls to name the window they read or
// drive.
const auto& main = MainWindow::layout;
const auto& warning = DeleteWarningWindow::layout;
const auto& prompt = DeletedPromptWindow::layout;

// Three projects, so a deletion can hit the first, middle or last row.
const std::vector<Project> three = {
    {"甲项目", "第一个", "D:\\甲"}, {"乙项目", "第二个", "D:\\乙"}, {"丙项目", "第三个", "D:\\丙"}};

using DeleteProjectWindowTest = testing::ProgramTest;

// The file after one removal: the projects left, then the end marker under
// the new end and, as before, under the old one.
std::string afterRemoval(const std::vector<Project>& left) {
    // Builds the catalogue expected after a deletion. Each of the three fields gets its own
    // section, numbered from 1. For two projects left, the name section is "[项目名]", "1=甲项目",
    // "2=丙项目", "3=没了", "4=没了", each line ending in CRLF.
    std::string bytes;
    // The member pointer picks both the section header and the field printed under it.
    for (auto field : {&Project::name, &Project::brief, &Project::path}) {
        bytes += field == &Project::name    ? "[项目名]\r\n"
                 : field == &Project::brief ? "[项目简介]\r\n"
                                            : "[项目路径]\r\n";
        // After the loop k is the count plus one, so the two markers take the next two numbers.
        size_t k = 1;
        for (const auto& p : left) bytes += std::to_string(k++) + "=" + p.*field + "\r\n";
        bytes += std::to_string(k) + "=没了\r\n" + std::to_string(k + 1) + "=没了\r\n";
    }
    return bytes;
}

// The list box shows only names, so the expected rows are reduced to them.
std::vector<Text> namesOf(const std::vector<Project>& projects) {
    std::vector<Text> names;
    for (const auto& p : projects) names.push_back(p.name);
    return names;
}

TEST_F(DeleteProjectWindowTest, DeletesTheFirstTheLastAndTheOnlyProject) {
    struct Case {
        std::vector<Project> before;
        int row;
    };
    // The first row, the last row, and a catalogue holding one project.
    const Case cases[] = {{three, 0}, {three, 2}, {{three[1]}, 0}};
    for (const auto& c : cases) {
        // A label such as "丙项目 of 3" tells which case failed.
        SCOPED_TRACE(c.before[size_t(c.row)].name + " of " + std::to_string(c.before.size()));
        // Each case starts the headless toolkit afresh and writes its own catalogue.
        reset();
        writeBytes(folder.catalogue(), catalogueBytes(c.before));
        auto after = c.before;
        after.erase(after.begin() + c.row);
        // The prompt's handler is registered inside the warning's, before the click that shows the
        // prompt.
        whenShown(warning, [&] {
            EXPECT_EQ(toolkit::text(warning, "要删除的项目名"), c.before[size_t(c.row)].name);
            EXPECT_EQ(focus(warning), "按钮1");
            whenShown(prompt, [&] {
                EXPECT_EQ(toolkit::text(prompt, "标签1"), "删除成功");
                EXPECT_EQ(focus(prompt), "按钮1");
                // The warning stays disabled while the prompt is up.
                EXPECT_FALSE(isEnabled(warning));
                // The file has changed; the list shows it after "确定".
                EXPECT_EQ(items(main, "列表框1").size(), c.before.size());
                click(prompt, "按钮1");
                EXPECT_EQ(items(main, "列表框1"), namesOf(after));
                EXPECT_EQ(toolkit::text(main, "项目数值"), std::to_string(after.size()));
                EXPECT_TRUE(toolkit::isOpen(warning));  // it goes once the prompt has
            });
            // The click returns only once the prompt's handler has run and the warning has gone.
            click(warning, "按钮1");
            EXPECT_FALSE(toolkit::isOpen(warning));
        });
        start([&] {
            select(main, "列表框1", c.row);
            click(main, "删除项目");
            // Back in the main window, it takes input again and its list has no selection.
            EXPECT_TRUE(isEnabled(main));
            EXPECT_EQ(toolkit::selection(main, "列表框1"), -1);
        });
        // The file is checked once start has returned and every window has closed.
        EXPECT_EQ(readBytes(folder.catalogue()), afterRemoval(after));
        EXPECT_EQ(selectedIndex, 0);  // the project deleted was the one selected
        EXPECT_TRUE(messageBoxes().empty());
    }
}

TEST_F(DeleteProjectWindowTest, BackCloseBoxAndEscapeChangeNothing) {
    writeBytes(folder.catalogue(), catalogueBytes(three));
    const std::string before = readBytes(folder.catalogue());
    // 按钮2 is "返回". The close box and Escape must act just as it does.
    const std::function<void()> closes[] = {
        [] { click(warning, "按钮2"); },
        [] { closeBox(warning); },
        [] { press(warning, Key::escape); },
    };
    // reset before each way of closing, so earlier handlers and windows do not carry over.
    for (const auto& close : closes) {
        reset();
        whenShown(warning, close);
        start([&] {
            select(main, "列表框1", 1);
            click(main, "删除项目");
            EXPECT_FALSE(toolkit::isOpen(warning));
            EXPECT_EQ(items(main, "列表框1"), namesOf(three));
            EXPECT_EQ(toolkit::selection(main, "列表框1"), 1);
            EXPECT_EQ(toolkit::text(main, "项目数值"), "3");
        });
        // The bytes are compared exactly, so even a rewrite of the same content fails the test.
        EXPECT_EQ(readBytes(folder.catalogue()), before);
        // With row 1 still selected, the fixture's selectedIndex is expected to be 2.
        EXPECT_EQ(selectedIndex, 2);
    }
}

// Closing the prompt with Escape still removes 乙项目 from the file, but the list and count keep
// showing three.
TEST_F(DeleteProjectWindowTest, APromptClosedWithEscapeLeavesTheListAndCountBehind) {
    writeBytes(folder.catalogue(), catalogueBytes(three));
    whenShown(warning, [] {
        whenShown(prompt, [] { press(prompt, Key::escape); });
        click(warning, "按钮1");
        EXPECT_FALSE(toolkit::isOpen(warning));
    });
    start([&] {
        select(main, "列表框1", 1);
        click(main, "删除项目");
        EXPECT_EQ(items(main, "列表框1"), namesOf(three));
        EXPECT_EQ(toolkit::text(main, "项目数值"), "3");
    });
    EXPECT_EQ(readBytes(folder.catalogue()), afterRemoval({three[0], three[2]}));
}

// Delete is pressed three times: with nothing selected, then with 丙项目 selected, then again after
// that removal cleared the selection.
TEST_F(DeleteProjectWindowTest, ASelectionThatNamesNoProjectIsRefusedAndTheWarningCloses) {
    writeBytes(folder.catalogue(), catalogueBytes(three));
    whenShown(prompt, [] { click(prompt, "按钮1"); });
    // Before any selection, then again after the removal, which leaves
    // nothing selected.
    std::vector<Text> named;
    // One handler for each of the three times the warning is shown. Each records the name it shows
    // and confirms.
    for (int i = 0; i < 3; ++i) {
        whenShown(warning, [&] {
            named.push_back(toolkit::text(warning, "要删除的项目名"));
            click(warning, "按钮1");
            EXPECT_FALSE(toolkit::isOpen(warning));
        });
    }
    start([&] {
        click(main, "删除项目");
        select(main, "列表框1", 2);
        click(main, "删除项目");
        click(main, "删除项目");
        EXPECT_EQ(items(main, "列表框1"), namesOf({three[0], three[1]}));
        EXPECT_EQ(toolkit::text(main, "项目数值"), "2");
    });
    EXPECT_EQ(named, (std::vector<Text>{"请选中要删除的项目", "丙项目", "请选中要删除的项目"}));
    // Only the two refusals raise a box, and both belong to the warning.
    ASSERT_EQ(messageBoxes().size(), 2u);
    for (const auto& box : messageBoxes()) {
        EXPECT_EQ(box.text, "请选中要删除的项目");
        EXPECT_EQ(box.caption, "提示：");
        EXPECT_EQ(box.owner, warning.caption);
    }
    // Only the middle press removed anything: 丙项目.
    EXPECT_EQ(readBytes(folder.catalogue()), afterRemoval({three[0], three[1]}));
}

// While the warning names 乙项目, another program changes the file: a
// project moved is deleted where it now is; one changed is not deleted.
TEST_F(DeleteProjectWindowTest, TheProjectNamedIsDeletedWhereverItNowIsOrNotAtAll) {
    // The catalogue another program writes while the warning is up, and the expected projects
    // left.
    struct Case {
        const char* what;
        std::vector<testing::Project> meanwhile;
        std::vector<testing::Project> after;  // empty: refused, the file as left
    };
    // In the first case 乙项目 is now row 0 and is still deleted. In the second its brief differs, so
    // nothing is deleted.
    const Case cases[] = {
        {"甲项目 removed", {three[1], three[2]}, {three[2]}},
        {"乙项目 changed", {three[0], {"乙项目", "改过了", "D:\\乙"}, three[2]}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        writeBytes(folder.catalogue(), catalogueBytes(three));
        const std::string meanwhile = catalogueBytes(c.meanwhile);
        whenShown(prompt, [] { click(prompt, "按钮1"); });
        whenShown(warning, [&] {
            EXPECT_EQ(toolkit::text(warning, "要删除的项目名"), "乙项目");
            // The file is replaced after the warning has read its name but before the deletion is
            // confirmed.
            writeBytes(folder.catalogue(), meanwhile);
            click(warning, "按钮1");
            EXPECT_FALSE(toolkit::isOpen(warning));
        });
        start([&] {
            select(main, "列表框1", 1);
            click(main, "删除项目");
        });
        // A successful deletion raises no box, and the file is rewritten from the other program's
        // version.
        if (!c.after.empty()) {
            EXPECT_TRUE(messageBoxes().empty());
            EXPECT_EQ(readBytes(folder.catalogue()), afterRemoval(c.after));
            continue;
        }
        ASSERT_EQ(messageBoxes().size(), 1u);
        EXPECT_EQ(messageBoxes()[0].text, "该项目已被其他程序修改或删除，请更新列表后重试。");
        EXPECT_EQ(messageBoxes()[0].caption, "提示：");
        EXPECT_EQ(messageBoxes()[0].owner, warning.caption);
        // On refusal the file stays exactly as the other program left it.
        EXPECT_EQ(readBytes(folder.catalogue()), meanwhile);
    }
}

// Another program rewrote the file after the list was filled: the warning
// names the project the list showed selected, not the one now at its place.
TEST_F(DeleteProjectWindowTest, TheWarningNamesTheProjectShownAfterAnotherProgramsChange) {
    writeBytes(folder.catalogue(), catalogueBytes(three));
    whenShown(prompt, [] { click(prompt, "按钮1"); });
    whenShown(warning, [&] {
        EXPECT_EQ(toolkit::text(warning, "要删除的项目名"), "乙项目");
        click(warning, "按钮1");
    });
    start([&] {
        select(main, "列表框1", 1);
        // Written after the list was filled, so row 1 of the list still shows 乙项目 while the file
        // has 丙项目 there.
        writeBytes(folder.catalogue(), catalogueBytes({three[1], three[2], three[0]}));
        click(main, "删除项目");
    });
    // 乙项目 is removed from its new first place, and the rest keeps the other program's order.
    EXPECT_EQ(readBytes(folder.catalogue()), afterRemoval({three[2], three[0]}));
}

TEST_F(DeleteProjectWindowTest, AFailedRemovalIsReportedAndTheWarningStaysToTryAgain) {
    writeBytes(folder.catalogue(), catalogueBytes(three));
    const std::string before = readBytes(folder.catalogue());
    // Lets the test make one file-system call fail.
    testing::SeamControl seam;
    whenShown(prompt, [] { click(prompt, "按钮1"); });
    whenShown(warning, [&] {
        // Only the next write fails, with the disk-full error.
        seam.failNext(files::seam::Call::write, ENOSPC);
        click(warning, "按钮1");
        ASSERT_EQ(messageBoxes().size(), 1u);
        EXPECT_EQ(messageBoxes()[0].caption, "错误");
        EXPECT_NE(messageBoxes()[0].text.find("磁盘空间不足"), std::string::npos);
        EXPECT_TRUE(toolkit::isOpen(warning));
        EXPECT_EQ(readBytes(folder.catalogue()), before);
        // A failed write leaves neither a changed catalogue nor stray files in the folder.
        EXPECT_EQ(folder.strayFiles(), "");
        click(warning, "按钮1");  // the disk has room again
    });
    start([&] {
        select(main, "列表框1", 0);
        click(main, "删除项目");
        EXPECT_EQ(items(main, "列表框1"), namesOf({three[1], three[2]}));
    });
    EXPECT_EQ(readBytes(folder.catalogue()), afterRemoval({three[1], three[2]}));
}

// A name holding "&" must reach the label unchanged.
TEST_F(DeleteProjectWindowTest, ANameWithAnAmpersandShowsAsStored) {
    writeBytes(folder.catalogue(), catalogueBytes({{"A&B 项目", "", ""}}));
    whenShown(warning, [] {
        EXPECT_EQ(toolkit::text(warning, "要删除的项目名"), "A&B 项目");
        press(warning, Key::escape);
    });
    start([&] {
        select(main, "列表框1", 0);
        click(main, "删除项目");
    });
    // The backends show "&" in this label as it is, never as a mnemonic.
    for (const auto& c : warning.controls) {
        // The label is found by name among the layout's controls, and must carry the noPrefix
        // style.
        if (c.name == "要删除的项目名") {
            EXPECT_TRUE(c.style & toolkit::noPrefix);
        }
    }
}

TEST_F(DeleteProjectWindowTest, KeyboardMovesBetweenTheButtonsEnterPressesNeither) {
    writeBytes(folder.catalogue(), catalogueBytes(three));
    // Kept to show that no key in the script deleted anything.
    const std::string before = readBytes(folder.catalogue());
    whenShown(warning, [] {
        EXPECT_EQ(focus(warning), "按钮1");
        // Tab and Shift+Tab wrap around between the two buttons.
        press(warning, Key::tab);
        EXPECT_EQ(focus(warning), "按钮2");
        press(warning, Key::tab);
        EXPECT_EQ(focus(warning), "按钮1");
        press(warning, Key::shiftTab);
        EXPECT_EQ(focus(warning), "按钮2");
        // Enter does nothing on 按钮2 here, nor on 按钮1 two keys later.
        press(warning, Key::enter);
        press(warning, Key::shiftTab);
        press(warning, Key::enter);
        EXPECT_TRUE(toolkit::isOpen(warning));
        press(warning, Key::tab);
        press(warning, Key::space);  // "返回"
        EXPECT_FALSE(toolkit::isOpen(warning));
    });
    start([&] {
        select(main, "列表框1", 0);
        click(main, "删除项目");
    });
    // The unchanged file shows that Enter on 按钮1 did not delete.
    EXPECT_EQ(readBytes(folder.catalogue()), before);
}

}  // namespace
}  // namespace quillory
