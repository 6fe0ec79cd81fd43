// The desktop on Windows: the shell's default verbs, its folder view with
// the item selected, the clipboard as UTF-16 and a terminal in the folder.
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/desktop.h"
#include "app/state.h"
#include "store/gbk_codec.h"

namespace quillory::desktop {
namespace {

// The shell's verbs want COM in a single-threaded apartment; initialised
// once, on the GUI thread, and kept for the program's life.
void comReady() {
    static const HRESULT once = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    (void)once;
}

Outcome failed(std::string_view reason, DWORD code) {
    Text why(reason);
    why += "（错误 " + std::to_string(code) + "）";
    return {false, std::move(why)};
}

Text reasonFor(DWORD code) {
    switch (code) {
        case ERROR_NO_ASSOCIATION:
            return "没有可以打开它的程序";
        case ERROR_ACCESS_DENIED:
            return "没有访问权限";
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return "路径不存在";
        default:
            return "无法打开";
    }
}

// Starts program, named by its full path so that no search takes part, in
// folder.
bool startProcess(const std::wstring& program, std::wstring commandLine, const wchar_t* folder) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_NEW_CONSOLE, nullptr, folder, &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

std::wstring quoted(const std::wstring& s) {
    return L"\"" + s + L"\"";
}

bool isFolder(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.wstring().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isFile(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.wstring().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring environment(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

// A program of the system folder, by its full path.
std::wstring systemProgram(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    const UINT size = GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder, size < MAX_PATH ? size : 0) + L"\\" + name;
}

// Whether two folders are the same one.
bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec);
}

// The program as PATH finds it, never in the current folder, the program's
// own or the catalogue's: what lies there may have come with the catalogue.
std::wstring onPath(const wchar_t* name) {
    wchar_t own[MAX_PATH];
    const DWORD size = GetModuleFileNameW(nullptr, own, MAX_PATH);
    const std::filesystem::path programFolder =
        std::filesystem::path(std::wstring(own, size < MAX_PATH ? size : 0)).parent_path();
    std::error_code ec;
    const std::filesystem::path current = std::filesystem::current_path(ec);
    const std::wstring path = environment(L"PATH");
    for (size_t at = 0; at <= path.size();) {
        size_t end = path.find(L';', at);
        if (end == std::wstring::npos) end = path.size();
        std::wstring entry = path.substr(at, end - at);
        at = end + 1;
        if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"') {
            entry = entry.substr(1, entry.size() - 2);
        }
        const std::filesystem::path folder(entry);
        if (entry.empty() || !(folder.is_absolute() || entry.rfind(L"\\\\", 0) == 0) ||
            sameFolder(folder, programFolder) || sameFolder(folder, current) ||
            sameFolder(folder, catalogueFolder())) {
            continue;
        }
        if (isFile(folder / name)) return (folder / name).wstring();
    }
    return {};
}

// A folder as a process's current folder takes it: without the long form's
// prefix.
std::wstring workingFolder(const std::wstring& folder) {
    if (folder.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + folder.substr(8);
    if (folder.rfind(L"\\\\?\\", 0) == 0) return folder.substr(4);
    return folder;
}

}  // namespace

Outcome open(const std::filesystem::path& path) {
    comReady();
    const std::wstring file = path.wstring();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&info)) return {};
    const DWORD code = GetLastError();
    return failed(reasonFor(code), code);
}

Outcome reveal(const std::filesystem::path& path) {
    comReady();
    const std::filesystem::path shown = trimmed(path);
    PIDLIST_ABSOLUTE item = nullptr;
    HRESULT hr = SHParseDisplayName(shown.wstring().c_str(), nullptr, &item, 0, nullptr);
    if (SUCCEEDED(hr)) {
        hr = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
        CoTaskMemFree(item);
    }
    if (SUCCEEDED(hr)) return {};
    // No shell view to select it in: the folder that holds it opens instead,
    // as a folder, and nothing but a folder.
    const std::filesystem::path folder = shown.parent_path();
    if (!isFolder(folder)) return {false, "找不到它所在的文件夹"};
    const std::wstring where = folder.wstring();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_CLASSNAME;
    info.lpClass = L"Folder";
    info.lpFile = where.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&info)) return {};
    const DWORD code = GetLastError();
    return failed(reasonFor(code), code);
}

Outcome copyText(std::string_view text) {
    const std::string utf8 = codec::gbkToUtf8(text);
    const std::wstring wide =
        std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
    if (!OpenClipboard(nullptr)) return failed("剪贴板正被其他程序使用", GetLastError());
    EmptyClipboard();
    const size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    bool placed = false;
    if (memory != nullptr) {
        if (void* at = GlobalLock(memory)) {
            memcpy(at, wide.c_str(), bytes);
            GlobalUnlock(memory);
            placed = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        }
        if (!placed) GlobalFree(memory);  // the clipboard owns it once placed
    }
    const DWORD code = GetLastError();
    CloseClipboard();
    return placed ? Outcome{} : failed("无法写入剪贴板", code);
}

Outcome openTerminal(const std::filesystem::path& folder) {
    // Each starts in the folder, which no argument names: no character of
    // its name is read as an option or a command. Windows Terminal where it
    // is installed; otherwise the console, by the system folder's full path.
    // cmd.exe cannot start in a network folder, PowerShell can.
    const std::wstring where = workingFolder(folder.wstring());
    const std::wstring terminal = onPath(L"wt.exe");
    if (!terminal.empty() && startProcess(terminal, quoted(terminal) + L" -d .", where.c_str())) {
        return {};
    }
    const bool unc = where.rfind(L"\\\\", 0) == 0;
    const std::wstring console =
        unc ? systemProgram(L"WindowsPowerShell\\v1.0\\powershell.exe") : systemProgram(L"cmd.exe");
    if (startProcess(console, quoted(console) + (unc ? L" -NoExit" : L""), where.c_str())) {
        return {};
    }
    const DWORD code = GetLastError();
    const Text tried =
        Text(terminal.empty() ? "" : "wt.exe、") + (unc ? "powershell.exe" : "cmd.exe");
    return failed("无法启动终端（试过 " + tried + "）", code);
}

bool runsCode(const std::filesystem::path& path) {
    if (isFolder(path)) return false;
    std::string pathExt;
    for (wchar_t c : environment(L"PATHEXT")) pathExt += c < 0x80 ? char(c) : '?';
    if (runsOnWindows(path.u8string(), pathExt)) return true;
    // The shell's own word on the type, where it has one.
    const std::wstring type = trimmed(path).extension().wstring();
    return !type.empty() && AssocIsDangerous(type.c_str());
}

PathState check(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExW(path.wstring().c_str(), GetFileExInfoStandard, &data)) {
        return PathState::exists;
    }
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? PathState::missing
                                                                        : PathState::unreachable;
}

}  // namespace quillory::desktop
