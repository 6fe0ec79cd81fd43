// The desktop for tests: every call is recorded and answered as the test
// says; checks ask the real file system unless the test answers them.

#include <mutex>

#include "app/toolkit/headless/desktop_driver.h"

namespace quillory::desktop {
namespace {

std::vector<headless::Call> recorded;
std::function<Outcome(const headless::Call&)> callAnswer;
// Only checkAnswer sits behind this mutex, since check is the one call the driver header says may
// come from worker threads.
std::mutex checkMutex;
std::function<PathState(const std::filesystem::path&)> checkAnswer;
std::function<bool(const std::filesystem::path&)> programs;
std::filesystem::path watched;
std::function<void()> watcher;

Outcome record(headless::Call call) {
    recorded.push_back(std::move(call));
    // The answer sees the call as it is stored in recorded. With no answer set, the result is a
    // default-constructed Outcome, which the driver header calls success.
    return callAnswer ? callAnswer(recorded.back()) : Outcome{};
}

}  // namespace

Outcome open(const std::filesystem::path& path) {
    return record({headless::Action::open, path, {}});
}
Outcome reveal(const std::filesystem::path& path) {
    return record({headless::Action::reveal, path, {}});
}
Outcome copyText(std::string_view text) {
    return record({headless::Action::copyText, {}, Text(text)});
}
Outcome openTerminal(const std::filesystem::path& folder) {
    return record({headless::Action::openTerminal, folder, {}});
}

PathState check(const std::filesystem::path& path) {
    // The answer is copied under the lock and called outside it. A slow answer then never holds
    // the mutex, and answerChecks can swap in another answer meanwhile.
    std::function<PathState(const std::filesystem::path&)> answer;
    {
        std::lock_guard<std::mutex> hold(checkMutex);
        answer = checkAnswer;
    }
    if (answer) return answer(path);
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // A missing path counts as missing even though status also sets ec for it. Any other error,
    // such as a denied permission, counts as unreachable.
    if (status.type() == std::filesystem::file_type::not_found) return PathState::missing;
    return ec ? PathState::unreachable : PathState::exists;
}

bool watchFolder(const std::filesystem::path& folder, std::function<void()> changed) {
    watched = folder;
    // An empty folder clears the watcher, so folderChanged then does nothing. Either way the watch
    // reports success.
    watcher = folder.empty() ? nullptr : std::move(changed);
    return true;
}

bool runsCode(const std::filesystem::path& path) {
    // With no answer set, no path runs as a program.
    return programs && programs(path);
}

namespace headless {

const std::vector<Call>& calls() {
    return recorded;
}
void answerCalls(std::function<Outcome(const Call&)> answer) {
    callAnswer = std::move(answer);
}
void answerChecks(std::function<PathState(const std::filesystem::path&)> answer) {
    std::lock_guard<std::mutex> hold(checkMutex);
    checkAnswer = std::move(answer);
}
void answerPrograms(std::function<bool(const std::filesystem::path&)> runs) {
    programs = std::move(runs);
}
const std::filesystem::path& watchedFolder() {
    return watched;
}
void folderChanged() {
    if (watcher) watcher();
}
void reset() {
    watched.clear();
    watcher = nullptr;
    recorded.clear();
    callAnswer = nullptr;
    programs = nullptr;
    // Going through answerChecks clears the check answer under its mutex, as a worker thread may
    // be reading it.
    answerChecks(nullptr);
}

}  // namespace headless
}  // namespace quillory::desktop
