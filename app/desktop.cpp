#include "app/desktop.h"

#include <algorithm>
#include <fstream>
#include <string>

#include "app/state.h"
#include "store/gbk_codec.h"

namespace quillory::desktop {
namespace {

constexpr bool windowsPaths = std::filesystem::path::preferred_separator == '\\';

bool separator(char32_t c) {
    return c == '/' || (windowsPaths && c == '\\');
}

// Windows takes a path that begins with two separators as absolute: a
// share ("\\server\share") or the long form ("\\?\C:\..."). The standard
// library of MinGW reads such a path as relative.
bool fromWindowsRoot(const std::filesystem::path& path) {
    const auto& s = path.native();
    return windowsPaths && s.size() >= 2 && separator(s[0]) && separator(s[1]);
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool sameLetters(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

// The types Windows' shell runs when it opens them: programs, scripts,
// installers, shortcuts and the like.
constexpr std::string_view windowsProgramTypes[] = {
    ".exe",
    ".com",
    ".bat",
    ".cmd",
    ".scr",
    ".pif",
    ".lnk",
    ".url",
    ".website",
    ".js",
    ".jse",
    ".vbs",
    ".vbe",
    ".vb",
    ".wsf",
    ".wsh",
    ".ws",
    ".wsc",
    ".sct",
    ".hta",
    ".msi",
    ".msp",
    ".mst",
    ".ps1",
    ".psm1",
    ".psd1",
    ".ps1xml",
    ".reg",
    ".cpl",
    ".msc",
    ".inf",
    ".scf",
    ".shb",
    ".shs",
    ".jar",
    ".chm",
    ".hlp",
    ".ins",
    ".isp",
    ".job",
    ".gadget",
    ".xbap",
    ".application",
    ".appx",
    ".msix",
    ".appref-ms",
    ".settingcontent-ms",
    ".diagcab",
    ".library-ms",
};

}  // namespace

std::filesystem::path resolve(std::string_view storedPath) {
    const std::string utf8 = codec::gbkToUtf8(storedPath);
    std::filesystem::path path(std::u8string(utf8.begin(), utf8.end()));
    if (!path.empty() && path.is_relative() && !fromWindowsRoot(path)) {
        path = catalogueFolder() / path;
    }
    return path;
}

std::filesystem::path trimmed(const std::filesystem::path& path) {
    std::filesystem::path out = path;
    while (out.has_relative_path() && (out.filename().empty() || out.filename() == ".")) {
        out = out.parent_path();
    }
    return out;
}

bool runsOnWindows(std::u8string_view path, std::string_view pathExt) {
    // The last step of the path, as Windows reads it.
    std::string name(path.begin(), path.end());
    for (;;) {
        while (!name.empty() && (name.back() == '\\' || name.back() == '/')) name.pop_back();
        const size_t start = name.find_last_of("\\/") + 1;
        std::string step = name.substr(start);
        if (step == ".") {
            name.resize(start);
            continue;
        }
        name = step;
        break;
    }
    if (name == "..") return false;  // a folder
    if (const size_t stream = name.find(':'); stream != std::string::npos) name.resize(stream);
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string_view type = std::string_view(name).substr(dot);
    if (std::ranges::any_of(windowsProgramTypes,
                            [&](std::string_view t) { return sameLetters(t, type); })) {
        return true;
    }
    for (size_t at = 0; at <= pathExt.size();) {
        size_t end = pathExt.find(';', at);
        if (end == std::string_view::npos) end = pathExt.size();
        if (end > at && sameLetters(pathExt.substr(at, end - at), type)) return true;
        at = end + 1;
    }
    return false;
}

bool runsOnLinux(const std::filesystem::path& path) {
    using std::filesystem::perms;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || std::filesystem::is_directory(status)) return false;
    const std::string type = trimmed(path).extension().string();
    if (sameLetters(type, ".desktop")) return true;
    if ((status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) !=
        perms::none) {
        return true;
    }
    std::ifstream file(path, std::ios::binary);
    char start[2] = {};
    return file.read(start, 2) && start[0] == '#' && start[1] == '!';
}

}  // namespace quillory::desktop
