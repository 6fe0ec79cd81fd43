// The location's platform half for Windows.
#include <windows.h>
// After windows.h, which they build on.
#include <knownfolders.h>
#include <shlobj.h>

#include <string>
#include <system_error>

#include "store/catalogue_location.h"

namespace quillory::location {

bool takesNewFiles(const std::filesystem::path& folder) {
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
            return true;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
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
