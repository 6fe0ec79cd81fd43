// Every change, with each file-system call in turn failing: the catalogue is
// either the old version or, where the failure was recovered, the new one,
// never anything else, and the next attempt succeeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <iostream>
#include <memory>
#include <string_view>
#include <vector>

#include "app/state.h"
#include "store/gbk_codec.h"
#include "store/project_store.h"
#include "tests/support/file_system_seam.h"
#include "tests/support/odd_files.h"
#include "tests/support/temp_folder.h"

namespace quillory {
namespace {

using files::seam::Call;
using testing::catalogueBytes;
using testing::Odd;
using testing::readBytes;
using testing::SeamControl;
using testing::TempFolder;
using testing::writeBytes;

const std::vector<testing::Project> three = {
    {"甲", "一", "p1"}, {"乙", "二", "p2"}, {"丙", "三", "p3"}};

// One change to run over a catalogue of three. Wrapping update and remove in outcome gives them
// the same result type as append, so all three fit one table.
struct Change {
    const char* name;
    std::function<StoreResult<>()> run;
};

const Change changes[] = {
    {"append", [] { return ProjectStore::appendProject("丁", "四", "p4"); }},
    {"update", [] { return outcome(ProjectStore::updateProject(2, "新乙", "新二", "新p2")); }},
    {"remove", [] { return outcome(ProjectStore::removeProject(1)); }},
};

struct Fault {
    const char* name;
    int error;  // 0: a short write followed by a full disk
};

// Four errno values that fail a whole call, plus one short write.
const Fault faults[] = {
    {"ENOSPC", ENOSPC}, {"EIO", EIO}, {"EACCES", EACCES}, {"EROFS", EROFS}, {"short write", 0}};

TEST(StoreFaults, AFailedCallNeverLeavesAnythingButTheOldOrTheNewVersion) {
    // For each change, a first unhindered run fixes how many file-system calls and writes it makes
    // and which bytes it leaves. Each call can then be failed in turn.
    for (const auto& change : changes) {
        // The unhindered change: how many calls it makes, and what it leaves.
        std::string after;
        int calls, writes;
        {
            TempFolder folder;
            writeBytes(folder.catalogue(), catalogueBytes(three));
            SeamControl seam;
            ASSERT_TRUE(change.run().ok());
            after = readBytes(folder.catalogue());
            calls = seam.calls();
            writes = seam.count(Call::write);
        }
        for (const auto& fault : faults) {
            int failures = 0;
            // An errno fault is tried at every call, but a short write can only hit a write, so n
            // then counts writes. A change making 9 calls, 2 of them writes, runs 9 times per
            // errno and twice for the short write.
            const int last = fault.error != 0 ? calls : writes;
            for (int n = 1; n <= last; ++n) {
                const std::string where =
                    std::string(change.name) + ", " + fault.name + " at call " + std::to_string(n);
                TempFolder folder;
                writeBytes(folder.catalogue(), catalogueBytes(three));
                const std::string before = readBytes(folder.catalogue());
                SeamControl seam;
                if (fault.error != 0) {
                    seam.failCall(n, fault.error);
                } else {
                    seam.shortenWrite(n);
                }
                auto result = change.run();
                // Call n must actually have been reached, or the case would test nothing.
                ASSERT_TRUE(seam.injected()) << where;
                // Clearing the faults lets the retry below run unhindered.
                seam.clearFaults();
                EXPECT_EQ(folder.strayFiles(), "") << where;
                // A success is allowed only where the store recovered from the failed call. The
                // file must then hold the new version.
                if (result.ok()) {
                    // The failed call was one the store may recover from.
                    EXPECT_EQ(readBytes(folder.catalogue()), after) << where;
                    continue;
                }
                ++failures;
                EXPECT_EQ(result.error().kind, Failure::Kind::file) << where;
                EXPECT_FALSE(result.error().message.empty()) << where;
                // A reported failure must leave the old bytes, and a retry must then produce the
                // same bytes as the unhindered run.
                EXPECT_EQ(readBytes(folder.catalogue()), before) << where;
                ASSERT_TRUE(change.run().ok()) << where;
                EXPECT_EQ(readBytes(folder.catalogue()), after) << where;
            }
            // At least one position of each fault must surface as a failure.
            EXPECT_GT(failures, 0) << change.name << ", " << fault.name;
        }
    }
}

TEST(StoreFaults, AFirstStartThatCannotWriteLeavesNoFile) {
    TempFolder folder;
    SeamControl seam;
    // The failing rename is the commit of the first catalogue. The catalogue must therefore not
    // appear, and no temporary file may remain.
    seam.failNext(Call::rename, EROFS);
    auto r = ProjectStore::ensureInitialised();
    ASSERT_FALSE(r.ok());
    EXPECT_FALSE(std::filesystem::exists(folder.catalogue()));
    EXPECT_EQ(folder.strayFiles(), "");
    // The walk over the missing file ends at once.
    EXPECT_TRUE(ProjectStore::scan([](const Text&, std::int32_t) { FAIL(); }).ok());
    EXPECT_EQ(endIndex, 1);
}

// Causes that a case puts in place and takes away again.
std::unique_ptr<SeamControl> injecting;
// This pointer and injecting above live at namespace scope, so a seam or a lock made inside a
// setup lambda stays in effect while the operation runs. Both are reset right after it.
std::unique_ptr<files::FileResult<files::Lock>> heldElsewhere;

// What the user reads when the file layer fails: which file (the catalogue
// or its lock file, with its path) and why, in Chinese.
TEST(StoreFaults, FileFailuresNameTheFileAndTheReason) {
    enum class Operation { walk, append };
    struct Case {
        const char* name;
        // Puts the cause in place over a catalogue of three; false where
        // this system cannot.
        std::function<bool(TempFolder&)> setup;
        Operation operation;
        bool lockFile;  // the lock file is named, not the catalogue
        std::vector<const char*> words;
        const char* notSaid = nullptr;
    };
    // Returns the path the cause is put at. That is either the lock file's path, or the
    // catalogue's path after the catalogue has been deleted so that something else can take its
    // place.
    auto at = [](TempFolder& folder, bool lockFile) {
        if (lockFile) return files::lockFileOf(folder.catalogue());
        std::filesystem::remove(folder.catalogue());
        return folder.catalogue();
    };
    // Returns false when this system cannot make that kind of file.
    auto odd = [&](Odd kind, bool lockFile) {
        return [=](TempFolder& folder) {
            const auto kinds = testing::oddKinds();
            if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) return false;
            testing::make(kind, at(folder, lockFile));
            return true;
        };
    };
    auto link = [&](const char* target, bool lockFile) {
        return [=](TempFolder& folder) {
            const auto path = at(folder, lockFile);
            // A loop is two links pointing at each other, so resolving either one never ends.
            if (std::string_view(target) == "loop") {
                return testing::makeSymbolicLink(folder.path() / "loop", path) &&
                       testing::makeSymbolicLink(path, folder.path() / "loop");
            }
            return testing::makeSymbolicLink(folder.path() / target, path);
        };
    };
    auto inject = [](Call call, int error) {
        return [=](TempFolder&) {
            // The seam must outlive the lambda to affect the operation, so it is kept in
            // injecting.
            injecting = std::make_unique<SeamControl>();
            injecting->failNext(call, error);
            return true;
        };
    };
    // The catalogue in a folder that is not there; on POSIX with a name
    // longer than a folder's name may be (Windows takes that as missing).
    auto move = [](std::string where) {
        return [=](TempFolder& folder) {
#ifdef _WIN32
            if (where.size() > 255) return false;
#endif
            // Changing runDirectory moves the catalogue the store uses, which is why filePath is
            // read only after setup.
            runDirectory = folder.path() / where;
            return true;
        };
    };
    const Case cases[] = {
        {"catalogue is a folder",
         odd(Odd::folder, false),
         Operation::walk,
         false,
         {"无法读取项目文件", "这是一个文件夹，不是文件"}},
        {"changing a folder", odd(Odd::folder, false), Operation::append, false, {"文件夹"}},
        {"catalogue is a pipe",
         odd(Odd::pipe, false),
         Operation::walk,
         false,
         {"无法读取项目文件", "命名管道"}},
        {"catalogue is a device", odd(Odd::device, false), Operation::walk, false, {"设备"}},
        {"catalogue is a socket", odd(Odd::socket, false), Operation::append, false, {"套接字"}},
        {"catalogue links in a circle",
         link("loop", false),
         Operation::walk,
         false,
         {"无法读取项目文件", "循环"}},
        {"catalogue links into a missing folder",
         link("missing/real.ini", false),
         Operation::append,
         false,
         {"无法保存项目文件", "链接", "指向的位置不存在"},
         "文件夹不存在"},
        {"lock file is a folder",
         odd(Odd::folder, true),
         Operation::append,
         true,
         {"无法保存项目文件", "锁文件", "这是一个文件夹，不是文件"}},
        {"lock file is a pipe",
         odd(Odd::pipe, true),
         Operation::append,
         true,
         {"锁文件", "命名管道"}},
        {"lock file links into a missing folder",
         link("missing/x.lock", true),
         Operation::append,
         true,
         {"锁文件", "指向的位置不存在"},
         "文件夹不存在"},
        {"lock file links in a circle",
         link("loop", true),
         Operation::append,
         true,
         {"锁文件", "循环"}},
        {"lock file cannot be locked",
         inject(Call::lock, EIO),
         Operation::append,
         true,
         {"锁文件", "读写磁盘时出错"}},
        {"busy",
         [](TempFolder& folder) {
             // The lock must stay held throughout the operation, so it is kept in heldElsewhere.
             heldElsewhere =
                 std::make_unique<files::FileResult<files::Lock>>(files::lock(folder.catalogue()));
             return heldElsewhere->ok();
         },
         Operation::append,
         false,
         {"无法保存项目文件", "正被另一个程序修改"}},
        {"folder missing", move("gone"), Operation::append, true, {"文件夹不存在"}},
        {"name too long",
         move(std::string(300, 'n')),
         Operation::walk,
         false,
         {"无法读取项目文件", "太长"}},
        {"no space",
         inject(Call::rename, ENOSPC),
         Operation::append,
         false,
         {"无法保存项目文件", "磁盘空间不足"}},
        {"no permission",
         inject(Call::open, EACCES),
         Operation::walk,
         false,
         {"无法读取项目文件", "没有访问权限"}},
        {"read-only", inject(Call::rename, EROFS), Operation::append, false, {"只读"}},
        {"disk error", inject(Call::read, EIO), Operation::walk, false, {"读写磁盘时出错"}},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const std::string before = catalogueBytes(three);
        writeBytes(folder.catalogue(), before);
        // A cause this system cannot make is reported and skipped rather than failed.
        if (!c.setup(folder)) {
            std::cout << "not made on this system: " << c.name << "\n";
            continue;
        }
        const auto catalogue = ProjectStore::filePath();
        const auto named = c.lockFile ? files::lockFileOf(catalogue) : catalogue;
        StoreResult<> result;
        // The operation must return without being held up on the named file.
        EXPECT_TRUE(testing::finishesWithoutWaiting(
            named,
            [&] {
                result = c.operation == Operation::walk
                             ? ProjectStore::scan([](const Text&, std::int32_t) {})
                             : ProjectStore::appendProject("丁", "四", "p4");
            }))
            << c.name << ": held up";
        // The injected fault and the held lock are taken away before the checks, so they cannot
        // affect the next case.
        injecting.reset();
        heldElsewhere.reset();
        if (result.ok()) {
            ADD_FAILURE() << c.name << ": no failure";
            continue;
        }
        const Failure& f = result.error();
        EXPECT_EQ(f.kind, Failure::Kind::file) << c.name;
        EXPECT_EQ(f.file, named) << c.name;
        // Messages are GBK text, so the path is converted from UTF-8 before matching. The whole
        // message must be exactly the text before the path, the path, and the text after it.
        const Text path = codec::utf8ToGbk(reinterpret_cast<const char*>(named.u8string().c_str()));
        EXPECT_EQ(f.message, f.beforePath + path + f.afterPath) << c.name;
        for (const char* word : c.words) {
            EXPECT_NE(f.message.find(word), std::string::npos)
                << c.name << ": " << codec::gbkToUtf8(word) << " not in "
                << codec::gbkToUtf8(f.message);
        }
        if (c.notSaid) {
            EXPECT_EQ(f.message.find(c.notSaid), std::string::npos) << c.name;
        }
        // No case may fall back to the generic system-error wording.
        EXPECT_EQ(f.message.find("系统错误"), std::string::npos) << c.name;
        std::error_code ec;
        // The catalogue's old bytes are checked only where it is still a regular file. In the
        // odd-file cases it is a folder, pipe, device, socket or link instead.
        if (std::filesystem::is_regular_file(catalogue, ec)) {
            EXPECT_EQ(readBytes(catalogue), before) << c.name;
        }
        // No temporary file may be left in the folder.
        EXPECT_EQ(folder.strayFiles().find(".tmp"), std::string::npos) << c.name;
    }
}

}  // namespace
}  // namespace quillory
