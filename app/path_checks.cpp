#include "app/path_checks.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>  // also the clock: <chrono> itself holds a text GBK cannot
#include <unordered_map>

#include "app/toolkit.h"

namespace quillory::pathChecks {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto patience = std::chrono::milliseconds(patienceMs);
// The list's checks hold one worker less than the bound: one is always
// left to the actions.
constexpr int listAtMost = maxThreads - 1;
// A hand-over posted this long ago that has not run may have been dropped
// (a posted task may never run): the next answer posts another.
constexpr auto handOverLate = std::chrono::milliseconds(100);

// Whom an answer is for: a row of a list's round, or an action's check.
struct Target {
    std::uint64_t round = 0;
    int row = 0;
    std::uint64_t ticket = 0;  // an action's; 0 for the list's rows
};

struct Task {
    Target target;
    Text storedPath;               // the list's: resolved by the worker
    std::filesystem::path path;    // an action's, resolved already
    Clock::time_point deadline{};  // an action's: counted from the user's request
};

// One worker's check under way.
struct Slot {
    bool busy = false;
    bool forList = false;
    bool hung = false;           // past its patience, and answered for as unreachable
    std::filesystem::path path;  // empty until resolved
    Clock::time_point deadline{};
    std::vector<Target> targets;  // its own, and those of the same path's later checks
};

// Shared with the workers and never freed: a worker hung in the file
// system may outlive everything else, up to the program's end.
struct Pool {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> actions;  // first served
    std::deque<Task> queue;    // the round in force's: a new round clears it
    // The list's next check, its path resolved, while every worker the list
    // may hold is busy; the queue waits behind it.
    std::optional<Task> parked;
    std::uint64_t round = 0;                   // the round whose results count
    std::vector<std::shared_ptr<Slot>> slots;  // one per worker thread
    int idle = 0;                              // workers free to take a task
    bool watchdog = false;
    std::uint64_t lastTicket = 0;
    std::vector<std::uint64_t> unanswered;  // actions' tickets
    // Answers on their way to the GUI thread, and when a task to hand them
    // over was last posted, while it has not run.
    struct Answer {
        Target target;
        desktop::PathState state;
    };
    std::vector<Answer> answers;
    bool handOverPosted = false;
    Clock::time_point postedAt{};
};

Pool& pool() {
    static Pool* p = new Pool;
    return *p;
}

// The receiver of the round in force, and the actions' answers waiting, by
// ticket; touched on the GUI thread only.
Receiver& receiver() {
    static Receiver* r = new Receiver;
    return *r;
}
std::unordered_map<std::uint64_t, pathChecks::Answer>& waitingActions() {
    static auto* w = new std::unordered_map<std::uint64_t, pathChecks::Answer>;
    return *w;
}

// Runs on the GUI thread: every answer gathered so far, at once.
void handOver() {
    Pool& p = pool();
    std::vector<Pool::Answer> now;
    std::uint64_t round;
    {
        std::lock_guard<std::mutex> hold(p.mutex);
        now.swap(p.answers);
        p.handOverPosted = false;
        round = p.round;
    }
    for (const auto& a : now) {
        if (a.target.ticket != 0) {
            auto waiting = waitingActions().find(a.target.ticket);
            if (waiting == waitingActions().end()) continue;
            auto answer = std::move(waiting->second);
            waitingActions().erase(waiting);
            answer(a.state);
        } else if (a.target.round == round && receiver()) {
            receiver()(a.target.row, a.state);
        }
    }
}

// Posts a hand-over unless one is on its way; the caller holds the mutex.
void postHandOver(Pool& p) {
    const auto now = Clock::now();
    if (p.answers.empty() || (p.handOverPosted && now - p.postedAt < handOverLate)) return;
    p.handOverPosted = true;
    p.postedAt = now;
    toolkit::post(handOver);
}

// Queues an answer that still counts; the caller holds the mutex.
void deliver(Pool& p, const Target& target, desktop::PathState state) {
    if (target.ticket != 0) {
        auto it = std::find(p.unanswered.begin(), p.unanswered.end(), target.ticket);
        if (it == p.unanswered.end()) return;  // answered already
        p.unanswered.erase(it);
    } else if (target.round != p.round || state == desktop::PathState::exists) {
        return;
    }
    p.answers.push_back({target, state});
    postHandOver(p);
}

// The workers busy with the list's checks, hung ones included; the caller
// holds the mutex.
int heldForList(const Pool& p) {
    return int(std::count_if(p.slots.begin(), p.slots.end(),
                             [](const auto& slot) { return slot->busy && slot->forList; }));
}

// Whether a free worker may take a task now: an action always; the list's
// next row to resolve it and answer it from a check of its path under way,
// and a parked one when the list may hold one more worker.
bool takeable(const Pool& p) {
    if (!p.actions.empty()) return true;
    if (p.parked) return heldForList(p) < listAtMost;
    return !p.queue.empty();
}

void work(std::shared_ptr<Slot> slot);

// Starts a worker when a task waits that no free worker will take and the
// bound allows one more; the caller holds the mutex.
void staff(Pool& p) {
    if (p.idle > 0 || p.slots.size() >= size_t(maxThreads) || !takeable(p)) return;
    auto slot = std::make_shared<Slot>();
    p.slots.push_back(slot);
    ++p.idle;
    std::thread(work, slot).detach();
}

// A check of the path under way; the caller holds the mutex.
Slot* checking(Pool& p, const std::filesystem::path& path) {
    for (const auto& slot : p.slots) {
        if (slot->busy && slot->path == path) return slot.get();
    }
    return nullptr;
}

void work(std::shared_ptr<Slot> slot) {
    Pool& p = pool();
    std::unique_lock<std::mutex> hold(p.mutex);
    for (;;) {
        p.wake.wait(hold, [&] { return takeable(p); });
        Task task;
        if (!p.actions.empty()) {
            task = std::move(p.actions.front());
            p.actions.pop_front();
        } else if (p.parked) {
            task = std::move(*p.parked);
            p.parked.reset();
        } else {
            task = std::move(p.queue.front());
            p.queue.pop_front();
            task.deadline = {};
        }
        --p.idle;
        const bool forList = task.target.ticket == 0;
        if (forList && task.path.empty()) {
            hold.unlock();
            task.path = desktop::resolve(task.storedPath);
            hold.lock();
        }
        if (Slot* same = checking(p, task.path)) {
            // One check of a path at a time: its answer serves this one too.
            if (same->hung) {
                deliver(p, task.target, desktop::PathState::unreachable);
            } else {
                same->targets.push_back(task.target);
            }
        } else if (forList && heldForList(p) >= listAtMost) {
            if (task.target.round == p.round) p.parked = std::move(task);
        } else {
            slot->busy = true;
            slot->forList = forList;
            slot->hung = false;
            slot->path = task.path;
            slot->deadline = forList ? Clock::now() + patience : task.deadline;
            slot->targets = {task.target};
            staff(p);
            hold.unlock();
            const desktop::PathState state = desktop::check(task.path);
            hold.lock();
            if (!slot->hung) {
                for (const auto& target : slot->targets) deliver(p, target, state);
            }
            // Free again, also after a hang: the worker is used again.
            slot->busy = false;
            slot->path.clear();
            slot->targets.clear();
        }
        ++p.idle;
    }
}

// Answers for the checks that hang, and for the actions that wait too long
// for a free worker; posts again a hand-over that may have been dropped.
void watch() {
    Pool& p = pool();
    std::unique_lock<std::mutex> hold(p.mutex);
    for (;;) {
        p.wake.wait_for(hold, std::chrono::milliseconds(100));
        const auto now = Clock::now();
        bool freed = false;
        for (const auto& slot : p.slots) {
            if (!slot->busy || slot->hung || now < slot->deadline) continue;
            slot->hung = true;
            for (const auto& target : slot->targets) {
                deliver(p, target, desktop::PathState::unreachable);
            }
            slot->targets.clear();
            freed = true;
        }
        while (!p.actions.empty() && p.actions.front().deadline <= now) {
            deliver(p, p.actions.front().target, desktop::PathState::unreachable);
            p.actions.pop_front();
        }
        postHandOver(p);
        if (freed) {
            staff(p);
            p.wake.notify_all();
        }
    }
}

// Starts the watchdog and the workers the tasks want; the caller holds the
// mutex.
void serve(Pool& p) {
    if (!p.watchdog) {
        p.watchdog = true;
        std::thread(watch).detach();
    }
    staff(p);
    p.wake.notify_all();
}

}  // namespace

void start(std::vector<Job> jobs, Receiver r) {
    Pool& p = pool();
    receiver() = std::move(r);
    std::lock_guard<std::mutex> hold(p.mutex);
    ++p.round;
    p.queue.clear();
    p.parked.reset();
    for (auto& job : jobs)
        p.queue.push_back({{p.round, job.row, 0}, std::move(job.storedPath), {}, {}});
    serve(p);
}

void abandon() {
    Pool& p = pool();
    std::lock_guard<std::mutex> hold(p.mutex);
    ++p.round;
    p.queue.clear();
    p.parked.reset();
}

void checkNow(std::filesystem::path path, Answer answer) {
    Pool& p = pool();
    std::lock_guard<std::mutex> hold(p.mutex);
    const std::uint64_t ticket = ++p.lastTicket;
    waitingActions().emplace(ticket, std::move(answer));
    p.unanswered.push_back(ticket);
    p.actions.push_back({{0, 0, ticket}, {}, std::move(path), Clock::now() + patience});
    serve(p);
}

}  // namespace quillory::pathChecks
