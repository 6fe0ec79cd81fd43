#include "windows/main_window.h"

#include <cstdio>
#include <optional>
#include <unordered_map>

#include "app/path_checks.h"
#include "app/project_search.h"
#include "app/state.h"
#include "app/texts.h"
#include "store/project_store.h"
#include "windows/about_window.h"
#include "windows/add_project_window.h"
#include "windows/delete_project_window.h"
#include "windows/dropped_paths.h"
#include "windows/modify_project_window.h"
#include "windows/notices.h"
#include "windows/project_actions.h"

namespace quillory::MainWindow {
namespace {

using namespace toolkit;

// clang-format off
constexpr Control controls[] = {
    // name        kind           left top  width height  text        style
    {"列表框1",    Kind::listBox, 16,  48,  248,  144,    "",         plain, {}, {}, onListItemSelected,
                                                                       onListItemActivated, onListContextMenu, onListFind, nullptr,
                                                                       "标签3"},
    {"简介",       Kind::editBox, 16,  232, 248,  136,    "",         multiLine, {}, {}, nullptr, nullptr, nullptr, nullptr,
                                                                       nullptr, "标签1"},
    {"路径",       Kind::editBox, 16,  408, 400,  40,     "",         plain,     {}, {}, nullptr, nullptr, nullptr, nullptr,
                                                                       nullptr, "标签2"},
    {"添加项目",   Kind::button,  296, 76,  104,  24,     "添加项目", plain, {}, {}, onAddClicked},
    {"删除项目",   Kind::button,  296, 180, 104,  24,     "删除项目", plain, {}, {}, onDeleteClicked},
    {"按钮3",      Kind::button,  296, 320, 104,  40,     "退出",     plain, {}, {}, onExitClicked},
    {"更新列表",   Kind::button,  296, 24,  104,  24,     "更新列表", plain, {}, {}, refreshList},
    {"修改项目",   Kind::button,  296, 128, 104,  24,     "修改项目", plain, {}, {}, onModifyClicked},
    {"关于",       Kind::button,  296, 232, 104,  24,     "关于",     plain, {}, {}, onAboutClicked},
    {"标签3",      Kind::label,   24,  16,  56,   24,     "列表：",   verticallyCentred},
    {"标签1",      Kind::label,   24,  200, 128,  24,     "简介：",   verticallyCentred},
    {"标签2",      Kind::label,   24,  384, 128,  24,     "路径：",   verticallyCentred},
    {"项目数",     Kind::label,   288, 280, 48,   24,     "项目数：", verticallyCentred},
    {"项目数值",   Kind::label,   352, 280, 56,   24,     "项目数值", verticallyCentred},
};
// clang-format on

// The listed projects as a search reads them: one reading of the file when
// the search begins, in list order.
std::optional<ProjectSearch> search;

// The list refilled from the file and both boxes emptied.
StoreResult<> refill() {
    clearList(layout, "列表框1");
    auto walked = ProjectStore::scan(
        [](const Text& name, std::int32_t index) { addItem(layout, "列表框1", name, index); });
    setText(layout, "简介", "");
    setText(layout, "路径", "");
    // The answers for the list before are dropped now; the checks of this
    // one start once the window has shown it.
    pathChecks::abandon();
    search.reset();
    afterFirstPaint([] { projectActions::markUnreachable(layout, "列表框1"); });
    return walked;
}

// The project of the list's selected item; 0 when none is selected.
std::int32_t selectedProject() {
    const int row = selection(layout, "列表框1");
    return row < 0 ? 0 : itemValue(layout, "列表框1", row);
}

constexpr std::string_view menuEntries[] = {"打开", "打开所在文件夹", "复制路径", "在终端中打开"};
void (*const menuActions[])(std::int32_t) = {projectActions::open, projectActions::reveal,
                                             projectActions::copyPath,
                                             projectActions::openTerminal};

// A file that cannot be read is reported once; the search then finds nothing
// until it starts again.
ProjectSearch listedProjects() {
    std::unordered_map<std::int32_t, SearchEntry> stored;
    auto read = ProjectStore::projects([&](std::int32_t index, const StoredProject& p) {
        stored[index] = {p.name.value_or(Text()), p.brief.value_or(Text()),
                         p.path.value_or(Text())};
    });
    if (!read) {
        notices::showFailure(read.error());
        return ProjectSearch({});
    }
    std::vector<SearchEntry> entries;
    for (int row = 0;; ++row) {
        const std::int32_t index = itemValue(layout, "列表框1", row);
        if (index < 0) break;
        auto found = stored.find(index);
        entries.push_back(found == stored.end() ? SearchEntry{} : std::move(found->second));
    }
    return ProjectSearch(std::move(entries));
}

}  // namespace

const Window layout = {"Quillory————By Tesvorin",
                       435,
                       482,
                       minimiseBox | maximiseBox,
                       onCreated,
                       controls,
                       onFilesDropped};

void onCreated() {
    auto initialised = ProjectStore::ensureInitialised();
    auto walked = refill();
    // One failure is shown once: a file that cannot be read fails both.
    if (!initialised) {
        notices::showFailure(initialised.error());
    } else if (!walked) {
        notices::showFailure(walked.error());
    }
    showCount();
}

void refreshList() {
    if (auto walked = refill(); !walked) notices::showFailure(walked.error());
}

void showCount() {
    char count[32];
    std::snprintf(count, sizeof count, "%.13g", double(endIndex) - 1);
    setText(layout, "项目数值", count);
}

void onListItemSelected() {
    int row = selection(layout, "列表框1");
    if (row < 0) return;
    selectedIndex = itemValue(layout, "列表框1", row);
    // Both values from one reading: a search selects at every keystroke.
    auto project = ProjectStore::readProject(selectedIndex);
    const Text error(texts::error);
    setText(layout, "简介", project ? project.value().brief.value_or(error) : error);
    setText(layout, "路径", project ? project.value().path.value_or(error) : error);
    if (!project) notices::showFailure(project.error());
}

void onListItemActivated() {
    if (std::int32_t index = selectedProject()) projectActions::open(index);
}

void onListContextMenu() {
    const std::int32_t index = selectedProject();
    if (index == 0) return;
    const int chosen = popupMenu(layout, "列表框1", menuEntries);
    if (chosen >= 0) menuActions[chosen](index);
}

bool onListFind(std::string_view text, int direction, bool starting) {
    if (starting || !search) search = listedProjects();
    const int row = selection(layout, "列表框1");
    const int found = direction == 0 ? search->find(text, row) : search->step(text, row, direction);
    if (found < 0) return false;
    if (found != row) {
        selectItem(layout, "列表框1", found);
        onListItemSelected();
    }
    return true;
}

// One item dropped opens the add window filled in; several are added
// together, after one question, in one change of the file.
void onFilesDropped(std::span<const Dropped> items) {
    if (items.empty() || notices::refuseUnsavable(items)) return;
    if (items.size() == 1) {
        const Text& path = items.front().path;
        AddProjectWindow::loadWith(droppedPaths::lastComponent(path), path);
        return;
    }
    char question[64];
    std::snprintf(question, sizeof question, "添加这 %zu 个项目？", items.size());
    if (!askOkCancel(question, "提示：")) return;
    std::vector<Text> names;
    names.reserve(items.size());
    std::vector<ProjectStore::NewProject> projects;
    for (const Dropped& item : items) {
        names.push_back(droppedPaths::lastComponent(item.path));
        projects.push_back({names.back(), "", item.path});
    }
    if (auto added = ProjectStore::appendProjects(projects); !added) {
        notices::showFailure(added.error());
        return;
    }
    refreshList();
    showCount();
}

void onAddClicked() {
    loadModal(AddProjectWindow::layout);
}

void onModifyClicked() {
    loadModal(ModifyProjectWindow::layout);
}

void onDeleteClicked() {
    loadModal(DeleteWarningWindow::layout);
}

void onAboutClicked() {
    loadModal(AboutWindow::layout);
}

void onExitClicked() {
    destroy(layout);
}

}  // namespace quillory::MainWindow
