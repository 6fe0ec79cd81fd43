// The desktop on Linux: GTK's default handlers, the file manager's D-Bus
// interface, the GTK clipboard and the desktop's terminal.
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/desktop.h"
#include "app/texts.h"
#include "app/toolkit.h"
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

// The folder, and only a folder, with its default handler.
Outcome openFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    const std::string uri = uriOf(folder);
    if (uri.empty() || !std::filesystem::is_directory(folder, ec)) {
        return failed("找不到它所在的文件夹");
    }
    GError* error = nullptr;
    if (gtk_show_uri_on_window(nullptr, uri.c_str(), GDK_CURRENT_TIME, &error)) return {};
    g_error_free(error);
    return failed("没有文件管理器可以打开它所在的文件夹");
}

// No file manager answered ShowItems: its folder opens instead, and when
// nothing can open that either, the user is told.
void revealed(GObject* bus, GAsyncResult* result, gpointer data) {
    auto* folder = static_cast<std::filesystem::path*>(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (reply != nullptr) {
        g_variant_unref(reply);
    } else {
        g_error_free(error);
        const Outcome out = openFolder(*folder);
        if (!out.ok) toolkit::messageBox(out.reason, texts::error, toolkit::Icon::error);
    }
    delete folder;
}

// The terminals to try, in order: Debian's alternative, the one the
// desktop names, the one the user names, the desktop's own, then xterm.
std::vector<std::string> terminals() {
    std::vector<std::string> out = {"x-terminal-emulator", "xdg-terminal-exec"};
    if (const char* own = std::getenv("TERMINAL"); own != nullptr && *own != '\0') {
        out.emplace_back(own);
    }
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    const std::string desktop = desktops != nullptr ? desktops : "";
    const struct {
        const char* desktop;
        const char* terminal;
    } own[] = {{"GNOME", "kgx"},          {"GNOME", "gnome-terminal"},
               {"KDE", "konsole"},        {"XFCE", "xfce4-terminal"},
               {"MATE", "mate-terminal"}, {"X-Cinnamon", "gnome-terminal"},
               {"LXQt", "qterminal"},     {"LXDE", "lxterminal"}};
    for (const auto& o : own) {
        if (desktop.find(o.desktop) != std::string::npos) out.emplace_back(o.terminal);
    }
    out.emplace_back("xterm");
    return out;
}

}  // namespace

bool runsCode(const std::filesystem::path& path) {
    return runsOnLinux(path);
}

Outcome open(const std::filesystem::path& path) {
    const std::string uri = uriOf(path);
    if (uri.empty()) return failed("路径无效");
    return showUri(uri);
}

Outcome reveal(const std::filesystem::path& path) {
    const std::filesystem::path shown = trimmed(path);
    const std::string uri = uriOf(shown);
    if (uri.empty()) return failed("路径无效");
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        g_error_free(error);
        return openFolder(shown.parent_path());
    }
    const gchar* uris[] = {uri.c_str(), nullptr};
    // Asynchronous: a file manager that is slow to start never freezes the
    // windows; when none answers, its folder opens instead.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems",
                           g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                           nullptr, revealed, new std::filesystem::path(shown.parent_path()));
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
    // Started in the folder, which no argument names: no character of its
    // name is ever read as an option or a command.
    Text tried;
    for (const std::string& terminal : terminals()) {
        gchar* argv[] = {const_cast<gchar*>(terminal.c_str()), nullptr};
        if (g_spawn_async(folder.c_str(), argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                          nullptr, nullptr)) {
            return {};
        }
        tried += (tried.empty() ? "" : "、") + codec::utf8ToGbk(terminal);
    }
    return failed("找不到可以启动的终端（试过 " + tried + "）");
}

PathState check(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return PathState::exists;
    return errno == ENOENT || errno == ENOTDIR ? PathState::missing : PathState::unreachable;
}

}  // namespace quillory::desktop
