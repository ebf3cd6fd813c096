#include "shared/songfile/SideBySide.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <QThreadPool>

namespace harmolade::songfile {

namespace {

// Shared with the helpers, which may start after the caller has returned: they then find nothing left
// to begin and never touch the caller's job.
struct Jobs {
    std::mutex mutex;
    std::condition_variable ended;
    std::size_t count = 0;
    std::size_t next = 0;     // the next job nobody has begun
    std::size_t running = 0;  // begun and not yet ended
    const std::function<void(std::size_t)>* job = nullptr;
    const std::function<bool()>* stop = nullptr;

    // Takes the next job and runs it, until none is left; the caller's own loop and each helper's.
    void work() {
        std::unique_lock lock(mutex);
        for (;;) {
            if (next >= count || (*stop && (*stop)())) {
                next = count;
                return;
            }
            const std::size_t index = next++;
            ++running;
            lock.unlock();
            (*job)(index);
            lock.lock();
            --running;
            ended.notify_all();
        }
    }
};

}  // namespace

void runSideBySide(std::size_t count, const std::function<void(std::size_t)>& job, QThreadPool* pool, int helpers,
                   const std::function<bool()>& stop) {
    auto jobs = std::make_shared<Jobs>();
    jobs->count = count;
    jobs->job = &job;
    jobs->stop = &stop;
    const std::size_t joining = pool ? std::min<std::size_t>(static_cast<std::size_t>(std::max(helpers, 0)),
                                                             count > 0 ? count - 1 : 0)
                                     : 0;
    for (std::size_t i = 0; i < joining; ++i) pool->start([jobs] { jobs->work(); });
    jobs->work();
    std::unique_lock lock(jobs->mutex);
    jobs->ended.wait(lock, [&] { return jobs->running == 0; });
}

}  // namespace harmolade::songfile
