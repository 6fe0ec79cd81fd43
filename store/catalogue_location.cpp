#include "store/catalogue_location.h"

#include <system_error>

namespace quillory::location {

std::filesystem::path chooseFolder(const std::filesystem::path& besideFolder,
                                   const std::filesystem::path& userFolder) {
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
