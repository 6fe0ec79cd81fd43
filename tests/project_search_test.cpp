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
        {"dGJ", -1, 1},                     // initials of Latin and Han together
        {"cc", -1, 3},                      // 长 read chang
        {"zc", -1, 3},                      // 长 read zhang
        {"yh", -1, 7},                      // 行 read hang
        {"yx", -1, 7},                      // 行 read xing
        {"lh", -1, 2},                      // 旅行: every modern reading counts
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

// Pinyin as people type it: a table of names, and what each typed text
// finds from the first item. Narrow literals are GBK.
TEST(ProjectSearch, PinyinAsTyped) {
    const std::vector<SearchEntry> named = {
        {"广告素材", "", ""},     // 0: 广 once read yan, 告 ju
        {"硬件驱动", "", ""},     // 1
        {"测试项目", "", ""},     // 2
        {"ＱＱ音乐", "", ""},     // 3: full-width letters
        {"VS Code插件", "", ""},  // 4
        {"中测试工具", "", ""},   // 5
        {"Café 菜单", "", ""},    // 6
        {"项目１", "", ""},       // 7: a full-width digit
        {"长城", "", ""},         // 8: 长 read chang or zhang
        {"VS插件", "", ""},       // 9
    };
    const ProjectSearch search(named);
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        // Whole syllables, initials, and the start of the last syllable.
        {"ceshi", 2},
        {"ceshixm", 2},
        {"cesxm", 2},
        {"csxiangmu", 2},
        {"ceshixiangmu", 2},
        {"csxiang", 2},
        {"csxia", 2},
        {"ce shi", 2},  // blanks typed part syllables
        {"shixm", 2},   // from inside the name
        {"xiangm", 7},  // a name that starts so comes first
        // Han characters typed answer themselves, among letters.
        {"测试xm", 2},
        {"测shixm", 2},
        {"c试x目", 2},
        {"长c", 8},
        // zh, ch and sh as initials.
        {"zhcs", 5},
        {"zcs", 5},
        {"zhongcs", 5},
        {"chc", 8},
        {"zc", 5},
        {"zhangc", 8},
        // Latin words: the first letter, the whole word, or its start at the end.
        {"vsccj", 4},
        {"vscodecj", 4},
        {"vsc", 4},
        {"vscj", 9},  // VS插件: a word in between cannot be skipped
        {"cafecd", 6},
        {"cafeca", 6},
        {"cd", 6},
        // Full-width letters and digits, typed either way.
        {"qqyy", 3},
        {"qqyinyue", 3},
        {"ＱＱyy", 3},
        {"xm1", 7},
        {"xm１", 7},
        // Accents and case.
        {"cafe", 6},
        {"CAFé", 6},
        {"Cafécaidan", 6},
        // Modern readings before historical ones: 硬件 is yj today; 广告
        // only by readings the historical dictionary keeps.
        {"yj", 1},
        {"yjqd", 1},
        {"gg", 0},
        // Must still not match.
        {"xiamu", -1},  // the start of a syllable only at the end
        {"csm", -1},    // a piece cannot be skipped
        {"cexs", -1},   // nor taken out of order
        {"eshi", -1},   // nor entered inside a syllable
        {"ceshixiangmux", -1},
        {"vodecj", -1},  // nor a word inside
        {"hc", -1},      // nor a letter inside a zh, ch or sh initial
        {"qq-yy", -1},   // punctuation typed is only ever matched as text
        {"测xm", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(search.find(c.text, -1), c.expected) << codec::gbkToUtf8(c.text);
    }
}

// A historical reading answers only when nothing in the list matches
// without one, not even a description.
TEST(ProjectSearch, HistoricalReadingsAnswerOnlyWhenNothingElseDoes) {
    const ProjectSearch alone({{"测试项目", "", ""}, {"广告素材", "", ""}});
    EXPECT_EQ(alone.find("yj", -1), 1);
    EXPECT_EQ(alone.step("yj", 1, 1), 1);
    EXPECT_EQ(alone.step("yj", 0, -1), 1);
    const ProjectSearch described({{"广告素材", "", ""}, {"其他", "yj 记录", ""}});
    EXPECT_EQ(described.find("yj", -1), 1);
    EXPECT_EQ(described.step("yj", 1, 1), 1);
    const ProjectSearch both({{"广告素材", "", ""}, {"硬件驱动", "", ""}});
    EXPECT_EQ(both.find("yj", 0), 1);
    EXPECT_EQ(both.step("yj", 1, 1), 1);
    EXPECT_EQ(both.step("yj", 1, -1), 1);
}

TEST(ProjectSearch, FoldsCompatibilityFormsCaseAndAccents) {
    const std::pair<const char*, const char*> cases[] = {
        {"ＱＱ音乐", "qq音乐"},
        {"ＡＢｃ１２３", "abc123"},
        {"项目　一", "项目 一"},
        {"Café", "cafe"},
        {"ǚè", "ue"},
        {"ΑΒΓ", "αβγ"},
        {"ЙЁ", "йё"},
        {"が", "が"},
        {"≠", "≠"},
        {"测试", "测试"},
    };
    for (const auto& [text, folded] : cases) {
        EXPECT_EQ(foldForSearch(codec::gbkToUtf8(text)), codec::gbkToUtf8(folded)) << text;
    }
    // A compatibility ideograph folds to its unified one: U+F92C to U+90CE.
    EXPECT_EQ(foldForSearch("\xEF\xA4\xAC"), "\xE9\x83\x8E");
    // Descriptions and paths fold too.
    const ProjectSearch search({{"a", "ＤＥＭＯ说明", "Ｄ:\\Café"}});
    EXPECT_EQ(search.find("demo说明", -1), 0);
    EXPECT_EQ(search.find("d:\\cafe", -1), 0);
}

// The readings of a few characters as the tables hold them: modern ones
// first, the historical ones marked.
TEST(ProjectSearch, ReadingsAreTonelessAndMarkedModernOrHistorical) {
    const auto readings = [](const char* gbk) {
        const std::u16string c = codec::gbkToUtf16(gbk);
        std::string out;
        for (const PinyinReading& r : pinyinReadings(c.at(0))) {
            out += std::string(r.syllable) + (r.historical ? "* " : " ");
        }
        return out;
    };
    EXPECT_EQ(readings("硬"), "ying geng* ");
    EXPECT_EQ(readings("广"), "an guang yan* ");
    EXPECT_EQ(readings("绿"), "lu lv ");
    EXPECT_EQ(readings("长"), "chang zhang ");
    EXPECT_EQ(readings("a"), "");
}

// Every ideograph that the converter reads from GBK has readings, except the
// few that the Han database gives no Mandarin reading: unit characters such
// as 兙 (decagram) and Japanese forms.
TEST(ProjectSearch, EveryHanCharacterGbkHoldsHasAModernReading) {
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
            const std::vector<PinyinReading> readings = pinyinReadings(c[0]);
            if ((readings.empty() || readings.front().historical) && !noReading.count(c[0])) {
                missing += c[0];
            }
        }
    }
    EXPECT_GT(ideographs, 20000);
    EXPECT_TRUE(missing.empty()) << missing.size() << " without a modern reading, the first U+"
                                 << std::hex << unsigned(missing.empty() ? 0 : missing[0]);
}

}  // namespace
}  // namespace quillory
