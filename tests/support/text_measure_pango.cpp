// Texts measured with Pango, in the families and sizes the GTK backend's
// style gives the control.
#include <pango/pangocairo.h>

#include <string>

#include "app/toolkit/gtk/theme_gtk.h"
#include "store/gbk_codec.h"
#include "tests/support/text_measure.h"

namespace quillory::testing {

using namespace toolkit;

Measured measureText(const Control& c, Scale scale, int wrapWidth) {
    static PangoContext* context = [] {
        PangoContext* made = pango_font_map_create_context(pango_cairo_font_map_get_default());
        pango_cairo_context_set_resolution(made, 96);
        return made;
    }();
    // The style's family list, less its quotes, is Pango's.
    std::string families;
    for (char ch : gtk::fontFamily(c.font.face))
        if (ch != '"') families += ch;
    const int height = c.font.face.empty() ? gtk::defaultFontHeight : c.font.height;
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, families.c_str());
    pango_font_description_set_absolute_size(font, scaledFont(height, scale) * PANGO_SCALE);
    if (!c.font.face.empty()) pango_font_description_set_weight(font, PangoWeight(c.font.weight));
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, codec::gbkToUtf8(c.text).c_str(), -1);
    if (wrapWidth > 0) {
        pango_layout_set_width(layout, wrapWidth * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    Measured out{logical.width, logical.height, pango_layout_get_line_count(layout)};
    g_object_unref(layout);
    pango_font_description_free(font);
    return out;
}

}  // namespace quillory::testing
