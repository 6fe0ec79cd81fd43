// Where the catalogue lives: beside the executable for portable use, else in
// the user's own data folder.
#pragma once

#include <filesystem>

namespace quillory::location {

// The catalogue's file name, in every folder.
inline const std::filesystem::path catalogueName = u8"配置信息.ini";

// The folder for the catalogue, its lock and its temporary files. Beside the
// executable (besideFolder) when the catalogue exists there, even in a
// read-only folder, or when a new file can be made there; otherwise
// userFolder, made when it is missing. With no userFolder, besideFolder.
std::filesystem::path chooseFolder(const std::filesystem::path& besideFolder,
                                   const std::filesystem::path& userFolder);

// The platform halves.

// Whether a new file can really be made in folder: one is made and removed.
// Permission bits, ACLs, read-only mounts and file virtualisation all count,
// which a look at the folder's attributes would miss.
bool takesNewFiles(const std::filesystem::path& folder);

// The user's own folder for the program's data: %APPDATA%\Quillory on
// Windows, $XDG_DATA_HOME/quillory (by default ~/.local/share/quillory) on
// Linux. Empty when the platform names no such folder.
std::filesystem::path userDataFolder();

// Makes folder and the folders above it that are missing, private to the
// user where the platform has such a thing. Failure is left to the first use.
void makeFolder(const std::filesystem::path& folder);

}  // namespace quillory::location
