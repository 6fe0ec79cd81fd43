#include "windows/modify_project_window.h"

#include "app/texts.h"
#include "store/project_store.h"
#include "windows/dropped_paths.h"
#include "windows/fonts.h"
#include "windows/main_window.h"
#include "windows/notices.h"

namespace quillory {

using namespace toolkit;
using namespace fonts;

namespace ModifyProjectWindow {
namespace {

// clang-format off
constexpr Control controls[] = {
    // name              kind           left top  width height  text              style
    {.name = "编辑框1", .kind = Kind::editBox, .left = 24, .top = 68, .width = 224, .height = 32,
     .style = multiLine, .labelledBy = "修改前项目名"},
    {.name = "编辑框2", .kind = Kind::editBox, .left = 24, .top = 144, .width = 224, .height = 168,
     .style = multiLine, .labelledBy = "修改前项目简介"},
    {.name = "编辑框3", .kind = Kind::editBox, .left = 24, .top = 360, .width = 224, .height = 64,
     .style = multiLine, .labelledBy = "修改前路径"},
    {.name = "编辑框6", .kind = Kind::editBox, .left = 304, .top = 68, .width = 224, .height = 32,
     .style = multiLine, .labelledBy = "修改后项目名"},
    {.name = "编辑框5", .kind = Kind::editBox, .left = 304, .top = 144, .width = 224, .height = 168,
     .style = multiLine, .labelledBy = "修改后项目简介"},
    {.name = "编辑框4", .kind = Kind::editBox, .left = 304, .top = 360, .width = 224, .height = 64,
     .style = multiLine, .onDropped = onPathDropped, .labelledBy = "修改后路径"},
    {.name = "按钮1", .kind = Kind::button, .left = 544, .top = 64, .width = 80, .height = 24,
     .text = "确定", .handler = onConfirmClicked},
    {.name = "按钮2", .kind = Kind::button, .left = 544, .top = 128, .width = 80, .height = 24,
     .text = "取消", .handler = onCancelClicked},
    {"修改前信息",       Kind::label,   24,  8,   72,   16,     "修改前信息",     wordWrap},
    {"修改后信息",       Kind::label,   304, 8,   72,   16,     "修改后信息",     wordWrap},
    {"修改前项目名",     Kind::label,   24,  38,  72,   16,     "修改前项目名",   wordWrap},
    {"修改后项目名",     Kind::label,   304, 38,  72,   16,     "修改后项目名",   wordWrap},
    {"修改前项目简介",   Kind::label,   24,  114, 88,   16,     "修改前项目简介", wordWrap},
    {"修改后项目简介",   Kind::label,   304, 114, 96,   16,     "修改后项目简介", wordWrap},
    {"修改前路径",       Kind::label,   24,  326, 72,   16,     "修改前路径",     wordWrap},
    {"修改后路径",       Kind::label,   304, 326, 72,   16,     "修改后路径",     wordWrap},
};
// clang-format on

}  // namespace

const Window layout = {"修改项目", 642, 458, closeBoxOnly, onCreated, controls, onPathDropped};

namespace {
// The project the window changes: the one the main window showed selected.
ShownProject shown;
}  // namespace

void loadFor(const ShownProject& project) {
    shown = project;
    loadModal(layout);
}

void onCreated() {
    const Text fallback(texts::selectToModify);
    const std::pair<std::string_view, const std::optional<Text>*> boxes[] = {
        {"编辑框1", &shown.values.name},
        {"编辑框2", &shown.values.brief},
        {"编辑框3", &shown.values.path}};
    for (const auto& [box, value] : boxes) {
        setText(layout, box, shown.index == 0 ? fallback : value->value_or(fallback));
    }
    setText(layout, "编辑框4", text(layout, "编辑框3"));
    setText(layout, "编辑框5", text(layout, "编辑框2"));
    setText(layout, "编辑框6", text(layout, "编辑框1"));
}

void onPathDropped(std::span<const Dropped> items) {
    droppedPaths::intoBoxes(layout, "编辑框4", "编辑框6", items);
}

void onConfirmClicked() {
    if (notices::refuseUnsavable(layout, {"编辑框6", "编辑框5", "编辑框4"})) return;
    auto updated =
        ProjectStore::updateProject(shown.index, text(layout, "编辑框6"), text(layout, "编辑框5"),
                                    text(layout, "编辑框4"), &shown.values);
    if (updated) {
        // The main window keeps the changed project selected.
        auto now = ProjectStore::readProject(updated.value());
        if (now) MainWindow::follow({updated.value(), now.value()});
        loadModal(ModifiedPromptWindow::layout);
    } else {
        notices::showFailure(updated.error());
        // Only a selection that names no project, or no longer the one
        // shown, closes the window; after any other failure the typed texts
        // stay, to be corrected or tried again.
        if (updated.error().kind != Failure::Kind::noProject) return;
    }
    destroy(layout);
}

void onCancelClicked() {
    destroy(layout);
}

}  // namespace ModifyProjectWindow

namespace ModifiedPromptWindow {
namespace {

// clang-format off
constexpr Control controls[] = {
    // name     kind          left top width height  text        style
    {.name = "按钮1", .kind = Kind::button, .left = 55, .top = 72, .width = 104, .height = 32,
     .text = "确定", .handler = onConfirmClicked},
    {"标签1",   Kind::label,  59,  16, 96,   32,     "修改成功", wordWrap, kai21},
};
// clang-format on

constexpr std::string_view message[] = {"标签1"};

}  // namespace

const Window layout = {.caption = "提示：",
                       .width = 220,
                       .height = 147,
                       .titleBoxes = closeBoxOnly,
                       .onCreated = nullptr,
                       .controls = controls,
                       .role = WindowRole::alert,
                       .describedBy = message};

void onConfirmClicked() {
    MainWindow::refreshList();
    destroy(layout);
}

}  // namespace ModifiedPromptWindow

}  // namespace quillory
