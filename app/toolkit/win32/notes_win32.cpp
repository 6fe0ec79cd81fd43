#include <windows.h>
// After windows.h, which they build on.
#include <commctrl.h>
#include <initguid.h>  // defines the accessibility GUIDs oleacc.h declares
#include <oleacc.h>
#include <windowsx.h>

#include "app/toolkit/win32/windows_win32.h"

namespace quillory::toolkit::win32 {
namespace {
// The system's annotations of its own accessibles; null where there are
// none.
IAccPropServices* annotations() {
    static IAccPropServices* services = [] {
        IAccPropServices* made = nullptr;
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IAccPropServices, reinterpret_cast<void**>(&made))))
            made = nullptr;
        return made;
    }();
    return services;
}
}  // namespace

// A window that holds a message is a dialog or an alert to MSAA and UI
// Automation, with its message as its description; a system that takes no
// annotations (Wine answers E_NOTIMPL) reads the labels alone.
void announceAs(HWND window, bool alert, const std::wstring* message) {
    IAccPropServices* services = annotations();
    if (!services) return;
    const DWORD client = DWORD(OBJID_CLIENT);
    if (!message) {
        MSAAPROPID both[] = {PROPID_ACC_ROLE, PROPID_ACC_DESCRIPTION};
        services->ClearHwndProps(window, client, CHILDID_SELF, both, 2);
        return;
    }
    VARIANT role;
    VariantInit(&role);
    role.vt = VT_I4;
    role.lVal = alert ? ROLE_SYSTEM_ALERT : ROLE_SYSTEM_DIALOG;
    services->SetHwndProp(window, client, CHILDID_SELF, PROPID_ACC_ROLE, role);
    services->SetHwndPropStr(window, client, CHILDID_SELF, PROPID_ACC_DESCRIPTION,
                             message->c_str());
}

// The note as the item's accessible description, through the system's
// annotations of its own list accessible; a system without them (Wine) keeps
// the tooltip and the grey.
void describe(HWND list, int index, const std::wstring* note) {
    IAccPropServices* services = annotations();
    if (!services) return;
    const DWORD child = DWORD(index + 1);  // child 0 is the list itself
    if (note) {
        services->SetHwndPropStr(list, DWORD(OBJID_CLIENT), child, PROPID_ACC_DESCRIPTION,
                                 note->c_str());
    } else {
        MSAAPROPID description = PROPID_ACC_DESCRIPTION;
        services->ClearHwndProps(list, DWORD(OBJID_CLIENT), child, &description, 1);
    }
}

// A list's tooltip: one tool over the whole list, whose text is asked for
// as it shows (onTipText), so that it is the note of the item pointed at.
HWND makeTip(HWND window, HWND list) {
    HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                               WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    if (!tip) return nullptr;
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window;
    tool.uId = reinterpret_cast<UINT_PTR>(list);
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    return tip;
}

// The tooltip asks for its text: the pointed item's note, or none, which
// shows no tip.
LRESULT onTipText(Instance& inst, NMTTDISPINFOW* info) {
    ControlWindow* c = controlOf(&inst, reinterpret_cast<HWND>(info->hdr.idFrom));
    info->szText[0] = L'\0';
    info->lpszText = info->szText;
    if (!c || c->layout->kind != Kind::listBox) return 0;
    POINT at;
    GetCursorPos(&at);
    ScreenToClient(c->hwnd, &at);
    c->pointed = itemAt(c->hwnd, at);
    if (auto note = c->notes.find(c->pointed); note != c->notes.end())
        info->lpszText = const_cast<wchar_t*>(note->second.c_str());
    return 0;
}

// The pointer moved over a list with a tooltip: on another item, the tip
// starts again, to show that item's note after the usual pause.
void pointerMoved(const MSG& msg) {
    if (msg.message != WM_MOUSEMOVE) return;
    ControlWindow* c = targetOf(msg.hwnd).control;
    if (!c || !c->tip) return;
    const int row = itemAt(c->hwnd, {GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)});
    if (row == c->pointed) return;
    c->pointed = row;
    SendMessageW(c->tip, TTM_ACTIVATE, FALSE, 0);
    SendMessageW(c->tip, TTM_ACTIVATE, TRUE, 0);
}

}  // namespace quillory::toolkit::win32
