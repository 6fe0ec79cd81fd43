#include "app/toolkit/gtk/search_gtk.h"

#include "app/toolkit/gtk/theme_gtk.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace quillory::toolkit::gtk {
namespace {

std::int64_t nowMs() {
    return g_get_monotonic_time() / 1000;
}

// Shows the window's search as it stands: its text in a box over the
// list's top right edge, red when nothing matches; no box when none is on.
void showSearch(Instance& inst, const ControlWidget& list) {
    if (!inst.search.on()) {
        if (inst.searchBox) gtk_widget_hide(inst.searchBox);
        return;
    }
    if (!inst.searchBox) {
        inst.searchBox = gtk_label_new("");
        gtk_widget_set_name(inst.searchBox, "search");
        atk_object_set_accessible_id(gtk_widget_get_accessible(inst.searchBox), "search");
        GtkCssProvider* css = gtk_css_provider_new();
        const std::string rules =
            "#search { background-color: @theme_base_color; color: @theme_text_color;"
            " border: 1px solid @borders; padding: 1px 4px; font-size: " +
            std::to_string(scaledFont(defaultFontHeight, inst.scale)) +
            "px; }"
            "#search.no-match { color: #e01b24; }";
        gtk_css_provider_load_from_data(css, rules.c_str(), -1, nullptr);
        gtk_style_context_add_provider(gtk_widget_get_style_context(inst.searchBox),
                                       GTK_STYLE_PROVIDER(css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
        g_object_unref(css);
        gtk_fixed_put(GTK_FIXED(inst.fixed), inst.searchBox, 0, 0);
        adopt(inst, inst.searchBox);
    }
    gtk_label_set_text(GTK_LABEL(inst.searchBox), utf8(inst.search.text()).c_str());
    GtkStyleContext* style = gtk_widget_get_style_context(inst.searchBox);
    if (inst.search.matched()) {
        gtk_style_context_remove_class(style, "no-match");
    } else {
        gtk_style_context_add_class(style, "no-match");
    }
    int width = 0, height = 0;
    gtk_widget_get_preferred_width(inst.searchBox, nullptr, &width);
    gtk_widget_get_preferred_height(inst.searchBox, nullptr, &height);
    const Rectangle l = scaled(*list.layout, inst.scale);
    gtk_fixed_move(GTK_FIXED(inst.fixed), inst.searchBox,
                   std::max(l.left, l.left + l.width - width - 4), std::max(0, l.top - height / 2));
    gtk_widget_show(inst.searchBox);
}

ControlWidget* searchingList(Instance& inst) {
    for (auto& c : inst.controls)
        if (c->layout->kind == Kind::listBox && c->layout->onFind) return c.get();
    return nullptr;
}

void onListCommit(GtkIMContext*, const gchar* text, gpointer data) {
    auto& list = *static_cast<ControlWidget*>(data);
    list.owner->search.typed(*list.layout, gbk(text), nowMs);
    showSearch(*list.owner, list);
}

gboolean onListFocus(GtkWidget*, GdkEvent* event, gpointer data) {
    auto& list = *static_cast<ControlWidget*>(data);
    if (reinterpret_cast<GdkEventFocus*>(event)->in) {
        gtk_im_context_focus_in(list.input);
    } else {
        gtk_im_context_focus_out(list.input);
        endSearch(*list.owner);
    }
    return FALSE;
}

void onListRealized(GtkWidget* view, gpointer data) {
    gtk_im_context_set_client_window(static_cast<ControlWidget*>(data)->input,
                                     gtk_widget_get_window(view));
}

}  // namespace

void endSearch(Instance& inst) {
    if (!inst.search.on()) return;
    inst.search.end();
    if (ControlWidget* list = searchingList(inst)) showSearch(inst, *list);
}

// The keys a search takes while it is on; true when it used the key.
bool searchKey(Instance& inst, ControlWidget& list, GdkEventKey* event) {
    if (!list.layout->onFind) return false;
    const bool shift = event->state & GDK_SHIFT_MASK;
    std::optional<rules::SearchKey> key;
    switch (event->keyval) {
        case GDK_KEY_BackSpace:
            key = rules::SearchKey::backspace;
            break;
        case GDK_KEY_Escape:
            key = rules::SearchKey::escape;
            break;
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down:
            key = rules::SearchKey::next;
            break;
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up:
            key = rules::SearchKey::previous;
            break;
        case GDK_KEY_F3:
            key = shift ? rules::SearchKey::previous : rules::SearchKey::next;
            break;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            key = rules::SearchKey::enter;
            break;
        default:
            break;
    }
    bool used = false;
    if (key) {
        used = inst.search.key(*list.layout, *key, nowMs);
    } else if (!(event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) && list.input &&
               (inst.search.on() || gdk_keyval_to_unicode(event->keyval) != ' ')) {
        // A character, or a key an input method composes with; a blank
        // starts no search and stays the list's own.
        used = gtk_im_context_filter_keypress(list.input, event);
    }
    showSearch(inst, list);
    return used;
}

void makeSearchable(ControlWidget& c) {
    c.input = gtk_im_multicontext_new();
    g_signal_connect(c.input, "commit", G_CALLBACK(onListCommit), &c);
    g_signal_connect(c.widget, "realize", G_CALLBACK(onListRealized), &c);
    g_signal_connect(c.widget, "focus-in-event", G_CALLBACK(onListFocus), &c);
    g_signal_connect(c.widget, "focus-out-event", G_CALLBACK(onListFocus), &c);
}

}  // namespace quillory::toolkit::gtk
