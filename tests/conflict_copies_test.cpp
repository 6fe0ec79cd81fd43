// Conflict copies that sync programs leave beside the catalogue: which names
// are one, which files beside the catalogue are taken, how a merged copy is
// moved aside, and how the projects of a copy are told from the catalogue's.
#include "store/conflict_copies.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/gbk_codec.h"
#include "store/project_store.h"
#include "tests/support/temp_folder.h"

namespace quillory {
namespace {

using testing::catalogueBytes;
using testing::Project;
using testing::readBytes;
using testing::TempFolder;
using testing::writeBytes;

const std::filesystem::path catalogue = u8"配置信息.ini";

std::string utf8(const std::filesystem::path& name) {
    const auto u = name.u8string();
    return std::string(u.begin(), u.end());
}

struct Named {
    std::u8string name;
    std::string_view program;  // empty: no conflict copy
};

TEST(ConflictCopies, EachPatternTakesItsNames) {
    const Named cases[] = {
        {u8"配置信息.sync-conflict-20261201-153000-ABCDEFG.ini", "Syncthing"},
        {u8"配置信息 (张三's conflicted copy 2026-12-01).ini", "Dropbox"},
        {u8"配置信息 (张三's conflicted copy 2026-12-01 (1)).ini", "Dropbox"},
        {u8"配置信息 (张三's conflicted copy 2026-12-01) (2).ini", "Dropbox"},
        {u8"配置信息 (DESKTOP-AB12CD3's conflicted copy 2026-12-01).ini", "Dropbox"},
        {u8"配置信息 (conflicted copy 2026-12-01 153000).ini", "Nextcloud, ownCloud"},
        {u8"配置信息_conflict-20261201-153000.ini", "ownCloud"},
        {u8"配置信息-DESKTOP-AB12CD3.ini", "OneDrive"},
        {u8"配置信息-LAPTOP.ini", "OneDrive"},
        {u8"配置信息(冲突1).ini", "坚果云, 百度网盘"},
        {u8"配置信息 (冲突副本 2026-12-01 15.30.00).ini", "坚果云, 百度网盘"},
        {u8"配置信息（冲突副本）.ini", "坚果云, 百度网盘"},
    };
    for (const auto& [name, program] : cases) {
        const auto* pattern = conflictCopies::match(catalogue, name);
        ASSERT_NE(pattern, nullptr) << utf8(name);
        EXPECT_EQ(pattern->program, program) << utf8(name);
    }
    // Every pattern of the table has a case above.
    for (const auto& pattern : conflictCopies::patterns()) {
        bool tried = false;
        for (const auto& c : cases) tried = tried || c.program == pattern.program;
        EXPECT_TRUE(tried) << pattern.program;
    }
}

TEST(ConflictCopies, NamesThatAreNoConflictCopy) {
    const std::u8string cases[] = {
        u8"配置信息.ini",                                               // the catalogue itself
        u8"配置信息.ini.lock",                                          // its lock file
        u8"配置信息.ini.4021-17.tmp",                                   // a commit's new version
        u8"配置信息.sync-conflict-20261201-153000-ABCDEFG.ini.merged",  // moved aside
        u8"配置信息 (conflicted copy 2026-12-01 153000).ini.merged-2",
        u8"配置信息.ini.versions",                           // a versions folder's name
        u8"设置.ini",                                        // another program's settings
        u8"其他.sync-conflict-20261201-153000-ABCDEFG.ini",  // another file's copy
        u8"配置信息.ini.bak",
        u8"配置信息 - 副本.ini",  // the file manager's copy, not a sync program's
        u8"配置信息-旧.ini",
        u8"配置信息-old.ini",  // computer names are capitals
        u8"配置信息-A-VERY-LONG-COMPUTER-NAME.ini",
        u8"配置信息.sync-conflict-2026-ABCDEFG.ini",  // no date and time
        u8"配置信息.sync-conflict-20261201-153000-ABCDEFG.txt",
        u8"配置信息 (conflicted copy).ini",
        u8"配置信息 (张三's conflicted copy 2026-12-01).ini.lock",
        u8"配置信息冲突.ini",
        u8".配置信息.sync-conflict-20261201-153000-ABCDEFG.ini",
    };
    for (const auto& name : cases)
        EXPECT_EQ(conflictCopies::match(catalogue, name), nullptr) << utf8(name);
}

// Windows names differ in case only as the same file does: a copy named in
// capitals is one, and the catalogue in capitals is still the catalogue.
// On POSIX such names are other files, which no sync program makes.
TEST(ConflictCopies, CaseCountsAsThePlatformCountsIt) {
#ifdef _WIN32
    const bool folded = true;
#else
    const bool folded = false;
#endif
    EXPECT_EQ(conflictCopies::match(
                  catalogue, u8"配置信息.sync-conflict-20261201-153000-ABCDEFG.INI") != nullptr,
              folded);
    EXPECT_EQ(conflictCopies::match(
                  catalogue, u8"配置信息 (conflicted copy 2026-12-01 153000).Ini") != nullptr,
              folded);
    EXPECT_EQ(conflictCopies::match(catalogue, u8"配置信息.INI"), nullptr);
    EXPECT_EQ(conflictCopies::match(catalogue, u8"配置信息.INI.LOCK"), nullptr);
}

TEST(ConflictCopies, OnlyPlainFilesBesideTheCatalogueAreTaken) {
    TempFolder folder;
    const auto at = [&](std::u8string name) { return folder.path() / name; };
    writeBytes(folder.catalogue(), catalogueBytes({}));
    writeBytes(at(u8"配置信息.ini.lock"), "");
    writeBytes(at(u8"配置信息.ini.77-1.tmp"), catalogueBytes({{"甲", "", ""}}));
    writeBytes(at(u8"配置信息-DESKTOP-AB12CD3.ini"), "");
    writeBytes(at(u8"配置信息.sync-conflict-20261201-153000-ABCDEFG.ini"), "");
    // A folder named as a copy, and copies inside folders, are not taken.
    std::filesystem::create_directory(at(u8"配置信息 (冲突副本).ini"));
    std::filesystem::create_directory(at(u8".配置信息.ini.versions"));
    writeBytes(at(u8".配置信息.ini.versions") / u8"配置信息 (冲突1).ini", "");
    writeBytes(at(u8"配置信息 (冲突副本).ini") / u8"配置信息 (冲突2).ini", "");
#ifndef _WIN32
    // Nor a symbolic link, which may lead anywhere.
    std::filesystem::create_symlink(folder.catalogue(), at(u8"配置信息(冲突3).ini"));
#endif
    EXPECT_EQ(conflictCopies::beside(folder.catalogue()),
              (std::vector<std::filesystem::path>{
                  at(u8"配置信息-DESKTOP-AB12CD3.ini"),
                  at(u8"配置信息.sync-conflict-20261201-153000-ABCDEFG.ini")}));
}

TEST(ConflictCopies, AMergedCopyIsRenamedNeverOverAnotherFile) {
    TempFolder folder;
    const auto copy = folder.path() / u8"配置信息.sync-conflict-20261201-153000-ABCDEFG.ini";
    auto merged = copy;
    merged += ".merged";
    writeBytes(copy, "copy");
    writeBytes(merged, "an earlier one");
    auto moved = conflictCopies::moveAside(copy);
    ASSERT_TRUE(moved.ok());
    auto second = merged;
    second += "-2";
    EXPECT_EQ(moved.value(), second);
    EXPECT_EQ(readBytes(second), "copy");
    EXPECT_EQ(readBytes(merged), "an earlier one");
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_EQ(conflictCopies::beside(folder.catalogue()), std::vector<std::filesystem::path>{});
}

// A copy is read as the catalogue is, whatever its encoding; a file that
// holds no key of the catalogue's sections is none.
TEST(ConflictCopies, ACopyIsReadAsTheCatalogueIs) {
    const std::vector<Project> two = {{"甲", "一", "D:\\甲"}, {"乙", "", "D:\\乙"}};
    const std::string gbk = catalogueBytes(two);
    const std::string utf8Bom = "\xEF\xBB\xBF" + codec::gbkToUtf8(gbk);
    for (const std::string& bytes : {gbk, utf8Bom, codec::gbkToUtf8(gbk)}) {
        auto projects = ProjectStore::projectsIn(bytes);
        ASSERT_TRUE(projects.has_value());
        ASSERT_EQ(projects->size(), 2u);
        EXPECT_EQ((*projects)[0], (StoredProject{"甲", "一", "D:\\甲"}));
        EXPECT_EQ((*projects)[1], (StoredProject{"乙", "", "D:\\乙"}));
    }
    EXPECT_FALSE(ProjectStore::projectsIn("[设置]\r\n宽=3\r\n").has_value());
    EXPECT_FALSE(ProjectStore::projectsIn("").has_value());
    EXPECT_FALSE(ProjectStore::projectsIn("\x89PNG\r\n\x1A\n").has_value());
}

// Projects the catalogue holds are told apart by all three values, absent
// from empty, and as often as it holds each; what is added keeps an absent
// value absent, in one commit.
TEST(ConflictCopies, OnlyProjectsTheCatalogueLacksAreAdded) {
    TempFolder folder;
    writeBytes(folder.catalogue(), catalogueBytes({{"甲", "一", "D:\\甲"}, {"乙", "", "D:\\乙"}}));
    const std::vector<StoredProject> copy = {
        {"甲", "一", "D:\\甲"},          // held
        {"乙", std::nullopt, "D:\\乙"},  // its description absent, the catalogue's empty
        {"甲", "一", "D:\\甲"},          // a second one: the catalogue holds one
        {"丙", "三", "D:\\丙"},         {"乙", "", "D:\\乙"},  // held
    };
    auto missing = ProjectStore::notHeld(copy);
    ASSERT_TRUE(missing.ok());
    EXPECT_EQ(missing.value(), (std::vector<StoredProject>{copy[1], copy[2], copy[3]}));
    auto added = ProjectStore::appendNotHeld(copy);
    ASSERT_TRUE(added.ok());
    EXPECT_EQ(added.value(), 3);
    EXPECT_EQ(
        readBytes(folder.catalogue()),
        "[项目名]\r\n1=甲\r\n2=乙\r\n3=乙\r\n4=甲\r\n5=丙\r\n6=没了\r\n"
        "[项目简介]\r\n1=一\r\n2=\r\n4=一\r\n5=三\r\n6=没了\r\n"
        "[项目路径]\r\n1=D:\\甲\r\n2=D:\\乙\r\n3=D:\\乙\r\n4=D:\\甲\r\n5=D:\\丙\r\n6=没了\r\n");
    // Once added, nothing of the copy is missing any more.
    auto after = ProjectStore::notHeld(copy);
    ASSERT_TRUE(after.ok());
    EXPECT_TRUE(after.value().empty());
    auto again = ProjectStore::appendNotHeld(copy);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), 0);
}

}  // namespace
}  // namespace quillory
