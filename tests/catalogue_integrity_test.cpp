// Changes touch only the project the user was shown, and only what they
// change; files other editors save are read and written in their own
// encoding; strange catalogues never make a walk run away.
#include <gtest/gtest.h>

#include <string>
#include <thread>  // also the clock: <chrono> itself holds a text GBK cannot
#include <vector>

#include "app/state.h"
#include "store/project_store.h"
#include "tests/support/temp_folder.h"

namespace quillory {
namespace {

using testing::catalogueBytes;
using testing::listed;
using testing::Project;
using testing::readBytes;
using testing::TempFolder;
using testing::walkCount;
using testing::writeBytes;

// The baseline catalogue of three projects, each as name, brief and path, with 1-based indexes:
// readProject(2) gives 乙项目.
const std::vector<Project> three = {
    {"甲项目", "第一个", "D:\\甲"}, {"乙项目", "第二个", "D:\\乙"}, {"丙项目", "第三个", "D:\\丙"}};

// A window showed 乙项目 at index 2; another program then left the
// catalogue as "meanwhile". A confirmed removal or update acts on 乙项目
// where it now is, when it is there once and unchanged; otherwise it writes
// nothing.
TEST(StaleChanges, AChangeActsOnTheProjectShownWhereverItNowIs) {
    // A project absent from three, used to push others down or to take 乙项目's place.
    const Project inserted = {"新项目", "别人加的", "E:\\新"};
    // Same name and path as three[1] but a different brief, so it counts as 乙项目 itself changed and
    // the change is refused.
    const Project changed = {"乙项目", "改过了", "D:\\乙"};
    struct Case {
        const char* what;
        std::vector<Project> meanwhile;  // the catalogue another program left
        std::int32_t now;                // where 乙项目 is acted on; 0: refused
    };
    // The last three rows: with 新项目 at index 2 the unchanged copy at 4 is acted on; two copies,
    // neither at 2, are refused; two copies, one still at 2, act at 2.
    const Case cases[] = {
        {"nothing changed", three, 2},
        {"a later project changed", {three[0], three[1], {"丙项目", "改过了", "D:\\丙"}}, 2},
        {"moved down: an earlier project removed", {three[0], three[2], three[1]}, 3},
        {"moved up: an earlier project removed", {three[1], three[2]}, 1},
        {"moved down: a project inserted before it", {three[0], inserted, three[1], three[2]}, 3},
        {"the project itself changed", {three[0], changed, three[2]}, 0},
        {"the project itself removed", {three[0], three[2]}, 0},
        {"the project itself removed, the last one", {three[0]}, 0},
        {"another project took its place, a copy of it moved away",
         {three[0], inserted, three[2], three[1]},
         4},
        {"two copies of it, neither at its place", {three[1], three[0], three[2], three[1]}, 0},
        {"two copies of it, one still at its place", {three[0], three[1], three[1]}, 2},
    };
    for (const auto& c : cases) {
        // Each case runs once as a removal and once as an update, and the trace names which.
        for (const bool removal : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (removal ? ", removal" : ", update"));
            // A fresh folder each run, so one run's write never reaches the next.
            TempFolder folder;
            writeBytes(folder.catalogue(), catalogueBytes(three));
            // The snapshot is taken before the catalogue is overwritten and is passed below as the
            // state the user saw.
            auto shown = ProjectStore::readProject(2);
            ASSERT_TRUE(shown.ok());
            ASSERT_EQ(shown.value().name, "乙项目");

            const std::string other = catalogueBytes(c.meanwhile);
            // Another program's save, made after the window read index 2.
            writeBytes(folder.catalogue(), other);
            // Both calls still name index 2; on success the value is the index actually acted on.
            auto acted =
                removal ? ProjectStore::removeProject(2, &shown.value())
                        : ProjectStore::updateProject(2, "乙二", "新的", "F:\\乙", &shown.value());
            if (c.now == 0) {
                ASSERT_FALSE(acted.ok());
                EXPECT_EQ(acted.error().kind, Failure::Kind::noProject);
                EXPECT_EQ(acted.error().message,
                          "该项目已被其他程序修改或删除，请更新列表后重试。");
                // A refusal leaves the file byte for byte as the other program left it.
                EXPECT_EQ(readBytes(folder.catalogue()), other);
                continue;
            }
            ASSERT_TRUE(acted.ok());
            EXPECT_EQ(acted.value(), c.now);
            // The expectation is built from the catalogue left meanwhile; now is 1-based, so e.g.
            // now 3 on {甲, 丙, 乙} erases element 2 and leaves {甲, 丙}.
            std::vector<Project> expected = c.meanwhile;
            if (removal) {
                expected.erase(expected.begin() + (c.now - 1));
            } else {
                expected[c.now - 1] = {"乙二", "新的", "F:\\乙"};
            }
            EXPECT_EQ(listed(), expected);
        }
    }
}

TEST(StaleChanges, TheProjectShownIsChangedWhenItIsStillThere) {
    TempFolder folder;
    writeBytes(folder.catalogue(), catalogueBytes(three));
    ASSERT_EQ(walkCount(), 3);
    auto shown = ProjectStore::readProject(2);
    ASSERT_TRUE(shown.ok());
    // Another program changed a different project: no matter.
    writeBytes(folder.catalogue(),
               catalogueBytes({three[0], three[1], {"丙项目", "改过了", "D:\\丙"}}));
    ASSERT_TRUE(ProjectStore::updateProject(2, "乙二", "新的", "F:\\乙", &shown.value()).ok());
    // Re-read so the removal's snapshot holds 乙二 as just written; the final list shows 乙二 gone and
    // the changed 丙项目 kept.
    shown = ProjectStore::readProject(2);
    ASSERT_TRUE(ProjectStore::removeProject(2, &shown.value()).ok());
    EXPECT_EQ(listed(), (std::vector<Project>{three[0], {"丙项目", "改过了", "D:\\丙"}}));
}

// A catalogue's text in UTF-8, one "[section]" and "key=value" per line.
struct Text8 {
    std::string bytes;
    // Appends "[name]" and CRLF, and returns the builder so sections and keys chain.
    Text8& section(std::u8string_view name) {
        // The u8 characters are copied byte for byte into a plain string, so the bytes stay UTF-8.
        bytes += "[" + std::string(name.begin(), name.end()) + "]\r\n";
        return *this;
    }
    Text8& key(int k, std::u8string_view value) {
        bytes += std::to_string(k) + "=" + std::string(value.begin(), value.end()) + "\r\n";
        return *this;
    }
};

// UTF-8 into UTF-16 code units, written little- or big-endian.
std::string utf16(std::string_view utf8, bool bigEndian) {
    std::string out;
    // Writes one 16-bit unit as two bytes, high byte first only when bigEndian.
    auto unit = [&](char32_t u) {
        const char low = char(u & 0xFF), high = char(u >> 8);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    };
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the sequence length: below 0x80 one byte, below 0xE0 two, below 0xF0
        // three, else four.
        const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // Keeps only the lead byte's payload bits; each following byte then adds six bits.
        char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        for (size_t k = 1; k < n; ++k)
            c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        // Code points past the BMP become a surrogate pair: U+1F600 gives 0xF600, whose top ten
        // bits 0x3D make 0xD83D and low ten bits 0x200 make 0xDE00.
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

enum class Saved { utf8Bom, utf8, utf16le, utf16be };

// Prefixes the byte order mark of each encoding: EF BB BF for UTF-8, FF FE for little-endian
// UTF-16, FE FF for big-endian; plain UTF-8 gets none.
std::string savedAs(Saved how, const std::string& utf8) {
    switch (how) {
        case Saved::utf8Bom:
            return "\xEF\xBB\xBF" + utf8;
        case Saved::utf8:
            return utf8;
        case Saved::utf16le:
            return "\xFF\xFE" + utf16(utf8, false);
        case Saved::utf16be:
            return "\xFE\xFF" + utf16(utf8, true);
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

// Values GBK cannot hold, a NUL inside a value, quotes and edge blanks.
const std::u8string_view emoji = u8"😀한국어 ก";
// The length 7 is given outright (3 bytes for 前, the NUL, 3 for 后) because a view made from the
// literal alone would stop at the NUL.
const std::u8string_view withNul = std::u8string_view(u8"前\0后", 7);
const std::u8string_view quoted = u8"\" 留白 \"";

std::string unicodeCatalogue(int removedFrom = 0) {
    // Project k holds names[k-1]; a removal of project removedFrom moves the
    // later ones down and leaves the old end marker behind.
    std::vector<std::u8string_view> names = {u8"甲", emoji, withNul, quoted};
    std::vector<std::u8string_view> briefs = {u8"一", withNul, quoted, emoji};
    std::vector<std::u8string_view> paths = {u8"p1", quoted, emoji, withNul};
    Text8 t;
    // One pass per section, the section name picked by which list is being written.
    for (auto* values : {&names, &briefs, &paths}) {
        t.section(values == &names ? u8"项目名" : values == &briefs ? u8"项目简介" : u8"项目路径");
        auto v = *values;
        // Every section ends with the end marker 没了 after its last value.
        v.push_back(u8"没了");
        // A removal drops value removedFrom and appends a second marker, so the key count stays:
        // removedFrom 2 on names gives 甲, withNul, quoted, 没了, 没了.
        if (removedFrom > 0) {
            v.erase(v.begin() + removedFrom - 1);
            v.push_back(u8"没了");
        }
        for (size_t k = 0; k < v.size(); ++k) t.key(int(k + 1), v[k]);
    }
    return t.bytes;
}

TEST(Removals, MoveEveryValueExactlyAsTheFileHoldsIt) {
    for (Saved how : {Saved::utf8Bom, Saved::utf8, Saved::utf16le, Saved::utf16be}) {
        for (int removed : {1, 2, 4}) {
            SCOPED_TRACE("encoding " + std::to_string(int(how)) + ", project " +
                         std::to_string(removed));
            TempFolder folder;
            writeBytes(folder.catalogue(), savedAs(how, unicodeCatalogue()));
            // Four projects are seen before the removal, whatever the encoding.
            ASSERT_EQ(walkCount(), 4);
            ASSERT_TRUE(ProjectStore::removeProject(removed).ok());
            // The result must be the shifted catalogue in the same encoding and mark, with every
            // value's bytes moved unchanged.
            EXPECT_EQ(readBytes(folder.catalogue()), savedAs(how, unicodeCatalogue(removed)));
        }
    }
}

TEST(Removals, MoveGbkValuesWithNulBytesWhole) {
    using namespace std::string_literals;
    TempFolder folder;
    // The s suffix keeps the embedded NULs; a string built from the bare literal would end at the
    // first one.
    const std::string before =
        "[项目名]\r\n1=甲\r\n2=乙\0尾巴\r\n3=没了\r\n[项目简介]\r\n1=一\r\n2=\0二\r\n3=没了\r\n"
        "[项目路径]\r\n1=p1\r\n2=p2\0\0\r\n3=没了\r\n"s;
    writeBytes(folder.catalogue(), before);
    ASSERT_EQ(walkCount(), 2);
    ASSERT_TRUE(ProjectStore::removeProject(1).ok());
    // Each section keeps three keys: values move down one and the freed last key also holds the
    // marker.
    EXPECT_EQ(readBytes(folder.catalogue()),
              "[项目名]\r\n1=乙\0尾巴\r\n2=没了\r\n3=没了\r\n[项目简介]\r\n1=\0二\r\n2=没了\r\n"
              "3=没了\r\n[项目路径]\r\n1=p2\0\0\r\n2=没了\r\n3=没了\r\n"s);
}

TEST(Removals, KeepAbsentValuesAbsentAndWriteNoFallback) {
    struct Case {
        const char* what;
        std::string before;
        int32_t selected;
        std::string after;
    };
    // Rules shown by the cases: a section without an end marker loses its last key rather than
    // gaining a marker; a gap moves down with its values (p3 at 3 goes to 2, written last); a
    // repeated key is removed with the first, not moved up.
    const Case cases[] = {
        {"descriptions shorter than names",
         "[项目名]\r\n1=甲\r\n2=乙\r\n3=没了\r\n[项目简介]\r\n1=一\r\n2=二\r\n"
         "[项目路径]\r\n1=p1\r\n2=p2\r\n3=没了\r\n",
         2,
         "[项目名]\r\n1=甲\r\n2=没了\r\n3=没了\r\n[项目简介]\r\n1=一\r\n"
         "[项目路径]\r\n1=p1\r\n2=没了\r\n3=没了\r\n"},
        {"a gap in the paths moves down with them",
         "[项目名]\r\n1=甲\r\n2=乙\r\n3=丙\r\n4=没了\r\n[项目简介]\r\n1=一\r\n2=二\r\n3=三\r\n4="
         "没了\r\n"
         "[项目路径]\r\n1=p1\r\n3=p3\r\n4=没了\r\n",
         1,
         "[项目名]\r\n1=乙\r\n2=丙\r\n3=没了\r\n4=没了\r\n[项目简介]\r\n1=二\r\n2=三\r\n3=没了\r\n"
         "4=没了\r\n[项目路径]\r\n3=没了\r\n4=没了\r\n2=p3\r\n"},
        {"a missing name stays missing", "[项目名]\r\n1=甲\r\n3=丙\r\n4=没了\r\n", 1,
         "[项目名]\r\n3=没了\r\n4=没了\r\n2=丙\r\n"},
        {"a repeated key does not take the removed one's place",
         "[项目名]\r\n1=甲\r\n2=乙\r\n3=没了\r\n[项目简介]\r\n1=一\r\n1=旧的\r\n", 1,
         "[项目名]\r\n1=乙\r\n2=没了\r\n3=没了\r\n[项目简介]\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        writeBytes(folder.catalogue(), c.before);
        // The catalogue is walked first, as in the other tests; the count itself is not checked
        // here.
        walkCount();
        ASSERT_TRUE(ProjectStore::removeProject(c.selected).ok());
        EXPECT_EQ(readBytes(folder.catalogue()), c.after);
    }
}

TEST(OtherEditors, Utf8WithoutMarkAndUtf16BigEndianAreReadAndWrittenAsSaved) {
    for (Saved how : {Saved::utf8, Saved::utf16be}) {
        SCOPED_TRACE(int(how));
        TempFolder folder;
        Text8 t;
        t.section(u8"项目名").key(1, u8"甲项目").key(2, u8"没了");
        t.section(u8"项目简介").key(1, u8"第一个").key(2, u8"没了");
        t.section(u8"项目路径").key(1, u8"D:\\甲").key(2, u8"没了");
        const std::string saved = savedAs(how, t.bytes);
        writeBytes(folder.catalogue(), saved);

        // A start reads it and changes nothing.
        ASSERT_TRUE(ProjectStore::ensureInitialised().ok());
        // Starting only reads: a file already holding the three sections is left byte for byte.
        EXPECT_EQ(readBytes(folder.catalogue()), saved);
        // The values decode to the first project of three, so the encoding was recognised.
        EXPECT_EQ(listed(), (std::vector<Project>{three[0]}));

        // A change is written in the file's own encoding.
        ASSERT_TRUE(ProjectStore::appendProject("乙项目", "第二个", "D:\\乙").ok());
        Text8 after;
        after.section(u8"项目名").key(1, u8"甲项目").key(2, u8"乙项目").key(3, u8"没了");
        after.section(u8"项目简介").key(1, u8"第一个").key(2, u8"第二个").key(3, u8"没了");
        after.section(u8"项目路径").key(1, u8"D:\\甲").key(2, u8"D:\\乙").key(3, u8"没了");
        // The added project and the moved marker are written back with the same mark, or none, and
        // the same byte order.
        EXPECT_EQ(readBytes(folder.catalogue()), savedAs(how, after.bytes));
    }
}

TEST(OtherEditors, AGbkCatalogueThatIsAlsoValidUtf8StaysGbk) {
    // A file of ASCII alone is UTF-8 and GBK at once: it stays GBK, and the
    // catalogue's sections go in as GBK.
    TempFolder folder;
    // Only a comment line, ASCII alone; the three sections are appended after it, each with the
    // marker at key 1.
    writeBytes(folder.catalogue(), "; notes\r\n");
    ASSERT_TRUE(ProjectStore::ensureInitialised().ok());
    EXPECT_EQ(readBytes(folder.catalogue()),
              "; notes\r\n[项目名]\r\n1=没了\r\n[项目简介]\r\n1=没了\r\n[项目路径]\r\n1=没了\r\n");
}

TEST(Walks, StayWithinTheKeysHeldPlusBoundedGaps) {
    using Clock = std::chrono::steady_clock;
    struct Case {
        const char* what;
        std::string names;
        int listed;
    };
    std::string spread = "[项目名]\r\n1=甲\r\n500=乙\r\n1200=丙\r\n";
    // Expected counts: a huge key past the listed ones is not counted; a gap from 1 to 5 counts 2
    // to 4 as missing names, giving 5; in spread the walk counts through key 500 and stops before
    // 1200.
    const Case cases[] = {
        {"a stray huge key", "[项目名]\r\n1=甲\r\n2=乙\r\n2147483647=丙\r\n", 2},
        {"a stray huge key after the end marker", "[项目名]\r\n1=甲\r\n2=没了\r\n2147483647=丙\r\n",
         1},
        {"a gap within the bound lists as missing names", "[项目名]\r\n1=甲\r\n5=乙\r\n6=没了\r\n",
         5},
        {"gaps that add up past the bound end the walk", spread, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        writeBytes(folder.catalogue(), c.names);
        const auto began = Clock::now();
        EXPECT_EQ(walkCount(), c.listed);
        // However far the stray keys reach, the walk finishes within 100 milliseconds.
        EXPECT_LT(Clock::now() - began, std::chrono::milliseconds(100));
        // The end index the walk leaves is one past the last listed project.
        EXPECT_EQ(endIndex, c.listed + 1);
    }

    // An append after the stray key lands at the end the walk found, and
    // leaves the stray key where it is.
    TempFolder folder;
    writeBytes(folder.catalogue(), "[项目名]\r\n2147483647=丙\r\n");
    // The append goes to key 1 with the marker at 2, and the brief and path sections are made for
    // it.
    ASSERT_TRUE(ProjectStore::appendProject("甲", "一", "p1").ok());
    EXPECT_EQ(readBytes(folder.catalogue()),
              "[项目名]\r\n2147483647=丙\r\n1=甲\r\n2=没了\r\n[项目简介]\r\n1=一\r\n2=没了\r\n"
              "[项目路径]\r\n1=p1\r\n2=没了\r\n");
    // Afterwards one project is listed; the stray key stays unlisted.
    EXPECT_EQ(walkCount(), 1);
}

TEST(Walks, AppendsMoveHiddenProjectsUpWithoutVisitingEveryIndex) {
    // Projects hidden behind an end marker move up one; a stray huge key
    // among them must not make the move count through two billion indexes.
    TempFolder folder;
    // The marker at 2 hides 乙 at 3 and 丙 at 2147483646, and only key 3 has a path.
    writeBytes(folder.catalogue(),
               "[项目名]\r\n1=甲\r\n2=没了\r\n3=乙\r\n2147483646=丙\r\n[项目路径]\r\n3=p3\r\n");
    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(ProjectStore::appendProject("丁", "四", "p4").ok());
    // The move has to finish within 100 milliseconds despite the far key.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(100));
    // 丁 takes key 2 and the marker moves to 3; each hidden key rises by one (3 to 4, 2147483646 to
    // 2147483647, p3 to key 4); the missing brief section is made with 2=四 and its marker.
    EXPECT_EQ(readBytes(folder.catalogue()),
              "[项目名]\r\n1=甲\r\n2=丁\r\n3=没了\r\n2147483647=丙\r\n4=乙\r\n"
              "[项目路径]\r\n3=没了\r\n4=p3\r\n2=p4\r\n[项目简介]\r\n2=四\r\n3=没了\r\n");
}

}  // namespace
}  // namespace quillory
