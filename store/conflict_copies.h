// Conflict copies: when the catalogue was changed on two machines at once, a
// sync program keeps one version under the catalogue's name and the other
// beside it under a name of its own making. These are found here by their
// names, and moved out of the way once their projects have been merged.
#pragma once

#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "store/profile_file.h"

namespace quillory::conflictCopies {

// One way of naming a conflict copy. A copy's name is the catalogue's stem
// ("配置信息"), then what middle matches (a regular expression, ECMAScript,
// over the name in UTF-8), then the catalogue's extension (".ini").
struct Pattern {
    std::string_view program;  // the sync programs that name copies so
    std::u8string_view middle;
};

// Every pattern, in the order they are tried.
std::span<const Pattern> patterns();

// The pattern by which name (a file name, no folder) is a conflict copy of
// the catalogue named catalogueName; null when it is none. Names are
// compared as the platform compares them: the stem and the extension
// without regard to case on Windows, exactly on POSIX. The catalogue
// itself, its lock file, its temporary files and a copy moved aside are
// never one.
const Pattern* match(const std::filesystem::path& catalogueName, const std::filesystem::path& name);

// The conflict copies of catalogue that lie beside it, by name: plain files
// only (no folder, nothing inside one, no symbolic link), in name order.
// Where catalogue is a symbolic link, the copies beside the file it leads to,
// named after that file, are found too.
std::vector<std::filesystem::path> beside(const std::filesystem::path& catalogue);

// What a merged copy is renamed to: "<name>.merged", which no pattern takes,
// or "<name>.merged-2", "-3" … while that name is taken.
std::filesystem::path mergedName(const std::filesystem::path& copy, int attempt);

// Renames copy to the first of its merged names that is free; never replaces
// a file and never deletes one. The name it now has.
files::FileResult<std::filesystem::path> moveAside(const std::filesystem::path& copy);

}  // namespace quillory::conflictCopies
