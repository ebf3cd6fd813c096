#pragma once
// Every thread the engine starts: the runtime's two workers and the blocking pool's threads. They all
// carry one name, so the engine's threads are easy to tell apart in a debugger, `top -H` or a crash
// report.

#include <functional>
#include <thread>

namespace harmolade::engine {

inline constexpr char ENGINE_THREAD_NAME[] = "harmolade-sync";

enum class EngineThreadRole { Worker, Blocking };

// Starts `body` on a new thread that is already named ENGINE_THREAD_NAME when this returns. Throws
// std::system_error when the system refuses the thread, as std::thread does.
std::thread startEngineThread(EngineThreadRole role, std::function<void()> body);

// Whether the calling thread is one of the runtime's workers, or a thread of its blocking pool.
bool onEngineWorker();
bool onBlockingPoolThread();

// For tests: makes thread starts fail as the system would. `fault` is asked before every start and
// returns an errno value to fail with, or 0 to start the thread. An empty function ends this.
void setThreadStartFaultForTests(std::function<int(EngineThreadRole)> fault);

}  // namespace harmolade::engine
