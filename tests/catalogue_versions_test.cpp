// The versions a change keeps of the catalogue it replaces: what they hold,
// how they are named, kept, ordered and pruned, and what happens when they
// cannot be.
#include "store/catalogue_versions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/gbk_codec.h"
#include "store/profile_file.h"
#include "store/project_store.h"
#include "tests/support/file_system_seam.h"
#include "tests/support/temp_folder.h"

namespace quillory {
namespace {

namespace fs = std::filesystem;
using files::seam::Call;
using testing::catalogueBytes;
using testing::readBytes;
using testing::SeamControl;
using testing::TempFolder;
using testing::writeBytes;
using versions::What;
using Kind = versions::What::Kind;

// Every time here is in milliseconds, as madeMs and the test clock use, so offsets such as 30 *
// day or 40 * day can be added to t0 directly.
constexpr std::int64_t minute = 60'000;
constexpr std::int64_t day = 24 * 60 * minute;
// Used as a per-version size in the pruning cases, where the total size of the kept versions
// decides how many young ones stay.
constexpr std::int64_t mebibyte = 1 << 20;
// 2026-12-13 11:11:33.123 UTC.
constexpr std::int64_t t0 = 1'797'160'293'123;

// catalogueBytes(three) gives the bytes this program itself writes for these three projects, so
// tests that start from it can compare the catalogue byte for byte afterwards.
const std::vector<testing::Project> three = {
    {"甲项目", "第一个", "D:\\甲"}, {"乙项目", "第二个", "D:\\乙"}, {"丙项目", "第三个", "D:\\丙"}};

// A catalogue of three as another program might have saved it: LF line
// ends, a comment, blanks around "=": bytes this program would not write.
const std::string handWritten =
    "; saved by hand\n[项目名]\n1 = 甲项目\n2 = 乙项目\n3 = 丙项目\n4 = 没了\n"
    "[项目简介]\n1=第一个\n2=第二个\n3=第三个\n4=没了\n"
    "[项目路径]\n1=D:\\甲\n2=D:\\乙\n3=D:\\丙\n4=没了\n";

// A temporary folder as runDirectory, a clock the test sets, and the
// warning of a run not yet given.
class Versions : public ::testing::Test {
  protected:
    // The clock is replaced so that each version's madeMs equals the fixture's now, which a test
    // moves forward itself; the warning is forgotten because it is told only once a run, and one
    // left by an earlier test would hide this test's.
    Versions() {
        versions::setClock([this] { return now; });
        ProjectStore::forgetVersionsWarning();
    }
    // Clears the test clock and the warning again, so that no later test inherits either.
    ~Versions() override {
        versions::setClock(nullptr);
        ProjectStore::forgetVersionsWarning();
    }
    fs::path versionsFolder() const { return versions::folderOf(folder.catalogue()); }

    TempFolder folder;
    // Starts at t0; tests add minutes or days to it before each change to give every version a
    // known time.
    std::int64_t now = t0;
};

// The inputs to nameOf and the exact file name they must give, which parse must turn back into the
// same values.
struct NameCase {
    std::int64_t ms;
    int sequence;
    std::int32_t projects;
    What what;
    const char* name;
};

// Each name is the UTC time to the millisecond, "-" and the sequence, ".n" and the project count,
// then what was done: a one-project range prints one number ("deleted-2"), a longer one prints
// both ("added-10001-10003"), and an empty What gives "changed". The -1 case is named as the
// millisecond before the epoch, so times before it round down rather than toward zero.
TEST(CatalogueVersionNames, SayWhenHowManyAndWhat) {
    const NameCase cases[] = {
        {t0, 0, 3, {Kind::deleted, 2, 2}, "20261213T111133123Z-0.n3.deleted-2.ini"},
        {t0,
         12,
         10000,
         {Kind::added, 10001, 10003},
         "20261213T111133123Z-12.n10000.added-10001-10003.ini"},
        {t0, 1, 0, {Kind::modified, 7, 7}, "20261213T111133123Z-1.n0.modified-7.ini"},
        {t0, 0, 5, {}, "20261213T111133123Z-0.n5.changed.ini"},
        {951'782'400'000, 0, 1, {}, "20000229T000000000Z-0.n1.changed.ini"},
        {-1, 0, 1, {}, "19691231T235959999Z-0.n1.changed.ini"},
    };
    for (const auto& c : cases) {
        const fs::path name = versions::nameOf(c.ms, c.sequence, c.projects, c.what);
        EXPECT_EQ(name, fs::path(c.name));
        const auto parsed = versions::parse(fs::path("folder") / name);
        ASSERT_TRUE(parsed) << c.name;
        EXPECT_EQ(parsed->madeMs, c.ms) << c.name;
        EXPECT_EQ(parsed->sequence, c.sequence) << c.name;
        EXPECT_EQ(parsed->projects, c.projects) << c.name;
        // A "changed" name carries no numbers, so parse yields zero for both ends; the expected
        // What is set that way whenever the case gives no first project.
        const What expected = c.what.first == 0 ? What{c.what.kind, 0, 0} : c.what;
        EXPECT_EQ(parsed->what, expected) << c.name;
    }
}

// parse must reject near-misses so that listing and pruning never touch them: a ".tmp" or "~"
// suffix, an impossible month or hour, a sequence with a leading zero (each version has one
// spelling), an unknown kind, "added-5-5" (a one-project range is written with one number),
// project 0, a time without "Z", a prefix, and a count with no digits.
TEST(CatalogueVersionNames, NothingElseIsAVersion) {
    const char* others[] = {
        "配置信息.ini",
        "配置信息.ini.lock",
        "配置信息.ini.4711-12.tmp",
        "20261213T111133123Z-0.n3.deleted-2.ini.tmp",  // a copy not yet complete
        "20261213T111133123Z-0.n3.deleted-2.ini~",
        "20261313T111133123Z-0.n3.changed.ini",   // month 13
        "20261213T251133123Z-0.n3.changed.ini",   // hour 25
        "20261213T111133123Z-01.n3.changed.ini",  // a leading zero
        "20261213T111133123Z-0.n3.renamed-2.ini",
        "20261213T111133123Z-0.n3.added-5-5.ini",  // a range that is not one
        "20261213T111133123Z-0.n3.deleted-0.ini",
        "20261213T111133123-0.n3.changed.ini",
        "x20261213T111133123Z-0.n3.changed.ini",
        "20261213T111133123Z-0.n.changed.ini",
        "readme.txt",
    };
    for (const char* name : others) EXPECT_FALSE(versions::parse(fs::path(name))) << name;
}

// A change to run against a fresh catalogue, and the What that the version it keeps must be named
// with.
struct ChangeCase {
    const char* name;
    std::function<StoreResult<>()> run;
    What what;
};

// Each change starts from handWritten's three projects, so an append becomes project 4, and a
// write of one value without a project change is named plain "changed".
const ChangeCase changes[] = {
    {"add", [] { return ProjectStore::appendProject("丁项目", "", ""); }, {Kind::added, 4, 4}},
    {"add two",
     [] {
         // Both projects go in one call, so one version is kept, named with the range 4-5.
         const ProjectStore::NewProject two[] = {{"丁", "", ""}, {"戊", "", ""}};
         return ProjectStore::appendProjects(two);
     },
     {Kind::added, 4, 5}},
    {"modify",
     [] { return outcome(ProjectStore::updateProject(2, "新乙", "", "")); },
     {Kind::modified, 2, 2}},
    {"delete", [] { return outcome(ProjectStore::removeProject(1)); }, {Kind::deleted, 1, 1}},
    {"one value", [] { return ProjectStore::writeField("项目简介", 3, "新的"); }, {}},
};

// Each case gets its own folder and catalogue, and only one version is expected for it, so the
// cases cannot see each other's versions.
TEST_F(Versions, EachChangeKeepsTheFileItReplacesByteExactNamedForWhatItDid) {
    for (const auto& c : changes) {
        TempFolder own;
        writeBytes(own.catalogue(), handWritten);
        // Forgotten per case, since the warning is told only once a run and the check at the end
        // would otherwise prove nothing for later cases.
        ProjectStore::forgetVersionsWarning();
        now += minute;
        ASSERT_TRUE(c.run().ok()) << c.name;
        // The store rewrites the catalogue in its own format, so it must differ from handWritten,
        // while the version must keep the hand-written bytes unchanged.
        EXPECT_NE(readBytes(own.catalogue()), handWritten) << c.name;
        const auto kept = ProjectStore::versions();
        ASSERT_EQ(kept.size(), 1u) << c.name;
        EXPECT_EQ(kept[0].file.parent_path(), versions::folderOf(own.catalogue())) << c.name;
        EXPECT_EQ(kept[0].madeMs, now) << c.name;
        // The count in the name is the project count of the replaced file, before the change.
        EXPECT_EQ(kept[0].projects, 3) << c.name;
        EXPECT_EQ(kept[0].what, c.what) << c.name;
        auto bytes = ProjectStore::readVersion(kept[0]);
        ASSERT_TRUE(bytes.ok()) << c.name;
        EXPECT_EQ(bytes.value(), handWritten) << c.name;
        EXPECT_FALSE(ProjectStore::takeVersionsWarning()) << c.name;
        // No temporary or other file may be left beside the catalogue once the change is done.
        EXPECT_EQ(own.strayFiles(), "") << c.name;
    }
}

// Keeping a version needs a file to replace: creating the first catalogue keeps none, and neither
// does a change that is refused before it writes.
TEST_F(Versions, AChangeThatWritesNothingOrAFirstStartKeepsNone) {
    ASSERT_TRUE(ProjectStore::ensureInitialised().ok());  // no file before it
    EXPECT_TRUE(ProjectStore::versions().empty());
    const StoredProject shown{Text("不在"), std::nullopt, std::nullopt};
    // The shown project does not match what number 1 holds, so the removal is refused and nothing
    // is written.
    EXPECT_FALSE(ProjectStore::removeProject(1, &shown).ok());  // refused
    EXPECT_TRUE(ProjectStore::versions().empty());
}

// The rename that replaces the catalogue fails, so the change fails; although the version is made
// before that rename, none may remain, and the catalogue keeps its old bytes.
TEST_F(Versions, AChangeThatFailsLeavesNoVersion) {
    writeBytes(folder.catalogue(), catalogueBytes(three));
    SeamControl seam;
    seam.failNext(Call::rename, EROFS);
    ASSERT_FALSE(ProjectStore::appendProject("丁", "", "").ok());
    EXPECT_EQ(readBytes(folder.catalogue()), catalogueBytes(three));
    EXPECT_TRUE(ProjectStore::versions().empty());
    EXPECT_EQ(folder.strayFiles(), "");
}

// Four appends give four versions listed newest first; version k was made by change 3 - k and
// holds the catalogue as it was before that change, with 3 + made projects and "added" naming
// project 4 + made.
TEST_F(Versions, EveryChangeAddsOneNewestFirstEachHoldingWhatWasThere) {
    writeBytes(folder.catalogue(), catalogueBytes(three));
    std::vector<std::string> before;
    for (int i = 0; i < 4; ++i) {
        before.push_back(readBytes(folder.catalogue()));
        // Skipping the step at i == 2 gives changes 1 and 2 the same millisecond, so only their
        // sequence can order them.
        if (i != 2) now += minute;  // two changes in the same millisecond
        ASSERT_TRUE(ProjectStore::appendProject("新" + std::to_string(i), "", "").ok());
    }
    const auto kept = ProjectStore::versions();
    ASSERT_EQ(kept.size(), 4u);
    for (size_t k = 0; k < kept.size(); ++k) {
        const size_t made = kept.size() - 1 - k;
        EXPECT_EQ(ProjectStore::readVersion(kept[k]).value(), before[made]) << k;
        EXPECT_EQ(kept[k].projects, std::int32_t(3 + made)) << k;
        EXPECT_EQ(kept[k].what,
                  (What{Kind::added, std::int32_t(4 + made), std::int32_t(4 + made)}));
    }
    // kept[1] (change 2) and kept[2] (change 1) share madeMs; the later one gets sequence 1 and is
    // listed first, so the sequence breaks ties in the order the versions were made.
    EXPECT_EQ(kept[1].madeMs, kept[2].madeMs);
    EXPECT_EQ(kept[1].sequence, 1);
    EXPECT_EQ(kept[2].sequence, 0);
}

// The replaced catalogue's data lives on under a second hard link made before the change, so
// fs::equivalent tells whether the version was linked to it or is a copy. EXDEV and EPERM make the
// link fail, and the copy must hold the same bytes with no warning.
TEST_F(Versions, TheOldFileIsHardLinkedWhereItCanBeAndCopiedWhereNot) {
    struct Case {
        const char* name;
        int linkError;  // 0: linking works
    };
    const Case cases[] = {{"linked", 0}, {"another disk", EXDEV}, {"no links", EPERM}};
    for (const auto& c : cases) {
        TempFolder own;
        writeBytes(own.catalogue(), handWritten);
        // A second name of the file, to know it again once replaced.
        const fs::path same = own.path() / "elsewhere";
        fs::create_directory(same);
        fs::create_hard_link(own.catalogue(), same / "old");
        SeamControl seam;
        if (c.linkError != 0) seam.failNext(Call::link, c.linkError);
        ASSERT_TRUE(ProjectStore::removeProject(2).ok()) << c.name;
        const auto kept = ProjectStore::versions();
        ASSERT_EQ(kept.size(), 1u) << c.name;
        EXPECT_EQ(fs::equivalent(kept[0].file, same / "old"), c.linkError == 0) << c.name;
        EXPECT_EQ(readBytes(kept[0].file), handWritten) << c.name;
        // The link is tried exactly once in every case; a failed link goes straight to a copy,
        // with no second attempt.
        EXPECT_EQ(seam.count(Call::link), 1) << c.name;
        EXPECT_FALSE(ProjectStore::takeVersionsWarning()) << c.name;
        // The folder is hidden as the catalogue is.
        EXPECT_EQ(
            seam.attributesOf(versions::folderOf(own.catalogue())) & files::seam::hiddenAttribute,
            files::seam::hiddenAttribute)
            << c.name;
        // The extra link is removed first so that strayFiles sees only what the store left.
        fs::remove_all(same);
        EXPECT_EQ(own.strayFiles(), "") << c.name;
    }
}

// The order of the file layer's calls in one change: the version is kept,
// and its folder flushed, before the catalogue is replaced, so that a crash
// between them leaves one version too many, never one too few.
TEST_F(Versions, TheVersionIsOnDiskBeforeTheCatalogueIsReplaced) {
    writeBytes(folder.catalogue(), catalogueBytes(three));
    std::vector<Call> calls;
    // Returning 0 fails no call; the hook only records the order of the file layer's calls.
    files::seam::hooks().fail = [&](Call call) {
        calls.push_back(call);
        return 0;
    };
    auto changed = ProjectStore::updateProject(1, "新甲", "", "");
    // Reset before any assertion, so that a failing assertion cannot leave the hook in place for
    // later tests.
    files::seam::reset();
    ASSERT_TRUE(changed.ok());
    // The first link, and the last rename: the catalogue's replacement.
    std::ptrdiff_t link = -1, replace = -1;
    for (std::ptrdiff_t k = 0; k < std::ptrdiff_t(calls.size()); ++k) {
        if (calls[size_t(k)] == Call::link && link < 0) link = k;
        if (calls[size_t(k)] == Call::rename) replace = k;
    }
    ASSERT_GE(link, 0);
    EXPECT_LT(link, replace);
#ifndef _WIN32
    // On POSIX an fsync must fall between the link and the replacement; on Windows no fsync is
    // expected there.
    EXPECT_NE(std::find(calls.begin() + link, calls.begin() + replace, Call::fsync),
              calls.begin() + replace)
        << "the versions folder is flushed before the catalogue is replaced";
#endif
}

// Failing to keep a version, or to prune one, never fails the change; the
// first such failure of a run is told once, naming the file and the reason.
TEST_F(Versions, AFailureToKeepOrPruneIsToldOnceAndFailsNothing) {
    struct Case {
        const char* name;
        std::function<void(TempFolder&, SeamControl&)> cause;
        const char* said;
    };
    const Case cases[] = {
        {"a file where the folder belongs",
         [](TempFolder& f, SeamControl&) { writeBytes(versions::folderOf(f.catalogue()), "x"); },
         "更改已保存，但无法保留更改前的版本"},
        {"the disk full",
         [](TempFolder&, SeamControl& seam) {
             seam.failNext(Call::link, EXDEV);  // a copy, then
             seam.shortenWrite(2);              // after the new catalogue's, the disk fills up
         },
         "磁盘空间不足"},
        {"an old version that cannot be removed",
         [](TempFolder& f, SeamControl& seam) {
             // Sixty versions 40 days old: with the new one that is 61, so the change must prune
             // 11, and the first removal fails.
             fs::create_directory(versions::folderOf(f.catalogue()));
             for (int k = 0; k < 60; ++k) {
                 writeBytes(versions::folderOf(f.catalogue()) /
                                versions::nameOf(t0 - 40 * day + k, 0, 3, {}),
                            "old");
             }
             seam.failNext(Call::unlink, EACCES, true);
         },
         "更改已保存，但无法删除旧的版本"},
    };
    for (const auto& c : cases) {
        TempFolder own;
        writeBytes(own.catalogue(), catalogueBytes(three));
        ProjectStore::forgetVersionsWarning();
        SeamControl seam;
        c.cause(own, seam);
        // The same cause is tried on two changes in a row: both must succeed, but only the first
        // may tell a warning.
        for (int i = 0; i < 2; ++i) {
            auto added = ProjectStore::appendProject("新" + std::to_string(i), "", "");
            ASSERT_TRUE(added.ok()) << c.name << ": " << added.error().message;
            EXPECT_EQ(testing::walkCount(), 4 + i) << c.name;
            auto told = ProjectStore::takeVersionsWarning();
            if (i == 0) {
                ASSERT_TRUE(told) << c.name;
                EXPECT_NE(told->message.find(c.said), std::string::npos)
                    << c.name << ": " << told->message;
                EXPECT_FALSE(told->file.empty()) << c.name;
                // The message is the fixed text before the path, the failing file's name turned
                // into GBK, then the text after it, so the message itself is in GBK bytes.
                EXPECT_EQ(told->beforePath +
                              codec::utf8ToGbk(
                                  reinterpret_cast<const char*>(told->file.u8string().c_str())) +
                              told->afterPath,
                          told->message);
            } else {
                EXPECT_FALSE(told) << c.name << ": told once a run";
            }
        }
        seam.clearFaults();
        // The warning was already taken after the first change, and clearing the faults must not
        // bring one back.
        EXPECT_FALSE(ProjectStore::takeVersionsWarning()) << c.name;
    }
}

// A version stays if it is among the newest 50, or if it is at most 30 days old while the kept
// total is within 256 MiB. So 70 young ones of 4 MiB (280 MiB) lose 6 to get down to 64 (256 MiB);
// 60 of 10 MiB still keep their newest 50 (500 MiB); and 30 young plus 30 old keep 20 old ones to
// make up the 50.
TEST(CatalogueVersionPruning, KeepsTheNewestFiftyAndTheLastThirtyDaysWithinTheSizeBound) {
    struct Case {
        const char* name;
        int young, old;  // newest first: young ones (1 minute apart), then old ones
        std::int64_t size;
        size_t pruned;
    };
    const Case cases[] = {
        {"49 old ones", 0, 49, 1000, 0},
        {"50 old ones", 0, 50, 1000, 0},
        {"60 old ones: the 10 oldest go", 0, 60, 1000, 10},
        {"60 young ones", 60, 0, 1000, 0},
        {"a thousand young ones", 1000, 0, 1000, 0},
        {"55 young, 5 old: the old go", 55, 5, 1000, 5},
        {"30 young, 30 old: 20 old stay", 30, 30, 1000, 10},
        {"60 young of 4 MiB: 240 MiB in all", 60, 0, 4 * mebibyte, 0},
        {"70 young of 4 MiB: 256 MiB kept", 70, 0, 4 * mebibyte, 6},
        {"60 young of 10 MiB: the newest 50 stay", 60, 0, 10 * mebibyte, 10},
        {"60 old of 10 MiB", 0, 60, 10 * mebibyte, 10},
    };
    for (const auto& c : cases) {
        std::vector<versions::Version> newestFirst;
        for (int k = 0; k < c.young + c.old; ++k) {
            versions::Version v;
            // Young ones are a minute apart, counting back from t0; old ones start a minute past
            // 30 days, so every one of them is outside the 30 days.
            v.madeMs = k < c.young ? t0 - k * minute : t0 - 30 * day - minute - k * minute;
            v.size = std::uint64_t(c.size);
            // The index serves as the file name, so that the pruned entries can be matched to
            // their place in the list.
            v.file = std::to_string(k);
            newestFirst.push_back(v);
        }
        const auto pruned = versions::toPrune(newestFirst, t0);
        ASSERT_EQ(pruned.size(), c.pruned) << c.name;
        // The oldest, oldest first.
        for (size_t k = 0; k < pruned.size(); ++k)
            EXPECT_EQ(pruned[k].file, newestFirst[newestFirst.size() - 1 - k].file) << c.name;
    }
    // Exactly 30 days old is within the 30 days.
    std::vector<versions::Version> edge(51);
    // All 51 entries are the same age, so at t0 every one is within 30 days and none goes; one
    // millisecond later all of them are too old, and only the newest-50 rule holds, which drops
    // one.
    for (size_t k = 0; k < edge.size(); ++k) edge[k].madeMs = t0 - 30 * day;
    EXPECT_TRUE(versions::toPrune(edge, t0).empty());
    EXPECT_EQ(versions::toPrune(edge, t0 + 1).size(), 1u);
}

// Fifty-five changes a minute apart, 40 days back: at each change every earlier version was still
// young, so nothing was pruned. The change at t0 then finds all 55 older than 30 days; the new
// version plus before[0] to before[48] make 50, and before[49] to before[54] are removed.
TEST_F(Versions, ChangesPruneTheOldestVersionsBeyondTheBounds) {
    writeBytes(folder.catalogue(), catalogueBytes(three));
    now = t0 - 40 * day;
    for (int i = 0; i < 55; ++i) {
        now += minute;
        ASSERT_TRUE(ProjectStore::updateProject(1, "甲" + std::to_string(i), "", "").ok());
    }
    const auto before = ProjectStore::versions();
    EXPECT_EQ(before.size(), 55u) << "each young when the next was made";
    // Forty days on, all but the newest are over 30 days old: the newest 50 stay.
    now = t0;
    ASSERT_TRUE(ProjectStore::updateProject(1, "甲", "", "").ok());
    const auto after = ProjectStore::versions();
    ASSERT_EQ(after.size(), 50u);
    EXPECT_EQ(after[0].madeMs, t0);
    EXPECT_EQ(after[1].file, before[0].file);
    EXPECT_EQ(after.back().file, before[48].file) << "the oldest went";
    EXPECT_FALSE(fs::exists(before[49].file));
    EXPECT_FALSE(ProjectStore::takeVersionsWarning());
}

// Sixty real versions sit among look-alikes: a lock file, notes, a "~" copy, a version name with
// ".bak", a folder with a version's name, and a temporary file beside the catalogue. Only the 60
// are listed, the change prunes 11 of the 61, and every look-alike remains.
TEST_F(Versions, NothingButVersionsIsListedReadAsOneOrPruned) {
    writeBytes(folder.catalogue(), catalogueBytes(three));
    const fs::path kept = versionsFolder();
    fs::create_directory(kept);
    // Each old version is a millisecond apart, so all 60 names differ.
    const auto old = [&](int k) { return versions::nameOf(t0 - 40 * day + k, 0, 3, {}); };
    for (int k = 0; k < 60; ++k) writeBytes(kept / old(k), "old");
    // What else a folder may come to hold, and what lies beside the catalogue.
    const std::vector<fs::path> others = {
        kept / "配置信息.ini.lock",
        kept / "notes.txt",
        kept / fs::path(old(0)).concat("~"),
        kept / versions::nameOf(t0 - 50 * day, 9, 3, {}).replace_extension(".bak"),
    };
    for (const auto& other : others) writeBytes(other, "other");
    fs::create_directory(kept / versions::nameOf(t0 - 45 * day, 0, 3, {}));
    writeBytes(folder.path() / "配置信息.ini.4711-1.tmp", "leftover");

    const auto listed = ProjectStore::versions();
    ASSERT_EQ(listed.size(), 60u);
    for (const auto& v : listed) EXPECT_EQ(readBytes(v.file), "old") << v.file;

    ASSERT_TRUE(ProjectStore::appendProject("丁", "", "").ok());
    EXPECT_EQ(ProjectStore::versions().size(), 50u);
    for (const auto& other : others) EXPECT_TRUE(fs::exists(other)) << other;
    EXPECT_TRUE(fs::is_directory(kept / versions::nameOf(t0 - 45 * day, 0, 3, {})));
    EXPECT_TRUE(fs::exists(folder.path() / "配置信息.ini.4711-1.tmp"));
    // The look-alikes must not get in the way of the change itself: the catalogue ends with the
    // new project after the three.
    EXPECT_EQ(readBytes(folder.catalogue()),
              catalogueBytes({three[0], three[1], three[2], {"丁", "", ""}}));
}

// Removing leftovers deletes only a version's exact name plus ".tmp", which is a copy that was
// never completed; "notes.tmp" and the finished version stay as they are.
TEST_F(Versions, AStartRemovesAHalfWrittenCopyOfAVersionAndNothingElse) {
    writeBytes(folder.catalogue(), catalogueBytes(three));
    fs::create_directory(versionsFolder());
    const fs::path version = versionsFolder() / versions::nameOf(t0, 0, 3, {});
    const fs::path half = fs::path(version).concat(".tmp");
    const fs::path notes = versionsFolder() / "notes.tmp";
    writeBytes(version, "whole");
    writeBytes(half, "half");
    writeBytes(notes, "mine");
    ProjectStore::removeLeftovers();
    EXPECT_FALSE(fs::exists(half));
    EXPECT_EQ(readBytes(version), "whole");
    EXPECT_EQ(readBytes(notes), "mine");
}

}  // namespace
}  // namespace quillory
