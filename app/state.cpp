/*
 * Records the executable's folder, then chooses the catalogue folder from it and the user's data
 * folder, falling back to the executable's until chosen.
 */
#include "app/state.h"

#include "store/catalogue_location.h"
#include "store/profile_file.h"

namespace quillory {

std::filesystem::path catalogueFolder() {
    return catalogueDirectory.empty() ? runDirectory : catalogueDirectory;
}

void takeRunDirectory() {
    runDirectory = files::executableDirectory();
}

void takeCatalogueDirectory() {
    // Reads runDirectory, so takeRunDirectory must have run first.
    catalogueDirectory = location::chooseFolder(runDirectory, location::userDataFolder());
}

}  // namespace quillory
