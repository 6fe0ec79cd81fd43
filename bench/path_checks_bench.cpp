// Times the checks of 100,000 existing local paths (one file each) through
// the program's pool of workers, from the start of the round to the last
// answer on the GUI thread, against a floor measured in the same run on
// the same files: one thread asking the file system for each path in turn.
// The round's last path is missing, so that its answer marks the end.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/desktop.h"
#include "app/path_checks.h"
#include "app/toolkit/headless/driver.h"
#include "bench/timing.h"
#include "tests/support/temp_folder.h"

namespace quillory {
namespace {

using bench::median;
using bench::seconds;

constexpr int projects = 100'000;
constexpr int runs = 5;

// The projects' paths: files in folders of 1,000, as a catalogue of many
// projects spreads them; the last one is not made.
std::vector<std::string> makePaths(const std::filesystem::path& root) {
    std::vector<std::string> paths;
    paths.reserve(projects);
    for (int i = 0; i < projects; ++i) {
        const auto folder = root / ("d" + std::to_string(i / 1000));
        if (i % 1000 == 0) std::filesystem::create_directory(folder);
        const auto file = folder / ("project-" + std::to_string(i));
        if (i + 1 < projects) std::ofstream{file};
        paths.push_back(file.string());  // ASCII: GBK as it is
    }
    return paths;
}

double poolRound(const std::vector<std::string>& paths) {
    std::vector<pathChecks::Job> jobs;
    jobs.reserve(paths.size());
    for (int i = 0; i < projects; ++i) jobs.push_back({i, paths[size_t(i)]});
    bool last = false;
    const double start = seconds();
    pathChecks::start(std::move(jobs), [&](int row, desktop::PathState) {
        if (row == projects - 1) last = true;
    });
    toolkit::headless::runPosted([&] { return last; }, 60'000);
    return seconds() - start;
}

double floorRound(const std::vector<std::string>& paths) {
    const double start = seconds();
    int missing = 0;
    for (const std::string& p : paths)
        missing += desktop::check(desktop::resolve(p)) != desktop::PathState::exists;
    const double took = seconds() - start;
    if (missing != 1) std::fprintf(stderr, "expected one missing path, found %d\n", missing);
    return took;
}

}  // namespace
}  // namespace quillory

int main() {
    using namespace quillory;
    testing::TempFolder folder;
    const auto paths = makePaths(folder.path());
    floorRound(paths);  // not counted: fills the file system's caches
    std::vector<double> pool, floor;
    for (int i = 0; i < runs; ++i) {
        floor.push_back(floorRound(paths));
        pool.push_back(poolRound(paths));
    }
    const double p = median(pool), f = median(floor);
    std::printf(
        "path checks of %d existing local paths: pool %.0f ms (max %.0f), "
        "one thread %.0f ms, ratio %.2f; target under 2000 ms\n",
        projects, p * 1e3, *std::max_element(pool.begin(), pool.end()) * 1e3, f * 1e3, p / f);
    return p < 2.0 ? 0 : 1;
}
