// Conflict copies a sync program left beside the catalogue, offered back to
// the main window's list once it shows: one question per copy that holds
// projects the list lacks, "确定" adds them in one change and moves the copy
// aside, "取消" is remembered for the copy's content.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "app/catalogue_watch.h"
#include "app/toolkit/headless/desktop_driver.h"
#include "store/gbk_codec.h"
#include "tests/support/file_system_seam.h"
#include "tests/support/program.h"
#include "windows/main_window.h"
#include "windows/sync_conflicts.h"

namespace quillory {
namespace {

using namespace toolkit::headless;
using files::seam::Call;
using testing::catalogueBytes;
using testing::Project;
using testing::readBytes;
using testing::writeBytes;
const auto& main = MainWindow::layout;

const std::vector<Project> two = {{"甲项目", "第一个", "D:\\甲"}, {"乙项目", "第二个", "D:\\乙"}};
const std::vector<Project> extra = {{"丙项目", "另一台电脑上加的", "D:\\丙"},
                                    {"丁项目", "", "/home/张三/丁"}};

std::vector<Project> operator+(std::vector<Project> a, const std::vector<Project>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Text> namesOf(const std::vector<Project>& projects) {
    std::vector<Text> names;
    for (const auto& p : projects) names.push_back(p.name);
    return names;
}

// The question as the user reads it, the copy's name through GBK.
Text questionAbout(const std::u8string& name, int n) {
    return "发现同步冲突副本“" + codec::utf8ToGbk(reinterpret_cast<const char*>(name.c_str())) +
           "”，其中有 " + std::to_string(n) + " 个项目不在当前列表中。把它们加到列表末尾吗？";
}

const std::u8string syncthing = u8"配置信息.sync-conflict-20261201-153000-ABCDEFG.ini";
const std::u8string dropbox = u8"配置信息 (张三's conflicted copy 2026-12-01).ini";

class MainWindowConflictsTest : public testing::ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        writeBytes(folder.catalogue(), catalogueBytes(two));
    }
    std::filesystem::path at(const std::u8string& name) const { return folder.path() / name; }
    std::filesystem::path merged(const std::u8string& name) const {
        auto path = at(name);
        path += ".merged";
        return path;
    }
};

TEST_F(MainWindowConflictsTest, OkAddsTheProjectsTheListLacksAndMovesTheCopyAside) {
    for (const auto& name : {syncthing, dropbox}) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        reset();
        writeBytes(folder.catalogue(), catalogueBytes(two));
        // The copy holds the two projects and two more, one of them first.
        const std::string copy =
            catalogueBytes(std::vector{extra[0]} + two + std::vector{extra[1]});
        writeBytes(at(name), copy);
        testing::SeamControl seam;
        whenAsked(true);
        start([&] {
            // No question before the window has shown.
            EXPECT_TRUE(messageBoxes().empty());
            EXPECT_EQ(items(main, "列表框1"), namesOf(two));
            const int renames = seam.count(Call::rename);
            runQueued();
            // One commit, and the copy's one move aside.
            EXPECT_EQ(seam.count(Call::rename) - renames, 2);
            EXPECT_EQ(items(main, "列表框1"), namesOf(two + extra));
            EXPECT_EQ(shown(main, "项目数值"), "4");
        });
        ASSERT_EQ(messageBoxes().size(), 1u);
        const auto& question = messageBoxes()[0];
        EXPECT_EQ(question.text, questionAbout(name, 2));
        EXPECT_EQ(question.caption, "提示：");
        EXPECT_EQ(question.path, std::filesystem::path(name));
        EXPECT_EQ(question.owner, main.caption);
        EXPECT_EQ(readBytes(folder.catalogue()), catalogueBytes(two + extra));
        EXPECT_FALSE(std::filesystem::exists(at(name)));
        EXPECT_EQ(readBytes(merged(name)), copy);
        std::filesystem::remove(merged(name));
    }
}

// The question names the copy as the file system does, characters GBK
// cannot hold included; the boxes show the name from the path.
TEST_F(MainWindowConflictsTest, TheQuestionNamesTheCopyAsTheFileSystemDoes) {
    const std::u8string name = u8"配置信息(冲突 \U0001F600 Zoë).ini";
    writeBytes(at(name), catalogueBytes(two + extra));
    whenAsked(false);
    start([&] { runQueued(); });
    ASSERT_EQ(messageBoxes().size(), 1u);
    EXPECT_EQ(messageBoxes()[0].path, std::filesystem::path(name));
    EXPECT_EQ(messageBoxes()[0].text, questionAbout(name, 2));
}

TEST_F(MainWindowConflictsTest, CancelIsRememberedUntilTheCopyChanges) {
    writeBytes(at(syncthing), catalogueBytes(two + extra));
    whenAsked(false);
    start([&] {
        runQueued();
        ASSERT_EQ(messageBoxes().size(), 1u);
        // The folder watch looks again: the same copy asks nothing.
        syncConflicts::offer();
        syncConflicts::offer();
        EXPECT_EQ(messageBoxes().size(), 1u);
        // The sync program writes the copy anew: it is asked about again.
        writeBytes(at(syncthing),
                   catalogueBytes(two + extra + std::vector<Project>{{"戊", "", ""}}));
        whenAsked(false);
        syncConflicts::offer();
        ASSERT_EQ(messageBoxes().size(), 2u);
        EXPECT_EQ(messageBoxes()[1].text, questionAbout(syncthing, 3));
        EXPECT_EQ(items(main, "列表框1"), namesOf(two));
    });
    EXPECT_EQ(messageBoxes()[0].text, questionAbout(syncthing, 2));
    EXPECT_EQ(readBytes(folder.catalogue()), catalogueBytes(two));
    EXPECT_TRUE(std::filesystem::exists(at(syncthing)));
}

TEST_F(MainWindowConflictsTest, ACopyThatIsNoCatalogueIsNamedOnce) {
    const std::u8string name = u8"配置信息 (冲突副本 2026-12-01).ini";
    const std::string notACatalogue = "[设置]\r\n宽=3\r\n";
    writeBytes(at(name), notACatalogue);
    start([&] {
        runQueued();
        syncConflicts::offer();
        syncConflicts::offer();
        ASSERT_EQ(messageBoxes().size(), 1u);
        // Other bytes, still no catalogue: named again.
        writeBytes(at(name), "\x89PNG\r\n");
        syncConflicts::offer();
        syncConflicts::offer();
        EXPECT_EQ(messageBoxes().size(), 2u);
    });
    const auto& notice = messageBoxes()[0];
    EXPECT_EQ(notice.caption, "提示：");
    EXPECT_EQ(notice.icon, toolkit::Icon::warning);
    EXPECT_EQ(notice.path, at(name));
    const Text shownName =
        codec::utf8ToGbk(reinterpret_cast<const char*>(at(name).u8string().c_str()));
    EXPECT_EQ(notice.text,
              "以下同步冲突副本无法读取，已保留原样：\n" + shownName + "（它不是项目文件）");
    EXPECT_EQ(readBytes(at(name)), "\x89PNG\r\n");
    EXPECT_EQ(readBytes(folder.catalogue()), catalogueBytes(two));
}

TEST_F(MainWindowConflictsTest, ACopyThatCannotBeReadIsNamedOnce) {
    writeBytes(at(syncthing), catalogueBytes(two + extra));
    testing::SeamControl seam;
    start([&] {
        // Opening the copy is the first call the look makes through the seam.
        for (int look = 0; look < 3; ++look) {
            seam.failNext(Call::open, EACCES);
            syncConflicts::offer();
        }
    });
    ASSERT_EQ(messageBoxes().size(), 1u);
    EXPECT_EQ(messageBoxes()[0].path, at(syncthing));
    EXPECT_NE(messageBoxes()[0].text.find("（没有访问权限）"), Text::npos);
    EXPECT_EQ(readBytes(folder.catalogue()), catalogueBytes(two));
    EXPECT_TRUE(std::filesystem::exists(at(syncthing)));
}

// A copy that holds nothing the list lacks asks nothing, and stays where
// it is: only the user's "确定" moves a file.
TEST_F(MainWindowConflictsTest, ACopyWithNothingNewAsksNothing) {
    const std::string older = catalogueBytes({two[0]});
    writeBytes(at(dropbox), older);
    writeBytes(at(syncthing), catalogueBytes(two));
    start([&] {
        runQueued();
        syncConflicts::offer();
    });
    EXPECT_TRUE(messageBoxes().empty());
    EXPECT_EQ(readBytes(at(dropbox)), older);
    EXPECT_EQ(readBytes(at(syncthing)), catalogueBytes(two));
    EXPECT_EQ(readBytes(folder.catalogue()), catalogueBytes(two));
}

// Two copies holding the same new project: the second asks only about what
// the first did not add.
TEST_F(MainWindowConflictsTest, EachCopyIsAskedAboutWhatTheListStillLacks) {
    writeBytes(at(syncthing), catalogueBytes(two + extra));
    writeBytes(at(dropbox), catalogueBytes(two + std::vector{extra[1]}));
    whenAsked(true);
    whenAsked(true);
    start([&] { runQueued(); });
    // Names in order: "配置信息 (" comes before "配置信息.".
    ASSERT_EQ(messageBoxes().size(), 2u);
    EXPECT_EQ(messageBoxes()[0].text, questionAbout(dropbox, 1));
    // 丁 is in the list by then: the Syncthing copy asks about 丙 only.
    EXPECT_EQ(messageBoxes()[1].text, questionAbout(syncthing, 1));
    EXPECT_EQ(readBytes(folder.catalogue()), catalogueBytes(two + std::vector{extra[1], extra[0]}));
}

TEST_F(MainWindowConflictsTest, AFailedAddIsShownAndChangesNothing) {
    writeBytes(at(syncthing), catalogueBytes(two + extra));
    testing::SeamControl seam;
    whenAsked(true);
    start([&] {
        seam.failNext(Call::write, ENOSPC);
        runQueued();
        syncConflicts::offer();
        EXPECT_EQ(items(main, "列表框1"), namesOf(two));
    });
    ASSERT_EQ(messageBoxes().size(), 2u);
    EXPECT_EQ(messageBoxes()[1].caption, "错误");
    EXPECT_NE(messageBoxes()[1].text.find("磁盘空间不足"), Text::npos);
    EXPECT_EQ(readBytes(folder.catalogue()), catalogueBytes(two));
    EXPECT_TRUE(std::filesystem::exists(at(syncthing)));
}

// A copy a sync program leaves while the program runs is offered when the
// folder says something changed in it.
TEST_F(MainWindowConflictsTest, ACopyThatAppearsWhileTheWindowShowsIsOffered) {
    whenAsked(true);
    start([&] {
        runQueued();
        EXPECT_TRUE(messageBoxes().empty());
        writeBytes(at(syncthing), catalogueBytes(two + extra));
        desktop::headless::folderChanged();
        advanceClock(catalogueWatch::settleMs);
        ASSERT_EQ(messageBoxes().size(), 1u);
        EXPECT_EQ(messageBoxes()[0].text, questionAbout(syncthing, 2));
        EXPECT_EQ(items(main, "列表框1"), namesOf(two + extra));
    });
    EXPECT_EQ(readBytes(folder.catalogue()), catalogueBytes(two + extra));
    EXPECT_TRUE(std::filesystem::exists(merged(syncthing)));
}

}  // namespace
}  // namespace quillory
