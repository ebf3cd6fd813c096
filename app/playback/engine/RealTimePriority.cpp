/*
 * Reads and changes the calling thread's own scheduling through pthreads. Both public functions
 * first ask for the current real-time priority, where 0 stands for ordinary scheduling, and report
 * what the thread ends up with.
 */
#include "app/playback/engine/RealTimePriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>

namespace harmolade::audio {

namespace {
int currentRealTimePriority() {
    int policy = 0;
    sched_param current{};
    if (pthread_getschedparam(pthread_self(), &policy, &current) != 0) return 0;
    // The floor of 1 keeps 0 free to mean "not real-time".
    return policy == SCHED_FIFO || policy == SCHED_RR ? std::max(1, current.sched_priority) : 0;
}
}  // namespace

int takeRealTimePriority(int priority) {
    if (const int current = currentRealTimePriority()) return current;
    sched_param wanted{};
    wanted.sched_priority = std::clamp(priority, sched_get_priority_min(SCHED_FIFO), sched_get_priority_max(SCHED_FIFO));
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &wanted) == 0) return wanted.sched_priority;
    // A user allowed real-time only up to a lower priority gets that.
    rlimit limit{};
    // With no finite, non-zero limit to fall back to, a second try has nothing lower to ask for.
    if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur == 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    // Wanting 40 under a limit of 20 asks again for 20.
    wanted.sched_priority = std::min(wanted.sched_priority, static_cast<int>(limit.rlim_cur));
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &wanted) == 0 ? wanted.sched_priority : 0;
}

int keepRealTimePriorityAtMost(int priority) {
    const int current = currentRealTimePriority();
    if (current == 0) return 0;
    sched_param wanted{};
    wanted.sched_priority = std::max(1, priority);
    // With a cap of 39, a thread at 30 is left alone and one at 50 drops to 39.
    if (current <= wanted.sched_priority) return current;
    // Lowering one's own priority needs no right.
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &wanted) == 0 ? wanted.sched_priority : current;
}

}  // namespace harmolade::audio
