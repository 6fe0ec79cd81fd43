// Follows the folder that holds the catalogue, so the list can follow the
// file whoever changes it: another copy of the program, another program, a
// sync program replacing the file.
//
// A burst of changes (a commit writes a new file and renames it over the
// old one) gives one refresh, settleMs after its first change. A refresh
// that could not read the file (being replaced, locked, briefly absent) is
// run again after retryMs, or at the next change if that comes first.
#pragma once

#include <filesystem>
#include <functional>

namespace quillory::catalogueWatch {

inline constexpr int settleMs = 150;
inline constexpr int retryMs = 1000;

// Ends any watch before. refresh runs on the GUI thread; false when it
// could not read the file.
void start(const std::filesystem::path& folder, std::function<bool()> refresh);
void stop();

}  // namespace quillory::catalogueWatch
