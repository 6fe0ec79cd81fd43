#include "app/project_search.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "store/gbk_codec.h"

namespace quillory {
namespace {

struct InitialsBlock {
    char32_t first;
    const std::uint32_t* masks;
    std::size_t count;
};

#include "pinyin_table.inc"

// Leads each entry of a buffer; UTF-8 never holds it.
constexpr char entryMark = '\xFF';
constexpr int letters = 26;

void foldAscii(std::string& text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
}

// The search text as the buffers hold theirs.
std::string foldedUtf8(std::string_view gbk) {
    std::string text = codec::gbkToUtf8(gbk);
    foldAscii(text);
    return text;
}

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

// The initials mask of one character of a folded name, 0 when it is skipped.
std::uint64_t initialOf(char32_t c) {
    if (c >= 'a' && c <= 'z') return std::uint64_t{1} << (c - 'a');
    if (c >= '0' && c <= '9') return std::uint64_t{1} << (letters + (c - '0'));
    return pinyinInitials(c);
}

}  // namespace

std::uint32_t pinyinInitials(char32_t c) {
    for (const InitialsBlock& block : initialsBlocks) {
        if (c >= block.first && c - block.first < block.count) return block.masks[c - block.first];
    }
    return 0;
}

// The search text's characters as initials: empty when the text does not
// match by initials.
struct ProjectSearch::Query {
    std::vector<std::uint64_t> initials;
    std::uint64_t all = 0;  // every bit the initials need

    explicit Query(std::string_view folded) {
        bool anyLetter = false;
        for (char c : folded) {
            const bool letter = c >= 'a' && c <= 'z';
            if (!letter && !(c >= '0' && c <= '9')) {
                initials.clear();
                return;
            }
            anyLetter = anyLetter || letter;
            initials.push_back(initialOf(char32_t(c)));
            all |= initials.back();
        }
        if (!anyLetter) initials.clear();
    }
};

ProjectSearch::Texts ProjectSearch::prepare(const std::vector<SearchEntry>& projects,
                                            std::string SearchEntry::*text) {
    Texts texts;
    // All values in one conversion, each followed by a line break, which no
    // stored value holds and which UTF-8 keeps as it is; one at a time only
    // when some value holds one after all.
    std::string joined(1, '\n');
    for (const SearchEntry& p : projects) {
        joined += p.*text;
        joined += '\n';
    }
    texts.buffer = codec::gbkToUtf8(joined);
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
            texts.buffer += codec::gbkToUtf8(p.*text);
        }
        texts.starts.push_back(texts.buffer.size());
        texts.buffer += '\n';
    }
    for (std::size_t at : texts.starts) texts.buffer[at] = entryMark;
    foldAscii(texts.buffer);
    for (char c : texts.buffer) ++texts.byteCounts[static_cast<unsigned char>(c)];
    return texts;
}

ProjectSearch::ProjectSearch(std::vector<SearchEntry> projects)
    : names_(prepare(projects, &SearchEntry::name)),
      descriptions_(prepare(projects, &SearchEntry::description)),
      paths_(prepare(projects, &SearchEntry::path)) {
    const int n = size();
    initialsStarts_.reserve(std::size_t(n) + 1);
    initialsUnion_.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        initialsStarts_.push_back(initials_.size());
        std::uint64_t all = 0;
        const std::string_view name =
            std::string_view(names_.buffer)
                .substr(names_.starts[i] + 1, names_.starts[i + 1] - names_.starts[i] - 1);
        for (std::size_t at = 0; at < name.size();) {
            if (const std::uint64_t initial = initialOf(nextCharacter(name, at))) {
                initials_.push_back(initial);
                all |= initial;
            }
        }
        initialsUnion_.push_back(all);
    }
    initialsStarts_.push_back(initials_.size());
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
    const std::size_t at = search(needle, starts[lo], starts[hi]);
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

bool ProjectSearch::initialsMatch(int i, const Query& query, bool prefixOnly) const {
    if ((initialsUnion_[i] & query.all) != query.all) return false;
    const std::uint64_t* name = initials_.data() + initialsStarts_[i];
    const std::size_t length = initialsStarts_[i + 1] - initialsStarts_[i];
    const std::size_t wanted = query.initials.size();
    if (length < wanted) return false;
    const std::size_t lastStart = prefixOnly ? 0 : length - wanted;
    for (std::size_t at = 0; at <= lastStart; ++at) {
        std::size_t k = 0;
        while (k < wanted && (name[at + k] & query.initials[k]) != 0) ++k;
        if (k == wanted) return true;
    }
    return false;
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

int ProjectSearch::find(std::string_view text, int from) const {
    const int n = size();
    if (n == 0 || text.empty()) return -1;
    const std::string needle = foldedUtf8(text);
    const std::string prefix = entryMark + needle;
    const Query query(needle);
    const bool byInitials = !query.initials.empty();
    const int start = from < 0 || from >= n ? 0 : from;

    const auto inInitials = [&](bool prefixOnly) {
        return [this, &query, prefixOnly](int lo, int hi) {
            for (int i = lo; i < hi; ++i) {
                if (initialsMatch(i, query, prefixOnly)) return i;
            }
            return -1;
        };
    };
    const auto in = [](const Texts& texts, std::string_view what) {
        return [&texts, what](int lo, int hi) { return texts.firstIn(what, lo, hi); };
    };

    Nearest first(n, start, true);
    first.offer(in(names_, prefix));
    if (byInitials) first.offer(inInitials(true));
    if (first.best() >= 0) return first.best();

    Nearest second(n, start, true);
    second.offer(in(names_, needle));
    if (byInitials) second.offer(inInitials(false));
    if (second.best() >= 0) return second.best();

    Nearest third(n, start, true);
    third.offer(in(descriptions_, needle));
    third.offer(in(paths_, needle));
    return third.best();
}

int ProjectSearch::step(std::string_view text, int from, int direction) const {
    const int n = size();
    if (n == 0 || text.empty()) return -1;
    const std::string needle = foldedUtf8(text);
    const Query query(needle);
    const bool forward = direction >= 0;
    const bool listed = from >= 0 && from < n;
    const int start =
        forward ? (listed ? (from + 1) % n : 0) : (listed ? (from + n - 1) % n : n - 1);

    Nearest nearest(n, start, forward);
    for (const Texts* texts : {&names_, &descriptions_, &paths_}) {
        nearest.offer([&](int lo, int hi) {
            return forward ? texts->firstIn(needle, lo, hi) : texts->lastIn(needle, lo, hi);
        });
    }
    if (!query.initials.empty()) {
        nearest.offer([&](int lo, int hi) {
            for (int k = 0; k < hi - lo; ++k) {
                const int i = forward ? lo + k : hi - 1 - k;
                if (initialsMatch(i, query, false)) return i;
            }
            return -1;
        });
    }
    return nearest.best();
}

}  // namespace quillory
