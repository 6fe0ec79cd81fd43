// Watching a folder on Linux: GIO's monitor (inotify underneath) reports on
// the main context, which is the GUI thread's.
#include <gio/gio.h>

#include "app/desktop.h"

namespace quillory::desktop {
namespace {

GFileMonitor* monitor = nullptr;

void onChanged(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
}

}  // namespace

bool watchFolder(const std::filesystem::path& folder, std::function<void()> changed) {
    if (monitor) {
        g_file_monitor_cancel(monitor);
        g_object_unref(monitor);  // and with it the handler and its task
        monitor = nullptr;
    }
    if (folder.empty()) return true;
    GFile* file = g_file_new_for_path(folder.c_str());
    monitor = g_file_monitor_directory(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
    g_object_unref(file);
    if (!monitor) return false;
    g_signal_connect_data(
        monitor, "changed", G_CALLBACK(onChanged), new std::function<void()>(std::move(changed)),
        [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
        GConnectFlags(0));
    return true;
}

}  // namespace quillory::desktop
