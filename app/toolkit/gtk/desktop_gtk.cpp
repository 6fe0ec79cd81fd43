// The desktop on Linux: GTK's default handlers, the file manager's D-Bus
// interface, the GTK clipboard and Debian's terminal alternative.
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "app/desktop.h"
#include "store/gbk_codec.h"

namespace quillory::desktop {
namespace {

Outcome failed(std::string_view reason, const GError* error = nullptr) {
    Text why(reason);
    if (error != nullptr && error->message != nullptr) {
        why += "（" + codec::utf8ToGbk(error->message) + "）";
    }
    return {false, std::move(why)};
}

// A file: URI of the native path; empty for a path that has none.
std::string uriOf(const std::filesystem::path& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string out = uri != nullptr ? uri : "";
    g_free(uri);
    return out;
}

Outcome showUri(const std::string& uri) {
    GError* error = nullptr;
    if (gtk_show_uri_on_window(nullptr, uri.c_str(), GDK_CURRENT_TIME, &error)) return {};
    Outcome out = failed("没有可以打开它的程序", error);
    g_error_free(error);
    return out;
}

// No file manager answered ShowItems: its folder opens instead.
void revealed(GObject* bus, GAsyncResult* result, gpointer data) {
    auto* folderUri = static_cast<std::string*>(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (reply != nullptr) {
        g_variant_unref(reply);
    } else {
        g_error_free(error);
        showUri(*folderUri);
    }
    delete folderUri;
}

}  // namespace

Outcome open(const std::filesystem::path& path) {
    const std::string uri = uriOf(path);
    if (uri.empty()) return failed("路径无效");
    return showUri(uri);
}

Outcome reveal(const std::filesystem::path& path) {
    const std::string uri = uriOf(path);
    const std::string folderUri = uriOf(path.parent_path());
    if (uri.empty() || folderUri.empty()) return failed("路径无效");
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        g_error_free(error);
        return showUri(folderUri);
    }
    const gchar* uris[] = {uri.c_str(), nullptr};
    // Asynchronous: a file manager that is slow to start never freezes the
    // windows; when none answers, its folder opens instead.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems",
                           g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                           nullptr, revealed, new std::string(folderUri));
    g_object_unref(bus);
    return {};
}

Outcome copyText(std::string_view text) {
    const std::string utf8 = codec::gbkToUtf8(text);
    // The clipboard keeps its own copy, served while the program runs.
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), utf8.c_str(),
                           gint(utf8.size()));
    return {};
}

Outcome openTerminal(const std::filesystem::path& folder) {
    gchar* argv[] = {const_cast<gchar*>("x-terminal-emulator"), nullptr};
    GError* error = nullptr;
    if (g_spawn_async(folder.c_str(), argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                      &error)) {
        return {};
    }
    Outcome out = failed("无法启动终端", error);
    g_error_free(error);
    return out;
}

PathState check(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return PathState::exists;
    return errno == ENOENT || errno == ENOTDIR ? PathState::missing : PathState::unreachable;
}

}  // namespace quillory::desktop
