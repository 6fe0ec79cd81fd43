// The converters at the toolkit's edge, and the test for characters that
// the catalogue cannot hold.
#include "store/gbk_codec.h"

#include <gtest/gtest.h>

#include <string>

namespace quillory {
namespace {

std::string utf8(const char8_t* s) {
    return reinterpret_cast<const char*>(s);
}

TEST(GbkCodec, FindsTheFirstCharacterGbkCannotHold) {
    struct Case {
        const char8_t* text;
        char32_t first;
    };
    const Case cases[] = {
        {u8"", 0},
        {u8"D:\\projects\\a b", 0},
        {u8"甲骨文·研究〇ⅰ€", 0},  // all in GBK, € as its one-byte 0x80
        {u8"中😀文", U'\U0001F600'},
        {u8"ก😀", U'\u0E01'},  // the first of two
        {u8"韩国语한국어", U'\uD55C'},
        {u8"价格¥", U'\u00A5'},  // GBK has only the full-width ￥
        {u8"𠀀", U'\U00020000'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(codec::firstOutsideGbk(utf8(c.text)), c.first) << utf8(c.text);
    }
    // Broken UTF-8 cannot be stored either.
    EXPECT_EQ(codec::firstOutsideGbk("ab\xFF"), U'\uFFFD');
    EXPECT_EQ(codec::firstOutsideGbk("\xE4\xB8"), U'\uFFFD');
}

TEST(GbkCodec, ConvertsBothWaysAndReplacesWhatTheTargetCannotHold) {
    EXPECT_EQ(codec::utf8ToGbk(utf8(u8"没了")), "没了");  // narrow literals are GBK
    EXPECT_EQ(codec::gbkToUtf8("没了"), utf8(u8"没了"));
    // Outside the macro: its text of the expression is compiled as GBK too.
    const std::string emoji = utf8(u8"a😀b");
    EXPECT_EQ(codec::utf8ToGbk(emoji), "a?b");
    EXPECT_EQ(codec::gbkToUtf8("a\xFF"
                               "b"),
              utf8(u8"a\uFFFDb"));
}

// The window system's texts on Windows go through these: what the screen
// shows of bad bytes, and what a control's text becomes, must be what the
// other platform and the file layer make of them.
TEST(GbkCodec, ConvertsToAndFromUtf16ReplacingWhatTheTargetCannotHold) {
    struct Read {
        std::string gbk;
        std::u16string utf16;
    };
    const Read reads[] = {
        {"", u""},
        {"没了 D:\\甲", u"没了 D:\\甲"},
        {"\x80", u"\u20AC"},            // the euro sign, GBK's one byte above ASCII
        {"a\x81\r\n", u"a\uFFFD\r\n"},  // a lead byte alone: the line break stays
        {"\x81\x7F", u"\uFFFD\x7F"},    // 0x7F trails no character
        {"\201\377b", u"\uFFFD\uFFFDb"},
        {"\377a", u"\uFFFDa"},
        {"\xB0", u"\uFFFD"},  // cut short
    };
    for (const auto& r : reads) {
        EXPECT_EQ(codec::gbkToUtf16(r.gbk), r.utf16) << ::testing::PrintToString(r.gbk);
    }
    struct Write {
        std::u16string utf16;
        std::string gbk;
    };
    const Write writes[] = {
        {u"", ""},
        {u"没了\r\n\u20AC", "没了\r\n\x80"},
        {u"a\U0001F600b", "a?b"},       // one character, one '?'
        {{u'a', 0xD800, u'b'}, "a?b"},  // a lone surrogate
        {{0xDC00}, "?"},
        {u"\uD55C\u00A5", "??"},
    };
    for (const auto& w : writes) {
        EXPECT_EQ(codec::utf16ToGbk(w.utf16), w.gbk) << ::testing::PrintToString(w.gbk);
    }
    EXPECT_EQ(codec::firstOutsideGbk(u"甲骨文\u20AC"), 0u);
    EXPECT_EQ(codec::firstOutsideGbk(u"中\U0001F600文"), U'\U0001F600');
    EXPECT_EQ(codec::firstOutsideGbk(std::u16string{u'a', u'b', 0xD800}), U'\uFFFD');
    EXPECT_EQ(codec::firstOutsideGbk(std::u16string{0xDC00, 0xD55C}), U'\uFFFD');
    EXPECT_EQ(codec::firstOutsideGbk(u"价格\u00A5"), U'\u00A5');
}

// Every two-byte GBK character reads as the UTF-8 reader reads it, and
// comes back as the same two bytes.
TEST(GbkCodec, Utf16AgreesWithUtf8OnEveryTwoByteCharacter) {
    int checked = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const std::string gbk{char(lead), char(trail)};
            const std::u16string units = codec::gbkToUtf16(gbk);
            std::u8string viaUtf8;
            for (char16_t u : units) {
                // BMP only: GBK holds nothing beyond it.
                ASSERT_FALSE(u >= 0xD800 && u <= 0xDFFF) << lead << " " << trail;
                if (u < 0x80) {
                    viaUtf8 += char8_t(u);
                } else if (u < 0x800) {
                    viaUtf8 += {char8_t(0xC0 | u >> 6), char8_t(0x80 | (u & 0x3F))};
                } else {
                    viaUtf8 += {char8_t(0xE0 | u >> 12), char8_t(0x80 | (u >> 6 & 0x3F)),
                                char8_t(0x80 | (u & 0x3F))};
                }
            }
            ASSERT_EQ(utf8(viaUtf8.c_str()), codec::gbkToUtf8(gbk)) << lead << " " << trail;
            if (units.find(u'\uFFFD') == std::u16string::npos) {
                ASSERT_EQ(codec::utf16ToGbk(units), gbk) << lead << " " << trail;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 21000);  // GBK's 21,886 characters, less its few unassigned codes
}

}  // namespace
}  // namespace quillory
