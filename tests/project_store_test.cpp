/*
 * Exercises ProjectStore's catalogue file through its public calls, each test in its own
 * TempFolder, with the file built by writeBytes or catalogueBytes and read back byte for byte with
 * readBytes. The catalogue holds three sections (names, briefs and paths) keyed 1, 2, … and closed
 * by an end marker value. The tests check how walks, field reads, appends, removals and updates
 * treat markers, gaps and odd values, and that every reading goes back to the file. SeamControl
 * counts and fails file-system calls, so commits can be counted and failures checked for the path
 * and reason they report. The shared endIndex, scanText and selectedIndex from app/state.h are
 * checked or set around these calls.
 */
#include "store/project_store.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "app/state.h"
#include "tests/support/file_system_seam.h"
#include "tests/support/odd_files.h"
#include "tests/support/temp_folder.h"

namespace quillory {
namespace {

using files::seam::Call;
using testing::catalogueBytes;
using testing::listed;
using testing::Project;
using testing::readBytes;
using testing::SeamControl;
using testing::TempFolder;
using testing::walkCount;
using testing::writeBytes;

// The three sections with the given values under keys 1, 2, …, written out
// by hand so that expectations do not come from the code under test.
std::string sectionsOf(const std::vector<std::string>& names,
                       const std::vector<std::string>& briefs,
                       const std::vector<std::string>& paths) {
    // Builds each section as its header line followed by one key=value line per value, with keys
    // counted from 1 and every line ended by CR LF. An empty vector gives the header alone, which
    // the removal tests use for a section that lacks keys.
    std::string out;
    auto section = [&](const char* header, const std::vector<std::string>& values) {
        out += header;
        for (size_t k = 0; k < values.size(); ++k)
            out += std::to_string(k + 1) + "=" + values[k] + "\r\n";
    };
    section("[项目名]\r\n", names);
    section("[项目简介]\r\n", briefs);
    section("[项目路径]\r\n", paths);
    return out;
}

// The names, briefs and paths of these three projects are all distinct, so a value that lands
// under the wrong key or section shows up in a byte comparison.
const std::vector<Project> three = {
    {"甲项目", "第一个", "D:\\甲"}, {"乙项目", "第二个", "D:\\乙"}, {"丙项目", "第三个", "D:\\丙"}};

TEST(ProjectStore, FirstStartCreatesTheEmptyCatalogueHidden) {
    TempFolder folder;
    SeamControl seam;
    ASSERT_TRUE(ProjectStore::ensureInitialised().ok());
    const std::string expected =
        "[项目名]\r\n1=没了\r\n[项目简介]\r\n1=没了\r\n[项目路径]\r\n1=没了\r\n";
    // 58 bytes holds only where each Chinese character in the literal takes two bytes, as in GBK:
    // the lines give 10 + 8 + 12 + 8 + 12 + 8. Stored as UTF-8, the same text would be 75 bytes.
    ASSERT_EQ(expected.size(), 58u);
    EXPECT_EQ(readBytes(folder.catalogue()), expected);
    // Only the 0x02 bit is compared, so other attribute bits on the new file do not matter.
    EXPECT_EQ(seam.attributesOf(folder.catalogue()) & files::seam::hiddenAttribute, 0x02u);
    EXPECT_EQ(folder.strayFiles(), "");

    // A second start changes nothing, and a file made visible stays visible.
    seam.setAttributesOf(folder.catalogue(), 0);
    // Comparing the rename count before and after shows that the second start commits nothing.
    int renames = seam.count(Call::rename);
    ASSERT_TRUE(ProjectStore::ensureInitialised().ok());
    EXPECT_EQ(seam.count(Call::rename), renames);
    EXPECT_EQ(readBytes(folder.catalogue()), expected);
    EXPECT_EQ(seam.attributesOf(folder.catalogue()), 0u);

    EXPECT_TRUE(listed().empty());
    // Initialisation leaves the shared endIndex at 1 and scanText holding the end marker, the same
    // state a walk over an empty catalogue leaves.
    EXPECT_EQ(endIndex, 1);
    EXPECT_EQ(scanText, "没了");
}

TEST(ProjectStore, InitialisationNeverWritesOverKeys) {
    // Each case already holds some key of the three sections, whatever its value, so
    // initialisation must leave the bytes exactly as they were.
    const std::string cases[] = {
        // The description of project 1 is the text a missing key reads as.
        catalogueBytes({{"甲", "错误", "D:\\甲"}, {"乙", "二", "D:\\乙"}}),
        // The description section lacks key 1 but the file holds projects.
        "[项目名]\r\n1=甲\r\n2=没了\r\n[项目简介]\r\n2=没了\r\n[项目路径]\r\n1=p\r\n2=没了\r\n",
        // No description section at all.
        "[项目名]\r\n1=甲\r\n2=没了\r\n",
        // A stored end marker or an empty description is not "missing" either.
        catalogueBytes({}),
        "[项目简介]\r\n1=\r\n",
    };
    for (const auto& bytes : cases) {
        TempFolder folder;
        writeBytes(folder.catalogue(), bytes);
        ASSERT_TRUE(ProjectStore::ensureInitialised().ok());
        EXPECT_EQ(readBytes(folder.catalogue()), bytes);
    }
}

TEST(ProjectStore, InitialisationFillsAFileWithoutKeys) {
    TempFolder folder;
    SeamControl seam;
    // A file holding only a comment, a blank line and an unrelated empty section still reads as a
    // catalogue. The three sections are added after its last line.
    writeBytes(folder.catalogue(), "; 手写的说明\r\n\r\n[其他]\r\n");
    ASSERT_TRUE(ProjectStore::ensureInitialised().ok());
    EXPECT_EQ(readBytes(folder.catalogue()),
              "; 手写的说明\r\n\r\n[其他]\r\n[项目名]\r\n1=没了\r\n[项目简介]\r\n1=没了\r\n"
              "[项目路径]\r\n1=没了\r\n");
    // Here the attributes must equal the hidden bit exactly, not merely contain it.
    EXPECT_EQ(seam.attributesOf(folder.catalogue()), files::seam::hiddenAttribute);
}

// A file that does not read as a catalogue is never written into: what a
// link leads to by mistake, another program's settings, anything binary.
TEST(ProjectStore, AFileThatIsNoCatalogueIsLeftAlone) {
    const char elf[] =
        "\x7f"
        "ELF\x02\x01\x01\0\0\0\x03\0>\0";
    const std::string files[] = {
        "# ~/.bashrc\n\nexport PATH=\"$HOME/bin:$PATH\"\nalias ll='ls -l'\n",
        "[user]\n\tname = 某人\n\temail = someone@example.com\n",
        "#!/bin/sh\nexec true\n",
        std::string(elf, sizeof elf - 1),
        "; 说明\r\n键=值\r\n",
    };
    // Each sample is a text or binary file of some other kind. Initialisation must fail with a
    // file failure that names the catalogue, a later append must fail as well, and the bytes must
    // stay as they were.
    for (const auto& bytes : files) {
        SCOPED_TRACE(bytes);
        TempFolder folder;
        writeBytes(folder.catalogue(), bytes);
        auto initialised = ProjectStore::ensureInitialised();
        ASSERT_FALSE(initialised.ok());
        EXPECT_EQ(initialised.error().kind, Failure::Kind::file);
        EXPECT_EQ(initialised.error().file, folder.catalogue());
        EXPECT_NE(initialised.error().message.find("它不是项目文件，程序不会改动它"),
                  std::string::npos);
        EXPECT_FALSE(ProjectStore::appendProject("甲", "一", "p").ok());
        EXPECT_EQ(readBytes(folder.catalogue()), bytes);
        EXPECT_EQ(folder.strayFiles(), "");
    }
}

TEST(ProjectStore, ACatalogueReachedThroughALinkToAnotherFileIsLeftAlone) {
    TempFolder folder;
    const auto other = folder.path() / "bashrc";
    const std::string bytes = "# 用户的设置\nexport LANG=zh_CN.UTF-8\nif true; then :; fi\n";
    writeBytes(other, bytes);
    // Where the system refuses to make the link, the test is skipped rather than failed.
    if (!testing::makeSymbolicLink(other, folder.catalogue()))
        GTEST_SKIP() << "no symbolic link was made here";
    EXPECT_FALSE(ProjectStore::ensureInitialised().ok());
    EXPECT_FALSE(ProjectStore::appendProject("甲", "一", "p").ok());
    EXPECT_EQ(readBytes(other), bytes);
    // The link itself must survive and must not be replaced by a regular file.
    EXPECT_TRUE(testing::isSymbolicLink(folder.catalogue()));
}

TEST(ProjectStore, WalksListTheCatalogue) {
    // Each case gives the catalogue bytes, the names the walk should hand out in order, and the
    // endIndex it should leave. An empty file string means no catalogue is written at all.
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> names;
        int32_t endIndex;
    };
    // The walk stops at the first end marker in the name section and leaves endIndex one past the
    // last key it walked. With the marker in the middle, only the first name is walked and
    // endIndex is 2. With keys 1 and 3 and no marker, the walk gives the first name, the fallback
    // text and the third name, and endIndex is 4.
    const Case cases[] = {
        {"no file", "", {}, 1},
        {"empty catalogue", catalogueBytes({}), {}, 1},
        {"three projects", catalogueBytes(three), {"甲项目", "乙项目", "丙项目"}, 4},
        {"end marker as a name in the middle",
         sectionsOf({"甲", "没了", "丙", "没了"}, {"1", "2", "3", "没了"}, {"1", "2", "3", "没了"}),
         {"甲"},
         2},
        {"name key missing before the end marker",
         "[项目名]\r\n1=甲\r\n3=丙\r\n4=没了\r\n",
         {"甲", "错误", "丙"},
         4},
        {"no end marker", "[项目名]\r\n1=甲\r\n2=乙\r\n3=丙\r\n", {"甲", "乙", "丙"}, 4},
        {"no end marker after a gap", "[项目名]\r\n1=甲\r\n3=丙\r\n", {"甲", "错误", "丙"}, 4},
        {"empty values", sectionsOf({"", "", "没了"}, {"", "", ""}, {"", "", ""}), {"", ""}, 3},
        {"leftover end markers beyond the end",
         sectionsOf({"甲", "没了", "没了"}, {}, {}),
         {"甲"},
         2},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        if (!c.file.empty()) writeBytes(folder.catalogue(), c.file);
        std::vector<std::string> names;
        std::vector<int32_t> indices;
        ASSERT_TRUE(ProjectStore::scan([&](const Text& name, int32_t index) {
                        names.push_back(name);
                        indices.push_back(index);
                    }).ok())
            << c.what;
        EXPECT_EQ(names, c.names) << c.what;
        // Indices run 1, 2, 3 without gaps, also where a name key is missing and the fallback is
        // handed out in its place.
        for (size_t i = 0; i < indices.size(); ++i) EXPECT_EQ(indices[i], int32_t(i + 1)) << c.what;
        EXPECT_EQ(endIndex, c.endIndex) << c.what;
    }
}

TEST(ProjectStore, ReadFieldReturnsFallbackOnlyWhenAbsent) {
    TempFolder folder;
    // With no catalogue, every read gives the fallback.
    EXPECT_EQ(ProjectStore::readField("项目名", 1, "错误").value(), "错误");  // no file
    writeBytes(folder.catalogue(), "[项目名]\r\n1=\r\n2=乙\r\n3=没了\r\n[项目路径]\r\n2=\r\n");
    // An empty value counts as present, so it comes back empty instead of being replaced by the
    // fallback.
    EXPECT_EQ(ProjectStore::readField("项目名", 1, "错误").value(), "");
    EXPECT_EQ(ProjectStore::readField("项目名", 2, "错误").value(), "乙");
    // Key 4 is absent, since the section ends with the marker at key 3, so the fallback comes
    // back.
    EXPECT_EQ(ProjectStore::readField("项目名", 4, "错误").value(), "错误");
    // A missing section reads the same as a missing key.
    EXPECT_EQ(ProjectStore::readField("项目简介", 2, "请选中要删除的项目").value(),
              "请选中要删除的项目");
    EXPECT_EQ(ProjectStore::readField("项目路径", 2, "错误").value(), "");
}

// Another program may rewrite the file between two readings, keeping its
// size and its time stamp; every kind of reading sees the file as it is
// now, also one made while a walk of the old file is under way.
TEST(ProjectStore, EveryReadingSeesTheFileAsItIsNow) {
    TempFolder folder;
    const auto file = folder.catalogue();
    // Writes the new bytes but puts back the old modification time, so a reading that judged the
    // file by size and time stamp would miss the change.
    auto rewrite = [&](const std::string& bytes) {
        std::error_code none;
        const auto stamp = std::filesystem::last_write_time(file, none);
        writeBytes(file, bytes);
        // The old time stamp is put back only when it could be read.
        if (!none) std::filesystem::last_write_time(file, stamp);
    };
    auto pathsRead = [] {
        std::vector<std::string> out;
        EXPECT_TRUE(
            ProjectStore::paths([&](std::int32_t, const Text& path) { out.push_back(path); }));
        return out;
    };
    auto namesRead = [] {
        std::vector<std::string> out;
        EXPECT_TRUE(ProjectStore::projects(
            [&](std::int32_t, const StoredProject& p) { out.push_back(p.name.value_or("-")); }));
        return out;
    };
    const Project first{"甲项目", "第一个", "D:\\甲"}, second{"乙项目", "第二个", "D:\\乙"};
    const std::string before = catalogueBytes({first}), after = catalogueBytes({second});
    // With equal sizes, the contents are the only difference between the two versions.
    ASSERT_EQ(before.size(), after.size());
    // Two rounds make each version be read again after the other, not only once.
    for (int round = 0; round < 2; ++round) {
        rewrite(before);
        EXPECT_EQ(ProjectStore::readField("项目名", 1, "错误").value(), "甲项目");
        EXPECT_EQ(listed(), std::vector<Project>{first});
        rewrite(after);
        EXPECT_EQ(ProjectStore::readField("项目名", 1, "错误").value(), "乙项目");
        EXPECT_EQ(ProjectStore::readProject(1).value().brief, "第二个");
        EXPECT_EQ(pathsRead(), std::vector<std::string>{"D:\\乙"});
        EXPECT_EQ(namesRead(), std::vector<std::string>{"乙项目"});
        EXPECT_EQ(listed(), std::vector<Project>{second});
    }
    // A reading within a walk reads the file anew; the walk goes on over
    // what it read.
    rewrite(before);
    std::vector<std::string> walked, readWithin;
    // The callback rewrites the file after the first name. The walk keeps the single project it
    // had read, while readField inside the callback already sees the new name.
    ASSERT_TRUE(ProjectStore::scan([&](const Text& name, std::int32_t) {
        walked.push_back(name);
        rewrite(after);
        readWithin.push_back(ProjectStore::readField("项目名", 1, "错误").value());
    }));
    EXPECT_EQ(walked, std::vector<std::string>{"甲项目"});
    EXPECT_EQ(readWithin, std::vector<std::string>{"乙项目"});
    // Once the file is gone, a read falls back instead of returning a name read earlier.
    std::filesystem::remove(file);
    EXPECT_EQ(ProjectStore::readField("项目名", 1, "错误").value(), "错误");
}

TEST(ProjectStore, AppendWritesSixValuesAtTheEnd) {
    {
        TempFolder folder;
        // A fresh catalogue walks to endIndex 1. The first append therefore goes to key 1 and
        // moves the end marker to key 2 in all three sections, six values in all.
        ASSERT_TRUE(ProjectStore::ensureInitialised().ok());
        ASSERT_TRUE(ProjectStore::scan([](const Text&, int32_t) {}).ok());
        ASSERT_EQ(endIndex, 1);
        ASSERT_TRUE(ProjectStore::appendProject("新", "新的简介", "E:\\新").ok());
        EXPECT_EQ(endIndex, 1);  // only a walk moves it
        EXPECT_EQ(readBytes(folder.catalogue()),
                  sectionsOf({"新", "没了"}, {"新的简介", "没了"}, {"E:\\新", "没了"}));
        // After walkCount, endIndex is 2, the key that now holds the end marker.
        EXPECT_EQ(walkCount(), 1);
        EXPECT_EQ(endIndex, 2);
    }
    {
        TempFolder folder;
        std::vector<Project> eight;
        for (int i = 1; i <= 8; ++i)
            eight.push_back(
                {"名" + std::to_string(i), "简" + std::to_string(i), "路" + std::to_string(i)});
        // Eight projects put the end marker at key 9. The ninth project takes key 9 and the marker
        // moves to 10, giving the same bytes catalogueBytes makes for nine projects.
        writeBytes(folder.catalogue(), catalogueBytes(eight));
        ASSERT_EQ(walkCount(), 8);
        ASSERT_EQ(endIndex, 9);
        ASSERT_TRUE(ProjectStore::appendProject("名9", "简9", "路9").ok());
        eight.push_back({"名9", "简9", "路9"});
        EXPECT_EQ(readBytes(folder.catalogue()), catalogueBytes(eight));
    }
}

TEST(ProjectStore, AppendWithAStaleEndIndexLandsAtTheRealEnd) {
    TempFolder folder;
    // This walk leaves endIndex at 2, one past the single project.
    writeBytes(folder.catalogue(), catalogueBytes({three[0]}));
    ASSERT_EQ(walkCount(), 1);
    // Another program adds two projects; this one has not walked since.
    writeBytes(folder.catalogue(), catalogueBytes(three));
    // endIndex still says 2, yet the two appends go to keys 4 and 5, so the end is found from the
    // file itself.
    ASSERT_TRUE(ProjectStore::appendProject("丁项目", "第四个", "D:\\丁").ok());
    ASSERT_TRUE(ProjectStore::appendProject("戊项目", "第五个", "D:\\戊").ok());
    auto expected = three;
    expected.push_back({"丁项目", "第四个", "D:\\丁"});
    expected.push_back({"戊项目", "第五个", "D:\\戊"});
    EXPECT_EQ(listed(), expected);
}

TEST(ProjectStore, AppendKeepsProjectsHiddenBehindAnEndMarker) {
    TempFolder folder;
    // Keys 1 to 4 hold a project, a marker, a project hidden behind that marker, and a final
    // marker. The new project takes key 2 and every value from the marker on moves up one key: the
    // hidden project goes from 3 to 4 and the last marker from 4 to 5.
    writeBytes(folder.catalogue(),
               sectionsOf({"甲", "没了", "丙", "没了"}, {"一", "没了", "三", "没了"},
                          {"p1", "没了", "p3", "没了"}));
    ASSERT_TRUE(ProjectStore::appendProject("新", "新简", "新路").ok());
    EXPECT_EQ(readBytes(folder.catalogue()),
              sectionsOf({"甲", "新", "没了", "丙", "没了"}, {"一", "新简", "没了", "三", "没了"},
                         {"p1", "新路", "没了", "p3", "没了"}));

    // Behind a second end marker lies a further project; it survives too.
    writeBytes(folder.catalogue(), sectionsOf({"甲", "没了", "乙", "没了", "丙", "没了"},
                                              {"一", "没了", "二", "没了", "三", "没了"},
                                              {"p1", "没了", "p2", "没了", "p3", "没了"}));
    // Only the first marker is taken by the new project. Every later project and marker, including
    // the second hidden project, shifts up by one.
    ASSERT_TRUE(ProjectStore::appendProject("新", "新简", "新路").ok());
    EXPECT_EQ(readBytes(folder.catalogue()),
              sectionsOf({"甲", "新", "没了", "乙", "没了", "丙", "没了"},
                         {"一", "新简", "没了", "二", "没了", "三", "没了"},
                         {"p1", "新路", "没了", "p2", "没了", "p3", "没了"}));
}

TEST(ProjectStore, AppendRefusesWhenNoIndexIsLeft) {
    // Only a catalogue whose hidden projects reach the last index has none
    // left to move them to.
    TempFolder folder;
    // 2147483647 is the largest int32_t value. The value stored there would have to move up one
    // key, beyond that range, so the append is refused and nothing is written.
    const std::string file = "[项目名]\r\n1=没了\r\n2=甲\r\n2147483647=乙\r\n";
    writeBytes(folder.catalogue(), file);
    auto appended = ProjectStore::appendProject("丙", "三", "p3");
    ASSERT_FALSE(appended.ok());
    EXPECT_EQ(appended.error().kind, Failure::Kind::refused);
    EXPECT_EQ(readBytes(folder.catalogue()), file);
}

TEST(ProjectStore, RemovalMovesLaterProjectsDown) {
    const std::string end = "没了";
    struct Case {
        const char* what;
        std::vector<Project> before;
        int32_t selected;
        std::string after;
    };
    const Case cases[] = {
        {"first", three, 1,
         sectionsOf({"乙项目", "丙项目", end, end}, {"第二个", "第三个", end, end},
                    {"D:\\乙", "D:\\丙", end, end})},
        {"middle", three, 2,
         sectionsOf({"甲项目", "丙项目", end, end}, {"第一个", "第三个", end, end},
                    {"D:\\甲", "D:\\丙", end, end})},
        {"last", three, 3,
         sectionsOf({"甲项目", "乙项目", end, end}, {"第一个", "第二个", end, end},
                    {"D:\\甲", "D:\\乙", end, end})},
        {"only", {three[0]}, 1, sectionsOf({end, end}, {end, end}, {end, end})},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        writeBytes(folder.catalogue(), catalogueBytes(c.before));
        ASSERT_EQ(walkCount(), int(c.before.size()));
        auto removed = ProjectStore::removeProject(c.selected);
        ASSERT_TRUE(removed.ok()) << c.what;
        // A successful removal returns the index that was removed.
        EXPECT_EQ(removed.value(), c.selected) << c.what;
        EXPECT_EQ(readBytes(folder.catalogue()), c.after) << c.what;
        EXPECT_EQ(walkCount(), int(c.before.size() - 1)) << c.what;
    }
}

TEST(ProjectStore, RemovalLeavesAbsentTheKeysThatSectionsLack) {
    TempFolder folder;
    writeBytes(folder.catalogue(),
               sectionsOf({"甲", "乙", "没了"}, {"一", "二"}, {"p1", "p2", "没了"}));
    ASSERT_EQ(walkCount(), 2);
    ASSERT_TRUE(ProjectStore::removeProject(2).ok());
    EXPECT_EQ(readBytes(folder.catalogue()),
              sectionsOf({"甲", "没了", "没了"}, {"一"}, {"p1", "没了", "没了"}));
}

TEST(ProjectStore, RemovalOfTheLastProjectWithoutEndMarkerEndsTheCatalogue) {
    TempFolder folder;
    // This file has no end marker and no path section. Removing the last project writes the marker
    // at key 2 in every section, which creates a path section holding only that key.
    writeBytes(folder.catalogue(), "[项目名]\r\n1=甲\r\n2=乙\r\n[项目简介]\r\n1=一\r\n2=二\r\n");
    ASSERT_EQ(walkCount(), 2);
    ASSERT_TRUE(ProjectStore::removeProject(2).ok());
    EXPECT_EQ(readBytes(folder.catalogue()),
              "[项目名]\r\n1=甲\r\n2=没了\r\n[项目简介]\r\n1=一\r\n2=没了\r\n"
              "[项目路径]\r\n2=没了\r\n");
    EXPECT_EQ(walkCount(), 1);
}

TEST(ProjectStore, StaleSelectionsAreRefusedWithoutWriting) {
    TempFolder folder;
    writeBytes(folder.catalogue(), catalogueBytes(three));
    const std::string before = readBytes(folder.catalogue());
    ASSERT_EQ(walkCount(), 3);

    // Index 0, negative indices, endIndex and the indices past it name no project. Both calls
    // refuse them, each with its own message, and write nothing.
    for (int32_t stale : {0, -1, endIndex, endIndex + 1}) {
        auto removed = ProjectStore::removeProject(stale);
        ASSERT_FALSE(removed.ok()) << stale;
        EXPECT_EQ(removed.error().kind, Failure::Kind::noProject);
        EXPECT_EQ(removed.error().message, "请选中要删除的项目");
        auto updated = ProjectStore::updateProject(stale, "x", "y", "z");
        ASSERT_FALSE(updated.ok()) << stale;
        EXPECT_EQ(updated.error().kind, Failure::Kind::noProject);
        EXPECT_EQ(updated.error().message, "请选中要修改的项目");
    }
    // Another program removes project 3 after this one listed it.
    writeBytes(folder.catalogue(), catalogueBytes({three[0], three[1]}));
    const std::string shortened = readBytes(folder.catalogue());
    EXPECT_FALSE(ProjectStore::removeProject(3).ok());
    EXPECT_FALSE(ProjectStore::updateProject(3, "x", "y", "z").ok());
    EXPECT_EQ(readBytes(folder.catalogue()), shortened);
    EXPECT_NE(before, shortened);
}

TEST(ProjectStore, TheEndMarkerIsNeverStoredAsAName) {
    TempFolder folder;
    writeBytes(folder.catalogue(), catalogueBytes(three));
    const std::string before = readBytes(folder.catalogue());
    // The end marker stored as a name before the end would hide every later project, so each
    // writing call refuses it and the file stays unchanged.
    auto appended = ProjectStore::appendProject("没了", "简介", "路径");
    ASSERT_FALSE(appended.ok());
    EXPECT_EQ(appended.error().message, "项目名不能为“没了”。");
    EXPECT_FALSE(ProjectStore::updateProject(2, "没了", "b", "c").ok());
    EXPECT_FALSE(ProjectStore::writeField("项目名", 1, "没了").ok());
    EXPECT_EQ(readBytes(folder.catalogue()), before);
    // At the end itself the marker hides nothing.
    EXPECT_TRUE(ProjectStore::writeField("项目名", 5, "没了").ok());
    EXPECT_EQ(listed(), three);
}

TEST(ProjectStore, UpdateWritesAllThreeValuesAndKeepsEmptyKeys) {
    TempFolder folder;
    writeBytes(folder.catalogue(), catalogueBytes(three));
    // The empty name and path are written as empty values. Their keys stay present, so later reads
    // return empty rather than a fallback.
    ASSERT_TRUE(ProjectStore::updateProject(2, "", "新简介", "").ok());
    EXPECT_EQ(readBytes(folder.catalogue()),
              sectionsOf({"甲项目", "", "丙项目", "没了"}, {"第一个", "新简介", "第三个", "没了"},
                         {"D:\\甲", "", "D:\\丙", "没了"}));
}

TEST(ProjectStore, EachChangeCommitsOnceAndOnlyWhenSomethingChanged) {
    TempFolder folder;
    writeBytes(folder.catalogue(), catalogueBytes(three));
    SeamControl seam;
    // Each change that alters the file makes exactly one rename, that is, one commit. The update
    // below repeats the values already stored and makes no rename.
    ASSERT_TRUE(ProjectStore::appendProject("丁", "四", "p4").ok());
    EXPECT_EQ(seam.count(Call::rename), 1);
    ASSERT_TRUE(ProjectStore::removeProject(1).ok());
    EXPECT_EQ(seam.count(Call::rename), 2);
    ASSERT_TRUE(ProjectStore::updateProject(1, "乙项目", "第二个", "D:\\乙").ok());
    EXPECT_EQ(seam.count(Call::rename), 2);
    // Two writes for two commits shows that the unchanged update wrote nothing.
    EXPECT_EQ(seam.count(Call::write), 2);
}

TEST(ProjectStore, HostileValuesRoundTripAndTouchNothingElse) {
    struct Case {
        std::string written, read;
    };
    // A CR LF pair is stored as one space, and a lone CR or LF as one space each, so no value can
    // start a new key or section line. All other bytes come back exactly as written, including
    // leading and trailing spaces, quotes, brackets and bytes above 0x7F.
    const Case cases[] = {
        {"a\r\n5=evil", "a 5=evil"},
        {"a\r[t]\nb", "a [t] b"},
        {"=x=", "=x="},
        {"[x]", "[x]"},
        {"; not a comment", "; not a comment"},
        {"  both ends  ", "  both ends  "},
        {"\t", "\t"},
        {"\"quoted\"", "\"quoted\""},
        {"'single'", "'single'"},
        {"\"", "\""},
        {"\x81\x5C\x81]\x81"
         "A",
         "\x81\x5C\x81]\x81"
         "A"},  // trail bytes \ ] A
        {"\x80 euro", "\x80 euro"},
        {"\xFF\x81", "\xFF\x81"},
    };
    TempFolder folder;
    writeBytes(folder.catalogue(), catalogueBytes(three));
    for (const auto& c : cases) {
        ASSERT_TRUE(ProjectStore::updateProject(2, c.written, c.written, c.written).ok());
        for (auto section : {"项目名", "项目简介", "项目路径"})
            EXPECT_EQ(ProjectStore::readField(section, 2, "错误").value(), c.read);
        // Projects 1 and 3 must be untouched, whatever was written into project 2.
        auto now = listed();
        ASSERT_EQ(now.size(), 3u) << c.read;
        EXPECT_EQ(now[0], three[0]);
        EXPECT_EQ(now[2], three[2]);
    }
}

TEST(ProjectStore, LongValuesRoundTripWhole) {
    TempFolder folder;
    // 12000 and 1 MiB are both multiples of the four bytes each repetition adds, so resize never
    // cuts a character in half.
    for (size_t size : {size_t(12000), size_t(1) << 20}) {
        std::string value;
        while (value.size() < size) value += "长值";
        value.resize(size);
        writeBytes(folder.catalogue(), catalogueBytes(three));
        ASSERT_TRUE(ProjectStore::appendProject(value, value, value).ok());
        EXPECT_EQ(ProjectStore::readField("项目简介", 4, "错误").value(), value);
        selectedIndex = 4;
        ASSERT_TRUE(ProjectStore::appendProject("后", "后", "后").ok());
        // Removing project 1 moves the long project from key 4 to key 3, and its value must
        // survive the move whole.
        ASSERT_TRUE(ProjectStore::removeProject(1).ok());  // moves the long value down
        EXPECT_EQ(ProjectStore::readField("项目路径", 3, "错误").value(), value);
    }
}

TEST(ProjectStore, FileFailuresAreReportedWithPathAndReason) {
    TempFolder folder;
    writeBytes(folder.catalogue(), catalogueBytes(three));
    const std::string before = readBytes(folder.catalogue());
    SeamControl seam;
    seam.failCall(1, EACCES);  // opening the file to read it
    // The read fails on that first call. The message must carry the read-failure text, the reason
    // for EACCES and the folder's name, which is part of the catalogue path.
    auto read = ProjectStore::readField("项目名", 1, "错误");
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().kind, Failure::Kind::file);
    EXPECT_NE(read.error().message.find("无法读取项目文件"), std::string::npos);
    EXPECT_NE(read.error().message.find("没有访问权限"), std::string::npos);
    EXPECT_NE(read.error().message.find(folder.path().filename().string()), std::string::npos);
}

TEST(ProjectStore, FailureReasonsAreNamedInChinese) {
    struct Case {
        int error;
        const char* reason;
    };
    // The errno given to the failing rename must come back both as the failure's code and as the
    // matching reason in the message. The catalogue and the folder must stay as they were.
    const Case cases[] = {{EACCES, "没有访问权限"},
                          {ENOSPC, "磁盘空间不足"},
                          {EROFS, "磁盘或文件夹是只读的"},
                          {EIO, "读写磁盘时出错"}};
    for (const auto& c : cases) {
        TempFolder folder;
        writeBytes(folder.catalogue(), catalogueBytes(three));
        SeamControl seam;
        seam.failNext(Call::rename, c.error);
        auto r = ProjectStore::appendProject("丁", "四", "p4");
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().code, c.error);
        EXPECT_NE(r.error().message.find("无法保存项目文件"), std::string::npos);
        EXPECT_NE(r.error().message.find(c.reason), std::string::npos) << c.reason;
        EXPECT_EQ(listed(), three);
        EXPECT_EQ(folder.strayFiles(), "");
    }
}

// A file marked read-only is not changed, even by a run that could write it
// all the same (root, or Wine run by root), and the box says why.
TEST(ProjectStore, AReadOnlyCatalogueIsSaidToBeReadOnly) {
    TempFolder folder;
    writeBytes(folder.catalogue(), catalogueBytes(three));
    const std::string before = readBytes(folder.catalogue());
    namespace fs = std::filesystem;
    // Removing every write bit marks the file read-only. Owner write is added back right after the
    // call, before the checks.
    fs::permissions(folder.catalogue(),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    auto r = ProjectStore::appendProject("丁", "四", "p4");
    fs::permissions(folder.catalogue(), fs::perms::owner_write, fs::perm_options::add);
    ASSERT_FALSE(r.ok());
    // The read-only reason must follow the closing quote around the path.
    EXPECT_NE(r.error().message.find("”：文件是只读的。"), std::string::npos) << r.error().message;
    EXPECT_EQ(readBytes(folder.catalogue()), before);
    EXPECT_EQ(folder.strayFiles(), "");
}

TEST(ProjectStore, ABusyCatalogueIsReportedAsBusy) {
    TempFolder folder;
    writeBytes(folder.catalogue(), catalogueBytes(three));
    // The test takes the lock itself, so the store's append meets a lock already held. It must
    // fail with EBUSY and leave the three projects in place.
    auto held = files::lock(ProjectStore::filePath());
    ASSERT_TRUE(held.ok());
    auto appended = ProjectStore::appendProject("a", "b", "c");
    ASSERT_FALSE(appended.ok());
    EXPECT_EQ(appended.error().code, EBUSY);
    EXPECT_NE(appended.error().message.find("正被另一个程序修改"), std::string::npos);
    EXPECT_EQ(listed(), three);
}

}  // namespace
}  // namespace quillory
