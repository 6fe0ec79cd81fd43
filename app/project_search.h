// Type-to-find over the listed projects: which item a search text selects.
//
// Texts are matched as characters, never as GBK bytes, so a trail byte that
// looks like a letter matches nothing. ASCII letters match regardless of
// case; nothing else is folded. An empty text matches nothing.
//
// Tiers, best first:
//   1. the name starts with the text, or its initials start with it;
//   2. the name contains the text, or its initials contain it;
//   3. the description or the path contains the text.
//
// Initials: a text made only of ASCII letters and digits, at least one of
// them a letter, also matches a name's initials. There a Han character
// stands for the first letters of all its Mandarin readings (长: c or z), an
// ASCII letter or digit for itself; any other character (space,
// punctuation, other scripts, and the few GBK ideographs that have no
// Mandarin reading) is skipped. So "csxm" and "xm" find "测试项目", "zc" and
// "cc" find "长城", "qqyy" finds "QQ 音乐", "gj2" finds "工具2".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillory {

struct SearchEntry {
    std::string name, description, path;  // GBK, as stored
};

class ProjectSearch {
  public:
    // A snapshot of the listed projects, in list order; prepares everything
    // a keystroke needs.
    explicit ProjectSearch(std::vector<SearchEntry> projects);

    // The item to select when the search text is `text` (GBK) and the
    // current item is `from` (-1: none): among the best tier that has any
    // match, the first at or after `from`, wrapping round the end. -1 when
    // nothing matches (the caller keeps its selection). A `from` outside the
    // list counts as none.
    int find(std::string_view text, int from) const;

    // The next (direction 1) or previous (-1) item after/before `from` in
    // list order that matches `text` in any tier, wrapping; -1 when none
    // matches. When only `from` matches, that is `from` itself. With `from`
    // outside the list, the first (or last) match. A direction below 0 goes
    // back, any other forward.
    int step(std::string_view text, int from, int direction) const;

    int size() const { return int(names_.starts.size()) - 1; }

  private:
    // The texts of one kind, as one UTF-8 buffer with ASCII letters folded to
    // lower case: each entry is preceded by a byte that UTF-8 never holds,
    // and one ends the buffer, so no match spans two entries and "that byte,
    // then the text" finds exactly the entries that start with the text.
    struct Texts {
        std::string buffer;
        std::vector<std::size_t> starts;  // where each entry's leading byte is; the end last
        std::array<std::size_t, 256> byteCounts{};  // how often each byte occurs in buffer

        // Where `needle` first lies wholly inside [from, end) of buffer, or npos.
        std::size_t search(std::string_view needle, std::size_t from, std::size_t end) const;

        int entryAt(std::size_t offset) const;
        // The first (or last) entry in [lo, hi) holding `needle`, or -1.
        int firstIn(std::string_view needle, int lo, int hi) const;
        int lastIn(std::string_view needle, int lo, int hi) const;
    };
    struct Query;

    static Texts prepare(const std::vector<SearchEntry>& projects, std::string SearchEntry::*text);
    // Whether name i's initials hold the query's letters at its start, or
    // anywhere.
    bool initialsMatch(int i, const Query& query, bool prefixOnly) const;

    Texts names_, descriptions_, paths_;
    // The names' initials, one mask per character that has any: bits 0-25
    // for the letters a-z, 26-35 for the digits 0-9.
    std::vector<std::uint64_t> initials_;
    std::vector<std::size_t> initialsStarts_;   // one for each name, then the end
    std::vector<std::uint64_t> initialsUnion_;  // every bit any initial of the name has
};

// The initials of a Han character: bit k set when one of its Mandarin
// readings starts with the letter 'a' + k; 0 for any other character.
std::uint32_t pinyinInitials(char32_t c);

}  // namespace quillory
