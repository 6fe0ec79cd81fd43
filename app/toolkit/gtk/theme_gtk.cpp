#include "app/toolkit/gtk/theme_gtk.h"

#include <algorithm>
#include <cmath>

#include "store/gbk_codec.h"

namespace quillory::toolkit::gtk {

// Fonts: the default GUI font is a CJK sans; named Windows fonts fall back to
// families that hold the same characters.
std::string fontFamily(std::string_view face) {
    if (face.empty())
        return "\"Microsoft YaHei\", \"WenQuanYi Zen Hei\", \"Noto Sans CJK SC\", sans-serif";
    if (face == "楷体_GB2312" || face == "楷体")
        return "\"KaiTi\", \"KaiTi_GB2312\", \"AR PL UKai CN\", \"AR PL UKai\", serif";
    if (face == "黑体") return "\"SimHei\", \"WenQuanYi Zen Hei\", sans-serif";
    return "\"" + codec::gbkToUtf8(face) + "\", \"WenQuanYi Zen Hei\", sans-serif";
}

namespace {

// ---- Colours: what a layout leaves to the system comes from the user's GTK
// theme. A control keeps them in every state, as on Windows: a window that a
// modal one disables, or that lies in the background, does not change its
// look. Where the theme's pair of colours is hard to read, one of them moves
// apart from the other just far enough.

// The WCAG relative luminance and contrast ratio.
double luminance(const GdkRGBA& c) {
    auto linear = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}

double contrast(const GdkRGBA& a, const GdkRGBA& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Text reads well from a contrast of 4.5:1 on; the edges of letters never take
// the full colour, so colours that are moved apart go a little further.
constexpr double readableContrast = 5.0;

// `top` at its own opacity over `below`, in whole steps as the screen has them.
GdkRGBA over(const GdkRGBA& top, const GdkRGBA& below, double opacity) {
    auto channel = [&](double t, double b) {
        return std::round((t * opacity + b * (1 - opacity)) * 255) / 255;
    };
    return {channel(top.red, below.red), channel(top.green, below.green),
            channel(top.blue, below.blue), 1};
}

// `colour` moved towards black or white, away from `other`, until the two
// read well together.
GdkRGBA apart(const GdkRGBA& colour, const GdkRGBA& other) {
    const GdkRGBA black{0, 0, 0, 1}, white{1, 1, 1, 1};
    const GdkRGBA& end = contrast(black, other) > contrast(white, other) ? black : white;
    GdkRGBA moved = colour;
    for (int step = 1; step <= 255 && contrast(moved, other) < readableContrast; ++step)
        moved = over(end, colour, step / 255.0);
    return moved;
}

// The theme's colours by their conventional names; the classic Windows ones
// where a theme does not name one.
Palette themePalette() {
    GtkStyleContext* style = gtk_style_context_new();
    gtk_style_context_set_screen(style, gdk_screen_get_default());
    auto colour = [style](const char* name, const char* fallback, const GdkRGBA& below) {
        GdkRGBA c;
        if (!gtk_style_context_lookup_color(style, name, &c)) gdk_rgba_parse(&c, fallback);
        return over(c, below, c.alpha);
    };
    const GdkRGBA white{1, 1, 1, 1};
    Palette p;
    p.window = colour("theme_bg_color", "#f0f0f0", white);
    p.windowText = colour("theme_fg_color", "#000000", p.window);
    p.box = colour("theme_base_color", "#ffffff", white);
    p.boxText = colour("theme_text_color", "#000000", p.box);
    const GdkRGBA selected = colour("theme_selected_bg_color", "#0078d7", p.box);
    p.selectionText = colour("theme_selected_fg_color", "#ffffff", selected);
    p.selection = apart(selected, p.selectionText);
    // Dim, yet readable; half way to the box when the theme's is not dim.
    GdkRGBA grey = colour("insensitive_fg_color", "#6d6d6d", p.box);
    if (contrast(grey, p.box) >= contrast(p.boxText, p.box)) grey = over(p.boxText, p.box, 0.5);
    p.unreachable = apart(grey, p.box);
    g_object_unref(style);
    return p;
}

Palette current;  // read as the first window is built, and again when the theme changes

std::string cssColour(const GdkRGBA& c) {
    gchar* s = gdk_rgba_to_string(&c);
    std::string out(s);
    g_free(s);
    return out;
}

// A CSS rule that gives what `selector` picks these text and background
// colours; null leaves one as it is.
std::string colourRule(const char* selector, const GdkRGBA* text, const GdkRGBA* background) {
    std::string rule = std::string(selector) + " {";
    if (text) rule += " color: " + cssColour(*text) + ";";
    if (background) rule += " background-color: " + cssColour(*background) + ";";
    return rule + " }";
}

void (*onChange)() = nullptr;

void onThemeChanged(GObject*, GParamSpec*, gpointer) {
    current = themePalette();
    if (onChange) onChange();
}

}  // namespace

const Palette& palette() {
    return current;
}

std::string styleCss(const Window& w, Scale scale) {
    std::string css = "* { min-width: 0; min-height: 0; font-size: " +
                      std::to_string(scaledFont(defaultFontHeight, scale)) +
                      "px; font-family: " + fontFamily({}) +
                      "; }"
                      "button { padding: 0; border-radius: 0; }"
                      "button label { padding: 0; }"
                      "entry { padding: 0 2px; border-radius: 0; }"
                      "label { padding: 0; }"
                      "scrolledwindow.sunken { border: 1px solid #7a7a7a; }";
    css += colourRule("window, viewport, fixed", nullptr, &current.window);
    css += colourRule("label", &current.windowText, nullptr);
    css += colourRule("textview, textview text, treeview, entry", &current.boxText, &current.box);
    css += colourRule("treeview:selected", &current.selectionText, &current.selection);
    // An edit box shows its selection only while it has the focus, so that
    // one control at a time looks focused; the selection itself stays. A
    // one-line box draws its selected text a second time over the first:
    // unfocused, that second drawing is left out.
    css +=
        "entry:not(:focus) selection"
        " { background-color: transparent; color: transparent; }"
        "textview:not(:focus) text selection"
        " { background-color: transparent; color: transparent; }";
    for (size_t n = 0; n < w.controls.size(); ++n) {
        const Control& c = w.controls[n];
        if (c.font.face.empty() && !c.colour.set) continue;
        css += "#c" + std::to_string(n) + ", #c" + std::to_string(n) + " * {";
        if (!c.font.face.empty()) {
            css += "font-family: " + fontFamily(c.font.face) +
                   "; font-size: " + std::to_string(scaledFont(c.font.height, scale)) +
                   "px; font-weight: " + std::to_string(c.font.weight) + ";";
        }
        if (c.colour.set) {
            char rgb[16];
            g_snprintf(rgb, sizeof rgb, "#%02x%02x%02x", c.colour.red, c.colour.green,
                       c.colour.blue);
            css += std::string("color: ") + rgb + ";";
        }
        css += "}";
    }
    return css;
}

void watchTheme(void (*restyle)()) {
    onChange = restyle;
    static bool watching = false;
    if (watching) return;
    watching = true;
    current = themePalette();
    GtkSettings* settings = gtk_settings_get_default();
    g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(onThemeChanged), nullptr);
    g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme",
                     G_CALLBACK(onThemeChanged), nullptr);
}

}  // namespace quillory::toolkit::gtk
