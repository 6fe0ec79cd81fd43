#include "app/project_search.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <span>

#include "store/gbk_codec.h"

namespace quillory {
namespace {

struct ReadingsBlock {
    char32_t first;
    const std::uint16_t* sets;
    std::size_t count;
};

#include "fold_table.inc"
#include "pinyin_table.inc"

// Leads each entry of a buffer; UTF-8 never holds it.
constexpr char entryMark = '\xFF';
// Stands for a Han character in the query's letters; never a letter.
constexpr char hanMark = '\xFF';
constexpr int letters = 26;
constexpr int digitBits = 10;
constexpr int hanBits = 64 - letters - digitBits;
// The longest query matched by pinyin: its positions and its end are bits of
// one 64-bit word.
constexpr std::size_t longestPinyinQuery = 63;

// Decodes the character at s[i] of well-formed UTF-8 and moves i past it.
char32_t nextCharacter(std::string_view s, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(s[i++]);
    if (lead < 0x80) return lead;
    const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    char32_t c = lead & (0x3F >> more);
    for (int k = 0; k < more && i < s.size(); ++k) {
        c = c << 6 | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return c;
}

bool isHan(char32_t c) {
    return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || c >= 0x20000;
}

std::uint64_t bit(unsigned k) {
    return std::uint64_t{1} << k;
}

// The bit of a letter or digit in a name's holdings; 0 for anything else.
std::uint64_t letterBit(char c) {
    if (c >= 'a' && c <= 'z') return bit(unsigned(c - 'a'));
    if (c >= '0' && c <= '9') return bit(unsigned(letters + (c - '0')));
    return 0;
}

std::uint64_t hanBit(char32_t c) {
    return bit(unsigned(letters + digitBits + c % hanBits));
}

// What a character that is not ASCII folds to; empty when it stays.
std::string_view foldOf(char32_t c) {
    if (c > 0xFFFF) return {};
    const auto* const end = std::end(foldFrom);
    const auto* const at = std::lower_bound(std::begin(foldFrom), end, char16_t(c));
    if (at == end || *at != c) return {};
    const auto k = std::size_t(at - std::begin(foldFrom));
    return {foldText + foldStarts[k], foldText + foldStarts[k + 1]};
}

std::uint16_t readingSetOf(char32_t c) {
    for (const ReadingsBlock& block : readingsBlocks) {
        if (c >= block.first && c - block.first < block.count) return block.sets[c - block.first];
    }
    return 0;
}

std::span<const std::uint16_t> readingsIn(std::uint16_t set) {
    return {readingEntries + readingSetStarts[set], readingEntries + readingSetStarts[set + 1]};
}

// Every letter of every reading in each set of readings, worked out once.
const std::vector<std::uint64_t>& lettersOfSets() {
    static const std::vector<std::uint64_t> made = [] {
        std::vector<std::uint64_t> sets(std::size(readingSetStarts) - 1);
        for (std::size_t k = 0; k < sets.size(); ++k) {
            for (const std::uint16_t entry : readingsIn(std::uint16_t(k))) {
                for (const char c : std::string_view(syllables[entry >> 1]))
                    sets[k] |= letterBit(c);
            }
        }
        return sets;
    }();
    return made;
}

}  // namespace

std::string foldForSearch(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    // What does not fold is copied a run at a time, from `kept` on.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            if (b >= 'A' && b <= 'Z') {
                out.append(utf8, kept, i - kept);
                out += char(b - 'A' + 'a');
                kept = i + 1;
            }
            ++i;
            continue;
        }
        // The unified ideographs, U+4E00 (E4 B8 80) to U+9FFF (E9 BF BF).
        if (b >= 0xE4 && b <= 0xE9 && i + 2 < utf8.size() &&
            (b != 0xE4 || static_cast<unsigned char>(utf8[i + 1]) >= 0xB8)) {
            i += 3;
            continue;
        }
        const std::size_t begin = i;
        const char32_t c = nextCharacter(utf8, i);
        if (const std::string_view folded = foldOf(c); !folded.empty()) {
            out.append(utf8, kept, begin - kept);
            out += folded;
            kept = i;
        }
    }
    out.append(utf8, kept);
    return out;
}

std::vector<PinyinReading> pinyinReadings(char32_t c) {
    std::vector<PinyinReading> readings;
    for (const std::uint16_t entry : readingsIn(readingSetOf(c))) {
        readings.push_back({syllables[entry >> 1], (entry & 1) != 0});
    }
    return readings;
}

// The typed text as pinyin matching reads it: its letters, digits and Han
// characters without blanks, and for each syllable where in the text it
// could be taken up. Not usable when the text holds anything else, or
// nothing, or is too long.
class ProjectSearch::Query {
  public:
    explicit Query(std::string_view folded) {
        for (std::size_t i = 0; i < folded.size();) {
            const char32_t c = nextCharacter(folded, i);
            if (c == ' ') continue;
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
                text_ += char(c);
                needs_ |= letterBit(char(c));
            } else if (isHan(c)) {
                han_.push_back({text_.size(), c});
                text_ += hanMark;
                needs_ |= hanBit(c);
            } else {
                text_.clear();
                return;
            }
        }
        if (text_.size() > longestPinyinQuery) text_.clear();
        const std::size_t length = text_.size();
        if (length == 0) return;
        end_ = bit(unsigned(length));
        for (std::size_t p = 0; p < length; ++p) {
            if (const std::uint64_t b = letterBit(text_[p])) {
                at_[std::size_t(std::countr_zero(b))] |= bit(unsigned(p));
            }
        }
        syllables_.resize(std::size(syllables));
        for (std::size_t k = 0; k < std::size(syllables); ++k) {
            const std::string_view s = syllables[k];
            Syllable& m = syllables_[k];
            m.length = unsigned(s.size());
            m.first = at_[std::size_t(s[0] - 'a')];
            const bool twoLetters = s.size() > 2 && s[1] == 'h' && std::strchr("zcs", s[0]);
            for (std::size_t p = 0; p < length; ++p) {
                if (!(m.first >> p & 1)) continue;
                const std::string_view rest = std::string_view(text_).substr(p);
                if (twoLetters && rest.size() >= 2 && rest[1] == 'h') m.two |= bit(unsigned(p));
                if (rest.starts_with(s)) m.whole |= bit(unsigned(p));
                if (rest.size() < s.size() && s.starts_with(rest)) m.tail |= bit(unsigned(p));
            }
        }
    }

    bool usable() const { return !text_.empty(); }
    // Bits a name must hold to match.
    std::uint64_t needs() const { return needs_; }
    // The position past the text's end.
    std::uint64_t end() const { return end_; }

    // Positions of the text: those reached by modern readings alone, and
    // those reached by any.
    struct Reach {
        std::uint64_t modern, any;
    };
    // Where a piece takes the text from the positions `at`; `done` gets
    // modernDone or anyDone when the text ends inside the piece.
    static constexpr unsigned modernDone = 1, anyDone = 2;
    Reach advance(const Piece& piece, Reach at, const char* names, unsigned& done) const {
        if (piece.length != 0) {
            const char* const word = names + piece.value;
            bool ended = false;
            const std::uint64_t modern = byWord(word, piece.length, at.modern, ended);
            if (ended) done |= modernDone | anyDone;
            if (at.any == at.modern) return {modern, modern};
            ended = false;
            const std::uint64_t any = byWord(word, piece.length, at.any, ended);
            if (ended) done |= anyDone;
            return {modern, any};
        }
        Reach next{0, 0};
        for (const auto& [p, c] : han_) {
            if (c != piece.value) continue;
            if (at.modern >> p & 1) next.modern |= bit(unsigned(p + 1));
            if (at.any >> p & 1) next.any |= bit(unsigned(p + 1));
        }
        for (const std::uint16_t entry : readingsIn(piece.readings)) {
            const Syllable& m = syllables_[entry >> 1];
            next.any |=
                (at.any & m.first) << 1 | (at.any & m.two) << 2 | (at.any & m.whole) << m.length;
            if (at.any & m.tail) done |= anyDone;
            if (entry & 1) continue;  // historical
            next.modern |= (at.modern & m.first) << 1 | (at.modern & m.two) << 2 |
                           (at.modern & m.whole) << m.length;
            if (at.modern & m.tail) done |= modernDone;
        }
        return next;
    }

  private:
    // Where a syllable takes up the text: at the positions in `first` by its
    // initial letter, in `two` by its initial zh/ch/sh, in `whole` whole; at
    // those in `tail` the text ends inside it.
    struct Syllable {
        std::uint64_t first = 0, two = 0, whole = 0, tail = 0;
        unsigned length = 0;
    };

    // Where a Latin word or a number takes the text from the positions
    // `at`: by its first character or whole; `ended` set when the text ends
    // inside it.
    std::uint64_t byWord(const char* word, std::size_t size, std::uint64_t at, bool& ended) const {
        std::uint64_t next = 0;
        const std::uint64_t b = letterBit(word[0]);
        for (std::uint64_t from = at & at_[std::size_t(std::countr_zero(b))]; from != 0;
             from &= from - 1) {
            const auto p = std::size_t(std::countr_zero(from));
            next |= bit(unsigned(p + 1));
            const std::size_t rest = text_.size() - p;
            if (rest >= size) {
                if (std::memcmp(text_.data() + p, word, size) == 0) next |= bit(unsigned(p + size));
            } else if (std::memcmp(text_.data() + p, word, rest) == 0) {
                ended = true;
            }
        }
        return next;
    }

    std::string text_;  // letters and digits; hanMark for each Han character
    std::vector<std::pair<std::size_t, char32_t>> han_;
    std::array<std::uint64_t, letters + digitBits> at_{};  // where each letter and digit is
    std::vector<Syllable> syllables_;
    std::uint64_t needs_ = 0, end_ = 0;
};

ProjectSearch::Texts ProjectSearch::prepare(const std::vector<SearchEntry>& projects,
                                            std::string SearchEntry::*text) {
    Texts texts;
    // All values in one conversion, each followed by a line break, which no
    // stored value holds and which UTF-8 and folding keep as it is; one at a
    // time only when some value holds one after all.
    std::string joined(1, '\n');
    for (const SearchEntry& p : projects) {
        joined += p.*text;
        joined += '\n';
    }
    texts.buffer = foldForSearch(codec::gbkToUtf8(joined));
    joined = {};
    texts.starts.reserve(projects.size() + 1);
    for (std::size_t at = 0; (at = texts.buffer.find('\n', at)) != std::string::npos; ++at) {
        texts.starts.push_back(at);
    }
    if (texts.starts.size() != projects.size() + 1) {
        texts.buffer.clear();
        texts.starts.clear();
        for (const SearchEntry& p : projects) {
            texts.starts.push_back(texts.buffer.size());
            texts.buffer += '\n';
            texts.buffer += foldForSearch(codec::gbkToUtf8(p.*text));
        }
        texts.starts.push_back(texts.buffer.size());
        texts.buffer += '\n';
    }
    for (std::size_t at : texts.starts) texts.buffer[at] = entryMark;
    texts.buffer.shrink_to_fit();
    for (char c : texts.buffer) ++texts.byteCounts[static_cast<unsigned char>(c)];
    return texts;
}

ProjectSearch::ProjectSearch(std::vector<SearchEntry> projects)
    : names_(prepare(projects, &SearchEntry::name)),
      descriptions_(prepare(projects, &SearchEntry::description)),
      paths_(prepare(projects, &SearchEntry::path)) {
    projects = {};
    cutIntoPieces();
}

void ProjectSearch::cutIntoPieces() {
    const std::vector<std::uint64_t>& setLetters = lettersOfSets();
    const int n = size();
    pieceStarts_.reserve(std::size_t(n) + 1);
    holds_.reserve(std::size_t(n));
    const std::string_view buffer = names_.buffer;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto isLetter = [](char c) { return c >= 'a' && c <= 'z'; };
    for (int i = 0; i < n; ++i) {
        pieceStarts_.push_back(std::uint32_t(pieces_.size()));
        std::uint64_t holds = 0;
        const std::size_t end = names_.starts[std::size_t(i) + 1];
        for (std::size_t at = names_.starts[std::size_t(i)] + 1; at < end;) {
            const char b = buffer[at];
            if (isLetter(b) || isDigit(b)) {
                // A word: letters after letters, or digits after digits.
                const bool digits = isDigit(b);
                const std::size_t begin = at;
                while (at < end && at - begin < 0xFFFF &&
                       (digits ? isDigit(buffer[at]) : isLetter(buffer[at]))) {
                    holds |= letterBit(buffer[at++]);
                }
                pieces_.push_back({std::uint32_t(begin), std::uint16_t(at - begin), 0});
                continue;
            }
            const char32_t c = nextCharacter(buffer, at);
            if (!isHan(c)) continue;
            const std::uint16_t set = readingSetOf(c);
            holds |= setLetters[set] | hanBit(c);
            pieces_.push_back({std::uint32_t(c), 0, set});
        }
        holds_.push_back(holds);
    }
    pieceStarts_.push_back(std::uint32_t(pieces_.size()));
    pieces_.shrink_to_fit();
}

std::size_t ProjectSearch::Texts::memoryBytes() const {
    return buffer.capacity() + starts.capacity() * sizeof(std::size_t) + sizeof(*this);
}

std::size_t ProjectSearch::memoryBytes() const {
    return names_.memoryBytes() + descriptions_.memoryBytes() + paths_.memoryBytes() +
           pieces_.capacity() * sizeof(Piece) + pieceStarts_.capacity() * sizeof(std::uint32_t) +
           holds_.capacity() * sizeof(std::uint64_t);
}

int ProjectSearch::Texts::entryAt(std::size_t offset) const {
    return int(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
}

std::size_t ProjectSearch::Texts::search(std::string_view needle, std::size_t from,
                                         std::size_t end) const {
    const std::size_t length = needle.size();
    if (length == 0 || end < from || end - from < length) return std::string_view::npos;
    // Looks for the needle's byte that is rarest in these texts, then
    // compares the whole needle around it.
    std::size_t anchor = 0;
    for (std::size_t k = 1; k < length; ++k) {
        if (byteCounts[static_cast<unsigned char>(needle[k])] <
            byteCounts[static_cast<unsigned char>(needle[anchor])]) {
            anchor = k;
        }
    }
    const char* const base = buffer.data();
    const char* at = base + from + anchor;
    const char* const last = base + end - length + anchor;
    while (at <= last) {
        at = static_cast<const char*>(std::memchr(at, needle[anchor], std::size_t(last - at) + 1));
        if (at == nullptr) break;
        if (std::memcmp(at - anchor, needle.data(), length) == 0)
            return std::size_t(at - anchor - base);
        ++at;
    }
    return std::string_view::npos;
}

int ProjectSearch::Texts::firstIn(std::string_view needle, int lo, int hi) const {
    if (lo >= hi) return -1;
    // A match must end before the mark that ends the range.
    const std::size_t at = search(needle, starts[std::size_t(lo)], starts[std::size_t(hi)]);
    return at == std::string_view::npos ? -1 : entryAt(at);
}

int ProjectSearch::Texts::lastIn(std::string_view needle, int lo, int hi) const {
    // Forward searches over ever longer spans back from hi: the last match
    // of the first span that has any.
    for (int end = hi, span = 64; end > lo; span = std::min(2 * span, 1 << 20)) {
        const int begin = end - std::min(span, end - lo);
        int last = -1;
        for (int at = begin; (at = firstIn(needle, at, end)) >= 0; ++at) last = at;
        if (last >= 0) return last;
        end = begin;
    }
    return -1;
}

ProjectSearch::Match ProjectSearch::pinyinMatch(int i, const Query& query, bool prefixOnly) const {
    if ((holds_[std::size_t(i)] & query.needs()) != query.needs()) return Match::none;
    const Piece* piece = pieces_.data() + pieceStarts_[std::size_t(i)];
    const Piece* const end = pieces_.data() + pieceStarts_[std::size_t(i) + 1];
    // The positions of the text the pieces so far have taken it to; 1: its
    // start.
    Query::Reach at{1, 1};
    Match found = Match::none;
    for (; piece != end; ++piece) {
        unsigned done = 0;
        const Query::Reach next = query.advance(*piece, at, names_.buffer.data(), done);
        if ((done & Query::modernDone) || (next.modern & query.end())) return Match::modern;
        if ((done & Query::anyDone) || (next.any & query.end())) found = Match::historical;
        const std::uint64_t restart = prefixOnly ? 0 : 1;
        at = {next.modern | restart, next.any | restart};
        if (at.any == 0) break;
    }
    return found;
}

namespace {

// Finds, among the n items in list order round from `start` in a direction,
// the nearest that any of several sources matches. A source is asked for the
// first (forward) or last (back) match in a range [lo, hi) of items; once
// one answers, the others are asked only about the items before it.
class Nearest {
  public:
    Nearest(int n, int start, bool forward) : n_(n), start_(start), forward_(forward), limit_(n) {}

    template <class Source>
    void offer(Source&& matchIn) {
        if (limit_ == 0) return;
        int found = -1;
        if (forward_) {
            const int end = std::min(n_, start_ + limit_);
            found = matchIn(start_, end);
            if (found < 0 && limit_ > n_ - start_) found = matchIn(0, limit_ - (n_ - start_));
        } else {
            found = matchIn(std::max(0, start_ + 1 - limit_), start_ + 1);
            if (found < 0 && limit_ > start_ + 1) found = matchIn(n_ - (limit_ - start_ - 1), n_);
        }
        if (found < 0) return;
        best_ = found;
        limit_ = (forward_ ? found - start_ : start_ - found);
        if (limit_ < 0) limit_ += n_;
    }

    int best() const { return best_; }

  private:
    int n_, start_;
    bool forward_;
    int limit_;  // how many items from `start` on are still asked about
    int best_ = -1;
};

}  // namespace

int ProjectSearch::findIn(const std::string& needle, const Query& query, int start) const {
    const int n = size();
    const std::string prefix = entryMark + needle;
    // The first item, round from `start`, that matches only by a historical
    // reading: the answer when nothing matches otherwise, when every item
    // has been looked at.
    int historicalStart = -1, historicalInside = -1;
    const auto byPinyin = [&](bool prefixOnly, int& historical) {
        return [this, &query, prefixOnly, &historical](int lo, int hi) {
            for (int i = lo; i < hi; ++i) {
                const Match match = pinyinMatch(i, query, prefixOnly);
                if (match == Match::modern) return i;
                if (match == Match::historical && historical < 0) historical = i;
            }
            return -1;
        };
    };
    const auto in = [](const Texts& texts, std::string_view what) {
        return [&texts, what](int lo, int hi) { return texts.firstIn(what, lo, hi); };
    };

    Nearest first(n, start, true);
    first.offer(in(names_, prefix));
    if (query.usable()) first.offer(byPinyin(true, historicalStart));
    if (first.best() >= 0) return first.best();

    Nearest second(n, start, true);
    second.offer(in(names_, needle));
    if (query.usable()) second.offer(byPinyin(false, historicalInside));
    if (second.best() >= 0) return second.best();

    Nearest third(n, start, true);
    third.offer(in(descriptions_, needle));
    third.offer(in(paths_, needle));
    if (third.best() >= 0) return third.best();
    // Nothing matches by modern readings: the historical ones answer.
    return historicalStart >= 0 ? historicalStart : historicalInside;
}

int ProjectSearch::stepIn(const std::string& needle, const Query& query, int start,
                          bool forward) const {
    const int n = size();
    int historical = -1;  // as in findIn
    Nearest nearest(n, start, forward);
    for (const Texts* texts : {&names_, &descriptions_, &paths_}) {
        nearest.offer([&](int lo, int hi) {
            return forward ? texts->firstIn(needle, lo, hi) : texts->lastIn(needle, lo, hi);
        });
    }
    if (!query.usable()) return nearest.best();
    nearest.offer([&](int lo, int hi) {
        for (int k = 0; k < hi - lo; ++k) {
            const int i = forward ? lo + k : hi - 1 - k;
            const Match match = pinyinMatch(i, query, false);
            if (match == Match::modern) return i;
            if (match == Match::historical && historical < 0) historical = i;
        }
        return -1;
    });
    return nearest.best() >= 0 ? nearest.best() : historical;
}

int ProjectSearch::find(std::string_view text, int from) const {
    const int n = size();
    if (n == 0 || text.empty()) return -1;
    const std::string needle = foldForSearch(codec::gbkToUtf8(text));
    if (needle.empty()) return -1;
    return findIn(needle, Query(needle), from < 0 || from >= n ? 0 : from);
}

int ProjectSearch::step(std::string_view text, int from, int direction) const {
    const int n = size();
    if (n == 0 || text.empty()) return -1;
    const std::string needle = foldForSearch(codec::gbkToUtf8(text));
    if (needle.empty()) return -1;
    const bool forward = direction >= 0;
    const bool listed = from >= 0 && from < n;
    const int start =
        forward ? (listed ? (from + 1) % n : 0) : (listed ? (from + n - 1) % n : n - 1);
    return stepIn(needle, Query(needle), start, forward);
}

}  // namespace quillory
