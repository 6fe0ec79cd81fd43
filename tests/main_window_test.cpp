// The main window driven as a user would, on the headless toolkit.
#include "windows/main_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "app/app_frame.h"
#include "app/state.h"
#include "app/toolkit/headless/driver.h"
#include "tests/support/file_system_seam.h"
#include "tests/support/program.h"
#include "tests/support/temp_folder.h"

namespace quillory {
namespace {

using namespace toolkit::headless;
using testing::catalogueBytes;
using testing::readBytes;
using testing::TempFolder;
using testing::writeBytes;
// Alias for the layout every test drives.
const auto& window = MainWindow::layout;

// Three projects with known positions; row r holds catalogue index r + 1.
const std::vector<testing::Project> three = {{"甲项目", "第一个项目的简介", "D:\\甲"},
                                             {"乙项目", "第二个", "D:\\乙"},
                                             {"丙项目", "第三个", "D:\\丙"}};

using MainWindowTest = testing::ProgramTest;

TEST_F(MainWindowTest, AFirstStartCreatesTheCatalogueAndListsNothing) {
    // start() returns the program's exit code, which must be 0. All checks inside run while the
    // window is open.
    EXPECT_EQ(start([&] {
                  EXPECT_TRUE(std::filesystem::exists(folder.catalogue()));
                  EXPECT_TRUE(items(window, "列表框1").empty());
                  EXPECT_EQ(toolkit::text(window, "简介"), "");
                  EXPECT_EQ(toolkit::text(window, "路径"), "");
                  EXPECT_EQ(toolkit::text(window, "项目数值"), "0");
                  // The focus starts in the list.
                  EXPECT_EQ(focus(window), "列表框1");
              }),
              0);
    EXPECT_TRUE(messageBoxes().empty());
}

TEST_F(MainWindowTest, ListsTheProjectsInIndexOrderWithTheirCount) {
    writeBytes(folder.catalogue(), catalogueBytes(three));
    start([&] {
        EXPECT_EQ(items(window, "列表框1"), (std::vector<Text>{"甲项目", "乙项目", "丙项目"}));
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(toolkit::itemValue(window, "列表框1", row), row + 1);
        // A row past the end gives -1.
        EXPECT_EQ(toolkit::itemValue(window, "列表框1", 3), -1);
        EXPECT_EQ(toolkit::selection(window, "列表框1"), -1);
        EXPECT_EQ(toolkit::text(window, "项目数值"), "3");
        // With nothing selected, selectedIndex is 0.
        EXPECT_EQ(selectedIndex, 0);
    });
}

TEST_F(MainWindowTest, SelectingAProjectShowsItsDescriptionAndPath) {
    std::string bytes = catalogueBytes(three);
    // The path line of project 2 is cut from the bytes, so that project has no path key. find
    // relies on catalogueBytes writing that exact line, ending in \r\n.
    bytes.erase(bytes.find("2=D:\\乙\r\n"), std::string("2=D:\\乙\r\n").size());
    writeBytes(folder.catalogue(), bytes);
    start([&] {
        select(window, "列表框1", 2);
        // selectedIndex is 1-based: row 2 gives 3.
        EXPECT_EQ(selectedIndex, 3);
        EXPECT_EQ(toolkit::text(window, "简介"), "第三个");
        EXPECT_EQ(toolkit::text(window, "路径"), "D:\\丙");
        select(window, "列表框1", 1);
        EXPECT_EQ(selectedIndex, 2);
        EXPECT_EQ(toolkit::text(window, "简介"), "第二个");
        EXPECT_EQ(toolkit::text(window, "路径"), "错误");  // its path key is missing
        // The Up key moves the selection to row 0 and updates the boxes as a click does.
        press(window, Key::up);
        EXPECT_EQ(selectedIndex, 1);
        EXPECT_EQ(toolkit::text(window, "简介"), "第一个项目的简介");
    });
}

// A refresh keeps the selected project selected where the file now holds
// it, its texts shown; when it is gone, nothing is selected and nothing is
// left for the next action to fall on.
TEST_F(MainWindowTest, RefreshingRefillsTheListAndKeepsTheSelectedProject) {
    const testing::Project fourth = {"丁项目", "第四个", "D:\\丁"};
    struct Case {
        const char* what;
        std::vector<testing::Project> meanwhile;
        int row;  // where the selection is after the refresh; -1: none
    };
    const Case cases[] = {
        {"another project renamed, one added",
         {{"新甲", "第一个项目的简介", "D:\\甲"}, three[1], three[2], fourth},
         1},
        {"moved down", {fourth, three[0], three[1], three[2]}, 2},
        {"gone", {three[0], three[2], fourth}, -1},
        {"changed", {three[0], {"乙项目", "改了", "D:\\乙"}, three[2]}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        writeBytes(folder.catalogue(), catalogueBytes(three));
        start([&] {
            select(window, "列表框1", 1);
            // The refresh replaces this typed description with the file's text, or empties it when
            // the project is not kept.
            type(window, "简介", "用户输入的文字");
            writeBytes(folder.catalogue(), catalogueBytes(c.meanwhile));
            // Rewriting the file alone changes nothing until 更新列表 is clicked.
            EXPECT_EQ(items(window, "列表框1").size(), 3u);  // nothing shows before a refill
            click(window, "更新列表");
            EXPECT_EQ(items(window, "列表框1").size(), c.meanwhile.size());
            EXPECT_EQ(toolkit::selection(window, "列表框1"), c.row);
            EXPECT_EQ(toolkit::text(window, "简介"), c.row < 0 ? "" : "第二个");
            EXPECT_EQ(toolkit::text(window, "路径"), c.row < 0 ? "" : "D:\\乙");
            EXPECT_EQ(selectedIndex, c.row + 1);
            // endIndex is one past the last index: 4 projects give 5.
            EXPECT_EQ(endIndex, int(c.meanwhile.size()) + 1);
            EXPECT_EQ(toolkit::text(window, "项目数值"), "3");
        });
        // The refresh only reads: the file still holds the bytes written meanwhile.
        EXPECT_EQ(readBytes(folder.catalogue()), catalogueBytes(c.meanwhile));
    }
}

TEST_F(MainWindowTest, ExitCloseBoxAndEscapeEndTheProgramAndReleaseTheTexts) {
    writeBytes(folder.catalogue(), catalogueBytes(three));
    // The three ways out: 按钮3, the close box, and Escape while the focus is in the description
    // box.
    const std::function<void()> ends[] = {
        [] { click(window, "按钮3"); },
        [] { closeBox(window); },
        [] {
            press(window, Key::tab);  // the focus is in the description box
            EXPECT_EQ(focus(window), "简介");
            press(window, Key::escape);
        },
    };
    for (const auto& end : ends) {
        reset();
        // A text is set before start, so that exitCleanup can be checked to clear it.
        newName = "留下的文字";
        start([&] {
            select(window, "列表框1", 0);
            end();
            EXPECT_FALSE(toolkit::isOpen(window));
        });
        // Once the window has closed, and before exitCleanup runs, scanText holds 没了.
        EXPECT_EQ(scanText, "没了");
        AppFrame::exitCleanup();
        for (const Text* t :
             {&scanText, &shiftName, &shiftBrief, &shiftPath, &newName, &newBrief, &newPath}) {
            EXPECT_TRUE(t->empty());
            // Matching a default Text's capacity shows that the storage was released, not only
            // emptied.
            EXPECT_EQ(t->capacity(), Text().capacity());
        }
    }
}

// A port call naming a control the window does not hold stops the program
// on every backend, rather than doing nothing where a test would not see it.
TEST_F(MainWindowTest, AMisspeltControlNameStopsTheProgram) {
    // In the threadsafe style the child re-runs the test binary up to this death test, instead of
    // forking the running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    writeBytes(folder.catalogue(), catalogueBytes(three));
    start([&] {
        // "路经" differs by one character from the box "路径", and "列表框l" has the letter l in place of
        // 1.
        EXPECT_DEATH(toolkit::setText(window, "路经", "x"), "no control");
        EXPECT_DEATH(toolkit::selectItem(window, "列表框l", 0), "no control");
    });
}

TEST_F(MainWindowTest, TabVisitsTheControlsInOrderAndEnterPressesNoButton) {
    writeBytes(folder.catalogue(), catalogueBytes(three));
    const std::vector<std::string_view> order = {
        "列表框1", "简介", "路径", "添加项目", "删除项目", "按钮3", "更新列表", "修改项目", "关于"};
    start([&] {
        for (size_t i = 1; i <= order.size(); ++i) {
            press(window, Key::tab);
            // i % size wraps around, so the ninth Tab brings the focus back to 列表框1.
            EXPECT_EQ(focus(window), order[i % order.size()]);
        }
        // The loop counts i from 8 down to 0. The first Shift+Tab goes from 列表框1 back to 关于.
        for (size_t i = order.size(); i-- > 0;) {
            press(window, Key::shiftTab);
            EXPECT_EQ(focus(window), order[i]);
        }
        while (focus(window) != "按钮3") press(window, Key::tab);
        // 按钮3 ends the program when clicked, but Enter on it leaves the window open: Enter presses
        // no button.
        press(window, Key::enter);
        EXPECT_TRUE(toolkit::isOpen(window));
        while (focus(window) != "简介") press(window, Key::tab);
        press(window, Key::enter);
        // Nothing was selected, so the box was empty. Enter there inserts a line break, \r\n.
        EXPECT_EQ(toolkit::text(window, "简介"), "\r\n");
    });
}

TEST_F(MainWindowTest, ACatalogueThatCannotBeReadIsReportedAndLeftAlone) {
    writeBytes(folder.catalogue(), catalogueBytes(three));
    const std::string before = readBytes(folder.catalogue());
    testing::SeamControl seam;
    // Every read fails with EACCES, so the catalogue cannot be loaded at startup.
    seam.failNext(files::seam::Call::read, EACCES, true);
    start([&] {
        ASSERT_EQ(messageBoxes().size(), 1u);
        const auto& box = messageBoxes()[0];
        EXPECT_EQ(box.caption, "错误");
        EXPECT_NE(box.text.find("无法读取项目文件"), std::string::npos);
        EXPECT_NE(box.text.find("没有访问权限"), std::string::npos);
        // The notice names the file's location, found here through the temporary folder's name.
        EXPECT_NE(box.text.find(folder.path().filename().string()), std::string::npos);
        EXPECT_TRUE(items(window, "列表框1").empty());
        EXPECT_EQ(toolkit::text(window, "项目数值"), "0");
    });
    // A failed read leaves the file untouched, not rewritten.
    EXPECT_EQ(readBytes(folder.catalogue()), before);
}

TEST_F(MainWindowTest, AFolderThatCannotBeWrittenIsReportedOnce) {
    testing::SeamControl seam;
    // A single rename fails with EROFS, so creating the catalogue on a first start fails.
    seam.failNext(files::seam::Call::rename, EROFS);
    start([&] {
        ASSERT_EQ(messageBoxes().size(), 1u);
        EXPECT_NE(messageBoxes()[0].text.find("磁盘或文件夹是只读的"), std::string::npos);
        EXPECT_TRUE(items(window, "列表框1").empty());
        EXPECT_EQ(toolkit::text(window, "项目数值"), "0");
    });
    // The file was never created, and the failure was reported only once.
    EXPECT_FALSE(std::filesystem::exists(folder.catalogue()));
}

TEST_F(MainWindowTest, AMainWindowThatCannotBeCreatedEndsTheProgramWithMinusOne) {
    // Window creation is refused, so AppFrame::run cannot create the main window.
    refuseWindows(true);
#ifdef _WIN32
    const int minusOne = -1;
#else
    // POSIX keeps only the low 8 bits of the exit status, so exit(-1) is seen as 255.
    const int minusOne = 255;  // what POSIX makes of exit(-1)
#endif
    EXPECT_EXIT(AppFrame::run(), ::testing::ExitedWithCode(minusOne),
                ::testing::HasSubstr(std::string("[错误] 无法创建主窗口")));
    // The program ends before it creates the catalogue.
    EXPECT_FALSE(std::filesystem::exists(folder.catalogue()));
}

}  // namespace
}  // namespace quillory
