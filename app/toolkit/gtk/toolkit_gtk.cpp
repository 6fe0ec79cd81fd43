// The toolkit on GTK 3.
//
// Each control sits in a clip box of exactly its table size inside a
// GtkFixed, so no theme can make a control larger than designed; a screen
// reader finds the controls as the window's own children all the same.
// Modal loads run a nested GMainLoop; a destroy is an idle callback of high
// priority, so it happens as soon as the asking handler has returned to a
// loop. A long text shows cut (cut_text.h); the part a control does not
// show is kept aside. The look (theme_gtk), type-to-find (search_gtk) and
// dropped files (drops_gtk) are units of their own, on the windows and
// widgets of widgets_gtk.h.
#include <gdk/gdkx.h>
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/toolkit.h"
#include "app/toolkit/captions.h"
#include "app/toolkit/cut_text.h"
#include "app/toolkit/gtk/drops_gtk.h"
#include "app/toolkit/gtk/search_gtk.h"
#include "app/toolkit/gtk/theme_gtk.h"
#include "app/toolkit/gtk/widgets_gtk.h"
#include "app/toolkit/misuse.h"
#include "app/toolkit/type_to_find.h"
#include "app/toolkit/window_rules.h"
#include "quillory_icons.h"
#include "store/gbk_codec.h"

namespace quillory::toolkit {

namespace gtk {
std::string utf8(std::string_view gbk) {
    return codec::gbkToUtf8(gbk);
}
Text gbk(const char* utf8Text) {
    return codec::utf8ToGbk(utf8Text ? utf8Text : "");
}
std::vector<std::unique_ptr<Instance>> instances;
}  // namespace gtk

namespace {

using gtk::ControlWidget;
using gtk::gbk;
using gtk::Instance;
using gtk::instances;
using gtk::ItemModel;
using gtk::utf8;

// Line breaks are CR LF in the program's texts and LF inside GTK.
std::string toDisplay(std::string_view gbkText) {
    std::string s = utf8(gbkText);
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        out += s[i];
    }
    return out;
}

constexpr char ellipsis[] = "\xE2\x80\xA6";  // "…" in UTF-8
constexpr size_t ellipsisSize = sizeof ellipsis - 1;

// The text's first `limit` characters, and "…" when there are more.
std::string clipped(std::string utf8Text, size_t limit) {
    const size_t head = cut::utf8Head(utf8Text, limit);
    if (head == utf8Text.size()) return utf8Text;
    utf8Text.resize(head);
    return utf8Text + ellipsis;
}

Text fromDisplay(const char* utf8Text) {
    std::string out;
    for (const char* p = utf8Text ? utf8Text : ""; *p; ++p) {
        if (*p == '\n' && (out.empty() || out.back() != '\r')) out += '\r';
        out += *p;
    }
    return gbk(out.c_str());
}

// What the control is to show of a text (UTF-8, LF line breaks); the rest,
// if any, is kept aside.
std::string shownPart(ControlWidget& c, std::string text) {
    const size_t head = cut::utf8Head(text, cut::limitFor(*c.layout));
    if (head == text.size()) {
        c.rest.drop();
        return text;
    }
    c.rest.hold(text.substr(head), size_t(g_utf8_strlen(text.data(), gssize(head))), 1);
    text.resize(head);
    return text + ellipsis;
}

// The user's edits move the "…" that stands for the part not shown.
void onEntryInserted(GtkEntryBuffer*, guint at, gchar*, guint count, gpointer data) {
    auto* c = static_cast<ControlWidget*>(data);
    if (!c->settingText) c->rest.replaced(at, 0, count);
}
void onEntryDeleted(GtkEntryBuffer*, guint at, guint count, gpointer data) {
    auto* c = static_cast<ControlWidget*>(data);
    if (!c->settingText) c->rest.replaced(at, count, 0);
}
void onBufferInsert(GtkTextBuffer*, GtkTextIter* at, gchar* text, gint length, gpointer data) {
    auto* c = static_cast<ControlWidget*>(data);
    if (!c->settingText)
        c->rest.replaced(size_t(gtk_text_iter_get_offset(at)), 0,
                         size_t(g_utf8_strlen(text, length)));
}
void onBufferDelete(GtkTextBuffer*, GtkTextIter* start, GtkTextIter* end, gpointer data) {
    auto* c = static_cast<ControlWidget*>(data);
    const int from = gtk_text_iter_get_offset(start), to = gtk_text_iter_get_offset(end);
    if (!c->settingText)
        c->rest.replaced(size_t(std::min(from, to)), size_t(std::abs(to - from)), 0);
}

GMainLoop* mainLoop = nullptr;
// The windows each modal load disabled. GTK takes the focus away from a
// window as it turns insensitive, so the control that had it is noted too.
rules::ModalStack modals;

Instance* find(const Window& w) {
    for (auto& i : instances)
        if (i->layout == &w && !i->destroying) return i.get();
    return nullptr;
}

ControlWidget* control(const Window& w, std::string_view name) {
    Instance* i = find(w);
    if (!i) return nullptr;
    for (auto& c : i->controls)
        if (c->layout->name == name) return c.get();
    noSuchControl(w, name);
}

Instance* topmost() {
    for (auto it = instances.rbegin(); it != instances.rend(); ++it)
        if (!(*it)->destroying) return it->get();
    return nullptr;
}

// A new theme, or its dark variant, recolours every open window.
void restyle() {
    for (auto& i : instances)
        gtk_css_provider_load_from_data(i->style, gtk::styleCss(*i->layout, i->scale).c_str(), -1,
                                        nullptr);
}

// The desktop's text scale: GTK's text resolution (which GNOME's text scaling
// factor and Xft.dpi set) over the 96 dpi the layouts are drawn at.
Scale desktopScale() {
    gint dpi = -1;  // in 1024ths of a dot per inch; -1: not set
    g_object_get(gtk_settings_get_default(), "gtk-xft-dpi", &dpi, nullptr);
    if (dpi <= 0) return {};
    return {dpi, 96 * 1024};
}

void applyStyle(GtkWidget* widget, GtkCssProvider* provider) {
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                   GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(
            GTK_CONTAINER(widget),
            [](GtkWidget* child, gpointer p) { applyStyle(child, GTK_CSS_PROVIDER(p)); }, provider);
    }
}

// A box that clips what it holds; place() gives both their size.
GtkWidget* clipBox(GtkWidget* child) {
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_EXTERNAL,
                                   GTK_POLICY_EXTERNAL);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_NONE);
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scroller), FALSE);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), FALSE);
    gtk_container_add(GTK_CONTAINER(scroller), child);
    if (GtkWidget* viewport = gtk_bin_get_child(GTK_BIN(scroller)); GTK_IS_VIEWPORT(viewport))
        gtk_viewport_set_shadow_type(GTK_VIEWPORT(viewport), GTK_SHADOW_NONE);
    // A scrolled window takes the focus itself when its child cannot: a
    // window of labels alone would show a focused box that is no control.
    gtk_widget_set_can_focus(scroller, FALSE);
    return scroller;
}

void finishDestroy(Instance* inst);

// The user closed the window (close box, Alt+F4, Escape): it goes at once,
// unless a modal window above it has it disabled.
gboolean onDelete(GtkWidget* window, GdkEvent*, gpointer data) {
    auto* inst = static_cast<Instance*>(data);
    if (!inst->destroying && gtk_widget_get_sensitive(window)) {
        inst->destroying = true;
        finishDestroy(inst);
    }
    return TRUE;
}

// ---- Keys: the window's rules (window_rules.h) see every key first, before
// the focused widget, which would otherwise keep some Tabs and Enters.

rules::Key ruleKey(const GdkEventKey* event) {
    if (event->state & GDK_MOD1_MASK) return rules::Key::other;  // Alt: the desktop's keys
    const bool shift = event->state & GDK_SHIFT_MASK;
    switch (event->keyval) {
        case GDK_KEY_Escape:
            return rules::Key::escape;
        case GDK_KEY_Tab:
        case GDK_KEY_KP_Tab:
            return shift ? rules::Key::shiftTab : rules::Key::tab;
        case GDK_KEY_ISO_Left_Tab:
            return rules::Key::shiftTab;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            return rules::Key::enter;
        case GDK_KEY_space:
        case GDK_KEY_KP_Space:
            return rules::Key::space;
        case GDK_KEY_F10:
            return shift ? rules::Key::contextMenu : rules::Key::other;
        case GDK_KEY_Menu:
            return rules::Key::contextMenu;
        default:
            return rules::Key::other;
    }
}

// The table row of the control that holds the focus widget; -1 for none.
int focusRow(const Instance* inst, GtkWidget* focus) {
    for (size_t i = 0; focus && i < inst->controls.size(); ++i) {
        GtkWidget* box = inst->controls[i]->box;
        if (focus == box || gtk_widget_is_ancestor(focus, box)) return int(i);
    }
    return -1;
}

// X reports a held key as presses with no release between them.
bool escapeHeld = false;

gboolean onWindowKey(GtkWidget* window, GdkEventKey* event, gpointer data) {
    auto* inst = static_cast<Instance*>(data);
    const rules::Key key = ruleKey(event);
    const bool repeated = key == rules::Key::escape && escapeHeld;
    if (key == rules::Key::escape) escapeHeld = true;
    const int row = focusRow(inst, gtk_window_get_focus(GTK_WINDOW(window)));
    GtkWidget* focused = row >= 0 ? inst->controls[size_t(row)]->widget : nullptr;
    const bool selected =
        focused && GTK_IS_TREE_VIEW(focused) &&
        gtk_tree_selection_count_selected_rows(gtk_tree_view_get_selection(GTK_TREE_VIEW(focused)));
    if (focused && GTK_IS_TREE_VIEW(focused) &&
        gtk::searchKey(*inst, *inst->controls[size_t(row)], event))
        return TRUE;
    const auto action = rules::onKey(inst->layout->controls, {key, row, selected, repeated});
    // An input method composing text in an edit box has the key first, as it
    // has every key the box itself takes.
    const bool used = action.kind != rules::Action::native && action.kind != rules::Action::press &&
                      action.kind != rules::Action::lineBreak;
    if (used && GTK_IS_ENTRY(focused) &&
        gtk_entry_im_context_filter_keypress(GTK_ENTRY(focused), event))
        return TRUE;
    if (used && GTK_IS_TEXT_VIEW(focused) &&
        gtk_text_view_im_context_filter_keypress(GTK_TEXT_VIEW(focused), event))
        return TRUE;
    // A handler may load and destroy windows: inst is not touched after it.
    const Control* target =
        action.control >= 0 ? inst->controls[size_t(action.control)]->layout : nullptr;
    switch (action.kind) {
        case rules::Action::close:
            return onDelete(window, nullptr, data);
        case rules::Action::focus:
            gtk_widget_grab_focus(inst->controls[size_t(action.control)]->widget);
            return TRUE;
        case rules::Action::activate:
            target->onActivated();
            return TRUE;
        case rules::Action::contextMenu:
            target->onContextMenu();
            return TRUE;
        case rules::Action::nothing:
            return TRUE;
        case rules::Action::press:      // the button's own Space
        case rules::Action::lineBreak:  // the text view's own Enter
        case rules::Action::native:
            break;
    }
    return FALSE;
}

gboolean onWindowKeyUp(GtkWidget*, GdkEventKey* event, gpointer) {
    if (event->keyval == GDK_KEY_Escape) escapeHeld = false;
    return FALSE;
}

// A release that another program's window takes is not seen here.
gboolean onWindowFocusOut(GtkWidget*, GdkEvent*, gpointer) {
    escapeHeld = false;
    return FALSE;
}

void onClicked(GtkButton*, gpointer data) {
    auto* c = static_cast<ControlWidget*>(data);
    if (c->layout->handler) c->layout->handler();
}

gboolean allowSelection(GtkTreeSelection*, GtkTreeModel*, GtkTreePath*, gboolean selected,
                        gpointer data) {
    auto* c = static_cast<ControlWidget*>(data);
    return selected || c->userInput || c->programmatic;
}

void onSelectionChanged(GtkTreeSelection* selection, gpointer data) {
    auto* c = static_cast<ControlWidget*>(data);
    if (c->programmatic || !c->layout->handler) return;
    if (gtk_tree_selection_count_selected_rows(selection) == 0) return;
    c->layout->handler();
}

// The list's rows: the text shown, the item's value, its note (the tooltip;
// markup-free texts of our own) and whether it has the list's own look.
enum { columnText, columnValue, columnNote, columnPlain, columnCount };

GType columnType(gint column) {
    return column == columnValue   ? G_TYPE_INT
           : column == columnPlain ? G_TYPE_BOOLEAN
                                   : G_TYPE_STRING;
}

// A list's model: its rows as the program gave them, converted for the view
// only as it draws or reads one, so that filling a list is a push onto a
// vector. Rows are added at the end, noted, cleared, or replaced all at once.
struct ItemRow {
    Text text;  // GBK
    std::int32_t value;
    std::string note;  // UTF-8; empty for the list's own look
};

}  // namespace

struct gtk::ItemModel {
    GObject parent;
    std::vector<ItemRow>* rows;
    gint stamp;  // changes as the rows are cleared, so that no old iterator holds
};

namespace {

struct ItemModelClass {
    GObjectClass parent;
};

void itemModelInterface(GtkTreeModelIface* iface);

G_DEFINE_TYPE_WITH_CODE(ItemModel, item_model, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_MODEL, itemModelInterface))

void item_model_init(ItemModel* model) {
    model->rows = new std::vector<ItemRow>;
    model->stamp = g_random_int();
}

void itemModelFinalize(GObject* object) {
    delete reinterpret_cast<ItemModel*>(object)->rows;
    G_OBJECT_CLASS(item_model_parent_class)->finalize(object);
}

void item_model_class_init(ItemModelClass* type) {
    G_OBJECT_CLASS(type)->finalize = itemModelFinalize;
}

ItemModel* itemModel(GtkTreeModel* model) {
    return reinterpret_cast<ItemModel*>(model);
}

int rowAt(const GtkTreeIter* iter) {
    return GPOINTER_TO_INT(iter->user_data);
}

gboolean setIter(ItemModel* model, GtkTreeIter* iter, int row) {
    if (row < 0 || size_t(row) >= model->rows->size()) {
        iter->stamp = 0;
        return FALSE;
    }
    iter->stamp = model->stamp;
    iter->user_data = GINT_TO_POINTER(row);
    return TRUE;
}

void itemModelInterface(GtkTreeModelIface* iface) {
    iface->get_flags = [](GtkTreeModel*) { return GTK_TREE_MODEL_LIST_ONLY; };
    iface->get_n_columns = [](GtkTreeModel*) -> gint { return columnCount; };
    iface->get_column_type = [](GtkTreeModel*, gint column) { return columnType(column); };
    iface->get_iter = [](GtkTreeModel* model, GtkTreeIter* iter, GtkTreePath* path) {
        const int row =
            gtk_tree_path_get_depth(path) == 1 ? gtk_tree_path_get_indices(path)[0] : -1;
        return setIter(itemModel(model), iter, row);
    };
    iface->get_path = [](GtkTreeModel*, GtkTreeIter* iter) {
        return gtk_tree_path_new_from_indices(rowAt(iter), -1);
    };
    iface->get_value = [](GtkTreeModel* model, GtkTreeIter* iter, gint column, GValue* value) {
        const ItemRow& row = (*itemModel(model)->rows)[size_t(rowAt(iter))];
        g_value_init(value, columnType(column));
        switch (column) {
            case columnText:
                g_value_set_string(value, clipped(utf8(row.text), cut::lineLimit).c_str());
                break;
            case columnValue:
                g_value_set_int(value, row.value);
                break;
            case columnNote:
                g_value_set_string(value, row.note.empty() ? nullptr : row.note.c_str());
                break;
            default:
                g_value_set_boolean(value, row.note.empty());
                break;
        }
    };
    iface->iter_next = [](GtkTreeModel* model, GtkTreeIter* iter) {
        return setIter(itemModel(model), iter, rowAt(iter) + 1);
    };
    iface->iter_previous = [](GtkTreeModel* model, GtkTreeIter* iter) {
        return setIter(itemModel(model), iter, rowAt(iter) - 1);
    };
    iface->iter_children = [](GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter* parent) {
        return setIter(itemModel(model), iter, parent ? -1 : 0);
    };
    iface->iter_has_child = [](GtkTreeModel*, GtkTreeIter*) -> gboolean { return FALSE; };
    iface->iter_n_children = [](GtkTreeModel* model, GtkTreeIter* iter) {
        return iter ? 0 : gint(itemModel(model)->rows->size());
    };
    iface->iter_nth_child = [](GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter* parent,
                               gint n) { return setIter(itemModel(model), iter, parent ? -1 : n); };
    iface->iter_parent = [](GtkTreeModel*, GtkTreeIter* iter, GtkTreeIter*) -> gboolean {
        iter->stamp = 0;
        return FALSE;
    };
}

// The view takes its rows back.
void attach(ControlWidget& c) {
    if (c.attaching) g_source_remove(c.attaching);
    c.attaching = 0;
    if (!c.detached) return;
    c.detached = false;
    c.programmatic = true;
    gtk_tree_view_set_model(GTK_TREE_VIEW(c.widget), GTK_TREE_MODEL(c.items));
    c.programmatic = false;
}

// The view gives up its rows while the list fills: it would take each one
// as it comes, which is slow for many. It has them back before the next
// event or drawing.
void detach(ControlWidget& c) {
    if (c.detached) return;
    c.detached = true;
    c.programmatic = true;
    gtk_tree_view_set_model(GTK_TREE_VIEW(c.widget), nullptr);
    c.programmatic = false;
    c.attaching = g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            auto* c = static_cast<ControlWidget*>(data);
            c->attaching = 0;
            attach(*c);
            return G_SOURCE_REMOVE;
        },
        &c, nullptr);
}

}  // namespace

gtk::ControlWidget::~ControlWidget() {
    if (attaching) g_source_remove(attaching);
    if (input) g_object_unref(input);
    if (items) g_object_unref(items);
}

namespace {

// A noted item's text is dim (the theme's colour for what is not available,
// made readable); the selected item keeps the selection's own colours.
void drawItem(GtkTreeViewColumn* column, GtkCellRenderer* renderer, GtkTreeModel* model,
              GtkTreeIter* iter, gpointer) {
    gchar* text = nullptr;
    gboolean plain = TRUE;
    gtk_tree_model_get(model, iter, columnText, &text, columnPlain, &plain, -1);
    g_object_set(renderer, "text", text, nullptr);
    g_free(text);
    GtkTreeView* view = GTK_TREE_VIEW(gtk_tree_view_column_get_tree_view(column));
    if (plain || gtk_tree_selection_iter_is_selected(gtk_tree_view_get_selection(view), iter)) {
        g_object_set(renderer, "foreground-set", FALSE, nullptr);
        return;
    }
    g_object_set(renderer, "foreground-rgba", &gtk::palette().unreachable, nullptr);
}

// The right button's press that asked for the context menu, so the menu
// opens where the pointer is; null when a key asked for it.
GdkEvent* menuEvent = nullptr;

// A double-click activates the item the first click selected; the right
// button selects the item under the pointer, as the user's own choice,
// then asks for its menu.
gboolean onListButton(GtkWidget* view, GdkEventButton* event, gpointer data) {
    auto* c = static_cast<ControlWidget*>(data);
    gtk::endSearch(*c->owner);
    if (event->type == GDK_2BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
        if (c->layout->onActivated && gtk_tree_selection_count_selected_rows(
                                          gtk_tree_view_get_selection(GTK_TREE_VIEW(view))) > 0) {
            c->layout->onActivated();
        }
        return FALSE;
    }
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_SECONDARY) return FALSE;
    GtkTreePath* path = nullptr;
    if (!gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(view), gint(event->x), gint(event->y), &path,
                                       nullptr, nullptr, nullptr)) {
        return TRUE;  // no menu on the empty part of the list
    }
    gtk_widget_grab_focus(view);
    c->userInput = true;
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(view), path, nullptr, FALSE);
    c->userInput = false;
    gtk_tree_path_free(path);
    if (c->layout->onContextMenu) {
        menuEvent = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
        c->layout->onContextMenu();
        gdk_event_free(menuEvent);
        menuEvent = nullptr;
    }
    return TRUE;
}

gboolean listInputStarts(GtkWidget* view, GdkEvent* event, gpointer data) {
    auto* c = static_cast<ControlWidget*>(data);
    c->userInput = true;
    // With nothing selected, the first arrow key selects the first item.
    if (event->type == GDK_KEY_PRESS) {
        guint key = reinterpret_cast<GdkEventKey*>(event)->keyval;
        GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
        GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
        GtkTreeIter first;
        if ((key == GDK_KEY_Down || key == GDK_KEY_Up) &&
            gtk_tree_selection_count_selected_rows(sel) == 0 &&
            gtk_tree_model_get_iter_first(model, &first)) {
            GtkTreePath* path = gtk_tree_model_get_path(model, &first);
            gtk_tree_view_set_cursor(GTK_TREE_VIEW(view), path, nullptr, FALSE);
            gtk_tree_path_free(path);
            c->userInput = false;
            return TRUE;
        }
    }
    return FALSE;
}

// Runs after every event, also one the tree view's own handler stopped.
void listInputEnds(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<ControlWidget*>(data)->userInput = false;
}

// ---- What a screen reader finds: each window's controls are its own
// accessible children, with none of the clip boxes and containers between,
// and each reports the rectangle the user sees, its clip box's.

// The control's clip box: its ancestor that sits in the window's GtkFixed.
GtkWidget* clipBoxOf(GtkWidget* widget) {
    for (GtkWidget* w = widget; w != nullptr; w = gtk_widget_get_parent(w)) {
        if (GTK_IS_FIXED(gtk_widget_get_parent(w))) return w;
    }
    return nullptr;
}

void clipBoxExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                    AtkCoordType coords) {
    auto* own = static_cast<AtkComponentIface*>(
        g_type_interface_peek_parent(ATK_COMPONENT_GET_IFACE(component)));
    own->get_extents(component, x, y, width, height, coords);
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(component));
    GtkWidget* box = widget != nullptr ? clipBoxOf(widget) : nullptr;
    int left = 0, top = 0;
    if (box == nullptr || !gtk_widget_get_mapped(widget) ||
        !gtk_widget_translate_coordinates(widget, box, 0, 0, &left, &top))
        return;
    *x -= left;
    *y -= top;
    *width = gtk_widget_get_allocated_width(box);
    *height = gtk_widget_get_allocated_height(box);
}

// A subclass of `parent`, named `name`, whose class `init` sets up with `data`.
GType subclass(GType parent, const std::string& name, GClassInitFunc init, gconstpointer data) {
    GTypeQuery query;
    g_type_query(parent, &query);
    GTypeInfo info{};
    info.class_size = guint16(query.class_size);
    info.class_init = init;
    info.class_data = data;
    info.instance_size = guint16(query.instance_size);
    return g_type_register_static(parent, name.c_str(), &info, GTypeFlags(0));
}

// A subclass of the widget type whose accessibles are of type `accessible`.
GType readAs(GType widget, const std::string& name, GType accessible) {
    return subclass(
        widget, name,
        [](gpointer type, gpointer data) {
            gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(type),
                                                 GType(GPOINTER_TO_SIZE(data)));
        },
        GSIZE_TO_POINTER(accessible));
}

// A button pressed through the accessibility bus is clicked once the call
// has been answered, from the main loop: a handler that opens a window runs
// that window's loop until it closes, and run inside the call it would
// leave the caller, and the bus with it, waiting all that time.
gboolean pressLater(AtkAction* action, gint i) {
    GtkWidget* button = gtk_accessible_get_widget(GTK_ACCESSIBLE(action));
    if (button == nullptr || i != 0 || !gtk_widget_is_sensitive(button) ||
        !gtk_widget_get_visible(button))
        return FALSE;
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            // A window that has gone, or been disabled, meanwhile takes no click.
            if (GtkWidget* b = GTK_WIDGET(data);
                gtk_widget_get_toplevel(b) != b && gtk_widget_is_sensitive(b))
                gtk_button_clicked(GTK_BUTTON(b));
            return G_SOURCE_REMOVE;
        },
        g_object_ref(button), g_object_unref);
    return TRUE;
}

// A subclass of a control's widget type whose accessible, a subclass of
// `accessible` (the type's own), reports the clip box.
GType clippedType(GType widget, GType accessible) {
    const std::string name = std::string("Quillory") + g_type_name(widget);
    if (GType known = g_type_from_name(name.c_str())) return known;
    const GType reader = subclass(accessible, name + "Accessible", nullptr, nullptr);
    static const GInterfaceInfo component = {
        [](gpointer iface, gpointer) {
            static_cast<AtkComponentIface*>(iface)->get_extents = clipBoxExtents;
        },
        nullptr, nullptr};
    g_type_add_interface_static(reader, ATK_TYPE_COMPONENT, &component);
    if (widget == GTK_TYPE_BUTTON) {
        static const GInterfaceInfo action = {[](gpointer iface, gpointer) {
                                                  static_cast<AtkActionIface*>(iface)->do_action =
                                                      pressLater;
                                              },
                                              nullptr, nullptr};
        g_type_add_interface_static(reader, ATK_TYPE_ACTION, &action);
    }
    return readAs(widget, name, reader);
}

// The program's window behind a window's accessible; none once it is going.
Instance* instanceOf(AtkObject* window) {
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(window));
    return widget ? static_cast<Instance*>(g_object_get_data(G_OBJECT(widget), "quillory-window"))
                  : nullptr;
}

// The widgets whose accessibles are the window's children: its controls,
// in table order, then what else its GtkFixed holds (the search box).
std::vector<GtkWidget*> readableChildren(const Instance& inst) {
    std::vector<GtkWidget*> out;
    for (const auto& c : inst.controls) out.push_back(c->widget);
    GList* children = gtk_container_get_children(GTK_CONTAINER(inst.fixed));
    for (GList* l = children; l != nullptr; l = l->next) {
        auto* child = static_cast<GtkWidget*>(l->data);
        if (std::none_of(inst.controls.begin(), inst.controls.end(),
                         [&](const auto& c) { return c->box == child; }))
            out.push_back(child);
    }
    g_list_free(children);
    return out;
}

gint childCount(AtkObject* window) {
    Instance* inst = instanceOf(window);
    return inst ? gint(readableChildren(*inst).size()) : 0;
}

AtkObject* childAt(AtkObject* window, gint i) {
    Instance* inst = instanceOf(window);
    if (!inst || i < 0) return nullptr;
    const auto children = readableChildren(*inst);
    if (size_t(i) >= children.size()) return nullptr;
    return ATK_OBJECT(g_object_ref(gtk_widget_get_accessible(children[size_t(i)])));
}

}  // namespace

void gtk::adopt(Instance& inst, GtkWidget* widget) {
    AtkObject* window = gtk_widget_get_accessible(inst.window);
    AtkObject* child = gtk_widget_get_accessible(widget);
    atk_object_set_parent(child, window);
    const auto children = readableChildren(inst);
    const auto at = std::find(children.begin(), children.end(), widget) - children.begin();
    g_signal_emit_by_name(window, "children-changed::add", gint(at), child);
}

namespace {

// A top-level window whose accessible lists its controls as its children,
// with none of the boxes that hold them between.
GType windowType() {
    static const GType type = [] {
        const GType reader = subclass(
            GTK_TYPE_WINDOW_ACCESSIBLE, "QuilloryWindowAccessible",
            [](gpointer type, gpointer) {
                ATK_OBJECT_CLASS(type)->get_n_children = childCount;
                ATK_OBJECT_CLASS(type)->ref_child = childAt;
                // What the window itself holds is not its children: the
                // container's own adds and removes go unannounced.
                auto* container = GTK_CONTAINER_ACCESSIBLE_CLASS(type);
                container->add_gtk = [](GtkContainer*, GtkWidget*, gpointer) { return 1; };
                container->remove_gtk = [](GtkContainer*, GtkWidget*, gpointer) { return 1; };
            },
            nullptr);
        return readAs(GTK_TYPE_WINDOW, "QuilloryWindow", reader);
    }();
    return type;
}

std::string held(ControlWidget* c);

// The boxes the label captions take their names from its text.
void nameCaptioned(ControlWidget& label) {
    Instance& inst = *label.owner;
    const std::string name = utf8(captions::nameFrom(gbk(held(&label).c_str())));
    for (size_t row = 0; row < inst.controls.size(); ++row) {
        const int by = captions::labelRow(inst.layout->controls, row);
        if (by >= 0 && inst.controls[size_t(by)].get() == &label)
            atk_object_set_name(gtk_widget_get_accessible(inst.controls[row]->widget),
                                name.c_str());
    }
}

// A window that holds a message is read out as its role, with the texts
// of its message's labels as its description.
void describeWindow(Instance& inst) {
    const Window& layout = *inst.layout;
    if (layout.role == WindowRole::window) return;
    AtkObject* window = gtk_widget_get_accessible(inst.window);
    atk_object_set_role(window,
                        layout.role == WindowRole::alert ? ATK_ROLE_ALERT : ATK_ROLE_DIALOG);
    std::string message;
    for (size_t row : captions::messageRows(layout)) {
        const std::string part = held(inst.controls[row].get());
        if (part.empty()) continue;
        if (!message.empty()) message += '\n';
        message += part;
    }
    atk_object_set_description(window, message.c_str());
}

// Hangs the controls' accessibles under the window's, each captioned box
// named by its label and related to it.
void exposeControls(Instance& inst) {
    g_object_set_data(G_OBJECT(inst.window), "quillory-window", &inst);
    AtkObject* window = gtk_widget_get_accessible(inst.window);
    for (size_t row = 0; row < inst.controls.size(); ++row) {
        AtkObject* control = gtk_widget_get_accessible(inst.controls[row]->widget);
        atk_object_set_parent(control, window);
        const int label = captions::labelRow(inst.layout->controls, row);
        if (label < 0) continue;
        AtkObject* caption = gtk_widget_get_accessible(inst.controls[size_t(label)]->widget);
        atk_object_add_relationship(control, ATK_RELATION_LABELLED_BY, caption);
        atk_object_add_relationship(caption, ATK_RELATION_LABEL_FOR, control);
        nameCaptioned(*inst.controls[size_t(label)]);
    }
}

// A sunken box that scrolls its child vertically only; place() gives it its
// size.
GtkWidget* sunkenScroller(GtkWidget* child, GtkPolicyType vertical) {
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, vertical);
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scroller), FALSE);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(scroller), child);
    return scroller;
}

GtkWidget* makeList(ControlWidget& c) {
    c.items = static_cast<ItemModel*>(g_object_new(item_model_get_type(), nullptr));
    GtkWidget* view = GTK_WIDGET(g_object_new(
        clippedType(GTK_TYPE_TREE_VIEW, GTK_TYPE_TREE_VIEW_ACCESSIBLE), "model", c.items, nullptr));
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), FALSE);
    gtk_tree_view_set_enable_search(GTK_TREE_VIEW(view), FALSE);
    GtkCellRenderer* renderer = gtk_cell_renderer_text_new();
    // An item wider than the list ends in "…" at its edge, and the list keeps
    // its size.
    g_object_set(renderer, "ypad", 0, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
    gtk_tree_view_insert_column_with_data_func(GTK_TREE_VIEW(view), -1, "", renderer, drawItem,
                                               nullptr, nullptr);
    gtk_tree_view_set_tooltip_column(GTK_TREE_VIEW(view), columnNote);
    // Every row is one line of the same height: the view need not measure
    // each one.
    GtkTreeViewColumn* column = gtk_tree_view_get_column(GTK_TREE_VIEW(view), 0);
    gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_column_set_expand(column, TRUE);
    gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(view), TRUE);
    GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
    gtk_tree_selection_set_mode(sel, GTK_SELECTION_SINGLE);
    gtk_tree_selection_set_select_function(sel, allowSelection, &c, nullptr);
    g_signal_connect(sel, "changed", G_CALLBACK(onSelectionChanged), &c);
    g_signal_connect(view, "button-press-event", G_CALLBACK(listInputStarts), &c);
    g_signal_connect(view, "key-press-event", G_CALLBACK(listInputStarts), &c);
    g_signal_connect(view, "event-after", G_CALLBACK(listInputEnds), &c);
    g_signal_connect(view, "button-press-event", G_CALLBACK(onListButton), &c);
    c.widget = view;
    if (c.layout->onFind) gtk::makeSearchable(c);
    return sunkenScroller(view, GTK_POLICY_AUTOMATIC);
}

GtkWidget* makeTextView(ControlWidget& c) {
    GtkWidget* view = GTK_WIDGET(
        g_object_new(clippedType(GTK_TYPE_TEXT_VIEW, GTK_TYPE_TEXT_VIEW_ACCESSIBLE), nullptr));
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_accepts_tab(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), 2);
    gtk_text_view_set_right_margin(GTK_TEXT_VIEW(view), 2);
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    gtk_text_buffer_set_text(buffer, shownPart(c, toDisplay(c.layout->text)).c_str(), -1);
    g_signal_connect(buffer, "insert-text", G_CALLBACK(onBufferInsert), &c);
    g_signal_connect(buffer, "delete-range", G_CALLBACK(onBufferDelete), &c);
    c.widget = view;
    // Scrolls down as the text grows, with no scroll bar shown.
    return sunkenScroller(view, GTK_POLICY_EXTERNAL);
}

GtkWidget* makeControl(ControlWidget& c) {
    const Control& l = *c.layout;
    switch (l.kind) {
        case Kind::label: {
            GtkWidget* label = GTK_WIDGET(
                g_object_new(clippedType(GTK_TYPE_LABEL, GTK_TYPE_LABEL_ACCESSIBLE), nullptr));
            gtk_label_set_text(GTK_LABEL(label), shownPart(c, utf8(l.text)).c_str());
            gtk_label_set_xalign(GTK_LABEL(label), 0);
            gtk_label_set_yalign(GTK_LABEL(label), (l.style & wordWrap) ? 0.0f : 0.5f);
            if (l.style & wordWrap) {
                gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
                gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
            }
            c.widget = label;
            return clipBox(label);
        }
        case Kind::button: {
            GtkWidget* button =
                GTK_WIDGET(g_object_new(clippedType(GTK_TYPE_BUTTON, GTK_TYPE_BUTTON_ACCESSIBLE),
                                        "label", shownPart(c, utf8(l.text)).c_str(), nullptr));
            g_signal_connect(button, "clicked", G_CALLBACK(onClicked), &c);
            c.widget = button;
            return clipBox(button);
        }
        case Kind::editBox: {
            if (l.style & multiLine) return makeTextView(c);
            GtkWidget* entry = GTK_WIDGET(
                g_object_new(clippedType(GTK_TYPE_ENTRY, GTK_TYPE_ENTRY_ACCESSIBLE), nullptr));
            gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);
            gtk_entry_set_text(GTK_ENTRY(entry), shownPart(c, toDisplay(l.text)).c_str());
            GtkEntryBuffer* buffer = gtk_entry_get_buffer(GTK_ENTRY(entry));
            g_signal_connect(buffer, "inserted-text", G_CALLBACK(onEntryInserted), &c);
            g_signal_connect(buffer, "deleted-text", G_CALLBACK(onEntryDeleted), &c);
            c.widget = entry;
            return clipBox(entry);
        }
        case Kind::listBox:
            return makeList(c);
    }
    return nullptr;
}

// Lays the window out at the desktop's text scale: its client area and each
// control's rectangle, and its fonts, by the same factor.
void place(Instance& inst) {
    inst.scale = desktopScale();
    const Window& layout = *inst.layout;
    gtk_widget_set_size_request(inst.fixed, scaled(clientWidth(layout), inst.scale),
                                scaled(clientHeight(layout), inst.scale));
    for (auto& c : inst.controls) {
        const Rectangle r = scaled(*c->layout, inst.scale);
        gtk_widget_set_size_request(c->box, r.width, r.height);
        // A clip box's child takes its size too; a scroller's child scrolls.
        if (!GTK_IS_TREE_VIEW(c->widget) && !GTK_IS_TEXT_VIEW(c->widget))
            gtk_widget_set_size_request(c->widget, r.width, r.height);
        if (gtk_widget_get_parent(c->box) == inst.fixed) {
            gtk_fixed_move(GTK_FIXED(inst.fixed), c->box, r.left, r.top);
        } else {
            gtk_fixed_put(GTK_FIXED(inst.fixed), c->box, r.left, r.top);
        }
    }
    if (inst.style) restyle();
}

// A new text scale lays every open window out again.
void onTextScaleChanged(GObject*, GParamSpec*, gpointer) {
    for (auto& i : instances) place(*i);
}

// Screen coordinates of the window's client area: the outer window centred
// on the primary screen, inside a classic 3 px frame with a 19 px caption.
void centre(GtkWidget* window, const Window& layout, Scale scale) {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    GdkRectangle screen{0, 0, 1024, 768};
    if (monitor) gdk_monitor_get_geometry(monitor, &screen);
    const int width = scaled(clientWidth(layout), scale) + (layout.width - clientWidth(layout));
    const int height = scaled(clientHeight(layout), scale) + (layout.height - clientHeight(layout));
    // A window larger than the screen keeps its title bar on it.
    int left = std::max(screen.x, screen.x + (screen.width - width) / 2);
    int top = std::max(screen.y, screen.y + (screen.height - height) / 2);
    bool managed = true;
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display)) {
        const char* wm = gdk_x11_screen_get_window_manager_name(gdk_screen_get_default());
        managed = wm && g_strcmp0(wm, "unknown") != 0;
    }
#endif
    // Without a window manager nothing draws a frame: place the client area
    // where it would lie inside one.
    if (managed) {
        gtk_window_move(GTK_WINDOW(window), left, top);
    } else {
        gtk_window_move(GTK_WINDOW(window), left + 3, top + 22);
    }
}

// Tasks that wait for the first paint; none once it has happened.
std::vector<std::function<void()>>* waitingForPaint = new std::vector<std::function<void()>>;

gboolean onFirstDraw(GtkWidget* window, cairo_t*, gpointer) {
    g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(onFirstDraw), nullptr);
    if (waitingForPaint == nullptr) return FALSE;
    std::unique_ptr<std::vector<std::function<void()>>> tasks(waitingForPaint);
    waitingForPaint = nullptr;
    for (auto& task : *tasks) post(std::move(task));
    return FALSE;
}

// Every window shows the program's icon (X11's _NET_WM_ICON), from the
// images built into the program, whether it is installed or not.
void setWindowIcon() {
    GList* images = nullptr;
    for (const auto png : icons::windowIcons) {
        GInputStream* stream =
            g_memory_input_stream_new_from_data(png.data(), gssize(png.size()), nullptr);
        if (GdkPixbuf* image = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr))
            images = g_list_append(images, image);
        g_object_unref(stream);
    }
    gtk_window_set_default_icon_list(images);
    g_list_free_full(images, g_object_unref);
}

Instance* build(const Window& layout, bool modal) {
    static const bool iconSet = (setWindowIcon(), true);
    (void)iconSet;
    auto inst = std::make_unique<Instance>();
    inst->layout = &layout;
    GtkWidget* window =
        GTK_WIDGET(g_object_new(windowType(), "type", GTK_WINDOW_TOPLEVEL, nullptr));
    if (!window) return nullptr;
    inst->window = window;
    gtk_window_set_title(GTK_WINDOW(window), utf8(layout.caption).c_str());
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    if (!(layout.titleBoxes & (minimiseBox | maximiseBox)))
        gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
    if (modal) {
        if (Instance* top = topmost())
            gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(top->window));
        gtk_window_set_modal(GTK_WINDOW(window), TRUE);
        gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
    }
    GtkWidget* fixed = gtk_fixed_new();
    inst->fixed = fixed;
    gtk_container_add(GTK_CONTAINER(window), fixed);
    for (size_t n = 0; n < layout.controls.size(); ++n) {
        auto c = std::make_unique<ControlWidget>();
        c->layout = &layout.controls[n];
        c->owner = inst.get();
        GtkWidget* box = makeControl(*c);
        c->box = box;
        std::string id = "c" + std::to_string(n);
        gtk_widget_set_name(c->widget, id.c_str());
        atk_object_set_accessible_id(gtk_widget_get_accessible(c->widget),
                                     utf8(c->layout->name).c_str());
        if (c->layout->kind == Kind::label) gtk_widget_set_can_focus(c->widget, FALSE);
        inst->controls.push_back(std::move(c));
    }
    place(*inst);
    gtk::acceptDrops(*inst);
    exposeControls(*inst);
    describeWindow(*inst);
    gtk::watchTheme(restyle);
    static const bool watchingScale = [] {
        g_signal_connect(gtk_settings_get_default(), "notify::gtk-xft-dpi",
                         G_CALLBACK(onTextScaleChanged), nullptr);
        return true;
    }();
    (void)watchingScale;
    inst->style = gtk_css_provider_new();
    gtk_css_provider_load_from_data(inst->style, gtk::styleCss(layout, inst->scale).c_str(), -1,
                                    nullptr);
    applyStyle(window, inst->style);
    g_signal_connect(window, "delete-event", G_CALLBACK(onDelete), inst.get());
    g_signal_connect(window, "key-press-event", G_CALLBACK(onWindowKey), inst.get());
    if (waitingForPaint != nullptr) {
        g_signal_connect_after(window, "draw", G_CALLBACK(onFirstDraw), nullptr);
    }
    g_signal_connect(window, "key-release-event", G_CALLBACK(onWindowKeyUp), nullptr);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(onWindowFocusOut), nullptr);
    gtk_widget_show_all(fixed);
    instances.push_back(std::move(inst));
    return instances.back().get();
}

void show(Instance* inst) {
    centre(inst->window, *inst->layout, inst->scale);
    // The first tab stop has the focus when the window first shows.
    if (int first = rules::firstTabStop(inst->layout->controls); first >= 0)
        gtk_window_set_focus(GTK_WINDOW(inst->window), inst->controls[size_t(first)]->widget);
    gtk_widget_show(inst->window);
}

bool stillOpen(rules::ModalStack::WindowId id) {
    return std::any_of(instances.begin(), instances.end(),
                       [&](const auto& i) { return i.get() == id; });
}

// Puts a window that a modal load disabled back as it was, with the focus
// on the control that had it.
void enable(const rules::ModalStack::Disabled& below) {
    auto* other = static_cast<Instance*>(const_cast<void*>(below.window));
    gtk_widget_set_sensitive(other->window, below.enabled);
    if (below.enabled && below.focus >= 0)
        gtk_window_set_focus(GTK_WINDOW(other->window),
                             other->controls[size_t(below.focus)]->widget);
}

void finishDestroy(Instance* inst) {
    for (const auto& below : modals.closed(inst, stillOpen)) enable(below);
    GMainLoop* loop = inst->modalLoop;
    g_object_set_data(G_OBJECT(inst->window), "quillory-window", nullptr);
    gtk_widget_destroy(inst->window);
    instances.erase(std::find_if(instances.begin(), instances.end(),
                                 [&](const auto& i) { return i.get() == inst; }));
    if (loop) g_main_loop_quit(loop);
    if (instances.empty() && mainLoop) g_main_loop_quit(mainLoop);
}

}  // namespace

bool load(const Window& window) {
    if (Instance* open = find(window)) {
        gtk_window_present(GTK_WINDOW(open->window));
        return true;
    }
    Instance* inst = build(window, false);
    if (!inst) return false;
    if (window.onCreated) window.onCreated();
    if (!inst->destroying) show(inst);
    return true;
}

void loadModal(const Window& window) {
    if (Instance* open = find(window)) {
        gtk_window_present(GTK_WINDOW(open->window));
        return;
    }
    std::vector<rules::ModalStack::Disabled> disabled;
    for (auto& other : instances) {
        disabled.push_back(
            {other.get(), bool(gtk_widget_get_sensitive(other->window)),
             focusRow(other.get(), gtk_window_get_focus(GTK_WINDOW(other->window)))});
        gtk_widget_set_sensitive(other->window, FALSE);
    }
    Instance* inst = build(window, true);
    if (!inst) {
        for (const auto& below : disabled) enable(below);
        return;
    }
    modals.opening(inst, std::move(disabled));
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    inst->modalLoop = loop;
    if (window.onCreated) window.onCreated();
    // The created handler may have destroyed the window already, and a
    // message box's loop may have carried that out.
    auto alive = [&] {
        return std::any_of(instances.begin(), instances.end(),
                           [&](const auto& i) { return i.get() == inst && !i->destroying; });
    };
    if (alive()) show(inst);
    if (std::any_of(instances.begin(), instances.end(),
                    [&](const auto& i) { return i.get() == inst; }))
        g_main_loop_run(loop);
    g_main_loop_unref(loop);
}

void destroy(const Window& window) {
    Instance* inst = find(window);
    if (!inst) return;
    inst->destroying = true;
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            auto* target = static_cast<Instance*>(data);
            for (auto& i : instances)
                if (i.get() == target) {
                    finishDestroy(target);
                    break;
                }
            return G_SOURCE_REMOVE;
        },
        inst, nullptr);
}

bool isOpen(const Window& window) {
    return find(window) != nullptr;
}

bool takesInput(const Window& window) {
    Instance* inst = find(window);
    return inst && gtk_widget_get_sensitive(inst->window);
}

std::string_view focusedControl(const Window& window) {
    Instance* inst = find(window);
    if (!inst || !gtk_widget_get_sensitive(inst->window)) return {};
    const int row = focusRow(inst, gtk_window_get_focus(GTK_WINDOW(inst->window)));
    return row < 0 ? std::string_view() : inst->controls[size_t(row)]->layout->name;
}

void moveFocus(const Window& window, std::string_view name) {
    ControlWidget* c = control(window, name);
    if (c && gtk_widget_get_sensitive(c->owner->window))
        gtk_window_set_focus(GTK_WINDOW(c->owner->window), c->widget);
}

namespace {
// What the control shows, in UTF-8 with GTK's LF line breaks.
std::string shown(ControlWidget* c) {
    if (!c) return {};
    if (GTK_IS_ENTRY(c->widget)) return gtk_entry_get_text(GTK_ENTRY(c->widget));
    if (GTK_IS_TEXT_VIEW(c->widget)) {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(c->widget));
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        gchar* s = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
        std::string out(s);
        g_free(s);
        return out;
    }
    if (GTK_IS_LABEL(c->widget)) return gtk_label_get_text(GTK_LABEL(c->widget));
    if (GTK_IS_BUTTON(c->widget)) return gtk_button_get_label(GTK_BUTTON(c->widget));
    return {};
}

// All the control holds: what it shows, its "…" replaced by the rest.
std::string held(ControlWidget* c) {
    std::string s = shown(c);
    if (!c || !c->rest.held()) return s;
    const glong mark = glong(c->rest.mark());
    if (mark >= g_utf8_strlen(s.c_str(), -1)) return s;
    const size_t at = size_t(g_utf8_offset_to_pointer(s.c_str(), mark) - s.c_str());
    if (s.compare(at, ellipsisSize, ellipsis) != 0) return s;
    return cut::whole(s, at, ellipsisSize, c->rest.rest());
}
}  // namespace

Text text(const Window& window, std::string_view name) {
    return fromDisplay(held(control(window, name)).c_str());
}

char32_t unsavableCharacter(const Window& window, std::string_view name) {
    return codec::firstOutsideGbk(held(control(window, name)));
}

void setText(const Window& window, std::string_view name, std::string_view value) {
    ControlWidget* c = control(window, name);
    if (!c) return;
    c->settingText = true;
    if (GTK_IS_ENTRY(c->widget)) {
        gtk_entry_set_text(GTK_ENTRY(c->widget), shownPart(*c, toDisplay(value)).c_str());
    } else if (GTK_IS_TEXT_VIEW(c->widget)) {
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(c->widget)),
                                 shownPart(*c, toDisplay(value)).c_str(), -1);
    } else if (GTK_IS_LABEL(c->widget)) {
        gtk_label_set_text(GTK_LABEL(c->widget), shownPart(*c, utf8(value)).c_str());
        nameCaptioned(*c);
        describeWindow(*c->owner);
    } else if (GTK_IS_BUTTON(c->widget)) {
        gtk_button_set_label(GTK_BUTTON(c->widget), shownPart(*c, utf8(value)).c_str());
    }
    c->settingText = false;
}

namespace {
ItemModel* listItems(ControlWidget* c) {
    return c ? c->items : nullptr;
}

// Tells the view of a change to a row, unless it is without its rows.
void rowEvent(ControlWidget& c, int row, void (*event)(GtkTreeModel*, GtkTreePath*, GtkTreeIter*)) {
    if (c.detached) return;
    GtkTreeIter iter;
    setIter(c.items, &iter, row);
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    c.programmatic = true;
    event(GTK_TREE_MODEL(c.items), path, &iter);
    c.programmatic = false;
    gtk_tree_path_free(path);
}

// Tells the view that the row at index has gone, unless it is without its
// rows.
void rowDeleted(ControlWidget& c, int row) {
    if (c.detached) return;
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    c.programmatic = true;
    gtk_tree_model_row_deleted(GTK_TREE_MODEL(c.items), path);
    c.programmatic = false;
    gtk_tree_path_free(path);
}

// Selects a row as the program's own choice, and brings it into view.
void selectRow(ControlWidget& c, int index) {
    // A view without its rows (the list has just been filled) would select
    // nothing: it takes them back first.
    attach(c);
    GtkTreePath* path = gtk_tree_path_new_from_indices(index, -1);
    c.programmatic = true;
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(c.widget), path, nullptr, FALSE);
    c.programmatic = false;
    gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(c.widget), path, nullptr, FALSE, 0, 0);
    gtk_tree_path_free(path);
}
}  // namespace

std::int32_t itemValue(const Window& window, std::string_view name, int index) {
    ItemModel* items = listItems(control(window, name));
    if (!items || index < 0 || size_t(index) >= items->rows->size()) return -1;
    return (*items->rows)[size_t(index)].value;
}

void selectItem(const Window& window, std::string_view name, int index) {
    ControlWidget* c = control(window, name);
    ItemModel* items = listItems(c);
    if (!items || index < 0 || size_t(index) >= items->rows->size()) return;
    selectRow(*c, index);
}

namespace {
// Past this many rows told of one by one, the view is better off taking
// the new rows whole.
constexpr size_t rowEventsAtMost = 512;

bool sameRow(const ItemRow& row, const Item& item) {
    return row.value == item.value && row.text == item.text;
}
}  // namespace

void setItems(const Window& window, std::string_view name, std::span<const Item> rows,
              std::int32_t keep) {
    ControlWidget* c = control(window, name);
    ItemModel* items = listItems(c);
    if (!items) return;
    gtk::endSearch(*c->owner);
    for (size_t k = 0; k < items->rows->size(); ++k)
        if (!(*items->rows)[k].note.empty()) setItemNote(window, name, int(k), "");

    // The view hears only of the rows that differ, between those the old
    // and new rows begin and end with alike, so it keeps its scroll
    // position and does no work for the rest.
    std::vector<ItemRow>& old = *items->rows;
    const size_t most = std::min(old.size(), rows.size());
    size_t head = 0;
    while (head < most && sameRow(old[head], rows[head])) ++head;
    size_t tail = 0;
    while (tail < most - head && sameRow(old[old.size() - 1 - tail], rows[rows.size() - 1 - tail]))
        ++tail;
    const size_t oldMiddle = old.size() - head - tail, newMiddle = rows.size() - head - tail;
    if (!c->detached && std::max(oldMiddle, newMiddle) > rowEventsAtMost) detach(*c);

    const size_t common = std::min(oldMiddle, newMiddle);
    for (size_t k = 0; k < common; ++k) {
        old[head + k] = {rows[head + k].text, rows[head + k].value, {}};
        rowEvent(*c, int(head + k), gtk_tree_model_row_changed);
    }
    if (newMiddle > oldMiddle) {
        std::vector<ItemRow> added;
        added.reserve(newMiddle - common);
        for (size_t k = head + common; k < head + newMiddle; ++k)
            added.push_back({rows[k].text, rows[k].value, {}});
        old.insert(old.begin() + std::ptrdiff_t(head + common), added.begin(), added.end());
        for (size_t k = head + common; k < head + newMiddle; ++k)
            rowEvent(*c, int(k), gtk_tree_model_row_inserted);
    } else if (oldMiddle > newMiddle) {
        const auto from = old.begin() + std::ptrdiff_t(head + common);
        old.erase(from, from + std::ptrdiff_t(oldMiddle - common));
        for (size_t k = common; k < oldMiddle; ++k) rowDeleted(*c, int(head + common));
    }
    ++items->stamp;

    // Only now: a view whose cursor row goes moves its cursor, and its
    // selection with it, to a row that stays.
    c->programmatic = true;
    gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(c->widget)));
    c->programmatic = false;
    for (size_t k = 0; keep >= 0 && k < old.size(); ++k) {
        if (old[k].value != keep) continue;
        selectRow(*c, int(k));
        break;
    }
}

Text itemText(const Window& window, std::string_view name, int index) {
    ItemModel* items = listItems(control(window, name));
    if (!items || index < 0 || size_t(index) >= items->rows->size()) return {};
    return gbk(clipped(utf8((*items->rows)[size_t(index)].text), cut::lineLimit).c_str());
}

int selection(const Window& window, std::string_view name) {
    ControlWidget* c = control(window, name);
    if (!listItems(c)) return -1;
    GtkTreeModel* model;
    GtkTreeIter iter;
    GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(c->widget));
    if (!gtk_tree_selection_get_selected(sel, &model, &iter)) return -1;
    GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
    int row = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    return row;
}

namespace {
// A question has "取消" beside "确定"; true when "确定" was chosen.
bool showBox(const std::string& utf8Text, std::string_view caption, Icon icon,
             bool question = false, Answer preset = Answer::ok) {
    if (!gdk_display_get_default()) return false;
    Instance* owner = topmost();
    GtkMessageType type = question                ? GTK_MESSAGE_QUESTION
                          : icon == Icon::error   ? GTK_MESSAGE_ERROR
                          : icon == Icon::warning ? GTK_MESSAGE_WARNING
                                                  : GTK_MESSAGE_INFO;
    GtkWidget* box =
        gtk_message_dialog_new(owner ? GTK_WINDOW(owner->window) : nullptr, GTK_DIALOG_MODAL, type,
                               GTK_BUTTONS_NONE, "%s", utf8Text.c_str());
    // The button speaks Chinese whatever the locale.
    gtk_dialog_add_button(GTK_DIALOG(box), utf8("确定").c_str(), GTK_RESPONSE_OK);
    if (question) gtk_dialog_add_button(GTK_DIALOG(box), utf8("取消").c_str(), GTK_RESPONSE_CANCEL);
    // The preset button takes Enter, and the focus when the box shows.
    const int presetResponse =
        question && preset == Answer::cancel ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_OK;
    gtk_dialog_set_default_response(GTK_DIALOG(box), presetResponse);
    gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(box), presetResponse));
    gtk_window_set_title(GTK_WINDOW(box), utf8(caption).c_str());
    // A screen reader names it by its caption too, not by GTK's English
    // name for its type.
    atk_object_set_name(gtk_widget_get_accessible(box), utf8(caption).c_str());
    // A long path breaks between any characters rather than widen the box,
    // and no hyphen is added where it breaks: it would read as part of it.
    gtk_container_foreach(
        GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))),
        [](GtkWidget* child, gpointer) {
            if (!GTK_IS_LABEL(child)) return;
            gtk_label_set_line_wrap_mode(GTK_LABEL(child), PANGO_WRAP_WORD_CHAR);
            PangoAttrList* attributes = pango_attr_list_new();
            pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
            gtk_label_set_attributes(GTK_LABEL(child), attributes);
            pango_attr_list_unref(attributes);
        },
        nullptr);
    // Over its owner, or amid the screen when the owner does not show yet.
    gtk_window_set_position(GTK_WINDOW(box), owner && gtk_widget_get_visible(owner->window)
                                                 ? GTK_WIN_POS_CENTER_ON_PARENT
                                                 : GTK_WIN_POS_CENTER);
    const bool ok = gtk_dialog_run(GTK_DIALOG(box)) == GTK_RESPONSE_OK;
    gtk_widget_destroy(box);
    return ok;
}

// A text of a message box, cut when it is too long to read.
std::string boxText(std::string_view gbkText) {
    return clipped(toDisplay(gbkText), cut::messageLimit);
}
}  // namespace

void messageBox(std::string_view text, std::string_view caption, Icon icon) {
    showBox(boxText(text), caption, icon);
}

bool askOkCancel(std::string_view text, std::string_view caption, Answer preset) {
    return showBox(boxText(text), caption, Icon::information, true, preset);
}

void messageBox(std::string_view before, char32_t character, std::string_view after,
                std::string_view caption, Icon icon) {
    char one[8] = {};
    g_unichar_to_utf8(gunichar(character), one);
    showBox(boxText(before) + one + boxText(after), caption, icon);
}

void messageBox(std::string_view before, const std::filesystem::path& path, std::string_view after,
                std::string_view caption, Icon icon) {
    const NamedPath one[] = {{path, Text(after)}};
    messageBox(before, one, caption, icon);
}

namespace {
// The text of a box that names files, in UTF-8 for the screen: each name as
// the file system has it.
std::string namingText(std::string_view before, std::span<const NamedPath> paths) {
    std::string text = boxText(before);
    for (const NamedPath& p : paths) {
        gchar* name = g_filename_display_name(p.path.c_str());
        text += name;
        g_free(name);
        text += boxText(p.after);
    }
    return text;
}
}  // namespace

void messageBox(std::string_view before, std::span<const NamedPath> paths, std::string_view caption,
                Icon icon) {
    showBox(namingText(before, paths), caption, icon);
}

bool askOkCancel(std::string_view before, const std::filesystem::path& path, std::string_view after,
                 std::string_view caption, Answer preset) {
    const NamedPath one[] = {{path, Text(after)}};
    return showBox(namingText(before, one), caption, Icon::information, true, preset);
}

namespace {
struct MenuRun {
    GMainLoop* loop;
    int chosen = -1;
};
void onMenuItem(GtkMenuItem* item, gpointer data) {
    static_cast<MenuRun*>(data)->chosen =
        GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "quillory-entry"));
}
// The menu goes before its item's "activate" comes: the loop ends after.
void onMenuGone(GtkMenuShell*, gpointer data) {
    g_idle_add(
        [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        static_cast<MenuRun*>(data)->loop);
}
}  // namespace

int popupMenu(const Window& window, std::string_view name,
              std::span<const std::string_view> entries) {
    ControlWidget* c = control(window, name);
    if (!listItems(c)) return -1;
    attach(*c);
    MenuRun run{g_main_loop_new(nullptr, FALSE)};
    GtkWidget* menu = gtk_menu_new();
    for (size_t i = 0; i < entries.size(); ++i) {
        GtkWidget* item = gtk_menu_item_new_with_label(utf8(entries[i]).c_str());
        g_object_set_data(G_OBJECT(item), "quillory-entry", GINT_TO_POINTER(int(i)));
        g_signal_connect(item, "activate", G_CALLBACK(onMenuItem), &run);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(menu);
    gtk_menu_attach_to_widget(GTK_MENU(menu), c->widget, nullptr);
    g_signal_connect(menu, "deactivate", G_CALLBACK(onMenuGone), &run);
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_cursor(GTK_TREE_VIEW(c->widget), &path, nullptr);
    if (menuEvent != nullptr) {
        gtk_menu_popup_at_pointer(GTK_MENU(menu), menuEvent);
    } else if (path != nullptr) {
        // From the keyboard: below the selected item.
        GdkRectangle cell;
        gtk_tree_view_get_cell_area(GTK_TREE_VIEW(c->widget), path, nullptr, &cell);
        gtk_menu_popup_at_rect(GTK_MENU(menu),
                               gtk_tree_view_get_bin_window(GTK_TREE_VIEW(c->widget)), &cell,
                               GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
    } else {
        gtk_menu_popup_at_widget(GTK_MENU(menu), c->widget, GDK_GRAVITY_NORTH_WEST,
                                 GDK_GRAVITY_NORTH_WEST, nullptr);
    }
    if (path != nullptr) gtk_tree_path_free(path);
    // Opened from the keyboard, the menu starts on its first entry, as GTK's
    // own menus do, so that Enter chooses and the arrows move from there.
    if (menuEvent == nullptr) gtk_menu_shell_select_first(GTK_MENU_SHELL(menu), FALSE);
    g_main_loop_run(run.loop);
    g_main_loop_unref(run.loop);
    gtk_widget_destroy(menu);
    return run.chosen;
}

void setItemNote(const Window& window, std::string_view name, int index, std::string_view note) {
    ControlWidget* c = control(window, name);
    ItemModel* items = listItems(c);
    if (!items || index < 0 || size_t(index) >= items->rows->size()) return;
    std::string& kept = (*items->rows)[size_t(index)].note;
    const bool wasNoted = !kept.empty();
    kept = note.empty() ? std::string() : utf8(note);
    rowEvent(*c, index, gtk_tree_model_row_changed);
    // A screen reader reads the note as the item's description. Only noted
    // items (and ones that were) get a cell accessible made for it here,
    // which the list's accessible keeps while the row lives.
    if (kept.empty() && !wasNoted) return;
    if (AtkObject* list = gtk_widget_get_accessible(c->widget); ATK_IS_TABLE(list)) {
        if (AtkObject* cell = atk_table_ref_at(ATK_TABLE(list), index, 0)) {
            atk_object_set_description(cell, kept.c_str());
            g_object_unref(cell);
        }
    }
}

void post(std::function<void()> task) {
    g_idle_add(
        [](gpointer data) {
            std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(data));
            (*run)();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)));
}

namespace {
// Timers not yet run, by number, with their GLib sources: a source that has
// run is gone, and removing it again would be a fault.
struct Pending {
    guint source;
    std::function<void()> task;
};
std::map<Timer, Pending> timers;
Timer lastTimer = 0;
}  // namespace

Timer after(int ms, std::function<void()> task) {
    const Timer timer = ++lastTimer;
    const guint source = g_timeout_add(
        guint(std::max(ms, 0)),
        [](gpointer data) {
            auto due = timers.extract(Timer(GPOINTER_TO_SIZE(data)));
            if (!due.empty()) due.mapped().task();
            return G_SOURCE_REMOVE;
        },
        GSIZE_TO_POINTER(timer));
    timers.emplace(timer, Pending{source, std::move(task)});
    return timer;
}

void cancel(Timer timer) {
    auto pending = timers.extract(timer);
    if (!pending.empty()) g_source_remove(pending.mapped().source);
}

void afterFirstPaint(std::function<void()> task) {
    if (waitingForPaint == nullptr) return post(std::move(task));
    waitingForPaint->push_back(std::move(task));
}

void runMainLoop() {
    if (instances.empty()) return;
    mainLoop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(mainLoop);
    g_main_loop_unref(mainLoop);
    mainLoop = nullptr;
    // The windows' ends reach the screen now, not when the process has gone:
    // a check hung in the file system may hold the process a while longer.
    gdk_display_flush(gdk_display_get_default());
}

}  // namespace quillory::toolkit
