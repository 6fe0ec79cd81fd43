// The catalogue of projects in its file, beside the executable or in the
// user's data folder (store/catalogue_location.h).
//
// Each operation works on one fresh reading of the file. A reading keeps the
// document it parsed, and takes it again only while the file holds exactly
// the bytes it was parsed from. A change runs as one transaction: under the lock the file is
// read, every write of the operation is applied to it, and the new version is
// committed in one atomic replacement, or not at all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "app/texts.h"
#include "store/failure.h"
#include "store/result.h"

namespace quillory {

template <class T = void>
using StoreResult = Result<T, Failure>;

// A project's three values as read; an absent key is nothing.
struct StoredProject {
    std::optional<Text> name, brief, path;
    bool operator==(const StoredProject&) const = default;
};

namespace ProjectStore {

std::filesystem::path filePath();

// The stored value, or fallback when the file, the section or the key is absent.
StoreResult<Text> readField(std::string_view section, std::int32_t index,
                            std::string_view fallback);
// The three values of the project at index, from one reading of the file.
StoreResult<StoredProject> readProject(std::int32_t index);
StoreResult<> writeField(std::string_view section, std::int32_t index, std::string_view value);

// Creates the empty catalogue on a first run (the file hidden). A file in
// which any of the three sections holds a key is never written.
StoreResult<> ensureInitialised();

// Hands each project's name and index to receiver in index order, and leaves
// endIndex at the index where the catalogue ends.
StoreResult<> scan(const std::function<void(const Text& name, std::int32_t index)>& receiver);

// Hands each listed project's index and stored path to receiver, in index
// order, from one reading of the file; a project without a path is skipped.
StoreResult<> paths(const std::function<void(std::int32_t index, const Text& path)>& receiver);

// Hands each listed project's index and values to receiver, in index
// order, from one reading of the file.
StoreResult<> projects(
    const std::function<void(std::int32_t index, const StoredProject& project)>& receiver);
// Adds a project at the catalogue's real end, whatever endIndex says.
StoreResult<> appendProject(std::string_view name, std::string_view brief, std::string_view path);
// Adds the projects in this order, in one transaction: all of them, or
// none.
struct NewProject {
    std::string_view name, brief, path;
};
StoreResult<> appendProjects(std::span<const NewProject> projects);
// With shown, the change is refused (noProject) unless the project at the
// index still holds exactly what the window showed.
StoreResult<> updateProject(std::int32_t index, std::string_view name, std::string_view brief,
                            std::string_view path, const StoredProject* shown = nullptr);
// Removes the project at selectedIndex, moving every later one down by one.
StoreResult<> removeProject(const StoredProject* shown = nullptr);

// Removes a half-written new version of the file left by a crash.
void removeLeftovers();

}  // namespace ProjectStore

}  // namespace quillory
