// The main window's list follows the file when anyone changes it: another
// copy of the program, another program, a sync program.
#include <gtest/gtest.h>

#include <cerrno>

#include "app/catalogue_watch.h"
#include "app/state.h"
#include "app/toolkit/headless/desktop_driver.h"
#include "app/toolkit/headless/driver.h"
#include "tests/support/file_system_seam.h"
#include "tests/support/program.h"
#include "tests/support/temp_folder.h"
#include "windows/add_project_window.h"
#include "windows/delete_project_window.h"
#include "windows/main_window.h"

namespace quillory {
namespace {

using namespace toolkit::headless;
using desktop::headless::folderChanged;
using testing::catalogueBytes;
using testing::Project;
using testing::writeBytes;
const auto& window = MainWindow::layout;

const std::vector<Project> three = {
    {"甲项目", "第一个", "D:\\甲"}, {"乙项目", "第二个", "D:\\乙"}, {"丙项目", "第三个", "D:\\丙"}};
const Project fourth = {"丁项目", "第四个", "D:\\丁"};

using FollowTest = testing::ProgramTest;

// Another program writes the file, the folder says so, and the burst of
// changes settles.
void changedElsewhere(const std::filesystem::path& catalogue, const std::vector<Project>& now) {
    writeBytes(catalogue, catalogueBytes(now));
    folderChanged();
    advanceClock(catalogueWatch::settleMs);
}

TEST_F(FollowTest, WatchesTheCatalogueFolderWhileTheWindowIsOpen) {
    start([&] { EXPECT_EQ(desktop::headless::watchedFolder(), folder.catalogue().parent_path()); });
}

// The selection stays on the same project wherever the file now holds it;
// when that project is gone or changed, nothing is selected and the boxes
// are empty, so no action can fall on another project.
TEST_F(FollowTest, TheListFollowsTheFileKeepingTheSelectedProject) {
    struct Case {
        const char* what;
        std::vector<Project> meanwhile;
        int row;  // the selection after the refresh; -1: none
    };
    const Case cases[] = {
        {"one added at the end", {three[0], three[1], three[2], fourth}, 1},
        {"one added before it", {fourth, three[0], three[1], three[2]}, 2},
        {"one before it removed", {three[1], three[2]}, 0},
        {"it removed", {three[0], three[2], fourth}, -1},
        {"it changed", {three[0], {"乙项目", "改了", "D:\\乙"}, three[2]}, -1},
        {"it duplicated", {three[1], three[0], three[1]}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        writeBytes(folder.catalogue(), catalogueBytes(three));
        start([&] {
            select(window, "列表框1", 1);
            writeBytes(folder.catalogue(), catalogueBytes(c.meanwhile));
            folderChanged();
            advanceClock(catalogueWatch::settleMs - 1);
            EXPECT_EQ(items(window, "列表框1").size(), 3u) << "the burst has not settled yet";
            advanceClock(1);
            EXPECT_EQ(items(window, "列表框1").size(), c.meanwhile.size());
            EXPECT_EQ(toolkit::itemText(window, "列表框1", 0), c.meanwhile[0].name);
            EXPECT_EQ(toolkit::selection(window, "列表框1"), c.row);
            EXPECT_EQ(selectedIndex, c.row + 1);
            EXPECT_EQ(toolkit::text(window, "简介"), c.row < 0 ? "" : "第二个");
            EXPECT_EQ(toolkit::text(window, "路径"), c.row < 0 ? "" : "D:\\乙");
            EXPECT_EQ(toolkit::text(window, "项目数值"), std::to_string(c.meanwhile.size()));
        });
        EXPECT_TRUE(messageBoxes().empty());
    }
}

TEST_F(FollowTest, TheListKeepsItsScrollPositionWhileTheSelectedProjectStaysInView) {
    std::vector<Project> many;
    for (int k = 1; k <= 40; ++k)
        many.push_back({"项目" + std::to_string(k), "", "D:\\" + std::to_string(k)});
    writeBytes(folder.catalogue(), catalogueBytes(many));
    start([&] {
        scroll(window, "列表框1", 20);
        select(window, "列表框1", 22);
        many.insert(many.begin(), fourth);
        changedElsewhere(folder.catalogue(), many);
        EXPECT_EQ(toolkit::selection(window, "列表框1"), 23);
        EXPECT_EQ(firstInView(window, "列表框1"), 20);
    });
}

// A burst of changes is read once, as one change is: the reads a single
// change costs are counted first.
TEST_F(FollowTest, ABurstOfChangesGivesOneRefresh) {
    writeBytes(folder.catalogue(), catalogueBytes(three));
    start([&] {
        testing::SeamControl seam;
        changedElsewhere(folder.catalogue(), {three[0], three[1]});
        const int one = seam.count(files::seam::Call::read);
        ASSERT_GT(one, 0);
        std::vector<Project> growing = three;
        for (int k = 0; k < 5; ++k) {
            growing.push_back({"新" + std::to_string(k), "", ""});
            writeBytes(folder.catalogue(), catalogueBytes(growing));
            folderChanged();
            advanceClock(20);
        }
        advanceClock(catalogueWatch::settleMs);
        EXPECT_EQ(seam.count(files::seam::Call::read), 2 * one);
        EXPECT_EQ(items(window, "列表框1").size(), growing.size());
    });
}

// A file that cannot be read for a moment (being replaced, locked, absent,
// emptied before it is written) leaves the list as it is, without a word,
// and is read again a second later.
TEST_F(FollowTest, AFileThatCannotBeReadForAMomentLeavesTheListAndIsTriedAgain) {
    const std::filesystem::path aside = folder.catalogue().string() + ".aside";
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path& catalogue, testing::SeamControl&)> fail;
        std::function<void(const std::filesystem::path& catalogue)> mend;
    };
    const Case cases[] = {
        {"locked", [](auto&, auto& seam) { seam.failNext(files::seam::Call::open, EACCES, true); },
         [](auto&) {}},
        {"absent", [&](auto& catalogue, auto&) { std::filesystem::rename(catalogue, aside); },
         [&](auto& catalogue) { std::filesystem::rename(aside, catalogue); }},
        {"emptied", [](auto& catalogue, auto&) { writeBytes(catalogue, ""); },
         [](auto& catalogue) { writeBytes(catalogue, catalogueBytes({three[0]})); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        writeBytes(folder.catalogue(), catalogueBytes(three));
        start([&] {
            select(window, "列表框1", 0);
            testing::SeamControl seam;
            writeBytes(folder.catalogue(), catalogueBytes({three[0]}));
            c.fail(folder.catalogue(), seam);
            folderChanged();
            advanceClock(catalogueWatch::settleMs);
            EXPECT_EQ(items(window, "列表框1").size(), 3u);
            EXPECT_EQ(toolkit::selection(window, "列表框1"), 0);
            EXPECT_EQ(toolkit::text(window, "项目数值"), "3");
            seam.clearFaults();
            c.mend(folder.catalogue());
            advanceClock(catalogueWatch::retryMs);
            EXPECT_EQ(items(window, "列表框1").size(), 1u);
            EXPECT_EQ(toolkit::selection(window, "列表框1"), 0);
            EXPECT_EQ(toolkit::text(window, "简介"), "第一个");
        });
        EXPECT_TRUE(messageBoxes().empty());
    }
}

// The program's own change is shown when its windows' steps say: the
// folder's news of it, read while the prompt still shows, leaves the list
// alone, and so does the news after the list shows it: a search begun
// meanwhile goes on.
TEST_F(FollowTest, OurOwnChangeIsNotShownTwice) {
    writeBytes(folder.catalogue(), catalogueBytes(three));
    whenShown(AddProjectWindow::layout, [] {
        type(AddProjectWindow::layout, "新项目名", "丁项目");
        whenShown(AddedPromptWindow::layout, [] {
            folderChanged();
            advanceClock(catalogueWatch::settleMs);
            EXPECT_EQ(items(window, "列表框1").size(), 3u) << "listed once it is confirmed";
            click(AddedPromptWindow::layout, "按钮1");
        });
        click(AddProjectWindow::layout, "按钮1");
        closeBox(AddProjectWindow::layout);
    });
    start([&] {
        click(window, "添加项目");
        ASSERT_EQ(items(window, "列表框1").size(), 4u);
        type(window, "列表框1", "乙");
        ASSERT_TRUE(searchBox(window).shown);
        testing::SeamControl seam;
        folderChanged();
        advanceClock(catalogueWatch::settleMs);
        EXPECT_GT(seam.count(files::seam::Call::read), 0) << "the file was looked at";
        EXPECT_TRUE(searchBox(window).shown);
    });
}

// A warning open while the list follows the file keeps the project it
// shows, and deletes that project where the file now holds it.
TEST_F(FollowTest, AnOpenWarningDeletesTheProjectItShowsWhereverItNowIs) {
    using testing::readBytes;
    const auto& warning = DeleteWarningWindow::layout;
    const auto& prompt = DeletedPromptWindow::layout;
    writeBytes(folder.catalogue(), catalogueBytes(three));
    whenShown(warning, [&] {
        changedElsewhere(folder.catalogue(), {fourth, three[0], three[1], three[2]});
        EXPECT_EQ(toolkit::selection(window, "列表框1"), 2);
        EXPECT_EQ(toolkit::text(warning, "要删除的项目名"), "乙项目");
        whenShown(prompt, [&] { click(prompt, "按钮1"); });
        click(warning, "按钮1");
    });
    start([&] {
        select(window, "列表框1", 1);
        click(window, "删除项目");
        EXPECT_EQ(items(window, "列表框1"), (std::vector<Text>{"丁项目", "甲项目", "丙项目"}));
    });
    const std::string left = readBytes(folder.catalogue());
    EXPECT_EQ(left.find("乙项目"), std::string::npos);
    EXPECT_NE(left.find("丁项目"), std::string::npos);
    EXPECT_TRUE(messageBoxes().empty());
}

// A search ends when the list is refilled under it (what it searched has
// gone); the selection stays on its project.
TEST_F(FollowTest, ARefreshEndsASearch) {
    writeBytes(folder.catalogue(), catalogueBytes(three));
    start([&] {
        type(window, "列表框1", "乙");
        ASSERT_EQ(toolkit::selection(window, "列表框1"), 1);
        changedElsewhere(folder.catalogue(), {fourth, three[0], three[1], three[2]});
        EXPECT_FALSE(searchBox(window).shown);
        EXPECT_EQ(toolkit::selection(window, "列表框1"), 2);
        EXPECT_EQ(toolkit::text(window, "简介"), "第二个");
    });
}

}  // namespace
}  // namespace quillory
