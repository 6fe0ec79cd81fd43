// Times one keystroke of type-to-find (find, and step through the matches)
// over 100,000 projects against a plain
// substring scan measured in the same run: std::string_view::find of the
// text over the name, description and path of every project, as stored.
// Ends with one summary line per case:
// <case> N=<n> median_ms=<t> max_ms=<t> plain_ms=<t> ratio=<median/plain>
// then, for texts typed a key at a time from the first key on, the slowest
// run of each keystroke:
// typing_<case> N=<n> keys=<k> max_ms=<slowest keystroke> max_cpu_ms=<its
// processor time, which other work on the machine does not inflate>
// under_frame=<yes|no, by the processor time>
// and the snapshot, which the program builds after the list's first paint:
// snapshot N=<n> median_ms=<t> max_ms=<t> memory_mb=<what it holds>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/project_search.h"
#include "bench/timing.h"

namespace quillory {
namespace {

using bench::median;
using bench::seconds;

constexpr int projectCount = 100'000;
constexpr int runs = 41;

// The same catalogue every run: a fixed generator, not the library's
// distributions, which may differ between library versions.
struct Generator {
    std::uint32_t state = 20240601;
    std::uint32_t next(std::uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    }
    template <size_t n>
    const char* pick(const char* const (&words)[n]) {
        return words[next(n)];
    }
};

constexpr const char* hanWords[] = {
    "财务", "报表", "网站", "后台", "管理", "系统", "工具", "脚本", "数据", "分析", "图片",
    "整理", "备份", "文档", "笔记", "学习", "资料", "课程", "作业", "设计", "方案", "合同",
    "客户", "订单", "库存", "仓库", "销售", "统计", "日志", "监控", "服务", "接口", "测试",
    "项目", "发布", "版本", "游戏", "音乐", "视频", "照片", "旅行", "家庭", "账本", "工资",
    "考勤", "会议", "记录", "翻译", "字典", "小说", "论文", "实验", "模型", "训练", "爬虫",
    "地图", "天气", "新闻", "邮件", "聊天", "银行", "长期", "重要", "临时", "归档", "草稿",
};
constexpr const char* latinWords[] = {
    "web",   "api",  "Tool",  "data",   "Report", "backup", "notes", "demo",  "app",
    "Shop",  "blog", "admin", "server", "client", "test",   "v2",    "2023",  "Final",
    "draft", "Home", "mini",  "core",   "Lite",   "plus",   "docs",  "build", "sync",
};
constexpr const char* drives[] = {"C:\\", "D:\\", "E:\\", "\\\\nas\\share\\"};
constexpr const char* folders[] = {"代码", "工作", "项目", "Projects", "src", "文档", "备份"};

std::string word(Generator& g) {
    return g.next(3) == 0 ? g.pick(latinWords) : g.pick(hanWords);
}

std::vector<SearchEntry> makeProjects() {
    Generator g;
    std::vector<SearchEntry> projects(projectCount);
    for (int i = 0; i < projectCount; ++i) {
        SearchEntry& p = projects[size_t(i)];
        const int nameWords = 2 + int(g.next(3));
        for (int k = 0; k < nameWords; ++k) {
            if (k > 0 && g.next(4) == 0) p.name += ' ';
            p.name += word(g);
        }
        if (g.next(3) == 0) p.name += std::to_string(g.next(100));
        p.description = "用于";
        const int briefWords = 6 + int(g.next(10));
        for (int k = 0; k < briefWords; ++k) {
            p.description += word(g);
            p.description += g.next(5) == 0 ? "，" : g.next(3) == 0 ? " " : "";
        }
        p.path = std::string(g.pick(drives)) + g.pick(folders) + "\\" + g.pick(folders) + "\\" +
                 g.pick(latinWords) + "_" + std::to_string(i);
    }
    // What the late cases find: only the last project holds it.
    SearchEntry& last = projects.back();
    last.name = "测试项目收尾";
    last.description += "终点标记";
    return projects;
}

// The floor: each of the three texts of every project searched for the text.
int plainScan(const std::vector<SearchEntry>& projects, std::string_view text) {
    int matches = 0;
    for (const SearchEntry& p : projects) {
        matches += std::string_view(p.name).find(text) != std::string_view::npos;
        matches += std::string_view(p.description).find(text) != std::string_view::npos;
        matches += std::string_view(p.path).find(text) != std::string_view::npos;
    }
    return matches;
}

struct Case {
    const char* name;
    const char* text;   // GBK
    int expected;       // what is selected from the first item; -2: any match
    int direction = 0;  // 0: find, else step that way
};

const Case cases[] = {
    {"no_match_han", "不存在的", -1},
    {"no_match_latin", "zqjw", -1},
    {"late_description", "终点标记", projectCount - 1},
    {"pinyin_late_prefix", "csxmsw", projectCount - 1},
    {"pinyin_contains", "xmfb", -2},
    {"common_prefix", "gj", -2},
    {"step_back_no_match", "不存在的", -1, -1},
    {"step_back_pinyin", "csxmsw", projectCount - 1, -1},
    {"pinyin_syllables_late", "ceshixiangmushouwei", projectCount - 1},
    {"pinyin_mixed_late", "测试xmshouw", projectCount - 1},
    {"pinyin_no_match", "shujufenxixiangmuzz", -1},
    {"historical_only", "yanju", -2},
    {"full_width", "ｗｅｂｇｊ", -2},
};

// Texts typed a key at a time; each keystroke is a find from the item the
// one before selected, as in the program. The first key included.
struct Typing {
    const char* name;
    const char* text;  // GBK
};
const Typing typings[] = {
    {"syllables", "ceshixiangmushouwei"},
    {"initials", "csxmsw"},
    {"mixed", "测试xmshouwei"},
    {"latin", "webtoolzz"},
    {"no_match", "zqjwzqjw"},
};
constexpr int frameMs = 16;

struct Samples {
    std::vector<double> times, floors;
};
std::map<std::string, Samples> samples;
std::vector<double> snapshotTimes;
std::size_t snapshotBytes = 0;
// For each typing, the slowest run of each keystroke.
std::map<std::string, std::vector<double>> keystrokes, keystrokesCpu;
bool anyFailed = false;

const std::vector<SearchEntry>& projects() {
    static const std::vector<SearchEntry> made = makeProjects();
    return made;
}

const ProjectSearch& snapshot() {
    static const ProjectSearch made(projects());
    return made;
}

void runCase(benchmark::State& state, const Case& c) {
    const ProjectSearch& search = snapshot();
    Samples& mine = samples[c.name];
    // One untimed run of each first.
    benchmark::DoNotOptimize(plainScan(projects(), c.text));
    const auto select = [&] {
        return c.direction == 0 ? search.find(c.text, 0) : search.step(c.text, 0, c.direction);
    };
    benchmark::DoNotOptimize(select());
    for (auto _ : state) {
        double start = seconds();
        benchmark::DoNotOptimize(plainScan(projects(), c.text));
        const double floor = seconds() - start;
        start = seconds();
        const int found = select();
        const double took = seconds() - start;
        if (c.expected == -2 ? found < 0 : found != c.expected) {
            anyFailed = true;
            state.SkipWithError("selected the wrong item");
            break;
        }
        state.SetIterationTime(took);
        mine.floors.push_back(floor * 1e3);
        mine.times.push_back(took * 1e3);
    }
    if (!mine.floors.empty()) state.counters["plain_ms"] = median(mine.floors);
}

// The keys of a text typed one by one: each a find from what the key before
// selected.
void runTyping(benchmark::State& state, const Typing& t) {
    const ProjectSearch& search = snapshot();
    const std::string_view text = t.text;
    std::vector<double>& slowest = keystrokes[t.name];
    std::vector<double>& slowestCpu = keystrokesCpu[t.name];
    for (auto _ : state) {
        int selected = -1;
        double total = 0;
        std::size_t key = 0;
        for (std::size_t end = 0; end < text.size(); ++key) {
            end += static_cast<unsigned char>(text[end]) >= 0x81 ? 2 : 1;
            const double start = seconds(), startCpu = bench::threadSeconds();
            const int found = search.find(text.substr(0, end), selected);
            const double took = seconds() - start, tookCpu = bench::threadSeconds() - startCpu;
            if (found >= 0) selected = found;
            total += took;
            if (slowest.size() <= key) {
                slowest.push_back(0);
                slowestCpu.push_back(0);
            }
            slowest[key] = std::max(slowest[key], took * 1e3);
            slowestCpu[key] = std::max(slowestCpu[key], tookCpu * 1e3);
        }
        state.SetIterationTime(total);
    }
}

// Building the snapshot, which the program does after the list is painted.
void runSnapshot(benchmark::State& state) {
    for (auto _ : state) {
        const double start = seconds();
        ProjectSearch search(projects());
        const double took = seconds() - start;
        benchmark::DoNotOptimize(search);
        state.SetIterationTime(took);
        snapshotTimes.push_back(took * 1e3);
        snapshotBytes = search.memoryBytes();
    }
}

void printSummary() {
    for (const Case& c : cases) {
        const Samples& s = samples[c.name];
        if (s.times.empty()) continue;
        const double ms = median(s.times);
        const double plainMs = median(s.floors);
        std::printf("%s N=%d median_ms=%.3f max_ms=%.3f plain_ms=%.3f ratio=%.2f\n", c.name,
                    projectCount, ms, *std::max_element(s.times.begin(), s.times.end()), plainMs,
                    ms / plainMs);
    }
    for (const Typing& t : typings) {
        const std::vector<double>& keys = keystrokes[t.name];
        if (keys.empty()) continue;
        const std::vector<double>& cpu = keystrokesCpu[t.name];
        const double slowest = *std::max_element(keys.begin(), keys.end());
        const double slowestCpu = *std::max_element(cpu.begin(), cpu.end());
        std::printf("typing_%s N=%d keys=%zu max_ms=%.3f max_cpu_ms=%.3f under_frame=%s\n", t.name,
                    projectCount, keys.size(), slowest, slowestCpu,
                    slowestCpu < frameMs ? "yes" : "no");
    }
    if (!snapshotTimes.empty()) {
        std::printf("snapshot N=%d median_ms=%.3f max_ms=%.3f memory_mb=%.1f\n", projectCount,
                    median(snapshotTimes),
                    *std::max_element(snapshotTimes.begin(), snapshotTimes.end()),
                    double(snapshotBytes) / (1 << 20));
    }
}

}  // namespace
}  // namespace quillory

int main(int argc, char** argv) {
    using namespace quillory;
    for (const Case& c : cases) {
        benchmark::RegisterBenchmark((std::string("search/") + c.name).c_str(), runCase, c)
            ->UseManualTime()
            ->Iterations(runs)
            ->Unit(benchmark::kMillisecond);
    }
    for (const Typing& t : typings) {
        benchmark::RegisterBenchmark((std::string("typing/") + t.name).c_str(), runTyping, t)
            ->UseManualTime()
            ->Iterations(15)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("snapshot", runSnapshot)
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fflush(stdout);
    printSummary();
    return anyFailed ? 1 : 0;
}
