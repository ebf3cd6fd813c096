#include "sync-engine/runtime/EngineRuntime.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "sync-engine/SyncError.h"
#include "sync-engine/runtime/EngineThreads.h"

namespace harmolade::engine {

namespace {

std::atomic<EngineRuntime*> runtimeSlot{nullptr};
std::mutex runtimeBuild;  // held while the runtime is being built

std::string systemErrorText(const std::system_error& error) {
    const auto& category = error.code().category();
    if (category == std::system_category() || category == std::generic_category())
        return osErrorText(error.code().value());
    return error.code().message();
}

}  // namespace

EngineRuntime::EngineRuntime() : context_(WORKER_THREADS), keepRunning_(context_.get_executor()) {
    try {
        for (int i = 0; i < WORKER_THREADS; ++i)
            workers_.push_back(startEngineThread(EngineThreadRole::Worker, [this] { runWorker(); }));
    } catch (...) {
        context_.stop();
        for (auto& worker : workers_) worker.join();
        throw;
    }
}

void EngineRuntime::runWorker() {
    for (;;) {
        try {
            context_.run();
            return;  // only when stopped, which happens to a runtime whose build failed
        } catch (const std::exception& e) {
            // Tasks catch their own failures; a plain handler that throws must not cost a worker.
            std::fprintf(stderr, "%s: a handler failed: %s\n", ENGINE_THREAD_NAME, e.what());
        } catch (...) {
            std::fprintf(stderr, "%s: a handler failed\n", ENGINE_THREAD_NAME);
        }
    }
}

EngineRuntime& engine_runtime() {
    if (EngineRuntime* runtime = runtimeSlot.load(std::memory_order_acquire)) return *runtime;
    const std::lock_guard building(runtimeBuild);
    if (EngineRuntime* runtime = runtimeSlot.load(std::memory_order_relaxed)) return *runtime;
    EngineRuntime* built = nullptr;
    try {
        built = new EngineRuntime();  // never deleted: tasks may run until the process ends
    } catch (const std::system_error& e) {
        throw std::runtime_error("a runtime: " + systemErrorText(e));
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("a runtime: " + osErrorText(ENOMEM));
    }
    runtimeSlot.store(built, std::memory_order_release);
    return *built;
}

}  // namespace harmolade::engine

#if defined(__SANITIZE_ADDRESS__)
// The runtime and its threads are kept to the end of the process on purpose.
extern "C" const char* __lsan_default_suppressions() {  // NOLINT: the sanitizer's hook
    return "leak:harmolade::engine::engine_runtime\n"
           "leak:harmolade::engine::EngineRuntime::EngineRuntime\n";
}
#endif
