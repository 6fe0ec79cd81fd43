// Type-to-find over the listed projects: which item a search text selects.
//
// Texts are matched as characters, never as GBK bytes, so a trail byte that
// looks like a letter matches nothing. Names, descriptions, paths and the
// typed text are folded alike first (foldForSearch): full-width letters and
// digits and the ideographic space become plain ones, accents leave Latin
// letters, case does not count. An empty text matches nothing.
//
// Tiers, best first:
//   1. the name starts with the text, or its pinyin does;
//   2. the name contains the text, or its pinyin does;
//   3. the description or the path contains the text.
// Within a tier, the first at or after the current item wins.
//
// Pinyin: a name is a row of pieces (a Han character, a run of Latin
// letters, a run of digits; blanks and punctuation only part them), and the
// typed text, without its blanks, must be taken up by consecutive pieces.
// A Han character takes the initial of one of its readings (zh, ch and sh
// count as initials too), a whole syllable of one, or, as the last piece
// the text reaches, the start of one; a Latin word or a number takes its
// first character, its whole text, or as the last piece its start; any
// character typed takes the same character. So "csxm", "cesxm", "ceshixm",
// "csxiangmu", "测试xm" and "xm" find 测试项目, "zhcs" finds 中测试, "vsccj"
// finds "VS Code插件", "qqyy" finds ＱＱ音乐.
//
// Readings come from the Unicode Han database at build time. Modern ones
// (those of today's dictionaries) always count; one that only the great
// historical dictionary gives (广 read yan, 告 read ju) counts only when
// the text matches nothing in the list without it.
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

    // The bytes the snapshot holds.
    std::size_t memoryBytes() const;

  private:
    // The texts of one kind, as one folded UTF-8 buffer: each entry is
    // preceded by a byte that UTF-8 never holds, and one ends the buffer, so
    // no match spans two entries and "that byte, then the text" finds
    // exactly the entries that start with the text.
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
        std::size_t memoryBytes() const;
    };
    // One piece of a name. A Han character: its code point and the index of
    // its set of readings (0: none), length 0. A Latin word or a number:
    // where it starts in names_.buffer and its length in bytes.
    struct Piece {
        std::uint32_t value;
        std::uint16_t length;
        std::uint16_t readings;
    };
    class Query;

    static Texts prepare(const std::vector<SearchEntry>& projects, std::string SearchEntry::*text);
    void cutIntoPieces();
    // Whether name i's pinyin holds the query at its start (prefixOnly) or
    // anywhere, by modern readings, or only with a historical one.
    enum class Match { none, historical, modern };
    Match pinyinMatch(int i, const Query& query, bool prefixOnly) const;
    // The item find or step selects by the texts and modern readings, then,
    // when that is none, by the historical readings too.
    int findIn(const std::string& needle, const Query& query, int start) const;
    int stepIn(const std::string& needle, const Query& query, int start, bool forward) const;

    Texts names_, descriptions_, paths_;
    std::vector<Piece> pieces_;
    std::vector<std::uint32_t> pieceStarts_;  // one for each name, then the end
    // For each name, every letter and digit any reading or word of it holds
    // (bits 0-35), and a hash of its Han characters (bits 36-63): a query
    // needing a bit a name lacks cannot match it.
    std::vector<std::uint64_t> holds_;
};

// A text (UTF-8) folded as type-to-find compares texts.
std::string foldForSearch(std::string_view utf8);

// A toneless reading of a Han character, ü written v.
struct PinyinReading {
    std::string_view syllable;
    bool historical;  // only the historical dictionary gives it
};

// The readings of a character, modern ones first; none for a character that
// is no Han character or has no Mandarin reading.
std::vector<PinyinReading> pinyinReadings(char32_t c);

}  // namespace quillory
