#pragma once
// The engine's one asynchronous runtime, shared by every node of the process: an Asio io_context (tasks,
// timers, sockets) run by exactly two worker threads, and a pool of threads for blocking work. It comes
// into being when it is first needed and then lives until the process ends.

#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

#include "sync-engine/runtime/BlockingPool.h"

namespace harmolade::engine {

class EngineRuntime {
public:
    static constexpr int WORKER_THREADS = 2;  // not derived from the number of processors

    asio::io_context::executor_type executor() { return context_.get_executor(); }
    asio::io_context& context() { return context_; }
    BlockingPool& blockingPool() { return blocking_; }

    EngineRuntime(const EngineRuntime&) = delete;
    EngineRuntime& operator=(const EngineRuntime&) = delete;

private:
    friend EngineRuntime& engine_runtime();

    // Starts the workers; throws std::system_error when the system refuses a thread or an event queue.
    EngineRuntime();
    ~EngineRuntime() = default;  // never run: the runtime is kept to the end of the process

    void runWorker();

    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> keepRunning_;
    BlockingPool blocking_;
    std::vector<std::thread> workers_;
};

// The runtime, built by the first call of the process. Concurrent first callers wait for one build. A
// build the system refuses throws std::runtime_error "a runtime: <the system's error>" and leaves
// nothing behind, so the next call builds again. Once built, a call is one atomic load.
EngineRuntime& engine_runtime();

}  // namespace harmolade::engine
