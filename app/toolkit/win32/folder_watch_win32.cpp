// Watching a folder on Windows: the system's change notification, waited
// for on a thread of its own that hands each change to the GUI thread.
#include <windows.h>

#include <cstdint>
#include <memory>

#include "app/desktop.h"
#include "app/toolkit.h"

namespace quillory::desktop {
namespace {

struct Watch {
    HANDLE change;  // the folder's notification
    HANDLE stop;    // set when the watch ends
    std::uint64_t number;
};

// GUI thread only: the watch that is on, and the number of the last one,
// by which a change posted for an ended watch is told apart.
HANDLE thread = nullptr;
HANDLE stopping = nullptr;
std::uint64_t current = 0;
std::shared_ptr<std::function<void()>> onChange;

DWORD WINAPI watching(void* param) {
    std::unique_ptr<Watch> watch(static_cast<Watch*>(param));
    const HANDLE waits[] = {watch->stop, watch->change};
    while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
        toolkit::post([number = watch->number] {
            if (number == current && onChange) (*onChange)();
        });
        if (!FindNextChangeNotification(watch->change)) break;
    }
    FindCloseChangeNotification(watch->change);
    return 0;
}

void end() {
    if (!thread) return;
    SetEvent(stopping);
    WaitForSingleObject(thread, INFINITE);  // it only ever waits on the two
    CloseHandle(thread);
    CloseHandle(stopping);
    thread = stopping = nullptr;
    onChange.reset();
}

}  // namespace

bool watchFolder(const std::filesystem::path& folder, std::function<void()> changed) {
    end();
    ++current;
    if (folder.empty()) return true;
    const HANDLE change = FindFirstChangeNotificationW(
        folder.c_str(), FALSE,
        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE);
    if (change == INVALID_HANDLE_VALUE) return false;
    stopping = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto* watch = new Watch{change, stopping, current};
    thread = stopping ? CreateThread(nullptr, 0, watching, watch, 0, nullptr) : nullptr;
    if (!thread) {
        FindCloseChangeNotification(change);
        if (stopping) CloseHandle(stopping);
        stopping = nullptr;
        delete watch;
        return false;
    }
    onChange = std::make_shared<std::function<void()>>(std::move(changed));
    return true;
}

}  // namespace quillory::desktop
