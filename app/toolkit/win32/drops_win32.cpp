#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <vector>

#include "app/toolkit/win32/windows_win32.h"

namespace quillory::toolkit::win32 {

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
        const char32_t unsavable = firstUnsavable(path);
        items.push_back(unsavable ? Dropped{Text(), unsavable} : Dropped{narrow(path), 0});
    }
    DragFinish(drop);
    if (handler && !items.empty() && IsWindowEnabled(inst->hwnd)) handler(items);
    return true;
}

}  // namespace quillory::toolkit::win32
