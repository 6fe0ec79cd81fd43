// Times the main window following its file: another program appends one
// project to a catalogue of 10,000, the folder says so, and the list is
// refreshed (read, compared, walked, refilled keeping the selection) on
// the GUI thread. The floor, measured in the same run on the same files,
// is the plain walk of the changed file. The refresh is the longest time
// the GUI thread is kept from input, so it must stay under a frame.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app_frame.h"
#include "app/catalogue_watch.h"
#include "app/toolkit/headless/desktop_driver.h"
#include "app/toolkit/headless/driver.h"
#include "bench/timing.h"
#include "store/project_store.h"
#include "tests/support/temp_folder.h"
#include "windows/main_window.h"

namespace quillory {
namespace {

using bench::median;
using bench::seconds;

constexpr int projects = 10'000;
constexpr int runs = 15;

std::vector<testing::Project> catalogue(int count) {
    std::vector<testing::Project> out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        out.push_back({"项目" + n, "第 " + n + " 个项目的简介", "D:\\项目\\" + n});
    }
    return out;
}

}  // namespace
}  // namespace quillory

int main() {
    using namespace quillory;
    namespace headless = toolkit::headless;
    testing::TempFolder folder;
    auto all = catalogue(projects + runs * 2 + 1);
    std::vector<testing::Project> shown(all.begin(), all.begin() + projects);
    testing::writeBytes(folder.catalogue(), testing::catalogueBytes(shown));

    std::vector<double> refresh, walk;
    bool followed = true;
    const auto& main = MainWindow::layout;
    headless::whenShown(main, [&] {
        headless::select(main, "列表框1", projects / 2);
        for (int run = 0; run < runs; ++run) {
            // Another program appends one project; the list follows.
            shown.push_back(all[shown.size()]);
            testing::writeBytes(folder.catalogue(), testing::catalogueBytes(shown));
            double start = seconds();
            desktop::headless::folderChanged();
            headless::advanceClock(catalogueWatch::settleMs);
            refresh.push_back(seconds() - start);
            followed = followed && headless::items(main, "列表框1").size() == shown.size() &&
                       toolkit::selection(main, "列表框1") == projects / 2;

            // The floor: a plain walk of a file changed the same way.
            shown.push_back(all[shown.size()]);
            testing::writeBytes(folder.catalogue(), testing::catalogueBytes(shown));
            start = seconds();
            int listed = 0;
            (void)ProjectStore::scan([&](const Text&, std::int32_t) { ++listed; });
            walk.push_back(seconds() - start);
            followed = followed && listed == int(shown.size());
        }
        headless::click(main, "按钮3");
    });
    AppFrame::run();
    const double r = median(refresh), w = median(walk);
    std::printf(
        "list following one project appended to %d: refresh %.1f ms (max %.1f), plain walk "
        "%.1f ms, ratio %.2f; target under 16 ms%s\n",
        projects, r * 1e3, *std::max_element(refresh.begin(), refresh.end()) * 1e3, w * 1e3, r / w,
        followed ? "" : "; THE LIST DID NOT FOLLOW");
    return followed && r < 0.016 ? 0 : 1;
}
