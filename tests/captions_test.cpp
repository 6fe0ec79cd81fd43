// Which label captions which control: the names a screen reader gives the
// program's boxes, and the order the Win32 backend makes controls in, so
// that each box follows its caption.
#include "app/toolkit/captions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "tests/support/program.h"
#include "windows/about_window.h"
#include "windows/add_project_window.h"
#include "windows/delete_project_window.h"
#include "windows/main_window.h"
#include "windows/modify_project_window.h"

namespace quillory {
namespace {

using namespace toolkit;
using testing::catalogueBytes;
using testing::writeBytes;

// Each caption label directly before the control it captions, every row
// made once.
void expectCaptionsFirst(const Window& w) {
    SCOPED_TRACE(std::string(w.caption));
    // creationOrder must list every row exactly once. Sorting a copy and comparing it with 0 … n-1
    // catches a row made twice or left out, which the adjacency check below would not notice.
    const auto order = captions::creationOrder(w.controls);
    std::vector<size_t> rows = order;
    std::sort(rows.begin(), rows.end());
    std::vector<size_t> all(w.controls.size());
    std::iota(all.begin(), all.end(), size_t(0));
    EXPECT_EQ(rows, all);
    for (size_t at = 0; at < order.size(); ++at) {
        // labelRow gives the row of the label captioning that control, or a negative value when it
        // has none. For example, it gives -1 for a control whose caption names a button.
        const int label = captions::labelRow(w.controls, order[at]);
        if (label >= 0) {
            SCOPED_TRACE(std::string(w.controls[order[at]].name));
            // ASSERT rather than EXPECT, because order[at - 1] would read before the vector when a
            // captioned control is made first. It also means its label was made after it.
            ASSERT_GT(at, 0u);
            EXPECT_EQ(order[at - 1], size_t(label));
        }
    }
}

// Two checks per window: every edit box and list box has a caption label, and the order in which
// controls are made puts each label immediately before its control.
TEST(Captions, EveryBoxOfEveryWindowIsCaptionedAndMadeRightAfterItsCaption) {
    const Window* windows[] = {
        &MainWindow::layout,          &AddProjectWindow::layout,     &AddedPromptWindow::layout,
        &ModifyProjectWindow::layout, &ModifiedPromptWindow::layout, &DeleteWarningWindow::layout,
        &DeletedPromptWindow::layout, &AboutWindow::layout,
    };
    for (const Window* w : windows) {
        for (size_t row = 0; row < w->controls.size(); ++row) {
            const Control& c = w->controls[row];
            // Only edit and list boxes must have a caption. Buttons and labels carry their own
            // text and are not checked here.
            if (c.kind == Kind::editBox || c.kind == Kind::listBox) {
                EXPECT_GE(captions::labelRow(w->controls, row), 0)
                    << c.name << " in " << w->caption;
            }
        }
        expectCaptionsFirst(*w);
    }
}

// clang-format off
constexpr Control odd[] = {
    {"上标签", Kind::label,   8, 8,   80, 20, "上："},
    {"按钮",   Kind::button,  8, 30,  80, 20, "按钮"},
    {"甲框",   Kind::editBox, 8, 60,  80, 20, "", plain, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, "上标签"},
    {"乙框",   Kind::editBox, 8, 90,  80, 20, "", plain, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, "上标签"},
    {"丙框",   Kind::editBox, 8, 120, 80, 20, "", plain, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, "按钮"},
    {"丁框",   Kind::listBox, 8, 150, 80, 20, "", plain, {}, {}, nullptr, nullptr, nullptr, nullptr, nullptr, "下标签"},
    {"下标签", Kind::label,   8, 180, 80, 20, "下"},
};
// clang-format on
const Window oddWindow = {"怪", 200, 300, closeBoxOnly, nullptr, odd};

// In the table below, row 0 labels rows 2 and 3, row 4 names button row 1, and row 5 names label
// row 6, which comes after it.
TEST(Captions, ALabelAnywhereInTheTableMovesBeforeItsFirstControlOnly) {
    // A label above its box with a button between them; a label listed
    // after its box; a label named by two boxes; a caption that is no label.
    EXPECT_EQ(captions::labelRow(odd, 2), 0);
    // A second box naming the same label gets the same row, but the label is made only once,
    // before the first box.
    EXPECT_EQ(captions::labelRow(odd, 3), 0);
    // The caption names a button, so it is not a label and the lookup gives -1.
    EXPECT_EQ(captions::labelRow(odd, 4), -1);
    EXPECT_EQ(captions::labelRow(odd, 5), 6);
    EXPECT_EQ(captions::labelRow(odd, 1), -1);
    // Label 0 moves down to just before its first box 2, so the button is made first. Boxes 3 and
    // 4 follow in table order. Label 6 moves up before box 5.
    EXPECT_EQ(captions::creationOrder(odd), (std::vector<size_t>{1, 0, 2, 3, 4, 6, 5}));
}

// Only one colon at the very end is dropped, fullwidth or ASCII. A leading colon stays, a doubled
// one keeps its first half, and a lone colon leaves an empty name.
TEST(Captions, ANameIsTheCaptionLessOneTrailingColon) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"项目名称：", "项目名称"},
        {"Path:", "Path"},
        {"修改前路径", "修改前路径"},
        {"比例：：", "比例："},
        {"：中间：", "：中间"},
        {"", ""},
        {"：", ""},
    };
    for (const auto& [caption, name] : cases) EXPECT_EQ(captions::nameFrom(caption), name);
}

using CaptionNamesTest = testing::ProgramTest;

TEST_F(CaptionNamesTest, TheUserMeetsEachBoxNamedByItsCaption) {
    using headless::accessibleName;
    // One project in the catalogue gives the main list an item to select. The script selects it
    // before asking to modify.
    writeBytes(folder.catalogue(), catalogueBytes({{"甲", "简介", "D:\\甲"}}));
    struct Case {
        const Window& window;
        std::string_view control, name;
    };
    const Case cases[] = {
        {MainWindow::layout, "列表框1", "列表"},
        {MainWindow::layout, "简介", "简介"},
        {MainWindow::layout, "路径", "路径"},
        {MainWindow::layout, "按钮3", "退出"},
        {MainWindow::layout, "标签3", "列表："},
        {AddProjectWindow::layout, "新项目名", "项目名称"},
        {AddProjectWindow::layout, "新项目简介", "项目简介"},
        {AddProjectWindow::layout, "新项目路径", "项目路径"},
        {ModifyProjectWindow::layout, "编辑框1", "修改前项目名"},
        {ModifyProjectWindow::layout, "编辑框2", "修改前项目简介"},
        {ModifyProjectWindow::layout, "编辑框3", "修改前路径"},
        {ModifyProjectWindow::layout, "编辑框6", "修改后项目名"},
        {ModifyProjectWindow::layout, "编辑框5", "修改后项目简介"},
        {ModifyProjectWindow::layout, "编辑框4", "修改后路径"},
    };
    // The handlers run only when their window actually appears. Counting the checked cases proves
    // every window was shown and inspected, not just that no comparison failed.
    int checked = 0;
    auto check = [&](const Window& w) {
        for (const Case& c : cases) {
            // Windows are matched by address, so each handler checks only the cases of its own
            // layout.
            if (&c.window != &w) continue;
            EXPECT_EQ(accessibleName(w, c.control), c.name) << c.control;
            ++checked;
        }
    };
    headless::whenShown(AddProjectWindow::layout, [&] {
        check(AddProjectWindow::layout);
        // Escape closes the window so that the start script goes on to its next click.
        headless::press(AddProjectWindow::layout, headless::Key::escape);
    });
    headless::whenShown(ModifyProjectWindow::layout, [&] {
        check(ModifyProjectWindow::layout);
        headless::press(ModifyProjectWindow::layout, headless::Key::escape);
    });
    start([&] {
        check(MainWindow::layout);
        headless::select(MainWindow::layout, "列表框1", 0);
        headless::click(MainWindow::layout, "添加项目");
        headless::click(MainWindow::layout, "修改项目");
    });
    EXPECT_EQ(checked, int(std::size(cases)));
}

TEST_F(CaptionNamesTest, EachMessageWindowIsDescribedByItsMessage) {
    using headless::accessibleDescription;
    writeBytes(folder.catalogue(), catalogueBytes({{"甲骨文", "简介", "D:\\甲"}}));
    Text warning, deleted, about;
    headless::whenShown(DeleteWarningWindow::layout, [&] {
        warning = accessibleDescription(DeleteWarningWindow::layout);
        // The test relies on this click leading to the deletion, since the deleted prompt's
        // description is expected afterwards.
        headless::click(DeleteWarningWindow::layout, "按钮1");
    });
    headless::whenShown(DeletedPromptWindow::layout, [&] {
        deleted = accessibleDescription(DeletedPromptWindow::layout);
        headless::press(DeletedPromptWindow::layout, headless::Key::escape);
    });
    headless::whenShown(AboutWindow::layout, [&] {
        about = accessibleDescription(AboutWindow::layout);
        headless::press(AboutWindow::layout, headless::Key::escape);
    });
    start([&] {
        // The main window is expected to have no description; only the message windows below carry
        // one.
        EXPECT_EQ(accessibleDescription(MainWindow::layout), "");
        headless::select(MainWindow::layout, "列表框1", 0);
        headless::click(MainWindow::layout, "删除项目");
        headless::click(MainWindow::layout, "关于");
    });
    // The question and the project it is about, as the warning shows them.
    EXPECT_EQ(warning, "确定删除此项目？\r\n甲骨文");
    EXPECT_EQ(deleted, "删除成功");
    // Only the position of this sentence in the about text is checked, not the whole text.
    EXPECT_EQ(about.find("这是一款管理电脑中项目的管理器"), 4u);
    EXPECT_EQ(AboutWindow::layout.role, WindowRole::dialog);
    // The about window is a dialog, while the four prompts are alerts.
    for (const Window* w : {&DeleteWarningWindow::layout, &DeletedPromptWindow::layout,
                            &AddedPromptWindow::layout, &ModifiedPromptWindow::layout})
        EXPECT_EQ(w->role, WindowRole::alert) << w->caption;
}

}  // namespace
}  // namespace quillory
