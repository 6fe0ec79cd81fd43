#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <vector>

#include "app/toolkit/dropped.h"
#include "app/toolkit/win32/windows_win32.h"

namespace quillory::toolkit::win32 {
namespace {

// A name holding half of a surrogate pair is no text: it cannot be
// written down as any other encoding.
bool isText(std::wstring_view path) {
    for (size_t i = 0; i < path.size(); ++i) {
        const wchar_t c = path[i];
        if (c >= 0xDC00 && c <= 0xDFFF) return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 == path.size() || path[i + 1] < 0xDC00 || path[i + 1] > 0xDFFF) return false;
            ++i;
        }
    }
    return true;
}

Dropped dropped(const std::wstring& path) {
    if (!isText(path)) return notText(path);
    const std::u8string name = std::filesystem::path(path).u8string();
    return droppedPath({reinterpret_cast<const char*>(name.data()), name.size()}, path);
}

}  // namespace

// Files dropped from the file manager: to the handler of the edit box they
// land on, else the window's; a disabled window takes none.
bool filesDropped(const MSG& msg) {
    if (msg.message != WM_DROPFILES) return false;
    auto drop = reinterpret_cast<HDROP>(msg.wParam);
    auto [inst, c] = targetOf(msg.hwnd);
    DropHandler handler = c && c->layout->onDropped ? c->layout->onDropped
                          : inst                    ? inst->layout->onDropped
                                                    : nullptr;
    std::vector<Dropped> items;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; handler && i < count; ++i) {
        std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
        path.resize(DragQueryFileW(drop, i, path.data(), UINT(path.size())));
        items.push_back(dropped(path));
    }
    DragFinish(drop);
    if (handler && !items.empty() && IsWindowEnabled(inst->hwnd)) handler(items);
    return true;
}

}  // namespace quillory::toolkit::win32
