#include "app/catalogue_watch.h"

#include "app/desktop.h"
#include "app/toolkit.h"

namespace quillory::catalogueWatch {
namespace {

std::function<bool()> refreshing;
toolkit::Timer pending = 0;
bool retrying = false;  // pending is a retry, which a change brings forward

void refreshIn(int ms, bool retry) {
    pending = toolkit::after(ms, [] {
        pending = 0;
        if (refreshing && !refreshing()) refreshIn(retryMs, true);
    });
    retrying = retry;
}

void changed() {
    if (pending && !retrying) return;  // the burst's refresh is coming
    toolkit::cancel(pending);
    refreshIn(settleMs, false);
}

}  // namespace

void start(const std::filesystem::path& folder, std::function<bool()> refresh) {
    stop();
    refreshing = std::move(refresh);
    desktop::watchFolder(folder, changed);
}

void stop() {
    desktop::watchFolder({}, nullptr);
    toolkit::cancel(pending);
    pending = 0;
    refreshing = nullptr;
}

}  // namespace quillory::catalogueWatch
