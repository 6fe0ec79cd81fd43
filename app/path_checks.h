// Checks whether projects' paths exist, off the GUI thread: the listed
// projects' paths, to mark them, and one path at a time for an action the
// user asked for.
//
// A small pool of worker threads resolves and checks the paths; the answers
// come back on the GUI thread (toolkit::post), gathered into as few tasks as
// the GUI thread's pace allows. A list's answers are tagged with the round
// they belong to: an answer of an abandoned round is dropped. A check that
// has not answered within two seconds counts as unreachable, and another
// worker takes its place, so a hung network share neither stalls the other
// checks nor the program's end: the GUI thread never waits for a worker,
// and no worker is ever joined.
//
// The pool never holds more than maxThreads workers, hung ones included: a
// worker whose check comes back at last is used again, and a path already
// being checked is not checked a second time at once (its answer serves
// both). One worker is always left to the actions, whatever the list's
// checks hold.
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

// Drops every pending result of the list: the list they belong to has gone.
void abandon();

// Checks one path ahead of the list's checks; answer gets its state on the
// GUI thread, unreachable when there is none within patienceMs of the call.
using Answer = std::function<void(desktop::PathState state)>;
void checkNow(std::filesystem::path path, Answer answer);

// How long a check may take before it counts as unreachable.
inline constexpr int patienceMs = 2000;

// The most worker threads the checks hold at once, hung ones included.
inline constexpr int maxThreads = 8;

}  // namespace quillory::pathChecks
