/*
 * Gives each test a new, uniquely named folder, points runDirectory at it and clears the
 * program-wide state, and on destruction deletes the folder with everything in it. It also reads
 * and writes files as raw bytes and builds catalogue text in the three-section layout. listed
 * walks the store with ProjectStore::scan and reads each project's description and path with
 * readField. The constructor has to run before any store call in a test, so that the store works
 * on the fresh folder.
 */
#include "tests/support/temp_folder.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "app/state.h"

namespace quillory::testing {

TempFolder::TempFolder(const std::filesystem::path& under) {
#ifdef _WIN32
    // Windows has no mkdtemp: a random name, taken only if the folder is new.
    std::random_device random;
    // An existing name makes create_directory return false without an error, so the loop tries
    // another; any real error throws.
    for (;;) {
        auto candidate = under / ("quillory-" + std::to_string(random()));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate;
            break;
        }
        if (ec) throw std::runtime_error("cannot create a temporary folder");
    }
#else
    // mkdtemp replaces the six X's in place, so pattern then holds the created folder's path.
    std::string pattern = (under / "quillory-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
#endif
    runDirectory = path_;
    catalogueDirectory.clear();  // the catalogue lies in runDirectory
    resetState();
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // Restores owner permissions first, so remove_all can enter and delete even if a test removed
    // them; errors are ignored so the destructor never throws.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempFolder::catalogue() const {
    return path_ / u8"配置信息.ini";
}

std::string TempFolder::strayFiles() const {
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        auto name = entry.path().filename();
        // The catalogue and its name plus ".lock" are skipped; each other name is followed by a
        // space, so two strays read "a b " and none gives an empty string.
        if (name == catalogue().filename()) continue;
        if (name == std::filesystem::path(catalogue().filename()).concat(".lock")) continue;
        names += name.string() + " ";
    }
    return names;
}

std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

void resetState() {
    endIndex = 0;
    selectedIndex = 0;
    for (Text* t : {&scanText, &shiftName, &shiftBrief, &shiftPath, &newName, &newBrief, &newPath})
        t->clear();
}

}  // namespace quillory::testing

#include "app/texts.h"
#include "store/gbk_codec.h"
#include "store/project_store.h"

namespace quillory::testing {

void PrintTo(const Project& project, std::ostream* out) {
    *out << "{" << codec::gbkToUtf8(project.name) << ", " << codec::gbkToUtf8(project.brief) << ", "
         << codec::gbkToUtf8(project.path) << "}";
}

std::string catalogueBytes(const std::vector<Project>& projects) {
    std::string out;
    // The pointer to member picks the field, so one lambda writes all three sections.
    auto section = [&](std::string_view name, std::string Project::*field) {
        out += "[" + std::string(name) + "]\r\n";
        int k = 1;
        for (const auto& p : projects) out += std::to_string(k++) + "=" + p.*field + "\r\n";
        // With two projects each section has keys 1 and 2, then the end marker under 3.
        out += std::to_string(k) + "=" + std::string(texts::endMarker) + "\r\n";
    };
    section(texts::nameSection, &Project::name);
    section(texts::briefSection, &Project::brief);
    section(texts::pathSection, &Project::path);
    return out;
}

std::vector<Project> listed() {
    std::vector<Project> out;
    auto walked = ProjectStore::scan([&](const Text& name, std::int32_t index) {
        auto brief = ProjectStore::readField(texts::briefSection, index, texts::error);
        auto path = ProjectStore::readField(texts::pathSection, index, texts::error);
        // A description or path that cannot be read shows as "?", not as a failed listing.
        out.push_back({name, brief ? brief.value() : "?", path ? path.value() : "?"});
    });
    if (!walked) throw std::runtime_error("walk failed");
    return out;
}

int walkCount() {
    int n = 0;
    // A failed walk is recorded as a test failure, but the count reached so far is still returned.
    EXPECT_TRUE(ProjectStore::scan([&](const Text&, std::int32_t) { ++n; }).ok());
    return n;
}

}  // namespace quillory::testing
