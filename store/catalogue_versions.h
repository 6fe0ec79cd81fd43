// Earlier versions of the catalogue, kept in a folder beside it.
//
// Before each change replaces the catalogue, the file being replaced is kept
// in "<catalogue>.versions" (配置信息.ini.versions): a hard link of it where
// the file system allows, a copy otherwise, made and flushed before the
// replacement, so that a crash between the two leaves one version too many
// and never one too few. The folder is hidden as the catalogue is (the
// Windows attribute; on Linux the FAT attribute where the file system has
// it). Each version's file name says when it was kept, how many projects it
// held and, where this program made the change, what the change was:
//
//   20261213T111133123Z-0.n3.deleted-2.ini
//   <UTC time, ms>     -<n>.n<projects>.<added|modified|deleted|changed>[-<first>[-<last>]].ini
//
// n tells apart versions kept in the same millisecond. Only names of exactly
// this form are versions: nothing else in the folder is ever listed, read as
// one or pruned.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillory::versions {

// What a change did to the catalogue, where this program made it: the
// projects first … last were added, modified or deleted. changed: a change
// of another kind (the first-run initialisation, a single value).
struct What {
    enum class Kind { changed, added, modified, deleted };
    Kind kind = Kind::changed;
    std::int32_t first = 0, last = 0;  // 0: no project named
    bool operator==(const What&) const = default;
};

struct Version {
    std::filesystem::path file;
    std::int64_t madeMs = 0;    // when it was kept: milliseconds since 1970, UTC
    int sequence = 0;           // n above
    std::int32_t projects = 0;  // how many projects it holds
    What what;                  // the change made to this version
    std::uint64_t size = 0;     // bytes
};

// The folder of the catalogue's versions.
std::filesystem::path folderOf(const std::filesystem::path& catalogue);

// A version's file name, and back; nothing for a name of any other form.
std::filesystem::path nameOf(std::int64_t madeMs, int sequence, std::int32_t projects,
                             const What& what);
std::optional<Version> parse(const std::filesystem::path& file);

// The catalogue's versions, newest first (by time, then n); none where the
// folder is missing or cannot be read.
std::vector<Version> list(const std::filesystem::path& catalogue);

// How many are kept: the newest keepNewest always; beyond them every version
// younger than keepMs while all kept versions together stay within maxBytes.
// The rest, the oldest, are pruned.
struct Bounds {
    size_t keepNewest = 50;
    std::int64_t keepMs = 30LL * 24 * 60 * 60 * 1000;
    std::uint64_t maxBytes = 256ULL << 20;
};

// Of versions (newest first), those to prune at nowMs, oldest first.
std::vector<Version> toPrune(const std::vector<Version>& newestFirst, std::int64_t nowMs,
                             const Bounds& bounds = {});

// The clock versions are named by: milliseconds since 1970, UTC. Tests set
// their own; an empty function restores the system's.
void setClock(std::function<std::int64_t()> clock);
std::int64_t now();

}  // namespace quillory::versions
