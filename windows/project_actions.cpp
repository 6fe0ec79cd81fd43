#include "windows/project_actions.h"

#include <optional>
#include <unordered_map>
#include <vector>

#include "app/desktop.h"
#include "app/path_checks.h"
#include "app/texts.h"
#include "store/gbk_codec.h"
#include "store/project_store.h"
#include "windows/notices.h"

namespace quillory::projectActions {
namespace {

using namespace toolkit;
using desktop::PathState;

// The project's path as the window showed it, resolved; nothing when it
// has none. The file is not read again: another program may have put a
// different project at its index since.
std::optional<std::filesystem::path> storedPath(const ShownProject& project) {
    if (project.values.path.value_or(Text()).empty()) {
        messageBox("该项目没有路径。", "提示：", Icon::warning);
        return std::nullopt;
    }
    return desktop::resolve(*project.values.path);
}

void report(const desktop::Outcome& outcome) {
    if (!outcome.ok) messageBox(outcome.reason, texts::error, Icon::error);
}

// The project's path is checked off the GUI thread; act runs on it once it
// is known to exist. Otherwise the user is told, and nothing happens. A
// later request replaces one still waiting, whose answer is then dropped.
std::uint64_t asked = 0;

void whenPathExists(const ShownProject& project, void (*act)(const std::filesystem::path&)) {
    auto path = storedPath(project);
    if (!path) return;
    const std::uint64_t ticket = ++asked;
    pathChecks::checkNow(*path, [ticket, path = *path, act](PathState state) {
        if (ticket != asked) return;  // the user has asked for another since
        if (state == PathState::exists) return act(path);
        messageBox(state == PathState::missing ? "路径不存在：" : "无法访问：", path, "", "提示：",
                   Icon::warning);
    });
}

// Whether the path may be opened: a folder or a document may; a program,
// which opening would run, only when the user says so. The catalogue is
// anyone's to write, so its paths are never run unasked.
bool mayOpen(const std::filesystem::path& path) {
    if (!desktop::runsCode(path)) return true;
    const auto name = desktop::trimmed(path).filename().u8string();
    const Text question =
        "“" + codec::utf8ToGbk({reinterpret_cast<const char*>(name.data()), name.size()}) +
        "”是一个程序，打开它会运行它。确定要运行吗？";
    return askOkCancel(question, "提示：", Answer::cancel);
}

}  // namespace

void open(const ShownProject& project) {
    whenPathExists(project, [](const std::filesystem::path& path) {
        if (mayOpen(path)) report(desktop::open(path));
    });
}

void reveal(const ShownProject& project) {
    whenPathExists(project,
                   [](const std::filesystem::path& path) { report(desktop::reveal(path)); });
}

void copyPath(const ShownProject& project) {
    report(desktop::copyText(project.values.path.value_or(Text())));
}

void openTerminal(const ShownProject& project) {
    whenPathExists(project, [](const std::filesystem::path& path) {
        std::error_code ec;
        report(desktop::openTerminal(
            std::filesystem::is_directory(path, ec) ? path : desktop::trimmed(path).parent_path()));
    });
}

void markUnreachable(const Window& window, std::string_view list) {
    // The rows of the projects, by index, as the list shows them now.
    std::unordered_map<std::int32_t, int> rows;
    for (int row = 0;; ++row) {
        const std::int32_t index = itemValue(window, list, row);
        if (index < 0) break;
        rows.emplace(index, row);
    }
    std::vector<pathChecks::Job> jobs;
    auto read = ProjectStore::paths([&](std::int32_t index, const Text& path) {
        auto row = rows.find(index);
        if (row != rows.end() && !path.empty()) jobs.push_back({row->second, path});
    });
    if (!read) jobs.clear();  // the walk before has already said why
    pathChecks::start(std::move(jobs), [&window, list](int row, PathState state) {
        setItemNote(window, list, row, state == PathState::missing ? "路径不存在" : "无法访问");
    });
}

}  // namespace quillory::projectActions
