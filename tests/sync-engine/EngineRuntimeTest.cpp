// The runtime's life in a process: when it is built, its threads, a build that fails. Each check runs in
// a fresh copy of the test program, where the engine has not been used yet.

#include <atomic>
#include <latch>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include "sync-engine/runtime/EngineRuntime.h"
#include "sync-engine/runtime/EngineThreads.h"
#include "sync-engine/runtime/InBackground.h"
#include "tests/sync-engine/support/EngineThreadNames.h"
#include "tests/sync-engine/support/FreshProcess.h"
#include "tests/sync-engine/support/WaitFor.h"

using namespace harmolade::engine;
using namespace harmolade::engine::test;

namespace {

// Finishes without suspending, so a lost value or a missing task points at the runtime and not at
// the work.
asio::awaitable<Expected<int, SyncError>> answer() { co_return 42; }

// Gives no text when the check holds, so a report is the sum of its checks and an empty one means
// success.
std::string check(bool holds, const std::string& what) { return holds ? "" : what + "\n"; }

// Every thread started since `before` carries the engine's name.
std::string onlyEngineThreadsSince(const std::map<int, std::string>& before) {
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer starts a thread of its own, named like the program, with the first thread
    // the program starts.
    int sanitizerThreads = 1;
#else
    int sanitizerThreads = 0;
#endif
    // On Linux the main thread's id equals the process id, so this finds the name the program
    // itself runs under.
    const std::string programName = threadNames().at(getpid());
    std::string report;
    for (const auto& [id, name] : threadsStartedSince(before)) {
        // The count goes down only when the name matches, so one such thread at most is excused
        // under the sanitizer and none otherwise; a second one is reported.
        if (name == programName && sanitizerThreads-- > 0) continue;
        report += check(name == ENGINE_THREAD_NAME, "a thread named \"" + name + "\"");
    }
    return report;
}

// The first asynchronous operation of a process builds the runtime at its first poll, not before.
std::string firstOperationBuildsTheRuntime(int processors) {
    std::string report;
    // 0 leaves the processors as they are. A positive value pins to processor 0 alone; it is a
    // switch, not a count.
    if (processors > 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(0, &one);
        // Has to come before the runtime is built: threads inherit the mask of the thread that
        // starts them, so the workers are confined too.
        if (sched_setaffinity(0, sizeof one, &one) != 0) return "cannot keep to one processor\n";
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        sched_getaffinity(0, sizeof allowed, &allowed);
        // Reads the mask back, as the check would mean little if the process could still use
        // several processors.
        report += check(CPU_COUNT(&allowed) == 1, "still runs on several processors");
    }
    // Taken before the operation exists, so the workers show up as new threads later.
    const auto before = threadNames();
    // Only wraps the call; in_background runs at the first poll, inside waitFor below. The next
    // check would find threads if the wrapper ran it early.
    auto operation = onFirstPoll<Expected<int, SyncError>>([] { return in_background(answer()); });
    report += check(countThreadsNamed(ENGINE_THREAD_NAME) == 0, "engine threads before the first poll");
    const auto result = waitFor(*operation);
    report += check(result.ok() && *result == 42, "the operation's value is lost");
    report += check(countThreadsNamed(ENGINE_THREAD_NAME) == EngineRuntime::WORKER_THREADS,
                    std::to_string(countThreadsNamed(ENGINE_THREAD_NAME)) + " engine threads, not 2");
    report += onlyEngineThreadsSince(before);

    // The process's tasks are numbered from 1; blocking jobs take numbers from the same counter.
    auto second = spawn(answer());
    auto job = spawnBlocking([] { return 0; });
    // The first operation took number 1, so this task is 2 and the blocking job 3. Another task
    // spawned above would shift both.
    report += check(second.id() == 2 && job.id() == 3,
                    "task ids " + std::to_string(second.id()) + " and " + std::to_string(job.id()));
    (void)waitFor(job);
    report += onlyEngineThreadsSince(before);  // the blocking pool's thread too
    // A pool thread stays idle for a while after its job, so right after the wait there are 2
    // workers and 1 pool thread, 3 in all.
    report += check(countThreadsNamed(ENGINE_THREAD_NAME) == EngineRuntime::WORKER_THREADS + 1,
                    "the blocking job's thread is missing");
    return report;
}

}  // namespace

TEST(EngineRuntime, BuiltAtTheFirstPollWithTwoNamedWorkersWhateverTheProcessors) {
    for (const int processors : {0, 1}) {
        SCOPED_TRACE(processors == 0 ? "every processor" : "one processor");
        // Each setting needs its own process: a runtime already built would hide when it is built,
        // and the pinning would carry over.
        EXPECT_IN_FRESH_PROCESS([processors] { return firstOperationBuildsTheRuntime(processors); });
    }
}

TEST(EngineRuntime, ConcurrentFirstCallersShareOneBuild) {
    EXPECT_IN_FRESH_PROCESS([] {
        std::atomic<int> workerStarts{0};
        // Returning 0 lets the thread start, so this hook only counts and delays. Other roles are
        // left out of the count.
        setThreadStartFaultForTests([&](EngineThreadRole role) {
            if (role == EngineThreadRole::Worker) ++workerStarts;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a slow build, so callers meet
            return 0;
        });
        constexpr int callers = 8;
        // Holds the callers until all eight have arrived, so that they reach the unbuilt runtime
        // together.
        std::latch start(callers);
        // Each thread writes its own slot and the slots are read after the joins, so no lock is
        // needed.
        std::vector<EngineRuntime*> seen(callers, nullptr);
        std::vector<std::thread> threads;
        for (int i = 0; i < callers; ++i)
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                seen[i] = &engine_runtime();
            });
        for (auto& thread : threads) thread.join();
        // The hook refers to locals of this lambda, so it is taken out before they go.
        setThreadStartFaultForTests(nullptr);

        std::string report;
        for (EngineRuntime* runtime : seen) report += check(runtime == seen[0], "two runtimes");
        // Equal pointers alone would miss a second runtime that was built and thrown away; its
        // extra worker starts would show here.
        report += check(workerStarts == EngineRuntime::WORKER_THREADS,
                        std::to_string(workerStarts.load()) + " workers started");
        report += check(countThreadsNamed(ENGINE_THREAD_NAME) == EngineRuntime::WORKER_THREADS, "not 2 threads");
        return report;
    });
}

TEST(EngineRuntime, AFailedBuildLeavesNothingBehindAndTheNextCallBuildsAgain) {
    const std::string refused = "a runtime: Resource temporarily unavailable (os error 11)";
    // Refusing worker 1 fails with nothing started. Refusing worker 2 fails with one already
    // running, which the build then has to end.
    for (const int failingStart : {1, 2}) {
        SCOPED_TRACE("the system refuses worker " + std::to_string(failingStart));
        EXPECT_IN_FRESH_PROCESS([&] {
            std::string report;
            int starts = 0;
            // Exactly one start per count is refused: with failingStart 2, the first gets 0 and
            // the second EAGAIN.
            setThreadStartFaultForTests([&](EngineThreadRole) { return ++starts == failingStart ? EAGAIN : 0; });
            try {
                (void)engine_runtime();
                report += "the build did not fail\n";
            } catch (const std::runtime_error& e) {
                report += check(e.what() == refused, std::string("failed with: ") + e.what());
            }
            // A worker that had started is gone again.
            report += check(countThreadsNamed(ENGINE_THREAD_NAME) == 0, "threads left by the failed build");

            // Through an operation the failure escapes the poll, and no task exists.
            starts = 0;
            // The count is back at 0, so the same start is refused again. Nothing is built here
            // yet; that waits for the poll.
            auto operation = onFirstPoll<Expected<int, SyncError>>([] { return in_background(answer()); });
            // The failure comes out as an exception from poll, not as a SyncError in the
            // operation's result.
            try {
                (void)operation->poll([] {});
                report += "the poll did not fail\n";
            } catch (const std::runtime_error& e) {
                report += check(e.what() == refused, std::string("the poll failed with: ") + e.what());
            }

            // From here on threads may start, and spawn has to build the runtime that two attempts
            // failed to build.
            setThreadStartFaultForTests(nullptr);
            auto task = spawn(answer());
            const auto result = waitFor(task);
            // There are two layers to open: the outcome of the task, then the Expected that the
            // coroutine returned, which holds the 42.
            report += check(result.ok() && result->ok() && **result == 42, "no task after the failure");
            report += check(countThreadsNamed(ENGINE_THREAD_NAME) == EngineRuntime::WORKER_THREADS, "not 2 threads");
            return report;
        });
    }
}

TEST(EngineRuntime, CallersWaitingOnAFailedBuildBuildAgain) {
    EXPECT_IN_FRESH_PROCESS([] {
        std::atomic<bool> failed{false};
        // The delay keeps the first build going while the other callers arrive and wait on it,
        // which is the situation under test.
        setThreadStartFaultForTests([&](EngineThreadRole) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // exchange gives the old value: false for the first start, which gets EMFILE, and true
            // for later ones, which get 0. Being atomic, it picks one start whichever thread makes
            // it.
            return failed.exchange(true) ? 0 : EMFILE;  // only the very first start fails
        });
        constexpr int callers = 8;
        std::latch start(callers);
        std::atomic<int> failures{0};
        std::vector<EngineRuntime*> seen(callers, nullptr);
        std::vector<std::thread> threads;
        for (int i = 0; i < callers; ++i)
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                try {
                    seen[i] = &engine_runtime();
                } catch (const std::runtime_error& e) {
                    ++failures;
                    // An unexpected message ends the process at once, as these threads have no
                    // report of their own to add to.
                    if (std::string(e.what()) != "a runtime: Too many open files (os error 24)") std::abort();
                }
            });
        for (auto& thread : threads) thread.join();
        setThreadStartFaultForTests(nullptr);

        // Only the caller whose build failed hears of it. Those waiting must not be given its
        // error; one of them builds again, and the other seven get a runtime.
        std::string report = check(failures == 1, std::to_string(failures.load()) + " callers failed");
        EngineRuntime* built = nullptr;
        for (EngineRuntime* runtime : seen) {
            // The caller that failed left its slot null. The first filled slot sets the runtime
            // that the rest are compared with.
            if (!runtime) continue;
            report += check(!built || runtime == built, "two runtimes");
            built = runtime;
        }
        // Counts what both attempts left: a worker surviving the failed build would make this more
        // than 2.
        report += check(countThreadsNamed(ENGINE_THREAD_NAME) == EngineRuntime::WORKER_THREADS, "not 2 threads");
        return report;
    });
}
