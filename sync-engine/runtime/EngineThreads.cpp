#include "sync-engine/runtime/EngineThreads.h"

#include <mutex>
#include <system_error>
#include <utility>

#include <pthread.h>

namespace harmolade::engine {

namespace {

thread_local bool isWorker = false;
thread_local bool isBlocking = false;

std::mutex faultLock;
std::function<int(EngineThreadRole)> threadStartFault;

int injectedFault(EngineThreadRole role) {
    const std::lock_guard lock(faultLock);
    return threadStartFault ? threadStartFault(role) : 0;
}

}  // namespace

std::thread startEngineThread(EngineThreadRole role, std::function<void()> body) {
    if (const int fault = injectedFault(role))
        throw std::system_error(fault, std::generic_category(), "thread start refused");
    std::thread thread([role, body = std::move(body)] {
        isWorker = role == EngineThreadRole::Worker;
        isBlocking = role == EngineThreadRole::Blocking;
        body();
    });
    // Named from here rather than from the thread itself, so it carries the name from the moment the
    // caller gets it back. The name fits the kernel's 15 bytes, so this cannot fail.
    pthread_setname_np(thread.native_handle(), ENGINE_THREAD_NAME);
    return thread;
}

bool onEngineWorker() { return isWorker; }
bool onBlockingPoolThread() { return isBlocking; }

void setThreadStartFaultForTests(std::function<int(EngineThreadRole)> fault) {
    const std::lock_guard lock(faultLock);
    threadStartFault = std::move(fault);
}

}  // namespace harmolade::engine
