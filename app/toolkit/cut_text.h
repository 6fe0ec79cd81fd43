// What a control shows of a text too long to show whole: its head, cut on a
// character boundary, and "…" where it was cut. Every backend shows at most
// these many characters in a control, so that no layout takes noticeable
// time and no line grows past the 32,767 pixels an X window can measure.
// What the control holds stays whole: the part it does not show is kept
// aside, and the "…" stands for it for as long as the user leaves it there.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "app/toolkit.h"

namespace quillory::toolkit::cut {

// Characters a control shows at most: many times what its box can show.
inline constexpr std::size_t lineLimit = 256;      // a list item, a button, a one-line label
inline constexpr std::size_t wrappedLimit = 1024;  // a word-wrapped label
inline constexpr std::size_t boxLimit = 8192;      // an edit box
inline constexpr std::size_t messageLimit = 4096;  // each text of a message box

constexpr std::size_t limitFor(const Control& c) {
    switch (c.kind) {
        case Kind::editBox:
            return boxLimit;
        case Kind::label:
            return (c.style & wordWrap) ? wrappedLimit : lineLimit;
        default:
            return lineLimit;
    }
}

// The size in code units of the text's first `limit` characters: the whole
// size when it has no more than that. A character never splits.
inline std::size_t utf8Head(std::string_view s, std::size_t limit) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;  // continuation byte
        if (count++ == limit) return i;
    }
    return s.size();
}

template <class Char>
std::size_t utf16Head(std::basic_string_view<Char> s, std::size_t limit) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto unit = static_cast<std::uint32_t>(s[i]);
        const bool trails = unit >= 0xDC00 && unit <= 0xDFFF && i > 0 &&
                            static_cast<std::uint32_t>(s[i - 1]) >= 0xD800 &&
                            static_cast<std::uint32_t>(s[i - 1]) <= 0xDBFF;
        if (trails) continue;
        if (count++ == limit) return i;
    }
    return s.size();
}

inline std::size_t gbkHead(std::string_view s, std::size_t limit) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size();) {
        if (count++ == limit) return i;
        const auto lead = static_cast<unsigned char>(s[i]);
        const auto trail = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
        const bool pair = lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail != 0x7F;
        i += pair ? 2 : 1;
    }
    return s.size();
}

// The part of a text that a control does not show, and where the "…" that
// stands for it lies. Positions are in the control's own units (characters
// or code units), the "…" being markSize of them.
template <class String>
class Rest {
  public:
    static constexpr std::size_t none = std::size_t(-1);

    void hold(String rest, std::size_t mark, std::size_t markSize) {
        rest_ = std::move(rest);
        mark_ = mark;
        markSize_ = markSize;
    }
    void drop() {
        rest_ = String();
        mark_ = none;
    }
    bool held() const { return mark_ != none; }
    std::size_t mark() const { return mark_; }
    const String& rest() const { return rest_; }

    // The user replaced `removed` units at `at` with `inserted` units. Text
    // put in where the "…" starts goes before it; a "…" that is removed takes
    // the rest with it, as that is what the user removed.
    void replaced(std::size_t at, std::size_t removed, std::size_t inserted) {
        if (!held()) return;
        if (removed > 0 && at < mark_ + markSize_ && mark_ < at + removed) {
            drop();
        } else if (at + removed <= mark_) {
            mark_ = mark_ - removed + inserted;
        }
    }

  private:
    String rest_;
    std::size_t mark_ = none;
    std::size_t markSize_ = 1;
};

// The one span a change replaced, from the texts before and after it: what
// was put in ends at the caret, as after typing, pasting or deleting.
struct Change {
    std::size_t at, removed, inserted;
};

template <class Char>
Change changeBetween(std::basic_string_view<Char> before, std::basic_string_view<Char> after,
                     std::size_t caret) {
    caret = std::min(caret, after.size());
    const std::size_t suffixLimit = std::min(before.size(), after.size() - caret);
    std::size_t suffix = 0;
    while (suffix < suffixLimit &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const std::size_t prefixLimit = std::min(before.size(), after.size()) - suffix;
    std::size_t prefix = 0;
    while (prefix < prefixLimit && before[prefix] == after[prefix]) ++prefix;
    return {prefix, before.size() - suffix - prefix, after.size() - suffix - prefix};
}

// What the control holds: what it shows, with the "…" at `at` (a code-unit
// offset, markSize units long) replaced by the rest.
template <class String>
String whole(const String& shown, std::size_t at, std::size_t markSize, const String& rest) {
    String out;
    out.reserve(shown.size() + rest.size());
    out.append(shown, 0, at);
    out += rest;
    out.append(shown, at + markSize, String::npos);
    return out;
}

}  // namespace quillory::toolkit::cut
