#pragma once
// Independent jobs run side by side: the calling thread takes part, and threads of a pool join in as
// they come free, each taking the next job nobody has begun. A pool whose threads are all busy never
// holds the caller up (it then does every job itself), so work that already runs on that pool may use
// it too without waiting on itself.

#include <cstddef>
#include <functional>

class QThreadPool;

namespace harmolade::songfile {

// Runs job(0) … job(count − 1), with at most `helpers` threads of `pool` beside the caller (none without
// a pool), and returns once every job that began has ended. After `stop` returns true no further job
// begins. Jobs run in no particular order and must not throw.
void runSideBySide(std::size_t count, const std::function<void(std::size_t)>& job, QThreadPool* pool, int helpers,
                   const std::function<bool()>& stop = {});

}  // namespace harmolade::songfile
