#include "app/path_checks.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>  // also the clock: <chrono> itself holds a text GBK cannot

#include "app/toolkit.h"

namespace quillory::pathChecks {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int poolSize = 4;

// Shared with the workers and never freed: a worker hung in the file
// system may outlive everything else, up to the program's end.
struct Pool {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> queue;    // of the round in force: a new round clears it
    std::uint64_t round = 0;  // the round whose results count
    // Checks under way, by worker; a watchdog answers those that hang.
    struct Running {
        bool busy = false;
        bool abandoned = false;  // the watchdog answered for it; its worker is replaced
        std::uint64_t round = 0;
        int row = 0;
        Clock::time_point since;
    };
    std::vector<std::shared_ptr<Running>> running;
    bool watchdog = false;
    // Answers on their way to the GUI thread, and whether a task to hand
    // them over is already posted.
    struct Answer {
        std::uint64_t round;
        int row;
        desktop::PathState state;
    };
    std::vector<Answer> answers;
    bool handOverPosted = false;
};

Pool& pool() {
    static Pool* p = new Pool;
    return *p;
}

// The receiver of the round in force; touched on the GUI thread only.
Receiver& receiver() {
    static Receiver* r = new Receiver;
    return *r;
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
        if (a.round == round && receiver()) receiver()(a.row, a.state);
    }
}

// Queues an answer of the round in force; the caller holds the mutex.
void deliver(Pool& p, std::uint64_t round, int row, desktop::PathState state) {
    if (round != p.round || state == desktop::PathState::exists) return;
    p.answers.push_back({round, row, state});
    if (!p.handOverPosted) {
        p.handOverPosted = true;
        toolkit::post(handOver);
    }
}

void work(std::shared_ptr<Pool::Running> slot) {
    Pool& p = pool();
    for (;;) {
        Job job;
        std::uint64_t round;
        {
            std::unique_lock<std::mutex> hold(p.mutex);
            p.wake.wait(hold, [&] { return !p.queue.empty(); });
            job = std::move(p.queue.front());
            p.queue.pop_front();
            round = p.round;
            slot->busy = true;
            slot->round = round;
            slot->row = job.row;
            slot->since = Clock::now();
        }
        const desktop::PathState state = desktop::check(desktop::resolve(job.storedPath));
        std::lock_guard<std::mutex> hold(p.mutex);
        if (slot->abandoned) return;  // answered for, and replaced
        slot->busy = false;
        deliver(p, round, job.row, state);
    }
}

// Starts a worker; the caller holds the pool's mutex.
void addWorker(Pool& p) {
    auto slot = std::make_shared<Pool::Running>();
    p.running.push_back(slot);
    std::thread(work, slot).detach();
}

void watch() {
    Pool& p = pool();
    std::unique_lock<std::mutex> hold(p.mutex);
    for (;;) {
        p.wake.wait_for(hold, std::chrono::milliseconds(100));
        const auto now = Clock::now();
        for (size_t i = 0; i < p.running.size(); ++i) {
            auto slot = p.running[i];
            if (!slot->busy || now - slot->since < std::chrono::milliseconds(patienceMs)) continue;
            slot->abandoned = true;
            p.running.erase(p.running.begin() + std::ptrdiff_t(i--));
            deliver(p, slot->round, slot->row, desktop::PathState::unreachable);
            addWorker(p);
        }
    }
}

}  // namespace

void start(std::vector<Job> jobs, Receiver r) {
    Pool& p = pool();
    receiver() = std::move(r);
    std::lock_guard<std::mutex> hold(p.mutex);
    ++p.round;
    p.queue.clear();
    for (auto& job : jobs) p.queue.push_back(std::move(job));
    if (!p.watchdog) {
        p.watchdog = true;
        for (int i = 0; i < poolSize; ++i) addWorker(p);
        std::thread(watch).detach();
    }
    p.wake.notify_all();
}

void abandon() {
    Pool& p = pool();
    std::lock_guard<std::mutex> hold(p.mutex);
    ++p.round;
    p.queue.clear();
}

}  // namespace quillory::pathChecks
