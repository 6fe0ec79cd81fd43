#include "store/catalogue_location.h"

#include <system_error>

namespace quillory::location {

bool isWithin(const std::filesystem::path& folder, const std::filesystem::path& root) {
    // Compared as the folders really are where they exist: "/usr/bin/.." is
    // not below /usr, and a link to /usr/bin is.
    std::error_code ec;
    auto real = std::filesystem::weakly_canonical(folder, ec);
    if (ec) real = folder.lexically_normal();
    auto mine = real.begin();
    for (const auto& part : root.lexically_normal()) {
        if (part.empty()) continue;  // the end of a root given with a separator last
        if (mine == real.end() || !sameName(*mine, part)) return false;
        ++mine;
    }
    return true;
}

std::filesystem::path chooseFolder(const std::filesystem::path& besideFolder,
                                   const std::filesystem::path& userFolder) {
    return chooseFolder(besideFolder, userFolder, systemFolders());
}

std::filesystem::path chooseFolder(const std::filesystem::path& besideFolder,
                                   const std::filesystem::path& userFolder,
                                   const std::vector<std::filesystem::path>& system) {
    if (!userFolder.empty()) {
        for (const auto& root : system) {
            if (!root.empty() && isWithin(besideFolder, root)) {
                makeFolder(userFolder);
                return userFolder;
            }
        }
    }
    // Anything at the catalogue's name counts, a link or a folder too: the
    // store then says what is wrong with it, rather than the program quietly
    // keeping another catalogue.
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(besideFolder / catalogueName, ec)))
        return besideFolder;
    if (userFolder.empty() || takesNewFiles(besideFolder)) return besideFolder;
    makeFolder(userFolder);
    return userFolder;
}

}  // namespace quillory::location
