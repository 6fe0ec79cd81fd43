// The headless desktop: what the program asked of it, and what it answers.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/desktop.h"

namespace quillory::desktop::headless {

enum class Action { open, reveal, copyText, openTerminal };

struct Call {
    Action action;
    std::filesystem::path path;  // empty for copyText
    Text text;                   // copyText only
};

// The calls so far, oldest first; checks are not recorded.
const std::vector<Call>& calls();
// How the desktop answers each call; by default it succeeds.
void answerCalls(std::function<Outcome(const Call&)> answer);
// How checks answer; by default from the real file system. May be called
// from worker threads, so the function must be safe there.
void answerChecks(std::function<PathState(const std::filesystem::path&)> answer);
// Which paths open would run as programs; by default none.
void answerPrograms(std::function<bool(const std::filesystem::path&)> runs);
// The folder the program watches; empty for none.
const std::filesystem::path& watchedFolder();
// Something changed in the watched folder: its watcher runs now.
void folderChanged();
// Forgets the calls, the answers and the watch.
void reset();

}  // namespace quillory::desktop::headless
