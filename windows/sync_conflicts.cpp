#include "windows/sync_conflicts.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "app/toolkit.h"
#include "store/conflict_copies.h"
#include "store/file_failure.h"
#include "store/profile_file.h"
#include "store/project_store.h"
#include "windows/main_window.h"
#include "windows/notices.h"

namespace quillory::syncConflicts {
namespace {

using namespace toolkit;

// A file's content, told from other contents by its length and hash.
struct Content {
    size_t size, hash;
    auto operator<=>(const Content&) const = default;
};

Content contentOf(std::string_view bytes) {
    return {bytes.size(), std::hash<std::string_view>{}(bytes)};
}

// Contents whose question was answered "取消", or whose projects could not
// be added: not asked about again in this run.
std::set<Content> declined;
// Copies named in a notice: by path and content, or by path alone for one
// that could not be read at all.
std::set<std::pair<std::filesystem::path, std::optional<Content>>> named;

bool handling = false;  // a copy is being handled: a call now only asks for another look
bool again = false;

constexpr std::string_view caption = "提示：";

// Asks about the copy when it holds projects the catalogue does not; adds
// them and moves the copy aside on "确定". False when the catalogue cannot
// be read now, and nothing more is to be done in this look.
bool handle(const std::filesystem::path& copy, std::vector<NamedPath>& unreadable) {
    auto read = files::readWhole(copy);
    if (!read) {
        if (named.insert({copy, std::nullopt}).second)
            unreadable.push_back({copy, "（" + fileReason(read.error()) + "）"});
        return true;
    }
    if (!read.value().exists) return true;  // gone since the folder was listed
    const Content content = contentOf(read.value().bytes);
    if (declined.contains(content)) return true;
    const auto projects = ProjectStore::projectsIn(std::move(read.value().bytes));
    if (!projects) {
        if (named.insert({copy, content}).second)
            unreadable.push_back({copy, "（它不是项目文件）"});
        return true;
    }
    const auto missing = ProjectStore::notHeld(*projects);
    if (!missing) return false;
    // A copy that holds nothing new stays where it is: only the user's
    // "确定" ever moves a file.
    if (missing.value().empty()) return true;
    char question[160];
    std::snprintf(question, sizeof question,
                  "”，其中有 %zu 个项目不在当前列表中。把它们加到列表末尾吗？",
                  missing.value().size());
    if (!askOkCancel("发现同步冲突副本“", copy.filename(), question, caption)) {
        declined.insert(content);
        return true;
    }
    if (auto added = ProjectStore::appendNotHeld(*projects); !added) {
        declined.insert(content);
        notices::showFailure(added.error());
        return true;
    }
    MainWindow::refreshList();
    MainWindow::showCount();
    if (auto moved = conflictCopies::moveAside(copy); !moved) {
        messageBox("项目已加到列表末尾，但同步冲突副本“", copy,
                   "”无法改名：" + fileReason(moved.error()) + "。", caption, Icon::warning);
    }
    return true;
}

// One look at the folder; copies that cannot be read are named together.
void look() {
    std::vector<NamedPath> unreadable;
    for (const auto& copy : conflictCopies::beside(ProjectStore::filePath())) {
        if (!isOpen(MainWindow::layout) || !handle(copy, unreadable)) break;
    }
    if (unreadable.empty()) return;
    for (size_t i = 0; i + 1 < unreadable.size(); ++i) unreadable[i].after += "\n";
    messageBox("以下同步冲突副本无法读取，已保留原样：\n", unreadable, caption, Icon::warning);
}

}  // namespace

void offer() {
    if (handling) {
        again = true;
        return;
    }
    if (!isOpen(MainWindow::layout)) return;
    handling = true;
    struct Done {
        ~Done() { handling = false; }
    } done;
    do {
        again = false;
        look();
    } while (again && isOpen(MainWindow::layout));
}

void forgetAnswers() {
    declined.clear();
    named.clear();
    handling = again = false;
}

}  // namespace quillory::syncConflicts
