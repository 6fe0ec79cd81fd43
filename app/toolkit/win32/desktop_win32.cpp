// The desktop on Windows: the shell's default verbs, its folder view with
// the item selected, the clipboard as UTF-16 and a terminal in the folder.
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <windows.h>

#include <string>

#include "app/desktop.h"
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

bool startProcess(std::wstring commandLine, const wchar_t* folder) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                        nullptr, folder, &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

std::wstring quoted(const std::wstring& s) {
    return L"\"" + s + L"\"";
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
    PIDLIST_ABSOLUTE item = nullptr;
    HRESULT hr = SHParseDisplayName(path.wstring().c_str(), nullptr, &item, 0, nullptr);
    if (SUCCEEDED(hr)) {
        hr = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
        CoTaskMemFree(item);
    }
    if (SUCCEEDED(hr)) return {};
    // No shell view to select it in: open its folder instead.
    return open(path.parent_path());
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
    const std::wstring where = folder.wstring();
    // Windows Terminal where it is installed; otherwise the console. cmd.exe
    // cannot start in a UNC folder, PowerShell can.
    wchar_t found[MAX_PATH];
    if (SearchPathW(nullptr, L"wt.exe", nullptr, MAX_PATH, found, nullptr) != 0 &&
        startProcess(quoted(found) + L" -d " + quoted(where), nullptr)) {
        return {};
    }
    const bool unc = where.rfind(L"\\\\", 0) == 0;
    std::wstring literal;  // inside PowerShell's single quotes, ' is written twice
    for (wchar_t c : where) literal += c == L'\'' ? std::wstring(L"''") : std::wstring(1, c);
    const std::wstring command =
        unc ? L"powershell.exe -NoExit -Command Set-Location -LiteralPath '" + literal + L"'"
            : std::wstring(L"cmd.exe");
    if (startProcess(command, unc ? nullptr : where.c_str())) return {};
    return failed("无法启动终端", GetLastError());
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
