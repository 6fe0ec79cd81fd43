// Checks whether the listed projects' paths exist, off the GUI thread.
//
// A small fixed pool of worker threads resolves and checks the paths; the
// answers other than "exists" come back on the GUI thread (toolkit::post),
// gathered into as few tasks as the GUI thread's pace allows, and tagged
// with the round they belong to: an answer of an abandoned round is dropped. A check that has not
// answered within two seconds counts as unreachable, and its worker is
// replaced, so a hung network share neither stalls the other checks nor
// the program's end: the GUI thread never waits for a worker, and no
// worker is ever joined.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/desktop.h"

namespace quillory::pathChecks {

struct Job {
    int row;
    Text storedPath;  // resolved by the worker (desktop::resolve)
};

using Receiver = std::function<void(int row, desktop::PathState state)>;

// Abandons the round before and checks these paths; receiver gets each
// answer but "exists" on the GUI thread, in the order they come.
void start(std::vector<Job> jobs, Receiver receiver);

// Drops every pending result: the list they belong to has gone.
void abandon();

// How long a check may take before it counts as unreachable.
inline constexpr int patienceMs = 2000;

}  // namespace quillory::pathChecks
