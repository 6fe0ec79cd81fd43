// Conversions between GBK and the Unicode encodings a catalogue file may use.
// Characters that the target cannot hold become '?' (GBK) or U+FFFD (Unicode),
// as the platform's own converters do with their default characters.
#pragma once

#include <string>
#include <string_view>

namespace quillory::codec {

std::string utf8ToGbk(std::string_view utf8);
std::string gbkToUtf8(std::string_view gbk);
std::string utf16leToGbk(std::string_view utf16le);
std::string gbkToUtf16le(std::string_view gbk);

// The same for UTF-16 in memory, the window system's texts on Windows.
std::u16string gbkToUtf16(std::string_view gbk);
std::string utf16ToGbk(std::u16string_view utf16);

// Whether the text is well-formed UTF-8 throughout.
bool isUtf8(std::string_view text);

// The first character of a UTF-8 text that GBK cannot hold, or 0 when GBK
// holds all of it. A broken UTF-8 sequence counts as U+FFFD.
char32_t firstOutsideGbk(std::string_view utf8);
// The same for UTF-16; a lone surrogate counts as U+FFFD.
char32_t firstOutsideGbk(std::u16string_view utf16);

// Bytes of the GBK character that starts at text[at]: two for a lead byte
// with a byte after it, else one. Walking by characters keeps a trail byte
// that reads as ASCII (a backslash, a letter) from being taken for one.
inline size_t characterSize(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    return lead >= 0x81 && lead <= 0xFE && at + 1 < text.size() ? 2 : 1;
}

}  // namespace quillory::codec
