#include "windows/project_actions.h"

#include <optional>
#include <unordered_map>
#include <vector>

#include "app/desktop.h"
#include "app/path_checks.h"
#include "app/texts.h"
#include "store/project_store.h"
#include "windows/notices.h"

namespace quillory::projectActions {
namespace {

using namespace toolkit;
using desktop::PathState;

// The project's stored path, resolved; nothing when it has none or the
// file cannot be read (which is then shown).
std::optional<std::filesystem::path> storedPath(std::int32_t index) {
    auto path = ProjectStore::readField(texts::pathSection, index, "");
    if (!path) {
        notices::showFailure(path.error());
        return std::nullopt;
    }
    if (path.value().empty()) {
        messageBox("该项目没有路径。", "提示：", Icon::warning);
        return std::nullopt;
    }
    return desktop::resolve(path.value());
}

void report(const desktop::Outcome& outcome) {
    if (!outcome.ok) messageBox(outcome.reason, texts::error, Icon::error);
}

// The project's path is checked off the GUI thread; act runs on it once it
// is known to exist. Otherwise the user is told, and nothing happens. A
// later request replaces one still waiting, whose answer is then dropped.
std::uint64_t asked = 0;

void whenPathExists(std::int32_t index, void (*act)(const std::filesystem::path&)) {
    auto path = storedPath(index);
    if (!path) return;
    const std::uint64_t ticket = ++asked;
    pathChecks::checkNow(*path, [ticket, path = *path, act](PathState state) {
        if (ticket != asked) return;  // the user has asked for another since
        if (state == PathState::exists) return act(path);
        messageBox(state == PathState::missing ? "路径不存在：" : "无法访问：", path, "", "提示：",
                   Icon::warning);
    });
}

}  // namespace

void open(std::int32_t index) {
    whenPathExists(index, [](const std::filesystem::path& path) { report(desktop::open(path)); });
}

void reveal(std::int32_t index) {
    whenPathExists(index, [](const std::filesystem::path& path) { report(desktop::reveal(path)); });
}

void copyPath(std::int32_t index) {
    auto path = ProjectStore::readField(texts::pathSection, index, "");
    if (!path) return notices::showFailure(path.error());
    report(desktop::copyText(path.value()));
}

void openTerminal(std::int32_t index) {
    whenPathExists(index, [](const std::filesystem::path& path) {
        std::error_code ec;
        report(desktop::openTerminal(std::filesystem::is_directory(path, ec) ? path
                                                                             : path.parent_path()));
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
