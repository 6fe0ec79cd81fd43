// A stand-in for a program that the end-to-end tests expect to be started,
// or not: it appends the command line it was given and the folder it was
// started in, a line each in UTF-8, to a file named after itself with
// ".txt" added, and ends.
#include <windows.h>

#include <string>

int wmain() {
    wchar_t self[MAX_PATH];
    const DWORD selfSize = GetModuleFileNameW(nullptr, self, MAX_PATH);
    wchar_t here[MAX_PATH];
    const DWORD hereSize = GetCurrentDirectoryW(MAX_PATH, here);
    const std::wstring text = std::wstring(GetCommandLineW()) + L"\n" +
                              std::wstring(here, hereSize < MAX_PATH ? hereSize : 0) + L"\n";
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string utf8(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), utf8.data(), size, nullptr,
                        nullptr);
    const std::wstring record = std::wstring(self, selfSize) + L".txt";
    HANDLE file = CreateFileW(record.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(file, utf8.data(), DWORD(utf8.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
}
