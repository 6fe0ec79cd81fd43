#include "windows/main_window.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "app/catalogue_watch.h"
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
#include "windows/sync_conflicts.h"

namespace quillory::MainWindow {
namespace {

using namespace toolkit;

// clang-format off
constexpr Control controls[] = {
    // name        kind           left top  width height  text        style
    {.name = "列表框1", .kind = Kind::listBox, .left = 16, .top = 48, .width = 248, .height = 144,
     .handler = onListItemSelected, .onActivated = onListItemActivated,
     .onContextMenu = onListContextMenu, .onFind = onListFind, .labelledBy = "标签3"},
    {.name = "简介", .kind = Kind::editBox, .left = 16, .top = 232, .width = 248, .height = 136,
     .style = multiLine, .labelledBy = "标签1"},
    {.name = "路径", .kind = Kind::editBox, .left = 16, .top = 408, .width = 400, .height = 40,
     .labelledBy = "标签2"},
    {.name = "添加项目", .kind = Kind::button, .left = 296, .top = 76, .width = 104, .height = 24,
     .text = "添加项目", .handler = onAddClicked},
    {.name = "删除项目", .kind = Kind::button, .left = 296, .top = 180, .width = 104, .height = 24,
     .text = "删除项目", .handler = onDeleteClicked},
    {.name = "按钮3", .kind = Kind::button, .left = 296, .top = 320, .width = 104, .height = 40,
     .text = "退出", .handler = onExitClicked},
    {.name = "更新列表", .kind = Kind::button, .left = 296, .top = 24, .width = 104, .height = 24,
     .text = "更新列表", .handler = refreshList},
    {.name = "修改项目", .kind = Kind::button, .left = 296, .top = 128, .width = 104, .height = 24,
     .text = "修改项目", .handler = onModifyClicked},
    {.name = "关于", .kind = Kind::button, .left = 296, .top = 232, .width = 104, .height = 24,
     .text = "关于", .handler = onAboutClicked},
    {"标签3",      Kind::label,   24,  16,  56,   24,     "列表：",   verticallyCentred},
    {"标签1",      Kind::label,   24,  200, 128,  24,     "简介：",   verticallyCentred},
    {"标签2",      Kind::label,   24,  384, 128,  24,     "路径：",   verticallyCentred},
    {"项目数",     Kind::label,   288, 280, 48,   24,     "项目数：", verticallyCentred},
    {"项目数值",   Kind::label,   352, 280, 56,   24,     "项目数值", verticallyCentred},
};
// clang-format on

// What the list shows: each row's project as the reading that filled the
// list held it. A search matches these, so it finds what the user sees.
ProjectStore::Listing listed;
std::optional<ProjectSearch> search;
// Builds the search over what the list shows, once for each filling.
void prepareSearch();

// The project the selection shows, in the boxes and to every action and
// window that acts on it; index 0 while none is selected.
ShownProject selected;

void showSelected() {
    setText(layout, "简介", selected.values.brief.value_or(Text(texts::error)));
    setText(layout, "路径", selected.values.path.value_or(Text(texts::error)));
}

// After the list was refilled, the project selected before stays selected
// where the list now holds it, and its texts stay shown; when it is gone
// nothing is selected, so no action can fall on another project. The
// index it now has; 0 for none.
std::int32_t keepSelection() {
    const std::int32_t index = selected.index == 0
                                   ? 0
                                   : whereNow(selected.index, endIndex, selected.values,
                                              [](std::int32_t k) { return listed.project(k); });
    if (index == 0) {
        selected = {};
        selectedIndex = 0;
        setText(layout, "简介", "");
        setText(layout, "路径", "");
        return 0;
    }
    selected.index = selectedIndex = index;
    showSelected();
    return index;
}

// The list refilled from the file, its selection kept (keepSelection). A
// refill that follows the file leaves the list as it is when the file
// cannot be read: it is being replaced, and will be read again.
StoreResult<> refill(bool following = false) {
    const std::int32_t endBefore = endIndex;
    const Text scannedBefore = scanText;
    ProjectStore::Listing walkedListing;
    std::vector<Item> rows;
    auto walked = ProjectStore::scan(
        [&rows](const Text& name, std::int32_t index) {
            rows.push_back({name, index});
        },
        walkedListing);
    if (!walked && following) {
        endIndex = endBefore;
        scanText = scannedBefore;
        return walked;
    }
    listed = std::move(walkedListing);
    const std::int32_t kept = keepSelection();
    setItems(layout, "列表框1", rows, kept == 0 ? -1 : kept);
    // The answers for the list before are dropped now; the checks of this
    // one start once the window has shown it.
    pathChecks::abandon();
    search.reset();
    afterFirstPaint([] { projectActions::markUnreachable(layout, "列表框1"); });
    afterFirstPaint(prepareSearch);
    return walked;
}

constexpr std::string_view menuEntries[] = {"打开", "打开所在文件夹", "复制路径", "在终端中打开"};
void (*const menuActions[])(const ShownProject&) = {projectActions::open, projectActions::reveal,
                                                    projectActions::copyPath,
                                                    projectActions::openTerminal};

ProjectSearch listedProjects() {
    std::vector<SearchEntry> entries;
    entries.reserve(size_t(endIndex - 1));
    for (std::int32_t k = 1; k < endIndex; ++k) {
        const StoredProject p = listed.project(k);
        entries.push_back(
            {p.name.value_or(Text()), p.brief.value_or(Text()), p.path.value_or(Text())});
    }
    return ProjectSearch(std::move(entries));
}

void prepareSearch() {
    if (!search) search = listedProjects();
}

}  // namespace

const Window layout = {"Quillory————By Tesvorin",
                       435,
                       482,
                       minimiseBox | maximiseBox,
                       onCreated,
                       controls,
                       onFilesDropped};

namespace {
// Something changed in the catalogue's folder: the list follows the file
// as "更新列表" would, unless the file still holds what the list shows, or
// this program's own last change, which its windows show in their own
// time; then a conflict copy a sync program left beside it is offered.
// False when the file could not be read; the list then stays as it is.
bool followFile() {
    using enum ProjectStore::SinceListed;
    if (!isOpen(layout)) return true;
    auto since = ProjectStore::sinceListed(listed);
    if (!since || since.value() == emptied) return false;
    if (since.value() == changed) {
        if (!refill(true)) return false;
        showCount();
    }
    // A sync program may have left a conflict copy beside the file.
    syncConflicts::offer();
    return true;
}

}  // namespace

void onCreated() {
    selected = {};
    auto initialised = ProjectStore::ensureInitialised();
    auto walked = refill();
    catalogueWatch::start(ProjectStore::filePath().parent_path(), followFile);
    // One failure is shown once: a file that cannot be read fails both.
    if (!initialised) {
        notices::showFailure(initialised.error());
    } else if (!walked) {
        notices::showFailure(walked.error());
    }
    showCount();
    // Conflict copies a sync program left beside the catalogue are offered
    // once the window shows: no question comes before the window itself.
    syncConflicts::forgetAnswers();
    afterFirstPaint(syncConflicts::offer);
}

void refreshList() {
    if (auto walked = refill(); !walked) notices::showFailure(walked.error());
}

void showCount() {
    char count[32];
    std::snprintf(count, sizeof count, "%.13g", double(endIndex) - 1);
    setText(layout, "项目数值", count);
}

// The selected row's project, read afresh; false when the file could not
// be read.
static StoreResult<ShownProject> takeSelection() {
    int row = selection(layout, "列表框1");
    if (row < 0) return ShownProject{};
    selectedIndex = itemValue(layout, "列表框1", row);
    // One reading: a search selects at every keystroke. Where another
    // program has moved the project the row shows, it is shown from where
    // it now is, and every action acts on it there.
    auto project = ProjectStore::readListed(selectedIndex, listed.project(selectedIndex));
    selected = project ? project.value() : ShownProject{selectedIndex, {}};
    selectedIndex = selected.index;
    showSelected();
    return project;
}

void onListItemSelected() {
    if (selection(layout, "列表框1") < 0) return;
    if (auto taken = takeSelection(); !taken) notices::showFailure(taken.error());
}

void onListItemActivated() {
    if (selected.index != 0) projectActions::open(selected);
}

void onListContextMenu() {
    if (selected.index == 0) return;
    const ShownProject target = selected;
    const int chosen = popupMenu(layout, "列表框1", menuEntries);
    if (chosen >= 0) menuActions[chosen](target);
}

bool onListFind(std::string_view text, int direction, bool starting) {
    // A file that cannot be read is reported once in a search, not at
    // every keystroke.
    static bool failureShown = false;
    if (starting) failureShown = false;
    // Prepared after the list was painted; the first keystroke builds it
    // only when it comes before that.
    prepareSearch();
    const int row = selection(layout, "列表框1");
    const int found = direction == 0 ? search->find(text, row) : search->step(text, row, direction);
    if (found < 0) return false;
    if (found != row) {
        selectItem(layout, "列表框1", found);
        if (auto taken = takeSelection(); !taken && !failureShown) {
            failureShown = true;
            notices::showFailure(taken.error());
        }
    }
    return true;
}

// One item dropped opens the add window filled in; several are added
// together, after one question, in one change of the file.
void onFilesDropped(std::span<const Dropped> items) {
    // Items whose paths cannot be stored are named first, and left out.
    const std::vector<Text> paths = notices::storablePaths(items);
    if (paths.empty()) return;
    if (paths.size() == 1) {
        AddProjectWindow::loadWith(droppedPaths::lastComponent(paths.front()), paths.front());
        return;
    }
    char question[64];
    std::snprintf(question, sizeof question, "添加这 %zu 个项目？", paths.size());
    if (!askOkCancel(question, "提示：")) return;
    std::vector<Text> names;
    names.reserve(paths.size());
    std::vector<ProjectStore::NewProject> projects;
    for (const Text& path : paths) {
        names.push_back(droppedPaths::lastComponent(path));
        projects.push_back({names.back(), "", path});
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
    ModifyProjectWindow::loadFor(selected);
}

void onDeleteClicked() {
    DeleteWarningWindow::loadFor(selected);
}

void follow(const ShownProject& project) {
    selected = project;
    selectedIndex = project.index;
}

void onAboutClicked() {
    loadModal(AboutWindow::layout);
}

void onExitClicked() {
    destroy(layout);
}

}  // namespace quillory::MainWindow
