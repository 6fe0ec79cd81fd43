// The location's platform half for Windows.
#include <windows.h>
// After windows.h, which they build on.
#include <knownfolders.h>
#include <shlobj.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "store/catalogue_location.h"

namespace quillory::location {

std::vector<std::filesystem::path> systemFolders() {
    // Each known folder this system has; a 32-bit system has no 64-bit one.
    std::vector<std::filesystem::path> folders;
    for (const KNOWNFOLDERID* id : {&FOLDERID_ProgramFiles, &FOLDERID_ProgramFilesX86,
                                    &FOLDERID_ProgramFilesX64, &FOLDERID_Windows}) {
        PWSTR path = nullptr;
        if (SUCCEEDED(SHGetKnownFolderPath(*id, KF_FLAG_DEFAULT, nullptr, &path)))
            folders.emplace_back(path);
        CoTaskMemFree(path);
    }
    return folders;
}

bool sameName(const std::filesystem::path& a, const std::filesystem::path& b) {
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

bool takesNewFiles(const std::filesystem::path& folder) {
    return whyNoNewFiles(folder) == 0;
}

int whyNoNewFiles(const std::filesystem::path& folder) {
    // A hidden file that goes when its handle closes; a name taken by another
    // copy of the program doing the same is tried again under another.
    const std::wstring stem = L".quillory-probe-" + std::to_wstring(GetCurrentProcessId()) + L"-";
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        const auto name = folder / (stem + std::to_wstring(GetTickCount64() + attempt));
        HANDLE file = CreateFileW(
            name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return 0;
        }
        switch (GetLastError()) {
            case ERROR_FILE_EXISTS:
            case ERROR_ALREADY_EXISTS:
                continue;
            case ERROR_ACCESS_DENIED:
                return EACCES;
            case ERROR_WRITE_PROTECT:
                return EROFS;
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND:
                return ENOENT;
            default:
                return EIO;
        }
    }
    return EIO;
}

std::filesystem::path userDataFolder() {
    PWSTR roaming = nullptr;
    std::filesystem::path folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &roaming)))
        folder = std::filesystem::path(roaming) / L"Quillory";
    CoTaskMemFree(roaming);
    return folder;
}

void makeFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
}

}  // namespace quillory::location
