/*
 * Names the snapshot files kept beside a catalogue in a folder named after it, and reads those
 * names back. A name holds the UTC moment it was made, to the millisecond, then a sequence number,
 * a project count and what changed; nameOf writes exactly the form parse accepts, so a listed
 * file's fields come from its name alone. list gathers the parsable regular files of the folder
 * newest first, and toPrune takes that order to pick the ones to remove. now gives the time in
 * milliseconds since 1970, from a clock that setClock can replace.
 */
#include "store/catalogue_versions.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <system_error>
#include <thread>  // the system clock: <chrono> itself holds a text GBK cannot
#include <utility>

namespace quillory::versions {
namespace {

constexpr std::int64_t msPerDay = 24LL * 60 * 60 * 1000;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and
// back (the civil-date algorithms of the C++ calendar's reference
// implementation, which <chrono> would give were it usable here).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Counting years from March puts the leap day last in the year. Traced for 1970-01-01: y
    // becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097 + 135080 - 719468 gives 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

struct Civil {
    std::int64_t y;
    unsigned m, d;
};

// The inverse of daysFromCivil, again with years starting in March; the day count is shifted so
// that 0 is 0000-03-01 before the era split.
Civil civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {std::int64_t(yoe) + era * 400 + (m <= 2), m, d};
}

void appendDigits(std::string& out, std::int64_t value, int width) {
    std::string digits = std::to_string(value);
    if (digits.size() < size_t(width)) out.append(size_t(width) - digits.size(), '0');
    out += digits;
}

// Reads a fixed number of decimal digits, or any number of them (width 0,
// at least one, no leading zero but for 0 itself).
bool takeDigits(std::string_view& s, int width, std::int64_t& value) {
    size_t n = 0;
    while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
    // Width 0 with no digit, or a fixed width with too few, fails; with more digits than a fixed
    // width, only width of them are taken.
    if (width > 0 ? n < size_t(width) : n == 0) return false;
    if (width > 0) n = size_t(width);
    // A count such as "007" is refused, keeping one spelling per number; the 10-digit cap keeps
    // from_chars well within std::int64_t.
    if (width == 0 && (n > 10 || (n > 1 && s[0] == '0'))) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + n, value);
    if (ec != std::errc()) return false;
    s.remove_prefix(n);
    return true;
}

bool take(std::string_view& s, std::string_view word) {
    if (!s.starts_with(word)) return false;
    s.remove_prefix(word.size());
    return true;
}

// No word is the start of another, so the first match in parse is the only possible one.
constexpr std::pair<What::Kind, std::string_view> kindWords[] = {
    {What::Kind::changed, "changed"},
    {What::Kind::added, "added"},
    {What::Kind::modified, "modified"},
    {What::Kind::deleted, "deleted"},
};

// A function-local static; an empty function means the system clock, so setClock with an empty
// function restores it.
std::function<std::int64_t()>& clockInUse() {
    static std::function<std::int64_t()> clock;
    return clock;
}

}  // namespace

std::filesystem::path folderOf(const std::filesystem::path& catalogue) {
    auto folder = catalogue;
    folder += ".versions";
    return folder;
}

std::filesystem::path nameOf(std::int64_t madeMs, int sequence, std::int32_t projects,
                             const What& what) {
    // Division rounded down, so times before 1970 still get a time of day in range: madeMs -1
    // gives day -1 and ms 86399999, written 19691231T235959999Z.
    const std::int64_t days = madeMs >= 0 ? madeMs / msPerDay : (madeMs - msPerDay + 1) / msPerDay;
    const std::int64_t ms = madeMs - days * msPerDay;
    const Civil date = civilFromDays(days);
    std::string name;
    appendDigits(name, date.y, 4);
    appendDigits(name, date.m, 2);
    appendDigits(name, date.d, 2);
    name += 'T';
    appendDigits(name, ms / 3'600'000, 2);
    appendDigits(name, ms / 60'000 % 60, 2);
    appendDigits(name, ms / 1000 % 60, 2);
    appendDigits(name, ms % 1000, 3);
    name += "Z-" + std::to_string(sequence) + ".n" + std::to_string(projects) + '.';
    for (const auto& [kind, word] : kindWords) {
        if (kind == what.kind) name += word;
    }
    // A range with first 0 is left out, and last only when above first; parse reads an absent
    // range as 0 and 0, and a single number as first equal to last.
    if (what.first > 0) {
        name += '-' + std::to_string(what.first);
        if (what.last > what.first) name += '-' + std::to_string(what.last);
    }
    name += ".ini";
    return name;
}

std::optional<Version> parse(const std::filesystem::path& file) {
    const std::u8string u8 = file.filename().u8string();
    std::string_view s(reinterpret_cast<const char*>(u8.data()), u8.size());
    std::int64_t y, mo, d, h, mi, sec, ms, sequence, projects;
    if (!takeDigits(s, 4, y) || !takeDigits(s, 2, mo) || !takeDigits(s, 2, d) || !take(s, "T") ||
        !takeDigits(s, 2, h) || !takeDigits(s, 2, mi) || !takeDigits(s, 2, sec) ||
        !takeDigits(s, 3, ms) || !take(s, "Z-") || !takeDigits(s, 0, sequence) || !take(s, ".n") ||
        !takeDigits(s, 0, projects) || !take(s, ".")) {
        return std::nullopt;
    }
    // The day is checked only against 31, not against the month's length.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 59 ||
        sequence > INT32_MAX || projects > INT32_MAX) {
        return std::nullopt;
    }
    Version v;
    v.file = file;
    v.madeMs = daysFromCivil(y, unsigned(mo), unsigned(d)) * msPerDay + h * 3'600'000 +
               mi * 60'000 + sec * 1000 + ms;
    v.sequence = int(sequence);
    v.projects = std::int32_t(projects);
    bool known = false;
    for (const auto& [kind, word] : kindWords) {
        if (take(s, word)) {
            v.what.kind = kind;
            known = true;
            break;
        }
    }
    if (!known) return std::nullopt;
    std::int64_t first = 0, last = 0;
    if (take(s, "-")) {
        if (!takeDigits(s, 0, first) || first < 1 || first > INT32_MAX) return std::nullopt;
        last = first;
        if (take(s, "-") && (!takeDigits(s, 0, last) || last <= first || last > INT32_MAX))
            return std::nullopt;
    }
    if (s != ".ini") return std::nullopt;
    v.what.first = std::int32_t(first);
    v.what.last = std::int32_t(last);
    return v;
}

std::vector<Version> list(const std::filesystem::path& catalogue) {
    std::vector<Version> found;
    std::error_code ec;
    // With the error code form, a missing or unreadable folder ends the loop at once and the list
    // comes back empty.
    for (const auto& entry : std::filesystem::directory_iterator(folderOf(catalogue), ec)) {
        auto v = parse(entry.path());
        if (!v || !entry.is_regular_file(ec)) continue;
        v->size = entry.file_size(ec);
        if (ec) v->size = 0;
        found.push_back(std::move(*v));
    }
    std::sort(found.begin(), found.end(), [](const Version& a, const Version& b) {
        // Equal times are ordered by the higher sequence first.
        return a.madeMs != b.madeMs ? a.madeMs > b.madeMs : a.sequence > b.sequence;
    });
    return found;
}

std::vector<Version> toPrune(const std::vector<Version>& newestFirst, std::int64_t nowMs,
                             const Bounds& bounds) {
    std::uint64_t total = 0;
    size_t kept = 0;
    for (const Version& v : newestFirst) {
        total += v.size;
        const bool young = nowMs - v.madeMs <= bounds.keepMs;
        // The first keepNewest are always kept; after them a version stays only while it is within
        // keepMs of now and the running total, which counts every newer version, is within
        // maxBytes. Example: keepNewest 2, three versions of 10 bytes, maxBytes 25: the third
        // brings the total to 30, so it and all older ones go.
        if (kept >= bounds.keepNewest && !(young && total <= bounds.maxBytes)) break;
        ++kept;
    }
    // Once one goes, every older one goes too: the kept ones are the newest.
    return {newestFirst.rbegin(), newestFirst.rend() - std::ptrdiff_t(kept)};
}

void setClock(std::function<std::int64_t()> clock) {
    clockInUse() = std::move(clock);
}

std::int64_t now() {
    // A set clock is used as it is, with no check that it moves forward.
    if (const auto& clock = clockInUse()) return clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace quillory::versions
