#include "store/profile_file.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>
#include <thread>

#include "store/project_store.h"

#include "tests/support/file_system_seam.h"
#include "tests/support/odd_files.h"
#include "tests/support/temp_folder.h"

namespace quillory::files {
namespace {

using seam::Call;
using testing::isSymbolicLink;
using testing::makeSymbolicLink;
using testing::Odd;
using testing::readBytes;
using testing::SeamControl;
using testing::TempFolder;
using testing::writeBytes;

TEST(ProfileFile, ReadsWholeFilesAndTellsMissingFromFailing) {
    TempFolder folder;
    auto missing = readWhole(folder.catalogue());
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing.value().exists);

    std::string big(3 << 20, 'x');
    big += "\r\n末尾";
    writeBytes(folder.catalogue(), big);
    auto whole = readWhole(folder.catalogue());
    ASSERT_TRUE(whole.ok());
    EXPECT_TRUE(whole.value().exists);
    EXPECT_EQ(whole.value().bytes, big);

    SeamControl seam;
    seam.failNext(Call::read, EIO);
    auto failed = readWhole(folder.catalogue());
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().step, Step::read);
    EXPECT_EQ(failed.error().code, EIO);
}

TEST(ProfileFile, CommitCarriesPermissionsAndTheHiddenAttributeOver) {
    TempFolder folder;
    SeamControl seam;
    ASSERT_TRUE(commit(folder.catalogue(), "first", Hidden::set).ok());
    EXPECT_EQ(readBytes(folder.catalogue()), "first");
    EXPECT_EQ(seam.attributesOf(folder.catalogue()), seam::hiddenAttribute);

#ifndef _WIN32
    chmod(folder.catalogue().c_str(), 0640);
#endif
    seam.setAttributesOf(folder.catalogue(), seam::hiddenAttribute | 0x20);
    ASSERT_TRUE(commit(folder.catalogue(), "second", Hidden::keep).ok());
    EXPECT_EQ(readBytes(folder.catalogue()), "second");
    EXPECT_EQ(seam.attributesOf(folder.catalogue()), seam::hiddenAttribute | 0x20u);
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(stat(folder.catalogue().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
#endif

    seam.setAttributesOf(folder.catalogue(), 0);
    ASSERT_TRUE(commit(folder.catalogue(), "third", Hidden::keep).ok());
    EXPECT_EQ(seam.attributesOf(folder.catalogue()), 0u);
    EXPECT_EQ(folder.strayFiles(), "");
}

TEST(ProfileFile, ACommitThatFailsLeavesTheOldFileAndNoLitter) {
    const Call calls[] = {
        Call::write, Call::fsync, Call::close, Call::rename,
#ifndef _WIN32
        Call::chmod,  // Windows files have no permission bits to copy
#endif
    };
    for (Call call : calls) {
        TempFolder folder;
        writeBytes(folder.catalogue(), "old");
        SeamControl seam;
        seam.failNext(call, ENOSPC);
        auto r = commit(folder.catalogue(), "new", Hidden::keep);
        ASSERT_FALSE(r.ok()) << int(call);
        EXPECT_EQ(r.error().step, Step::write);
        EXPECT_EQ(r.error().code, ENOSPC);
        EXPECT_EQ(readBytes(folder.catalogue()), "old");
        EXPECT_EQ(folder.strayFiles(), "");
    }
}

TEST(ProfileFile, ShortWritesAreContinued) {
    TempFolder folder;
    SeamControl seam;
    std::string bytes(100000, 'z');
    // A write that stores only part of its bytes is not an error by itself.
    seam.shortenWrite(1, 0);
    ASSERT_TRUE(commit(folder.catalogue(), bytes, Hidden::keep).ok());
    EXPECT_TRUE(seam.injected());
    EXPECT_GE(seam.count(Call::write), 2);
    EXPECT_EQ(readBytes(folder.catalogue()), bytes);
    // When the next write fails, the change fails and the old file stays.
    seam.clearFaults();
    seam.shortenWrite(1);
    EXPECT_FALSE(commit(folder.catalogue(), "other", Hidden::keep).ok());
    EXPECT_EQ(readBytes(folder.catalogue()), bytes);
    EXPECT_EQ(folder.strayFiles(), "");
}

TEST(ProfileFile, TheLockIsExclusiveAndItsFileStays) {
    TempFolder folder;
    SeamControl seam;
    auto lockFile = folder.catalogue();
    lockFile += ".lock";
    {
        auto first = lock(folder.catalogue());
        ASSERT_TRUE(first.ok());
        EXPECT_EQ(seam.attributesOf(lockFile), seam::hiddenAttribute);
        auto second = lock(folder.catalogue(), 50);
        ASSERT_FALSE(second.ok());
        EXPECT_EQ(second.error().code, EBUSY);
        EXPECT_EQ(second.error().step, Step::lock);
    }
    EXPECT_TRUE(lock(folder.catalogue(), 0).ok());
    EXPECT_TRUE(std::filesystem::exists(lockFile));
}

TEST(ProfileFile, LeftoversOfACrashAreRecognisedAndRemoved) {
    TempFolder folder;
    const auto file = folder.catalogue();
    const auto dir = folder.path();
    // The catalogue's name with an ending, built as a path: a narrow text of
    // the name would be read back in the locale's encoding on Windows.
    auto beside = [&](const char* ending) { return std::filesystem::path(file) += ending; };
    writeBytes(file, "catalogue");
    writeBytes(beside(".4242-17.tmp"), "half");
    writeBytes(beside(".lock"), "");
    writeBytes(dir / "other.ini.1-2.tmp", "not ours");
    writeBytes(beside(".tmp"), "no name part");
    writeBytes(beside(".mine.tmp"), "a user's own file");
    removeLeftovers(file);
    EXPECT_TRUE(std::filesystem::exists(beside(".mine.tmp")));
    EXPECT_FALSE(std::filesystem::exists(beside(".4242-17.tmp")));
    EXPECT_TRUE(std::filesystem::exists(beside(".lock")));
    EXPECT_TRUE(std::filesystem::exists(dir / "other.ini.1-2.tmp"));
    EXPECT_TRUE(std::filesystem::exists(beside(".tmp")));
    EXPECT_EQ(readBytes(file), "catalogue");
}

TEST(ProfileFile, ASymbolicLinkKeepsPointingAtTheCatalogue) {
    TempFolder folder;
    const auto real = folder.path() / "elsewhere.ini";
    writeBytes(real, "old");
    if (!makeSymbolicLink(real, folder.catalogue())) {
        GTEST_SKIP() << "no symbolic link was made: Windows asks a privilege or developer mode "
                        "for one, and Wine makes none";
    }
    ASSERT_TRUE(commit(folder.catalogue(), "new", Hidden::keep).ok());
    EXPECT_TRUE(isSymbolicLink(folder.catalogue()));
    EXPECT_EQ(readBytes(real), "new");
    EXPECT_EQ(folder.strayFiles(), "elsewhere.ini ");
}

// A catalogue that is a symbolic link made outside the program, which
// tests/wine/run-linked-catalogue.sh makes and then checks from its own side:
// a crash's leftover beside the file it leads to is tidied away, and the
// change goes into that file.
TEST(ProfileFile, ALinkMadeOutsideIsChangedWhereItLeads) {
    const char* given = std::getenv("QUILLORY_LINKED_CATALOGUE");
    if (given == nullptr) GTEST_SKIP() << "run by tests/wine/run-linked-catalogue.sh";
#ifdef _WIN32
    // The host's path, through the drive that Wine gives the host's root.
    const std::filesystem::path link = std::string("Z:") + given;
#else
    const std::filesystem::path link = given;
#endif
    ASSERT_EQ(readBytes(link), "old");
    removeLeftovers(link);
    auto committed = commit(link, "new", Hidden::keep);
    ASSERT_TRUE(committed.ok()) << committed.error().code;
    EXPECT_EQ(readBytes(link), "new");
}

#ifdef _WIN32
TEST(ProfileFile, AFileThatMayNotBeWrittenIsNotReplaced) {
    // The attribute alone refuses the change: a process that may write
    // anything (Wine run as root) could otherwise replace the file.
    TempFolder folder;
    writeBytes(folder.catalogue(), "old");
    ASSERT_TRUE(SetFileAttributesW(folder.catalogue().c_str(), FILE_ATTRIBUTE_READONLY));
    auto r = commit(folder.catalogue(), "new", Hidden::keep);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().step, Step::write);
    EXPECT_EQ(r.error().code, EACCES);
    EXPECT_EQ(r.error().object, Object::readOnly);
    EXPECT_EQ(readBytes(folder.catalogue()), "old");
    EXPECT_EQ(folder.strayFiles(), "");
    EXPECT_NE(GetFileAttributesW(folder.catalogue().c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    SetFileAttributesW(folder.catalogue().c_str(), FILE_ATTRIBUTE_NORMAL);  // so it can be removed
}

TEST(ProfileFile, AnotherProgramHoldingTheFileIsWaitedForBriefly) {
    TempFolder folder;
    const auto file = folder.catalogue();
    writeBytes(file, "old");
    auto open = [&](DWORD share) {
        return CreateFileW(file.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    };
    // An editor that keeps the file open for reading, sharing it with readers
    // only: the change gives up, as busy, and leaves the file as it was.
    HANDLE editor = open(FILE_SHARE_READ);
    ASSERT_NE(editor, INVALID_HANDLE_VALUE);
    auto refused = commit(file, "new", Hidden::keep);
    CloseHandle(editor);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, EBUSY);
    EXPECT_EQ(readBytes(file), "old");
    EXPECT_EQ(folder.strayFiles(), "");

    // A reader that shares everything but lets go only a moment after the
    // replacement began (a file held open cannot be replaced on Wine and
    // older Windows): the change waits for it.
    HANDLE reader = open(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    std::thread lettingGo;
    seam::hooks().fail = [&](Call call) {
        if (call == Call::rename) {
            lettingGo = std::thread([reader] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                CloseHandle(reader);
            });
        }
        return 0;
    };
    auto waited = commit(file, "new", Hidden::keep);
    seam::reset();
    ASSERT_TRUE(lettingGo.joinable());
    lettingGo.join();
    ASSERT_TRUE(waited.ok()) << waited.error().code;
    EXPECT_EQ(readBytes(file), "new");
    EXPECT_EQ(folder.strayFiles(), "");
}

TEST(ProfileFile, TheHiddenAttributeIsTheFilesOwn) {
    // The platform's attributes themselves, not the seam's memory of them.
    TempFolder folder;
    const auto file = folder.catalogue();
    auto attributes = [](const std::filesystem::path& f) {
        return GetFileAttributesW(f.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    };
    ASSERT_TRUE(commit(file, "first", Hidden::set).ok());
    EXPECT_EQ(attributes(file), DWORD(FILE_ATTRIBUTE_HIDDEN));

    // What the user gave the file is carried over, and so is taking it away.
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(commit(file, "second", Hidden::keep).ok());
    EXPECT_EQ(attributes(file), DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL));
    ASSERT_TRUE(commit(file, "third", Hidden::keep).ok());
    EXPECT_EQ(attributes(file), 0u);
    EXPECT_EQ(readBytes(file), "third");

    auto lockFile = file;
    lockFile += ".lock";
    ASSERT_TRUE(lock(file).ok());
    EXPECT_EQ(attributes(lockFile), DWORD(FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(folder.strayFiles(), "");
}
#else
TEST(ProfileFile, AFileThatMayNotBeWrittenIsNotReplaced) {
    // Read-only to everyone, in a folder anyone may write: a rename could
    // replace it, and must not. Root, who could, is refused as the file's
    // owner would be.
    TempFolder folder;
    writeBytes(folder.catalogue(), "old");
    chmod(folder.catalogue().c_str(), 0444);
    chmod(folder.path().c_str(), 0777);
    auto attempt = [&] {
        auto r = commit(folder.catalogue(), "new", Hidden::keep);
        if (r.ok()) return 1;
        return r.error().code == EACCES && r.error().object == Object::readOnly ? 0 : 2;
    };
    EXPECT_EQ(attempt(), 0) << "as the user running the tests";
    if (geteuid() == 0) {
        // And as an ordinary user.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
            _exit(attempt());
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "as nobody";
    }
    EXPECT_EQ(readBytes(folder.catalogue()), "old");
    EXPECT_EQ(folder.strayFiles(), "");
}
#endif

TEST(ProfileFile, ThingsThatAreNotFilesAreRefusedAtOnceAndLeftAlone) {
    for (Odd kind : testing::oddKinds()) {
        for (bool atLockFile : {false, true}) {
            const std::string where =
                std::string(testing::nameOf(kind)) + (atLockFile ? " as the lock file" : "");
            TempFolder folder;
            const auto file = folder.catalogue();
            const auto odd = atLockFile ? lockFileOf(file) : file;
            testing::make(kind, odd);
            const auto type = testing::typeAt(odd);
            std::optional<FileError> read, locked, committed;
            const bool finished = testing::finishesWithoutWaiting(odd, [&] {
                if (auto r = readWhole(file); !r) read = r.error();
                if (auto l = lock(file, 100); !l) locked = l.error();
                if (auto c = commit(file, "new", Hidden::keep); !c) committed = c.error();
            });
            EXPECT_TRUE(finished) << where << ": held up";
            EXPECT_EQ(testing::typeAt(odd), type) << where << ": replaced";
            // Each step that meets the thing fails at once, and says what it is.
            auto check = [&](const std::optional<FileError>& failed, Step step) {
                ASSERT_TRUE(failed) << where << ", step " << int(step);
                EXPECT_EQ(failed->step, step) << where;
                EXPECT_EQ(failed->object, testing::objectOf(kind)) << where;
                EXPECT_EQ(failed->code, kind == Odd::folder ? EISDIR : EINVAL) << where;
                EXPECT_EQ(failed->file, odd) << where;
            };
            if (atLockFile) {
                check(locked, Step::lock);
                EXPECT_FALSE(read) << where;
                EXPECT_FALSE(committed) << where;
            } else {
                check(read, Step::read);
                check(committed, Step::write);
            }
            EXPECT_EQ(folder.strayFiles(), "") << where;
        }
    }
}

TEST(ProfileFile, LeftoversBesideTheFileALinkLeadsToAreRemovedToo) {
    TempFolder folder;
    TempFolder elsewhere;
    const auto real = elsewhere.path() / "real.ini";
    writeBytes(real, "catalogue");
    if (!makeSymbolicLink(real, folder.catalogue())) {
        GTEST_SKIP() << "no symbolic link was made: Windows asks a privilege or developer mode "
                        "for one, and Wine makes none";
    }
    const auto leftover = elsewhere.path() / "real.ini.4242-17.tmp";
    writeBytes(leftover, "half");
    writeBytes(elsewhere.path() / "real.ini.mine.tmp", "a user's own file");
    removeLeftovers(folder.catalogue());
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_TRUE(std::filesystem::exists(elsewhere.path() / "real.ini.mine.tmp"));
    EXPECT_EQ(readBytes(real), "catalogue");
}

TEST(ProfileFile, LeftoversStayWhileTheFileIsMissing) {
    // Where the file is gone, a new version of it may be all that is left.
    TempFolder folder;
    auto leftover = folder.catalogue();
    leftover += ".4242-17.tmp";
    writeBytes(leftover, "the only copy");
    removeLeftovers(folder.catalogue());
    EXPECT_EQ(readBytes(leftover), "the only copy");
    writeBytes(folder.catalogue(), "catalogue");
    removeLeftovers(folder.catalogue());
    EXPECT_FALSE(std::filesystem::exists(leftover));
}

#ifdef _WIN32
TEST(ProfileFile, TheLockFileCannotBeDeletedOrReplacedWhileHeld) {
    TempFolder folder;
    const auto side = lockFileOf(folder.catalogue());
    const auto other = folder.path() / "other";
    writeBytes(other, "");
    {
        auto held = lock(folder.catalogue());
        ASSERT_TRUE(held.ok());
        EXPECT_FALSE(DeleteFileW(side.c_str()));
        EXPECT_FALSE(MoveFileExW(other.c_str(), side.c_str(), MOVEFILE_REPLACE_EXISTING));
        EXPECT_FALSE(MoveFileExW(side.c_str(), (folder.path() / "moved").c_str(), 0));
        EXPECT_TRUE(std::filesystem::exists(side));
        // A second lock waits on that same file.
        auto second = lock(folder.catalogue(), 50);
        ASSERT_FALSE(second.ok());
        EXPECT_EQ(second.error().code, EBUSY);
    }
    // Unheld, it is an ordinary file: the refusals above were the lock's.
    EXPECT_TRUE(DeleteFileW(side.c_str()));
    EXPECT_TRUE(lock(folder.catalogue(), 0).ok());
}
#else
TEST(ProfileFile, AWaiterLocksTheLockFileThatIsThereNowNotTheOneItOpened) {
    // No catalogue: the side file's lock is all there is.
    TempFolder folder;
    const auto file = folder.catalogue();
    const auto side = lockFileOf(file);
    std::optional<FileResult<Lock> > first(lock(file));
    ASSERT_TRUE(first->ok());
    // A second copy waits on the side file; the hooks tell when it tries.
    std::atomic<int> tries{0};
    seam::hooks().fail = [&](Call call) {
        if (call == Call::lock) ++tries;
        return 0;
    };
    std::atomic<bool> gaveUp{false};
    std::optional<FileError> waited;
    std::thread second([&] {
        auto r = lock(file, 1000);
        if (!r) waited = r.error();
        gaveUp = true;
    });
    while (tries < 2 && !gaveUp) std::this_thread::yield();
    // The side file is replaced under both; a third copy locks the new one.
    std::filesystem::remove(side);
    writeBytes(side, "");
    auto third = lock(file, 0);
    ASSERT_TRUE(third.ok());
    first.reset();
    // The first lets go of the old file: the waiter must now wait for the
    // third, which holds the file that is there, and so gives up.
    second.join();
    seam::reset();
    ASSERT_TRUE(waited) << "two copies held the lock at once";
    EXPECT_EQ(waited->code, EBUSY);
}

TEST(ProfileFile, AChangeWhoseLockFileIsReplacedStillKeepsOthersOut) {
    TempFolder folder;
    const auto file = folder.catalogue();
    const auto side = lockFileOf(file);
    writeBytes(file, "catalogue");
    for (bool replaced : {false, true}) {
        std::optional<FileResult<Lock> > first(lock(file));
        ASSERT_TRUE(first->ok());
        std::filesystem::remove(side);
        if (replaced) writeBytes(side, "");
        auto second = lock(file, 100);
        ASSERT_FALSE(second.ok()) << "replaced " << replaced;
        EXPECT_EQ(second.error().code, EBUSY);
        first.reset();
        EXPECT_TRUE(lock(file, 0).ok());
    }
    EXPECT_EQ(readBytes(file), "catalogue");
}

TEST(ProfileFile, LinksThatLeadNowhereOrInACircle) {
    struct Case {
        const char* name;
        bool atLockFile;
        const char* target;  // relative to the folder; "loop": two links to each other
        int code;            // 0: works, the file made where the link points
        Object object;
    };
    const Case cases[] = {
        {"to a missing file", false, "real.ini", 0, Object::regular},
        {"through two links", false, "second-link", 0, Object::regular},
        {"into a missing folder", false, "missing/real.ini", ENOENT, Object::danglingLink},
        {"in a circle", false, "loop", ELOOP, Object::regular},
        {"lock file to a missing file", true, "real.lock", 0, Object::regular},
        {"lock file into a missing folder", true, "missing/real.lock", ENOENT,
         Object::danglingLink},
        {"lock file in a circle", true, "loop", ELOOP, Object::regular},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const auto file = folder.catalogue();
        const auto link = c.atLockFile ? lockFileOf(file) : file;
        std::filesystem::path end = folder.path() / c.target;
        if (std::string_view(c.target) == "loop") {
            std::filesystem::create_symlink(folder.path() / "loop", link);
            std::filesystem::create_symlink(link, folder.path() / "loop");
        } else if (std::string_view(c.target) == "second-link") {
            end = folder.path() / "real.ini";
            std::filesystem::create_symlink("real.ini", folder.path() / "second-link");
            std::filesystem::create_symlink("second-link", link);
        } else {
            std::filesystem::create_symlink(c.target, link);  // relative, as users make them
        }
        auto read = readWhole(file);
        if (!c.atLockFile && c.code == ELOOP) {
            ASSERT_FALSE(read.ok()) << c.name;
            EXPECT_EQ(read.error().code, ELOOP) << c.name;
        } else {
            ASSERT_TRUE(read.ok()) << c.name;
            EXPECT_FALSE(read.value().exists) << c.name;
        }
        std::optional<FileError> failed;
        if (c.atLockFile) {
            if (auto r = lock(file, 100); !r) failed = r.error();
        } else {
            if (auto r = commit(file, "new", Hidden::keep); !r) failed = r.error();
        }
        EXPECT_TRUE(isSymbolicLink(link)) << c.name << ": the link was replaced";
        if (c.code == 0) {
            EXPECT_FALSE(failed) << c.name << ": " << (failed ? failed->code : 0);
            EXPECT_TRUE(std::filesystem::is_regular_file(end)) << c.name;
            if (!c.atLockFile) {
                EXPECT_EQ(readBytes(file), "new") << c.name;
            }
            continue;
        }
        ASSERT_TRUE(failed) << c.name;
        EXPECT_EQ(failed->code, c.code) << c.name;
        EXPECT_EQ(failed->object, c.object) << c.name;
        EXPECT_EQ(failed->file, link) << c.name;
        EXPECT_EQ(failed->step, c.atLockFile ? Step::lock : Step::write) << c.name;
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing")) << c.name;
    }
}
#endif

#ifdef __linux__
// The extended attributes of a file, by name.
std::map<std::string, std::string> extendedAttributes(const std::filesystem::path& file) {
    std::map<std::string, std::string> out;
    std::string names(65536, '\0');
    ssize_t n = listxattr(file.c_str(), names.data(), names.size());
    if (n < 0) return out;
    names.resize(size_t(n));
    for (size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const std::string name = names.c_str() + at;
        std::string value(65536, '\0');
        ssize_t v = getxattr(file.c_str(), name.c_str(), value.data(), value.size());
        value.resize(v < 0 ? 0 : size_t(v));
        out[name] = value;
    }
    return out;
}

// A folder for temporary folders on a file system that keeps user extended
// attributes and ACLs, or nothing.
std::optional<std::filesystem::path> folderWithAcls() {
    for (const std::filesystem::path& candidate :
         {std::filesystem::temp_directory_path(), std::filesystem::path("/var/tmp"),
          executableDirectory()}) {
        TempFolder probe(candidate);
        const auto file = probe.path() / "probe";
        writeBytes(file, "");
        const bool attributes = setxattr(file.c_str(), "user.probe", "1", 1, 0) == 0;
        const std::string acl = "setfacl -m u:12345:r '" + file.string() + "' 2>/dev/null";
        if (attributes && std::system(acl.c_str()) == 0) return candidate;
    }
    return std::nullopt;
}

TEST(ProfileFile, ACommitKeepsOwnerAclAndExtendedAttributes) {
    ASSERT_EQ(std::system("command -v setfacl >/dev/null"), 0)
        << "setfacl is missing: install the package acl";
    const auto base = folderWithAcls();
    if (!base) GTEST_SKIP() << "no file system here keeps extended attributes and ACLs";
    // Root changes a file another user owns; that user changes a file root
    // owns and may not give back: all the rest is kept either way.
    const bool root = geteuid() == 0;
    for (bool asOtherUser : {false, true}) {
        if (asOtherUser && !root) break;
        TempFolder folder(*base);
        chmod(folder.path().c_str(), 0777);
        const auto file = folder.catalogue();
        writeBytes(file, testing::catalogueBytes({{"甲", "一", "p1"}}));
        chmod(file.c_str(), 0640);
        const uid_t owner = !root ? geteuid() : asOtherUser ? 0 : 65534;
        if (root) {
            ASSERT_EQ(chown(file.c_str(), owner, owner), 0);
        }
        const std::string acl =
            "setfacl -m u:65534:rw,u:12345:rw,g:54321:r '" + file.string() + "'";
        ASSERT_EQ(std::system(acl.c_str()), 0);
        const char hidden[] = "0x22";  // how Wine keeps DOS attributes
        ASSERT_EQ(setxattr(file.c_str(), "user.DOSATTRIB", hidden, sizeof hidden - 1, 0), 0);
        ASSERT_EQ(setxattr(file.c_str(), "user.note", "\0x\xff", 3, 0), 0);
        const auto before = extendedAttributes(file);
        ASSERT_TRUE(before.contains("system.posix_acl_access"));
        struct stat was {};
        ASSERT_EQ(stat(file.c_str(), &was), 0);

        auto append = [] { return ProjectStore::appendProject("乙", "二", "p2").ok() ? 0 : 1; };
        int outcome;
        if (!asOtherUser) {
            outcome = append();
        } else {
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
                _exit(append());
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            outcome = WEXITSTATUS(status);
        }
        const std::string as = asOtherUser ? "as the other user" : "as the owner or root";
        ASSERT_EQ(outcome, 0) << as;
        EXPECT_EQ(testing::listed().size(), 2u) << as;
        struct stat now {};
        ASSERT_EQ(stat(file.c_str(), &now), 0);
        EXPECT_NE(now.st_ino, was.st_ino) << as;  // a new file, as every commit makes
        EXPECT_EQ(now.st_mode, was.st_mode) << as;
        // Root's file cannot be given back by the other user: it is theirs now.
        const uid_t expected = asOtherUser ? 65534 : owner;
        EXPECT_EQ(now.st_uid, expected) << as;
        EXPECT_EQ(now.st_gid, asOtherUser ? 65534 : was.st_gid) << as;
        EXPECT_EQ(extendedAttributes(file), before) << as;
        EXPECT_EQ(folder.strayFiles(), "") << as;
    }
}

TEST(ProfileFile, AnAttributeThatCannotBeCopiedFailsTheCommitUnlessItIsRefused) {
    TempFolder folder;
    writeBytes(folder.catalogue(), "old");
    if (setxattr(folder.catalogue().c_str(), "user.note", "x", 1, 0) != 0)
        GTEST_SKIP() << "no extended attributes here";
    // A full disk loses nothing: the old file stays.
    {
        SeamControl seam;
        seam.failNext(Call::xattr, ENOSPC, true);
        auto full = commit(folder.catalogue(), "new", Hidden::keep);
        ASSERT_FALSE(full.ok());
        EXPECT_EQ(full.error().code, ENOSPC);
        EXPECT_EQ(readBytes(folder.catalogue()), "old");
        EXPECT_EQ(folder.strayFiles(), "");
    }
    // One that this process may not give (the third call: list, get, set
    // of the first) is left out, as file systems refuse some.
    int calls = 0;
    seam::hooks().fail = [&](Call call) { return call == Call::xattr && ++calls == 3 ? EPERM : 0; };
    auto refused = commit(folder.catalogue(), "new", Hidden::keep);
    seam::reset();
    EXPECT_TRUE(refused.ok());
    EXPECT_GE(calls, 3);  // more where the system labels files too
    EXPECT_EQ(readBytes(folder.catalogue()), "new");
}
#endif

TEST(ProfileFile, TheExecutableDirectoryHoldsThisTest) {
#ifdef _WIN32
    const char* self = "store_tests.exe";
#else
    const char* self = "store_tests";
#endif
    EXPECT_TRUE(std::filesystem::exists(executableDirectory() / self));
}

}  // namespace
}  // namespace quillory::files
