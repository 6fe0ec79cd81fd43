// Type-to-find: which item a search text selects, and the initials table.
#include "app/project_search.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "store/gbk_codec.h"

namespace quillory {
namespace {

// Narrow literals are GBK. 廣 and 講 end in the bytes 'V' and 'v'; the last
// byte of 测 and the first of 试 together are 馐.
const std::vector<SearchEntry> projects = {
    {"测试项目", "第一个 Demo", "D:\\work\\test"},  // 0
    {"demo工具", "小工具", "E:\\tools\\demo"},      // 1
    {"旅行照片", "长城的照片", "F:\\photo"},        // 2
    {"长城", "银行账单 bank", "D:\\wall"},          // 3
    {"廣講", "講廣", "C:\\廣\\講"},                 // 4
    {"Demo 2", "第二个", "D:\\demo2"},              // 5
    {"照片整理", "旧项目", "G:\\项目\\照片"},       // 6
    {"银行", "QQ 音乐", "H:\\music"},               // 7
};

TEST(ProjectSearch, FixtureHoldsBytesThatLookLikeWhatIsSearched) {
    EXPECT_NE(projects[4].name.find('v'), std::string::npos);
    EXPECT_NE(projects[4].name.find('V'), std::string::npos);
    EXPECT_NE(projects[0].name.find("馐"), std::string::npos);
}

TEST(ProjectSearch, FindSelectsTheFirstOfTheBestTierAtOrAfterTheCurrentItem) {
    const ProjectSearch search(projects);
    struct Case {
        const char* text;
        int from;
        int expected;
    };
    const Case cases[] = {
        {"demo", -1, 1},                    // name prefix, before a description holding it
        {"demo", 1, 1},                     // the current item itself
        {"demo", 2, 5},                     // at or after the current item
        {"DEMO", 6, 1},                     // round the end; case does not matter
        {"demo", 99, 1},                    // outside the list: as none
        {"照片", -1, 6},                    // a prefix beats earlier contains and description
        {"项目", 5, 0},                     // contains, round the end, beats a later path
        {"bank", 4, 3},                     // description only, round the end
        {"MUSIC", 0, 7},                    // path only
        {"csxm", -1, 0},                    // initials prefix
        {"xm", 1, 0},                       // initials contain it
        {"zp", -1, 6},                      // initials prefix beats initials contains (2)
        {"oGJ", -1, 1},                     // initials of Latin and Han together
        {"cc", -1, 3},                      // 长 read chang
        {"zc", -1, 3},                      // 长 read zhang
        {"yh", -1, 7},                      // 行 read hang
        {"yx", -1, 7},                      // 行 read xing
        {"lh", -1, 2},                      // 旅行: every reading counts
        {"qqyy", -1, -1},                   // initials are a name's only
        {"v", -1, -1},                      // a trail byte is no letter
        {"V", -1, -1},     {"馐", -1, -1},  // nor two halves one character
        {"不存在", 3, -1}, {"", 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(search.find(c.text, c.from), c.expected)
            << codec::gbkToUtf8(c.text) << " from " << c.from;
    }
    // Values holding line breaks, which a stored value cannot, are read apart.
    const ProjectSearch breaks({{"a\nb", "", ""}, {"测试", "x\ny", "z"}});
    EXPECT_EQ(breaks.find("b", -1), 0);
    EXPECT_EQ(breaks.find("cs", -1), 1);
    EXPECT_EQ(breaks.find("y", 0), 1);
}

TEST(ProjectSearch, StepMovesToTheNextOrPreviousMatchOfAnyTier) {
    const ProjectSearch search(projects);
    struct Case {
        const char* text;
        int from;
        int direction;
        int expected;
    };
    const Case cases[] = {
        {"demo", 1, 1, 5},
        {"demo", 5, 1, 0},  // round the end to a description
        {"demo", 0, -1, 5},
        {"demo", 1, -1, 0},
        {"demo", -1, 1, 0},
        {"demo", -1, -1, 5},
        {"长城", 3, 1, 2},
        {"长城", 2, 1, 3},
        {"yh", 0, 1, 7},
        {"yh", 0, -1, 7},
        {"xm", 7, 1, 0},
        {"music", 7, 1, 7},
        {"music", 7, -1, 7},  // only the current item
                              // matches
        {"v", 0, 1, -1},
        {"不存在", 0, -1, -1},
        {"", 0, 1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(search.step(c.text, c.from, c.direction), c.expected)
            << codec::gbkToUtf8(c.text) << " from " << c.from << " direction " << c.direction;
    }
    EXPECT_EQ(ProjectSearch({}).step("demo", -1, 1), -1);
}

// Every ideograph that the converter reads from GBK has initials, except the
// few that the Han database gives no Mandarin reading: unit characters such
// as 兙 (decagram) and Japanese forms.
TEST(ProjectSearch, EveryHanCharacterGbkHoldsHasInitials) {
    const std::set<char32_t> noReading = {
        0x5159, 0x5161, 0x55E7, 0x685B, 0x70EA, 0x74E7, 0x74F0, 0x74F1, 0x74FC, 0x7505, 0xFA0E,
        0xFA0F, 0xFA11, 0xFA13, 0xFA14, 0xFA1F, 0xFA21, 0xFA23, 0xFA24, 0xFA27, 0xFA28, 0xFA29,
    };
    int ideographs = 0;
    std::u32string missing;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const char bytes[] = {char(lead), char(trail)};
            const std::u16string c = codec::gbkToUtf16({bytes, 2});
            if (c.size() != 1) continue;
            const bool unified = c[0] >= 0x4E00 && c[0] <= 0x9FFF;
            if (!unified && !(c[0] >= 0xF900 && c[0] <= 0xFAFF)) continue;
            ++ideographs;
            if (pinyinInitials(c[0]) == 0 && !noReading.count(c[0])) missing += c[0];
        }
    }
    EXPECT_GT(ideographs, 20000);
    EXPECT_TRUE(missing.empty()) << missing.size() << " without initials, the first U+" << std::hex
                                 << unsigned(missing.empty() ? 0 : missing[0]);
}

}  // namespace
}  // namespace quillory
