// Every label's text fits its rectangle at every scale a user may choose,
// from 100 % to 200 %: measured in the fonts the backend really uses.
#include <gtest/gtest.h>

#include "app/toolkit/scale.h"
#include "store/gbk_codec.h"
#include "tests/support/text_measure.h"
#include "windows/about_window.h"
#include "windows/add_project_window.h"
#include "windows/delete_project_window.h"
#include "windows/main_window.h"
#include "windows/modify_project_window.h"

namespace quillory {
namespace {

using namespace toolkit;
using testing::measureText;

TEST(TextFit, EveryLabelsTextFitsItsRectangleAtEveryScale) {
    const Window* windows[] = {
        &MainWindow::layout,          &AddProjectWindow::layout,     &AddedPromptWindow::layout,
        &ModifyProjectWindow::layout, &ModifiedPromptWindow::layout, &DeleteWarningWindow::layout,
        &DeletedPromptWindow::layout, &AboutWindow::layout,
    };
    for (const Window* w : windows) {
        for (const Control& c : w->controls) {
            if (c.kind != Kind::label || c.text.empty()) continue;
            const bool wraps = c.style & wordWrap;
            const int linesAt96 = measureText(c, {}, wraps ? c.width : 0).lines;
            for (int dpi = 96; dpi <= 192; dpi += 24) {
                const Scale scale{dpi, 96};
                const Rectangle r = scaled(c, scale);
                const auto text = measureText(c, scale, wraps ? r.width : 0);
                SCOPED_TRACE(codec::gbkToUtf8(w->caption) + " " + codec::gbkToUtf8(c.name) +
                             " at " + std::to_string(dpi) + " dpi");
                // No more lines than at 96 dpi: no character moves to a line
                // the rectangle does not show.
                EXPECT_LE(text.lines, linesAt96);
                EXPECT_LE(text.width, r.width);
                EXPECT_LE(text.height, r.height);
            }
        }
    }
}

}  // namespace
}  // namespace quillory
