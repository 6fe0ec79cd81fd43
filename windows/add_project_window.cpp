#include "windows/add_project_window.h"

#include <optional>

#include "app/state.h"
#include "store/project_store.h"
#include "windows/dropped_paths.h"
#include "windows/fonts.h"
#include "windows/main_window.h"
#include "windows/notices.h"

namespace quillory {

using namespace toolkit;
using namespace fonts;

namespace AddProjectWindow {
namespace {

// clang-format off
constexpr Control controls[] = {
    // name          kind           left top  width height  text          style
    {.name = "新项目名", .kind = Kind::editBox, .left = 112, .top = 24, .width = 272, .height = 32,
     .style = multiLine, .labelledBy = "标签1"},
    {.name = "新项目简介", .kind = Kind::editBox, .left = 112, .top = 72, .width = 272, .height = 144,
     .style = multiLine, .labelledBy = "标签2"},
    {.name = "新项目路径", .kind = Kind::editBox, .left = 112, .top = 224, .width = 272, .height = 32,
     .style = multiLine, .onDropped = onPathDropped, .labelledBy = "标签3"},
    {.name = "按钮1", .kind = Kind::button, .left = 40, .top = 288, .width = 120, .height = 40,
     .text = "添  加", .font = kai19, .handler = onAddClicked},
    {.name = "按钮2", .kind = Kind::button, .left = 248, .top = 288, .width = 120, .height = 40,
     .text = "取  消", .font = kai19, .handler = onCancelClicked},
    {"标签1",        Kind::label,   24,  24,  80,   32,     "项目名称：", verticallyCentred},
    {"标签2",        Kind::label,   24,  68,  64,   32,     "项目简介：", verticallyCentred},
    {"标签3",        Kind::label,   24,  224, 64,   32,     "项目路径：", verticallyCentred},
};
// clang-format on

// What a drop onto the main window fills in, until the window shows.
struct Prefill {
    Text name, path;
};
std::optional<Prefill> prefill;

}  // namespace

const Window layout = {"添加项目", 418, 361, closeBoxOnly, onCreated, controls, onPathDropped};

void onCreated() {
    if (!prefill) return;
    setText(layout, "新项目名", prefill->name);
    setText(layout, "新项目路径", prefill->path);
    prefill.reset();
}

void loadWith(std::string_view name, std::string_view path) {
    prefill = Prefill{Text(name), Text(path)};
    loadModal(layout);
    prefill.reset();
}

void onPathDropped(std::span<const Dropped> items) {
    droppedPaths::intoBoxes(layout, "新项目路径", "新项目名", items);
}

void onAddClicked() {
    if (notices::refuseUnsavable(layout, {"新项目名", "新项目简介", "新项目路径"})) return;
    newName = text(layout, "新项目名");
    newBrief = text(layout, "新项目简介");
    newPath = text(layout, "新项目路径");
    // A refused or failed add keeps the window and its texts as they are.
    if (auto added = ProjectStore::appendProject(newName, newBrief, newPath); !added) {
        notices::showFailure(added.error());
        return;
    }
    loadModal(AddedPromptWindow::layout);
}

void onCancelClicked() {
    destroy(layout);
}

}  // namespace AddProjectWindow

namespace AddedPromptWindow {
namespace {

// clang-format off
constexpr Control controls[] = {
    // name     kind           left top width height  text        style
    {.name = "按钮1", .kind = Kind::button, .left = 64, .top = 72, .width = 88, .height = 24,
     .text = "确定", .handler = onConfirmClicked},
    {"标签1",   Kind::label,   64,  24, 96,   32,     "添加成功", wordWrap, kai21},
};
// clang-format on

constexpr std::string_view message[] = {"标签1"};

}  // namespace

const Window layout = {.caption = "提示：",
                       .width = 239,
                       .height = 132,
                       .titleBoxes = closeBoxOnly,
                       .onCreated = nullptr,
                       .controls = controls,
                       .role = WindowRole::alert,
                       .describedBy = message};

void onConfirmClicked() {
    MainWindow::refreshList();
    MainWindow::showCount();
    destroy(layout);
}

}  // namespace AddedPromptWindow

}  // namespace quillory
