#include "store/conflict_copies.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>
#include <regex>
#include <string>
#include <system_error>

namespace quillory::conflictCopies {
namespace {

// What each sync program puts between the catalogue's stem and its
// extension. The examples are those of the catalogue 配置信息.ini.
constexpr Pattern table[] = {
    // 配置信息.sync-conflict-20261201-153000-ABCDEFG.ini
    {"Syncthing", u8R"(\.sync-conflict-\d{8}-\d{6}-[A-Za-z0-9]+)"},
    // 配置信息 (张三's conflicted copy 2026-12-01).ini, and a second one of
    // the same day numbered inside or after the brackets: … 2026-12-01 (1)).ini
    // or … 2026-12-01) (1).ini
    {"Dropbox", u8R"( \(.+ conflicted copy \d{4}-\d{2}-\d{2}( \(\d+\))?\)( \(\d+\))?)"},
    // 配置信息 (conflicted copy 2026-12-01 153000).ini
    {"Nextcloud, ownCloud", u8R"( \(conflicted copy \d{4}-\d{2}-\d{2} \d{6}\))"},
    // 配置信息_conflict-20261201-153000.ini (ownCloud before version 10.8)
    {"ownCloud", u8R"(_conflict-\d{8}-\d{6})"},
    // 配置信息-DESKTOP-AB12CD3.ini: the computer's name as Windows gives it
    // (NetBIOS: at most 15 capital letters, digits and hyphens)
    {"OneDrive", u8R"(-[A-Z0-9][A-Z0-9-]{0,14})"},
    // 配置信息(冲突1).ini, 配置信息 (冲突副本 2026-12-01 15.30.00).ini, with
    // ASCII or full-width brackets (坚果云, 百度网盘 and others)
    {"坚果云, 百度网盘", u8R"( ?(\(|（)冲突.*(\)|）))"},
};

std::string bytesOf(std::u8string_view s) {
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

const std::vector<std::regex>& compiled() {
    static const std::vector<std::regex> regexes = [] {
        std::vector<std::regex> all;
        for (const Pattern& p : table) all.emplace_back(bytesOf(p.middle));
        return all;
    }();
    return regexes;
}

// The name in UTF-8; nothing for a name that is not valid text (a Windows
// name with a lone surrogate), which no sync program makes.
std::optional<std::string> utf8Of(const std::filesystem::path& name) {
    try {
        return bytesOf(name.u8string());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A name as the platform compares it: Windows folds case. The catalogue's
// own stem and extension are ASCII or Chinese, so folding ASCII is enough.
std::string comparable(std::string name) {
#ifdef _WIN32
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
#endif
    return name;
}

void addBeside(const std::filesystem::path& catalogue, std::vector<std::filesystem::path>& found) {
    std::error_code ec;
    const auto name = catalogue.filename();
    for (std::filesystem::directory_iterator it(files::folderOf(catalogue), ec), end;
         !ec && it != end; it.increment(ec)) {
        if (!match(name, it->path().filename())) continue;
        std::error_code kind;
        if (it->symlink_status(kind).type() != std::filesystem::file_type::regular) continue;
        found.push_back(it->path());
    }
}

}  // namespace

std::span<const Pattern> patterns() {
    return table;
}

const Pattern* match(const std::filesystem::path& catalogueName,
                     const std::filesystem::path& name) {
    const auto catalogue = catalogueName.filename();
    const auto stem = utf8Of(catalogue.stem()), extension = utf8Of(catalogue.extension());
    const auto candidate = utf8Of(name.filename());
    if (!stem || !extension || !candidate) return nullptr;
    const std::string folded = comparable(*candidate);
    if (folded.size() <= stem->size() + extension->size() ||
        !folded.starts_with(comparable(*stem)) || !folded.ends_with(comparable(*extension))) {
        return nullptr;
    }
    const std::string middle =
        candidate->substr(stem->size(), candidate->size() - stem->size() - extension->size());
    const auto& regexes = compiled();
    for (size_t i = 0; i < regexes.size(); ++i)
        if (std::regex_match(middle, regexes[i])) return &table[i];
    return nullptr;
}

std::vector<std::filesystem::path> beside(const std::filesystem::path& catalogue) {
    std::vector<std::filesystem::path> found;
    addBeside(catalogue, found);
    std::error_code ec;
    if (std::filesystem::is_symlink(catalogue, ec)) {
        if (const auto real = files::realFileOf(catalogue); !real.empty()) addBeside(real, found);
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

std::filesystem::path mergedName(const std::filesystem::path& copy, int attempt) {
    auto name = copy;
    name += ".merged";
    if (attempt > 1) name += "-" + std::to_string(attempt);
    return name;
}

files::FileResult<std::filesystem::path> moveAside(const std::filesystem::path& copy) {
    constexpr int attempts = 100;
    for (int attempt = 1;; ++attempt) {
        const auto to = mergedName(copy, attempt);
        auto moved = files::renameNew(copy, to);
        if (moved) return to;
        if (moved.error().code != EEXIST || attempt == attempts) return moved.error();
    }
}

}  // namespace quillory::conflictCopies
