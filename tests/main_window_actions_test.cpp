// Getting to a project from the main window's list: open, show in its
// folder, copy the path, a terminal there, and the grey marks of paths that
// cannot be reached. Driven as a user would on the headless toolkit; the
// desktop records what it was asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>  // also the clock: <chrono> itself holds a text GBK cannot

#include "app/app_frame.h"
#include "app/desktop.h"
#include "app/path_checks.h"
#include "app/state.h"
#include "app/toolkit/headless/desktop_driver.h"
#include "store/gbk_codec.h"
#include "tests/support/program.h"
#include "windows/main_window.h"

namespace quillory {
namespace {

using namespace toolkit::headless;
using desktop::PathState;
using desktop::headless::Action;
using testing::catalogueBytes;
using testing::Project;
using testing::readBytes;
using testing::writeBytes;
const auto& main = MainWindow::layout;

class MainWindowActionsTest : public testing::ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // Three projects whose paths exist, one whose path does not.
        for (const char8_t* name : {u8"甲", u8"乙", u8"丙"}) {
            std::filesystem::create_directory(folder.path() / name);
        }
        projects = {{"甲项目", "第一个", native(u8"甲")},
                    {"乙项目", "第二个", native(u8"乙")},
                    {"丙项目", "第三个", native(u8"丙")},
                    {"丁项目", "已删除", native(u8"丁")}};
        writeBytes(folder.catalogue(), catalogueBytes(projects));
    }

    // The path of a folder in the test's folder, as the catalogue stores it.
    Text native(const char8_t* name) const {
        const auto path = folder.path() / name;
        return codec::utf8ToGbk(reinterpret_cast<const char*>(path.u8string().c_str()));
    }
    std::filesystem::path pathOf(size_t k) const { return desktop::resolve(projects[k].path); }

    std::vector<Project> projects;
};

const std::vector<desktop::headless::Call>& calls() {
    return desktop::headless::calls();
}

// An action acts once its path's check has answered on the GUI thread.
void awaitCalls(size_t n) {
    runPosted([n] { return calls().size() >= n; });
}
void awaitBox() {
    runPosted([] { return !messageBoxes().empty(); });
}

TEST_F(MainWindowActionsTest, ADoubleClickOpensTheStoredPathNotTheBox) {
    const std::string before = readBytes(folder.catalogue());
    start([&] {
        doubleClick(main, "列表框1", 1);
        awaitCalls(1);
        EXPECT_EQ(toolkit::text(main, "路径"), projects[1].path);
        // What the box shows is the user's to edit; the stored path opens.
        type(main, "路径", "\\别处");
        doubleClick(main, "列表框1", 1);
        awaitCalls(2);
    });
    ASSERT_EQ(calls().size(), 2u);
    for (const auto& call : calls()) {
        EXPECT_EQ(call.action, Action::open);
        EXPECT_EQ(call.path, pathOf(1));
    }
    EXPECT_EQ(selectedIndex, 2);
    EXPECT_EQ(readBytes(folder.catalogue()), before);
}

// Another program rewrote the file after the list was filled: every action
// acts on the project the list shows, where the file now holds it, and a
// search finds what the list shows.
TEST_F(MainWindowActionsTest, AfterAnotherProgramsChangeEveryActionActsOnTheProjectShown) {
    for (int entry = 0; entry < 4; ++entry)
        whenMenu([entry](const std::vector<Text>&) { return entry; });
    start([&] {
        writeBytes(folder.catalogue(),
                   catalogueBytes({projects[3], projects[2], projects[1], projects[0]}));
        doubleClick(main, "列表框1", 1);
        awaitCalls(1);
        EXPECT_EQ(toolkit::text(main, "路径"), projects[1].path);
        for (size_t entry = 0; entry < 4; ++entry) {
            rightClick(main, "列表框1", 1);
            awaitCalls(entry + 2);
        }
        select(main, "列表框1", 0);
        type(main, "列表框1", "bxm");  // 丙项目, the list's third row
        EXPECT_EQ(toolkit::selection(main, "列表框1"), 2);
        EXPECT_EQ(toolkit::text(main, "路径"), projects[2].path);
        press(main, Key::enter);
        awaitCalls(6);
    });
    const std::vector<std::pair<Action, std::filesystem::path>> expected = {
        {Action::open, pathOf(1)}, {Action::open, pathOf(1)},         {Action::reveal, pathOf(1)},
        {Action::copyText, {}},    {Action::openTerminal, pathOf(1)}, {Action::open, pathOf(2)}};
    ASSERT_EQ(calls().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls()[i].action, expected[i].first);
        if (expected[i].first == Action::copyText) {
            EXPECT_EQ(calls()[i].text, projects[1].path);
        } else {
            EXPECT_EQ(calls()[i].path, expected[i].second);
        }
    }
}

TEST_F(MainWindowActionsTest, TheKeyboardOpensTheSelectedItemAndItsMenu) {
    std::vector<Key> asked;
    for (Key key : {Key::shiftF10, Key::menu}) {
        whenMenu([&asked, key](const std::vector<Text>&) {
            asked.push_back(key);
            return 1;  // 打开所在文件夹
        });
    }
    start([&] {
        // With nothing selected, Enter and the menu keys do nothing here.
        press(main, Key::enter);
        press(main, Key::shiftF10);
        select(main, "列表框1", 2);
        EXPECT_EQ(focus(main), "列表框1");
        press(main, Key::enter);
        awaitCalls(1);
        press(main, Key::shiftF10);
        awaitCalls(2);
        press(main, Key::menu);
        awaitCalls(3);
    });
    EXPECT_EQ(asked, (std::vector<Key>{Key::shiftF10, Key::menu}));
    ASSERT_EQ(calls().size(), 3u);
    EXPECT_EQ(calls()[0].action, Action::open);
    EXPECT_EQ(calls()[1].action, Action::reveal);
    EXPECT_EQ(calls()[2].action, Action::reveal);
    for (const auto& call : calls()) EXPECT_EQ(call.path, pathOf(2));
}

TEST_F(MainWindowActionsTest, EachMenuEntryActsOnTheItemRightClicked) {
    struct Case {
        int entry;
        Action action;
        std::filesystem::path path;  // the folder a terminal opens in
        Text text;                   // what the clipboard gets
    };
    const Case cases[] = {
        {0, Action::open, pathOf(2), {}},
        {1, Action::reveal, pathOf(2), {}},
        {2, Action::copyText, {}, projects[2].path},
        {3, Action::openTerminal, pathOf(2), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        reset();
        std::vector<Text> offered;
        whenMenu([&](const std::vector<Text>& entries) {
            offered = entries;
            return c.entry;
        });
        start([&] {
            select(main, "列表框1", 0);
            rightClick(main, "列表框1", 2);
            // The right button selected the item, as the user's own choice.
            EXPECT_EQ(toolkit::text(main, "简介"), "第三个");
            awaitCalls(1);
        });
        EXPECT_EQ(offered,
                  (std::vector<Text>{"打开", "打开所在文件夹", "复制路径", "在终端中打开"}));
        ASSERT_EQ(calls().size(), 1u);
        EXPECT_EQ(calls()[0].action, c.action);
        EXPECT_EQ(calls()[0].path, c.path);
        EXPECT_EQ(calls()[0].text, c.text);
        EXPECT_TRUE(messageBoxes().empty());
    }
}

TEST_F(MainWindowActionsTest, AMissingPathIsNamedAndNothingElseHappens) {
    for (int entry : {0, 1, 3}) {
        SCOPED_TRACE(entry);
        reset();
        whenMenu([entry](const std::vector<Text>&) { return entry; });
        start([&] {
            rightClick(main, "列表框1", 3);
            awaitBox();
        });
        EXPECT_TRUE(calls().empty());
        ASSERT_EQ(messageBoxes().size(), 1u);
        EXPECT_EQ(messageBoxes()[0].caption, "提示：");
        EXPECT_EQ(messageBoxes()[0].path, pathOf(3));
        EXPECT_EQ(messageBoxes()[0].text.rfind("路径不存在：", 0), 0u);
    }
}

TEST_F(MainWindowActionsTest, AHandlerThatCannotStartIsReported) {
    desktop::headless::answerCalls([](const desktop::headless::Call&) {
        return desktop::Outcome{false, "没有可以打开它的程序"};
    });
    start([&] {
        doubleClick(main, "列表框1", 0);
        awaitBox();
    });
    ASSERT_EQ(messageBoxes().size(), 1u);
    EXPECT_EQ(messageBoxes()[0].caption, "错误");
    EXPECT_EQ(messageBoxes()[0].text, "没有可以打开它的程序");
}

TEST_F(MainWindowActionsTest, ARelativePathIsTakenFromTheCataloguesFolder) {
    writeBytes(folder.catalogue(), catalogueBytes({{"甲项目", "", "甲"}}));
    start([&] {
        doubleClick(main, "列表框1", 0);
        awaitCalls(1);
    });
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].path, folder.path() / u8"甲");
}

TEST_F(MainWindowActionsTest, AProgramRunsOnlyWhenTheUserSaysSo) {
    // 乙's path is one that opening would run.
    desktop::headless::answerPrograms([](const auto& path) { return path.filename() == u8"乙"; });
    whenAsked(false);
    whenAsked(true);
    whenMenu([](const std::vector<Text>&) { return 0; });  // 打开
    start([&] {
        doubleClick(main, "列表框1", 1);
        awaitBox();
        EXPECT_TRUE(calls().empty());
        rightClick(main, "列表框1", 1);
        awaitCalls(1);
        doubleClick(main, "列表框1", 0);  // a folder: no question
        awaitCalls(2);
    });
    ASSERT_EQ(messageBoxes().size(), 2u);
    for (const auto& box : messageBoxes()) {
        EXPECT_EQ(box.text, "“乙”是一个程序，打开它会运行它。确定要运行吗？");
        EXPECT_EQ(box.preset, toolkit::Answer::cancel);
    }
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[0].path, pathOf(1));
    EXPECT_EQ(calls()[1].path, pathOf(0));
}

TEST_F(MainWindowActionsTest, OddNamesOpenAsOneAbsolutePathOrNotAtAll) {
    // Names a shell or a program's options would read as more than a name.
    for (const char8_t* name : {u8"-rf", u8"--help", u8"a;b&c^d", u8"$(touch x)", u8"`id` 'q'"}) {
        const auto path = folder.path() / name;
        SCOPED_TRACE(path.string());
        reset();
        writeBytes(path, "");
        const std::string utf8(reinterpret_cast<const char*>(name));
        writeBytes(folder.catalogue(), catalogueBytes({{"项目", "", codec::utf8ToGbk(utf8)}}));
        start([&] {
            doubleClick(main, "列表框1", 0);
            awaitCalls(1);
        });
        ASSERT_EQ(calls().size(), 1u);
        EXPECT_EQ(calls()[0].path, path);
    }
    // A link is no path: it is refused, or names a file in the catalogue's folder.
    for (const char* link : {"http://example.com/x.exe", "file:///etc/passwd"}) {
        SCOPED_TRACE(link);
        reset();
        writeBytes(folder.catalogue(), catalogueBytes({{"项目", "", link}}));
        start([&] {
            doubleClick(main, "列表框1", 0);
            runPosted([] { return calls().size() + messageBoxes().size() >= 1; });
        });
        for (const auto& call : calls()) EXPECT_EQ(call.path, folder.path() / link);
        EXPECT_EQ(calls().size() + messageBoxes().size(), 1u);
    }
}

TEST_F(MainWindowActionsTest, NetworkAndLongFormPathsAreAbsoluteWhereTheSystemSaysSo) {
    // On Windows a path that begins with two separators names a share or
    // the system's long form; elsewhere only a leading "/" is a root.
    const bool windows = std::filesystem::path::preferred_separator == '\\';
    struct Case {
        const char8_t* stored;
        bool absoluteOnWindows, absoluteElsewhere;
    };
    const Case cases[] = {
        {u8"\\\\nas\\共享\\项目", true, false},
        {u8"\\\\?\\C:\\项目", true, false},
        {u8"\\\\?\\UNC\\nas\\共享", true, false},
        {u8"//nas/共享/项目", true, true},
        {u8"C:\\项目", true, false},
        {u8"项目\\甲", false, false},
    };
    for (const auto& c : cases) {
        const std::filesystem::path asStored(c.stored);
        SCOPED_TRACE(asStored.string());
        const Text stored = codec::utf8ToGbk(reinterpret_cast<const char*>(c.stored));
        const bool absolute = windows ? c.absoluteOnWindows : c.absoluteElsewhere;
        EXPECT_EQ(desktop::resolve(stored), absolute ? asStored : folder.path() / asStored);
    }
}

TEST_F(MainWindowActionsTest, NoMenuAndNothingOpensWithoutAnItem) {
    writeBytes(folder.catalogue(), catalogueBytes({}));
    // No menu is scripted: one asked for would stall the test.
    start([&] { EXPECT_TRUE(items(main, "列表框1").empty()); });
    EXPECT_TRUE(calls().empty());
}

TEST(ProgramPaths, WindowsRunsProgramsAndScriptsByTheirName) {
    struct Case {
        const char8_t* path;
        bool runs;
    };
    const Case cases[] = {
        {u8"D:\\资料\\报告.pdf.exe", true},
        {u8"D:\\a\\run.BAT", true},
        {u8"D:\\a\\x.cmd", true},
        {u8"D:\\a\\x.js", true},
        {u8"D:\\a\\x.lnk", true},
        {u8"D:\\a\\x.url", true},
        {u8"D:\\a\\x.ps1", true},
        {u8"D:\\a\\x.msi", true},
        {u8"D:\\a\\x.hta", true},
        {u8"D:\\a\\x.reg", true},
        // Windows reads these as evil.exe.
        {u8"D:\\a\\evil.exe\\.", true},
        {u8"D:/a/evil.exe/./", true},
        {u8"D:\\a\\evil.exe. .", true},
        {u8"D:\\a\\evil.exe::$DATA", true},
        {u8"\\\\nas\\共享\\setup.exe", true},
        // Folders and documents.
        {u8"D:\\资料\\报告.pdf", false},
        {u8"D:\\资料\\甲骨文", false},
        {u8"D:\\a\\evil.exe\\..", false},
        {u8"\\\\nas\\共享\\项目", false},
        {u8"D:\\a\\tool.py", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desktop::runsOnWindows(c.path, ".COM;.EXE;.BAT"), c.runs)
            << reinterpret_cast<const char*>(c.path);
    }
    // And what PATHEXT adds.
    EXPECT_TRUE(desktop::runsOnWindows(u8"D:\\a\\tool.py", ".COM;.EXE;.PY;"));
    EXPECT_TRUE(desktop::runsOnWindows(u8"D:\\a\\tool.Py", ".com;.py"));
}

TEST(ProgramPaths, LinuxRunsLaunchersExecutablesAndScripts) {
    if (std::filesystem::path::preferred_separator == '\\')
        GTEST_SKIP() << "a Linux desktop's rule";
    using std::filesystem::perms;
    testing::TempFolder folder;
    struct Case {
        const char8_t* name;
        std::string_view bytes;  // empty: a folder
        perms mode;
        bool runs;
    };
    const Case cases[] = {
        {u8"项目", "", perms::owner_all, false},
        {u8"报告.pdf", "%PDF-1.4", perms::owner_read | perms::owner_write, false},
        {u8"说明.txt", "# !/bin/sh", perms::owner_read, false},
        {u8"tool",
         "\x7f"
         "ELF",
         perms::owner_read | perms::owner_exec, true},
        {u8"shared", "data", perms::owner_read | perms::others_exec, true},
        {u8"start.desktop", "[Desktop Entry]", perms::owner_read, true},
        {u8"run.sh", "#!/bin/sh\n", perms::owner_read, true},
    };
    for (const auto& c : cases) {
        const auto path = folder.path() / c.name;
        SCOPED_TRACE(path.string());
        if (c.bytes.empty()) {
            std::filesystem::create_directory(path);
        } else {
            writeBytes(path, c.bytes);
        }
        std::filesystem::permissions(path, c.mode);
        EXPECT_EQ(desktop::runsOnLinux(path), c.runs);
    }
    EXPECT_FALSE(desktop::runsOnLinux(folder.path() / "无"));
}

// Answers checks as a network would: some paths at once, one (or every
// one) never, until the test lets them go.
struct Network {
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    bool allHang = false;
    int hanging = 0;

    PathState answer(const std::filesystem::path& path) {
        const std::string name = path.filename().string();
        if (!allHang && name == "\xE4\xB9\x99") return PathState::missing;      // 乙
        if (!allHang && name == "\xE4\xB8\x99") return PathState::unreachable;  // 丙
        if (allHang || name == "\xE4\xB8\x81") {                                // 丁 hangs
            std::unique_lock<std::mutex> hold(mutex);
            ++hanging;
            released.notify_all();
            // Bounded, so that a program waiting for it fails instead of
            // stalling the run.
            released.wait_for(hold, std::chrono::seconds(10), [&] { return release; });
            return PathState::exists;
        }
        return PathState::exists;
    }
    void letGo() {
        std::lock_guard<std::mutex> hold(mutex);
        release = true;
        released.notify_all();
    }
};

TEST_F(MainWindowActionsTest, PathsThatCannotBeReachedAreGreyedWithTheReason) {
    // Shared with the pool's workers, which may outlive the test.
    auto network = std::make_shared<Network>();
    desktop::headless::answerChecks([network](const auto& path) { return network->answer(path); });
    start([&] {
        runPosted([] {
            return !itemNote(main, "列表框1", 1).empty() && !itemNote(main, "列表框1", 2).empty();
        });
        EXPECT_EQ(itemNote(main, "列表框1", 0), "");
        EXPECT_EQ(itemNote(main, "列表框1", 1), "路径不存在");
        EXPECT_EQ(itemNote(main, "列表框1", 2), "无法访问");
        // The window takes input while the fourth check hangs.
        select(main, "列表框1", 3);
        EXPECT_EQ(toolkit::text(main, "简介"), "已删除");
        EXPECT_EQ(items(main, "列表框1"),
                  (std::vector<Text>{"甲项目", "乙项目", "丙项目", "丁项目"}));
        EXPECT_EQ(toolkit::text(main, "项目数值"), "4");
        // Two seconds without an answer count as unreachable.
        runPosted([] { return !itemNote(main, "列表框1", 3).empty(); }, 4000);
        EXPECT_EQ(itemNote(main, "列表框1", 3), "无法访问");
    });
    network->letGo();
}

TEST_F(MainWindowActionsTest, AnActionOnAPathThatHangsSaysItCannotBeReached) {
    auto network = std::make_shared<Network>();
    desktop::headless::answerChecks([network](const auto& path) { return network->answer(path); });
    start([&] {
        doubleClick(main, "列表框1", 3);  // its check hangs
        // The window answers meanwhile; asking for another project drops
        // the first request.
        select(main, "列表框1", 1);
        EXPECT_EQ(toolkit::text(main, "简介"), "第二个");
        doubleClick(main, "列表框1", 0);
        awaitCalls(1);
        // The answer comes after a refresh, for the project asked for.
        doubleClick(main, "列表框1", 3);
        click(main, "更新列表");
        runPosted([] { return !messageBoxes().empty(); }, 4000);
    });
    network->letGo();
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].action, Action::open);
    EXPECT_EQ(calls()[0].path, pathOf(0));
    ASSERT_EQ(messageBoxes().size(), 1u);
    EXPECT_EQ(messageBoxes()[0].caption, "提示：");
    EXPECT_EQ(messageBoxes()[0].path, pathOf(3));
    EXPECT_EQ(messageBoxes()[0].text.rfind("无法访问：", 0), 0u);
}

TEST_F(MainWindowActionsTest, RefreshesWhilePathsHangHoldABoundedNumberOfThreads) {
#ifdef _WIN32
    GTEST_SKIP() << "counts the process's threads in /proc";
#else
    const auto threads = [] {
        return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                    std::filesystem::directory_iterator()));
    };
    // More projects than the pool may hold threads, every path hanging.
    std::vector<Project> many;
    for (int i = 0; i < 2 * pathChecks::maxThreads; ++i) {
        many.push_back({"项目" + std::to_string(i), "", native(u8"丁") + std::to_string(i)});
    }
    writeBytes(folder.catalogue(), catalogueBytes(many));
    auto network = std::make_shared<Network>();
    network->allHang = true;
    desktop::headless::answerChecks([network](const auto& path) { return network->answer(path); });
    const size_t before = threads();
    size_t most = before;
    start([&] {
        for (int refresh = 0; refresh < 10; ++refresh) {
            runPosted([] { return itemNote(main, "列表框1", 0) == "无法访问"; }, 10000);
            most = std::max(most, threads());
            click(main, "更新列表");
        }
    });
    network->letGo();
    // The workers and the one that watches them.
    EXPECT_LE(most - before, size_t(pathChecks::maxThreads) + 1);
#endif
}

TEST_F(MainWindowActionsTest, AnAnswerWhoseHandOverWasDroppedStillComes) {
    // 丁's path is missing: its answer is posted to the GUI thread...
    start([&] {
        runQueued();  // the checks start once the window shows
        awaitPosted();
    });
    // ...which drops it, as a loop that has ended may.
    reset();
    start([&] { runPosted([] { return itemNote(main, "列表框1", 3) == "路径不存在"; }); });
}

TEST_F(MainWindowActionsTest, TheProgramEndsAtOnceWhileACheckHangs) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
            auto network = std::make_shared<Network>();
            desktop::headless::answerChecks(
                [network](const auto& path) { return network->answer(path); });
            const int code = start([&] {
                runQueued();  // the checks start once the window shows
                std::unique_lock<std::mutex> hold(network->mutex);
                network->released.wait(hold, [&] { return network->hanging == 1; });
            });
            std::exit(code);
        },
        ::testing::ExitedWithCode(0), "");
    // Sooner than a hung check would count as unreachable: the program did
    // not wait for it. (A child under the sanitizers on a busy machine may
    // take more than a second merely to start and end.)
    EXPECT_LT(std::chrono::steady_clock::now() - began,
              std::chrono::milliseconds(pathChecks::patienceMs));
}

TEST_F(MainWindowActionsTest, ARefreshDropsTheAnswersOfTheListBefore) {
    // Every path but 甲's is missing; each check waits until the test lets
    // the answers go.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        int waiting = 0;
        bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    desktop::headless::answerChecks([gate](const std::filesystem::path& path) {
        std::unique_lock<std::mutex> hold(gate->mutex);
        ++gate->waiting;
        gate->changed.notify_all();
        gate->changed.wait(hold, [&] { return gate->open; });
        return path.filename() == u8"甲" ? PathState::exists : PathState::missing;
    });
    start([&] {
        runQueued();  // the checks start once the window shows
        {
            std::unique_lock<std::mutex> hold(gate->mutex);
            gate->changed.wait(hold, [&] { return gate->waiting == 4; });
        }
        // While the answers for 乙, 丙 and 丁 are on their way, another
        // program reorders the catalogue and the list is refreshed: 甲 now
        // lies where they were, and its path exists.
        writeBytes(folder.catalogue(),
                   catalogueBytes({projects[1], projects[0], projects[0], projects[0]}));
        click(main, "更新列表");
        {
            std::lock_guard<std::mutex> hold(gate->mutex);
            gate->open = true;
            gate->changed.notify_all();
        }
        // The new list's own answer comes; the old ones never mark it.
        runPosted([] { return itemNote(main, "列表框1", 0) == "路径不存在"; });
        for (int row : {1, 2, 3}) EXPECT_EQ(itemNote(main, "列表框1", row), "") << row;
    });
}

}  // namespace
}  // namespace quillory
