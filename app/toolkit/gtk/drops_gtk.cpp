#include "app/toolkit/gtk/drops_gtk.h"

#include <algorithm>
#include <vector>

#include "app/toolkit/dropped.h"

namespace quillory::toolkit::gtk {
namespace {

// The local files a URI list names, each to its handler once the drag is
// over, so that a window the handler opens does not hold the drag up; true
// when there were some.
bool deliverDrop(Instance& inst, DropHandler handler, GtkSelectionData* data) {
    if (!handler || !gtk_widget_is_sensitive(inst.window)) return false;
    std::vector<Dropped> items;
    gchar** uris = gtk_selection_data_get_uris(data);
    for (gchar** uri = uris; uri && *uri; ++uri) {
        gchar* host = nullptr;
        gchar* file = g_filename_from_uri(*uri, &host, nullptr);
        const bool local = file && (!host || g_strcmp0(host, "localhost") == 0);
        gchar* name = local ? g_filename_to_utf8(file, -1, nullptr, nullptr, nullptr) : nullptr;
        if (name) {
            items.push_back(droppedPath(name, file));
        } else if (local) {
            items.push_back(notText(file));
        }
        g_free(name);
        g_free(file);
        g_free(host);
    }
    g_strfreev(uris);
    if (items.empty()) return false;
    post([handler, items = std::move(items)] { handler(items); });
    return true;
}

void onWindowDrop(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                  gpointer inst) {
    auto& i = *static_cast<Instance*>(inst);
    deliverDrop(i, i.layout->onDropped, data);
}

// A box takes only files; its own handling, which would insert a URI as
// text, does not run, so the drop is finished here: the source waits for it.
void onBoxDrop(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data,
               guint, guint time, gpointer control) {
    auto& c = *static_cast<ControlWidget*>(control);
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    const bool taken = deliverDrop(
        *c.owner, c.layout->onDropped ? c.layout->onDropped : c.owner->layout->onDropped, data);
    gtk_drag_finish(context, taken, FALSE, time);
}

}  // namespace

void acceptDrops(Instance& inst) {
    const Window& layout = *inst.layout;
    const bool wanted =
        layout.onDropped || std::any_of(layout.controls.begin(), layout.controls.end(),
                                        [](const Control& c) { return c.onDropped; });
    if (!wanted) return;
    gtk_drag_dest_set(inst.window, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_dest_add_uri_targets(inst.window);
    g_signal_connect(inst.window, "drag-data-received", G_CALLBACK(onWindowDrop), &inst);
    GtkTargetList* files = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_uri_targets(files, 0);
    for (auto& c : inst.controls) {
        if (c->layout->kind != Kind::editBox) continue;
        gtk_drag_dest_set_target_list(c->widget, files);
        g_signal_connect(c->widget, "drag-data-received", G_CALLBACK(onBoxDrop), c.get());
    }
    gtk_target_list_unref(files);
}

}  // namespace quillory::toolkit::gtk
