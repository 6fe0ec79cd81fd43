#include "store/project_store.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/state.h"
#include "store/catalogue_location.h"
#include "store/file_failure.h"
#include "store/gbk_codec.h"
#include "store/profile.h"
#include "store/profile_file.h"

namespace quillory {
namespace {

using profile::Document;
using namespace texts;

constexpr std::string_view sections[] = {nameSection, briefSection, pathSection};

std::string keyOf(std::int32_t index) {
    return std::to_string(index);
}

Failure refusal(std::string_view message, Failure::Kind kind = Failure::Kind::refused) {
    return Failure{kind, 0, Text(message)};
}

const char endMarkerAsName[] = "项目名不能为“没了”。";
const char changedElsewhere[] = "该项目已被其他程序修改或删除，请更新列表后重试。";
const char catalogueFull[] = "项目编号已用到最大，无法再添加项目。";

// Whether a change may be written into the file: one that holds any of the
// catalogue's sections, or nothing yet but blank lines, section headers and
// comments (an empty file too). Anything else (the file a link leads to by
// mistake, another program's settings) is never written into.
bool mayChange(const Document& doc) {
    for (auto section : sections) {
        if (doc.hasSection(section)) return true;
    }
    return !doc.holdsEntries();
}

bool holdsCatalogue(const Document& doc) {
    for (auto section : sections) {
        if (doc.sectionHasKeys(section)) return true;
    }
    return false;
}

// A file without a byte-order mark is GBK, unless it holds none of the
// catalogue's sections in GBK and is UTF-8 that does: what current editors
// save. It is then read, and written back, as UTF-8.
// Either way the document's bytes() are the file's.
Document parseCatalogue(std::string bytes) {
    Document doc = Document::parse(std::move(bytes));
    if (doc.encoding() != profile::Encoding::gbk || holdsCatalogue(doc)) return doc;
    if (!codec::isUtf8(doc.bytes())) return doc;
    Document utf8 = Document::parse(doc.bytes(), profile::Encoding::utf8);
    return holdsCatalogue(utf8) ? std::move(utf8) : std::move(doc);
}

StoreResult<Document> load() {
    auto snapshot = files::readWhole(ProjectStore::filePath());
    if (!snapshot) return fileFailure(snapshot.error());
    return parseCatalogue(std::move(snapshot.value().bytes));
}

// The document of the last reading, kept for the readings that follow: a
// start initialises, walks and checks the same file, and every selection
// reads two of its values. While the file holds exactly the bytes it was
// parsed from, parsing them again would give the same document. Readings
// take turns (a document builds its indexes as it is read); a reading
// within a reading keeps its own copy alive. Changes always parse afresh,
// under the file's lock.
std::recursive_mutex lastReadingTurn;
std::shared_ptr<const Document> lastReading;

// A fresh reading of the file: read runs on its document.
template <class Read>
auto reading(Read&& read) -> decltype(read(std::declval<const Document&>())) {
    auto snapshot = files::readWhole(ProjectStore::filePath());
    if (!snapshot) return fileFailure(snapshot.error());
    std::lock_guard turn(lastReadingTurn);
    std::string& bytes = snapshot.value().bytes;
    if (!lastReading || lastReading->bytes() != bytes)
        lastReading = std::make_shared<const Document>(parseCatalogue(std::move(bytes)));
    const std::shared_ptr<const Document> doc = lastReading;
    return read(*doc);
}

// Where the catalogue ends: at the first name that is the end marker, after
// the highest name key, or where names go missing for too long. A walk lists
// at most maximumMissing missing names in all; a run of missing names that
// would take it past that bound ends the catalogue where the run begins, so a
// stray huge key never makes it list millions of "错误" items.
constexpr std::int32_t maximumMissing = 1000;

std::int32_t realEnd(const Document& doc) {
    const std::int32_t marker = doc.firstIndexHolding(nameSection, endMarker);
    std::int32_t expected = 1, missing = 0;
    for (std::int32_t index : doc.indexes(nameSection)) {
        if (index - expected > maximumMissing - missing) return expected;
        missing += index - expected;
        if (index == marker || index == INT32_MAX) return index;
        expected = index + 1;
    }
    return expected;
}

// What this program last wrote to the file: while the file holds it, the
// windows show the change as their own steps say, not when the folder
// reports it.
std::string lastCommit;

// One transaction: lock, read afresh, edit, commit once if anything changed.
template <class Edit>
StoreResult<> change(Edit&& edit, files::Hidden hidden = files::Hidden::keep) {
    const auto path = ProjectStore::filePath();
    auto held = files::lock(path);
    if (!held) return fileFailure(held.error());
    auto doc = load();
    if (!doc) return doc.error();
    if (!mayChange(doc.value())) return notACatalogue(path);
    StoreResult<> edited = edit(doc.value());
    if (!edited || !doc.value().modified()) return edited;
    std::string bytes = doc.value().serialise();
    auto committed = files::commit(path, bytes, hidden);
    if (!committed) return fileFailure(committed.error());
    lastCommit = std::move(bytes);
    return {};
}

StoredProject projectAt(const Document& doc, std::int32_t index) {
    const std::string key = keyOf(index);
    return {doc.get(nameSection, key), doc.get(briefSection, key), doc.get(pathSection, key)};
}

// Where the change to the project a window showed applies now (see the
// header); a refusal when the file no longer holds it unmistakably.
StoreResult<std::int32_t> whereShown(const Document& doc, std::int32_t index,
                                     const StoredProject* shown, std::string_view noSelection) {
    const std::int32_t end = realEnd(doc);
    if (index < 1 || (shown == nullptr && index >= end))
        return refusal(noSelection, Failure::Kind::noProject);
    if (shown == nullptr) return index;
    const std::int32_t now =
        whereNow(index, end, *shown, [&](std::int32_t k) { return projectAt(doc, k); });
    if (now == 0) return refusal(changedElsewhere, Failure::Kind::noProject);
    return now;
}

bool needsInitialising(const Document& doc) {
    if (doc.get(briefSection, "1").value_or(Text(error)) != error) return false;
    for (auto section : sections) {
        if (doc.sectionHasKeys(section)) return false;
    }
    return true;
}

// A project's three values to append; an absent one is left absent.
using Values = std::array<std::optional<std::string_view>, 3>;

// Appends one project at the catalogue's real end in the document.
StoreResult<> appendTo(Document& doc, const Values& values) {
    const std::int32_t k = realEnd(doc);
    if (k == INT32_MAX) return refusal(catalogueFull);
    // Projects hidden behind an end marker in the middle (files written
    // before such names were refused): everything above the end moves up
    // one, so the new end marker lands on none of them.
    auto behind = doc.get(nameSection, keyOf(k + 1));
    if (behind && *behind != endMarker) {
        for (auto section : sections) {
            // Every key j > k + 1 takes the value of j - 1, present or not:
            // the keys to visit are those held and the ones just above them.
            const auto held = doc.indexes(section);
            if (!held.empty() && held.back() == INT32_MAX) return refusal(catalogueFull);
            std::vector<std::int32_t> targets;
            for (std::int32_t j : held) {
                if (j > k + 1) targets.push_back(j);
                if (j > k) targets.push_back(j + 1);
            }
            std::sort(targets.begin(), targets.end(), std::greater<>());
            targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
            for (std::int32_t j : targets) doc.copy(section, keyOf(j - 1), keyOf(j));
        }
    }
    for (size_t s = 0; s < 3; ++s) {
        if (values[s]) {
            doc.set(sections[s], keyOf(k), *values[s]);
        } else {
            doc.remove(sections[s], keyOf(k));
        }
        doc.set(sections[s], keyOf(k + 1), endMarker);
    }
    return {};
}

std::vector<StoredProject> projectsOf(const Document& doc) {
    const std::int32_t end = realEnd(doc);
    std::vector<StoredProject> all;
    all.reserve(size_t(end - 1));
    for (std::int32_t index = 1; index < end; ++index) all.push_back(projectAt(doc, index));
    return all;
}

// Those of projects the document does not hold, each held as often as the
// document holds it.
std::vector<StoredProject> missingFrom(const Document& doc,
                                       std::span<const StoredProject> projects) {
    const auto order = [](const StoredProject& a, const StoredProject& b) {
        return std::tie(a.name, a.brief, a.path) < std::tie(b.name, b.brief, b.path);
    };
    std::map<StoredProject, int, decltype(order)> held(order);
    for (StoredProject& p : projectsOf(doc)) ++held[std::move(p)];
    std::vector<StoredProject> missing;
    for (const StoredProject& p : projects) {
        auto found = held.find(p);
        if (found != held.end() && found->second > 0) {
            --found->second;
        } else {
            missing.push_back(p);
        }
    }
    return missing;
}

}  // namespace

namespace ProjectStore {

std::filesystem::path filePath() {
    return catalogueFolder() / location::catalogueName;
}

StoreResult<Text> readField(std::string_view section, std::int32_t index,
                            std::string_view fallback) {
    return reading([&](const Document& doc) -> StoreResult<Text> {
        return doc.get(section, keyOf(index)).value_or(Text(fallback));
    });
}

StoreResult<StoredProject> readProject(std::int32_t index) {
    return reading(
        [&](const Document& doc) -> StoreResult<StoredProject> { return projectAt(doc, index); });
}

StoreResult<ShownProject> readListed(std::int32_t index, const StoredProject& listed) {
    return reading([&](const Document& doc) -> StoreResult<ShownProject> {
        const auto at = [&](std::int32_t k) { return projectAt(doc, k); };
        if (const std::int32_t now = whereNow(index, realEnd(doc), listed, at)) {
            return ShownProject{now, listed};
        }
        return ShownProject{index, at(index)};
    });
}

StoreResult<> writeField(std::string_view section, std::int32_t index, std::string_view value) {
    return change([&](Document& doc) -> StoreResult<> {
        if (section == nameSection && value == endMarker && index >= 1 && index < realEnd(doc)) {
            return refusal(endMarkerAsName);
        }
        doc.set(section, keyOf(index), value);
        return {};
    });
}

StoreResult<> ensureInitialised() {
    auto needed =
        reading([](const Document& doc) -> StoreResult<bool> { return needsInitialising(doc); });
    if (!needed) return needed.error();
    if (!needed.value()) return {};
    return change(
        [](Document& fresh) -> StoreResult<> {
            if (!needsInitialising(fresh)) return {};
            for (auto section : sections) fresh.set(section, "1", endMarker);
            return {};
        },
        files::Hidden::set);
}

StoreResult<> scan(const std::function<void(const Text&, std::int32_t)>& receiver) {
    Listing unused;
    return scan(receiver, unused);
}

StoredProject Listing::project(std::int32_t index) const {
    if (!document_ || index < 1 || index >= end_) return {};
    // A document builds its indexes as it is read: readings take turns.
    std::lock_guard turn(lastReadingTurn);
    return projectAt(*static_cast<const Document*>(document_.get()), index);
}

struct ListingAccess {
    static void set(Listing& listing, std::shared_ptr<const Document> doc, std::int32_t end) {
        listing.document_ = std::move(doc);
        listing.end_ = end;
    }
    static const Document* document(const Listing& listing) {
        return static_cast<const Document*>(listing.document_.get());
    }
};

StoreResult<> scan(const std::function<void(const Text&, std::int32_t)>& receiver,
                   Listing& listed) {
    endIndex = 1;
    auto walked = reading([&](const Document& doc) -> StoreResult<> {
        const std::int32_t end = realEnd(doc);
        for (;; ++endIndex) {
            scanText = doc.get(nameSection, keyOf(endIndex)).value_or(Text(error));
            if (endIndex == end) break;
            receiver(scanText, endIndex);
        }
        if (lastReading.get() == &doc) ListingAccess::set(listed, lastReading, end);
        return {};
    });
    if (!walked) scanText = error;
    return walked;
}

StoreResult<SinceListed> sinceListed(const Listing& listed) {
    return reading([&](const Document& doc) -> StoreResult<SinceListed> {
        if (doc.bytes().empty()) return SinceListed::emptied;
        if (doc.bytes() == lastCommit) return SinceListed::ours;
        const Document* before = ListingAccess::document(listed);
        // The reading cache gives back the very document while the bytes
        // are the same; only another document needs its bytes compared.
        const bool same = before == &doc || (before && before->bytes() == doc.bytes());
        return same ? SinceListed::unchanged : SinceListed::changed;
    });
}

StoreResult<> paths(const std::function<void(std::int32_t, const Text&)>& receiver) {
    return reading([&](const Document& doc) -> StoreResult<> {
        const std::int32_t end = realEnd(doc);
        Text path;
        for (std::int32_t index = 1; index < end; ++index) {
            if (doc.get(pathSection, keyOf(index), path)) receiver(index, path);
        }
        return {};
    });
}

StoreResult<> projects(const std::function<void(std::int32_t, const StoredProject&)>& receiver) {
    return reading([&](const Document& doc) -> StoreResult<> {
        const std::int32_t end = realEnd(doc);
        for (std::int32_t index = 1; index < end; ++index) receiver(index, projectAt(doc, index));
        return {};
    });
}

StoreResult<> appendProject(std::string_view name, std::string_view brief, std::string_view path) {
    const NewProject one[] = {{name, brief, path}};
    return appendProjects(one);
}

StoreResult<> appendProjects(std::span<const NewProject> projects) {
    for (const NewProject& p : projects)
        if (p.name == endMarker) return refusal(endMarkerAsName);
    return change([&](Document& doc) -> StoreResult<> {
        for (const NewProject& p : projects) {
            if (auto added = appendTo(doc, {p.name, p.brief, p.path}); !added) return added;
        }
        return {};
    });
}

std::optional<std::vector<StoredProject>> projectsIn(std::string bytes) {
    const Document doc = parseCatalogue(std::move(bytes));
    if (!holdsCatalogue(doc)) return std::nullopt;
    return projectsOf(doc);
}

StoreResult<std::vector<StoredProject>> notHeld(std::span<const StoredProject> projects) {
    return reading([&](const Document& doc) -> StoreResult<std::vector<StoredProject>> {
        return missingFrom(doc, projects);
    });
}

StoreResult<std::int32_t> appendNotHeld(std::span<const StoredProject> projects) {
    for (const StoredProject& p : projects)
        if (p.name == endMarker) return refusal(endMarkerAsName);
    std::int32_t added = 0;
    auto appended = change([&](Document& doc) -> StoreResult<> {
        for (const StoredProject& p : missingFrom(doc, projects)) {
            const auto value = [](const std::optional<Text>& v) {
                return v ? std::optional<std::string_view>(*v) : std::nullopt;
            };
            auto one = appendTo(doc, {value(p.name), value(p.brief), value(p.path)});
            if (!one) return one;
            ++added;
        }
        return {};
    });
    if (!appended) return appended.error();
    return added;
}

StoreResult<std::int32_t> updateProject(std::int32_t index, std::string_view name,
                                        std::string_view brief, std::string_view path,
                                        const StoredProject* shown) {
    std::int32_t at = 0;
    auto updated = change([&](Document& doc) -> StoreResult<> {
        auto where = whereShown(doc, index, shown, selectToModify);
        if (!where) return where.error();
        if (name == endMarker) return refusal(endMarkerAsName);
        at = where.value();
        doc.set(nameSection, keyOf(at), name);
        doc.set(briefSection, keyOf(at), brief);
        doc.set(pathSection, keyOf(at), path);
        return {};
    });
    if (!updated) return updated.error();
    return at;
}

StoreResult<std::int32_t> removeProject(std::int32_t index, const StoredProject* shown) {
    std::int32_t at = 0;
    auto removed = change([&](Document& doc) -> StoreResult<> {
        auto where = whereShown(doc, index, shown, selectToDelete);
        if (!where) return where.error();
        at = where.value();
        const std::int32_t end = realEnd(doc);
        // Each later value moves down as the file holds it; an absent one
        // stays absent. Where the catalogue ends without an end marker at
        // its end, the last step puts one there, in every section.
        const bool noEndMarker = doc.get(nameSection, keyOf(end)) != endMarker;
        for (std::int32_t k = at; k != end; ++k) {
            const std::string from = keyOf(k + 1), to = keyOf(k);
            for (auto section : sections) {
                if (k + 1 == end && noEndMarker) {
                    doc.set(section, to, endMarker);
                } else {
                    doc.copy(section, from, to);
                }
            }
        }
        return {};
    });
    if (!removed) return removed.error();
    return at;
}

void removeLeftovers() {
    const auto path = filePath();
    auto held = files::lock(path, 200);
    if (held) files::removeLeftovers(path);
}

}  // namespace ProjectStore

}  // namespace quillory
