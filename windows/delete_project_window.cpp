#include "windows/delete_project_window.h"

#include "app/texts.h"
#include "store/project_store.h"
#include "windows/fonts.h"
#include "windows/main_window.h"
#include "windows/notices.h"

namespace quillory {

using namespace toolkit;
using namespace fonts;

namespace DeleteWarningWindow {
namespace {

constexpr Colour red = {true, 0xFF, 0x00, 0x00};

// clang-format off
constexpr Control controls[] = {
    // name              kind          left top  width height  text                style
    {.name = "按钮1", .kind = Kind::button, .left = 32, .top = 136, .width = 128, .height = 32,
     .text = "确定", .handler = onConfirmClicked},
    {.name = "按钮2", .kind = Kind::button, .left = 208, .top = 136, .width = 128, .height = 32,
     .text = "返回", .handler = onBackClicked},
    {"标签1",            Kind::label,  8,   16,  168,  32,     "确定删除此项目？", wordWrap, hei21, red},
    {"要删除的项目名",   Kind::label,  64,  56,  256,  56,     "要删除的项目名",   wordWrap | noPrefix, kai21},
};
// clang-format on

// The question, then the project it asks about.
constexpr std::string_view message[] = {"标签1", "要删除的项目名"};

}  // namespace

const Window layout = {.caption = "警告！！！",
                       .width = 380,
                       .height = 199,
                       .titleBoxes = closeBoxOnly,
                       .onCreated = onCreated,
                       .controls = controls,
                       .role = WindowRole::alert,
                       .describedBy = message};

namespace {
// The project the warning names: the one the main window showed selected.
ShownProject shown;
}  // namespace

void loadFor(const ShownProject& project) {
    shown = project;
    loadModal(layout);
}

void onCreated() {
    const Text fallback(texts::selectToDelete);
    setText(layout, "要删除的项目名",
            shown.index == 0 ? fallback : shown.values.name.value_or(fallback));
}

void onConfirmClicked() {
    auto removed = ProjectStore::removeProject(shown.index, &shown.values);
    if (removed) {
        loadModal(DeletedPromptWindow::layout);
    } else {
        notices::showFailure(removed.error());
        // A file that could not be changed leaves the warning open to try
        // again; a selection that names no project leaves nothing to try.
        if (removed.error().kind != Failure::Kind::noProject) return;
    }
    destroy(layout);
}

void onBackClicked() {
    destroy(layout);
}

}  // namespace DeleteWarningWindow

namespace DeletedPromptWindow {
namespace {

// clang-format off
constexpr Control controls[] = {
    // name     kind          left top width height  text        style
    {.name = "按钮1", .kind = Kind::button, .left = 65, .top = 56, .width = 88, .height = 32,
     .text = "确定", .handler = onConfirmClicked},
    {"标签1",   Kind::label,  61,  16, 96,   32,     "删除成功", wordWrap, kai21},
};
// clang-format on

constexpr std::string_view message[] = {"标签1"};

}  // namespace

const Window layout = {.caption = "提示：",
                       .width = 225,
                       .height = 121,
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

}  // namespace DeletedPromptWindow

}  // namespace quillory
