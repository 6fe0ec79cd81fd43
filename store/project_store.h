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
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// A project as a window showed it: where the list had it, and what it
// held. Index 0: no project was selected.
struct ShownProject {
    std::int32_t index = 0;
    StoredProject values;
};

// Where the project shown at index stands among projects 1 … end - 1, of
// which at(k) gives project k: at index while it holds what was shown
// there, else at the one index that holds exactly that, else nowhere (0).
template <class At>
std::int32_t whereNow(std::int32_t index, std::int32_t end, const StoredProject& shown, At&& at) {
    if (index >= 1 && index < end && at(index) == shown) return index;
    std::int32_t found = 0;
    for (std::int32_t k = 1; k < end; ++k) {
        if (at(k) != shown) continue;
        if (found != 0) return 0;
        found = k;
    }
    return found;
}

namespace ProjectStore {

std::filesystem::path filePath();

// The stored value, or fallback when the file, the section or the key is absent.
StoreResult<Text> readField(std::string_view section, std::int32_t index,
                            std::string_view fallback);
// The three values of the project at index, from one reading of the file.
StoreResult<StoredProject> readProject(std::int32_t index);
// The project a list showed at index, as the file holds it now: where the
// file holds exactly what the list showed (whereNow), else whatever the
// file holds at index.
StoreResult<ShownProject> readListed(std::int32_t index, const StoredProject& listed);
StoreResult<> writeField(std::string_view section, std::int32_t index, std::string_view value);

// Creates the empty catalogue on a first run (the file hidden). A file in
// which any of the three sections holds a key is never written.
StoreResult<> ensureInitialised();

// Hands each project's name and index to receiver in index order, and leaves
// endIndex at the index where the catalogue ends.
StoreResult<> scan(const std::function<void(const Text& name, std::int32_t index)>& receiver);
// What a walk listed: each project as the file held it at that reading.
// It keeps that reading's document, which the reading cache already holds,
// so keeping it costs nothing more and each project is read when asked for.
class Listing {
  public:
    // Project index, 1 … endIndex - 1 of that walk; nothing past its end.
    StoredProject project(std::int32_t index) const;

  private:
    friend struct ListingAccess;
    std::shared_ptr<const void> document_;
    std::int32_t end_ = 1;
};

// The same walk, with what it listed.
StoreResult<> scan(const std::function<void(const Text& name, std::int32_t index)>& receiver,
                   Listing& listed);

// How the file stands against what a walk listed: holding the bytes it was
// read from, the bytes this program last wrote to it, other bytes, or none
// at all (another program is rewriting it).
enum class SinceListed { unchanged, ours, changed, emptied };
StoreResult<SinceListed> sinceListed(const Listing& listed);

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
// The projects that a copy of the catalogue holds (a sync program's
// conflict copy), read from its bytes by the same engine and rules as the
// catalogue itself, in every encoding the catalogue may have; nothing when
// the bytes hold no key of the catalogue's sections: not a catalogue.
std::optional<std::vector<StoredProject>> projectsIn(std::string bytes);
// Those of projects that the catalogue does not hold, in their order. A
// project is held as often as the catalogue holds exactly its values, an
// absent value being no empty one: two alike beside one in the catalogue
// leave one.
StoreResult<std::vector<StoredProject>> notHeld(std::span<const StoredProject> projects);
// Adds those of projects that the catalogue does not hold (notHeld) at its
// end, as appendProjects does, in one transaction that decides under the
// lock which they are: one another program has added meanwhile is not added
// again. An absent value stays absent. How many were added.
StoreResult<std::int32_t> appendNotHeld(std::span<const StoredProject> projects);

// A change to a project a window showed (shown: what it showed at index)
// acts on that project where the file holds it now:
// - at index, while the project there still holds exactly what was shown;
// - otherwise wherever the catalogue holds exactly those values, when it
//   holds them once (another program added or removed projects before it);
// - otherwise nowhere: the change is refused (noProject) and writes nothing,
//   since the project was changed, removed, or cannot be told apart from a
//   copy of it.
// Without shown, the change acts at index as it is.
//
// Each returns the index it acted at.
StoreResult<std::int32_t> updateProject(std::int32_t index, std::string_view name,
                                        std::string_view brief, std::string_view path,
                                        const StoredProject* shown = nullptr);
// Removes the project, moving every later one down by one.
StoreResult<std::int32_t> removeProject(std::int32_t index, const StoredProject* shown = nullptr);

// Removes a half-written new version of the file left by a crash.
void removeLeftovers();

}  // namespace ProjectStore

}  // namespace quillory
