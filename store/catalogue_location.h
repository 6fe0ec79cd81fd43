// Where the catalogue lives: beside the executable for portable use, else in
// the user's own data folder.
#pragma once

#include <filesystem>
#include <vector>

namespace quillory::location {

// The catalogue's file name, in every folder.
inline const std::filesystem::path catalogueName = u8"配置信息.ini";

// Whether folder is root or lies below it, names compared as the platform
// compares them.
bool isWithin(const std::filesystem::path& folder, const std::filesystem::path& root);

// The folder for the catalogue, its lock and its temporary files. Beside the
// executable (besideFolder) when the catalogue exists there, even in a
// read-only folder, or when a new file can be made there; otherwise
// userFolder, made when it is missing. With no userFolder, besideFolder.
// A folder within one of the system's folders is never the catalogue's: a
// program installed there is shared by every user, and a run with the power
// to write there (root, an elevated run) would otherwise leave a catalogue
// that hides every user's own. One an earlier run left there is ignored.
std::filesystem::path chooseFolder(const std::filesystem::path& besideFolder,
                                   const std::filesystem::path& userFolder,
                                   const std::vector<std::filesystem::path>& system);
std::filesystem::path chooseFolder(const std::filesystem::path& besideFolder,
                                   const std::filesystem::path& userFolder);

// The platform halves.

// The folders where installed programs and the system itself live: /usr,
// /opt, /bin and /sbin on Linux; Program Files (each of them) and the
// Windows folder on Windows.
std::vector<std::filesystem::path> systemFolders();

// Whether two names of one folder level are the same: exactly on POSIX,
// without regard to case on Windows.
bool sameName(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether a new file can really be made in folder: one is made and removed.
// Permission bits, ACLs, read-only mounts and file virtualisation all count,
// which a look at the folder's attributes would miss.
bool takesNewFiles(const std::filesystem::path& folder);
// Why not: 0 when it does, else an errno value (EACCES, EROFS, ENOENT, EIO).
int whyNoNewFiles(const std::filesystem::path& folder);

// The user's own folder for the program's data: %APPDATA%\Quillory on
// Windows, $XDG_DATA_HOME/quillory (by default ~/.local/share/quillory) on
// Linux. Empty when the platform names no such folder.
std::filesystem::path userDataFolder();

// Makes folder and the folders above it that are missing, private to the
// user where the platform has such a thing. Failure is left to the first use.
void makeFolder(const std::filesystem::path& folder);

}  // namespace quillory::location
