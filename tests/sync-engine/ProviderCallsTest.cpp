// How engine tasks call the application: which thread each call comes on, and what a throwing
// callback does to the calling task and to nothing else.

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "sync-engine/runtime/EngineThreads.h"
#include "sync-engine/runtime/ProviderCalls.h"
#include "sync-engine/runtime/Spawn.h"
#include "tests/sync-engine/support/WaitFor.h"

using namespace harmolade::engine;
using namespace harmolade::engine::test;

namespace {

// Nowhere is the value before a call, so a callback that was not made can't pass for one made on
// the wrong thread.
enum class Where { Nowhere, Worker, BlockingPool, Elsewhere };

// Elsewhere covers threads that are neither, such as the one running the test.
Where here() {
    if (onEngineWorker()) return Where::Worker;
    if (onBlockingPoolThread()) return Where::BlockingPool;
    return Where::Elsewhere;
}

// Notes the thread of each callback before it may throw, so the place is recorded even for a call
// that fails. The places are atomic because engine threads write them and the test thread reads
// them.
class RecordingProvider final : public SongProvider, public TransferProgress {
public:
    // A plain bool, so it is set before the task that reads it is spawned, or inside that task.
    bool failing = false;
    std::atomic<Where> catalogOn{Where::Nowhere}, songFileOn{Where::Nowhere}, allowedOn{Where::Nowhere};
    std::atomic<Where> logOn{Where::Nowhere}, progressOn{Where::Nowhere};
    // Not atomic: read it only after waitFor has returned for the task that logs.
    std::string lastLine;

    std::vector<SongEntry> catalog() override {
        catalogOn = here();
        failIfAsked("catalog");
        return {SongEntry{"s1", "Song", std::nullopt, std::string(64, 'a'), std::nullopt}};
    }
    std::optional<std::string> song_file(const std::string& songId) override {
        songFileOn = here();
        failIfAsked("song_file");
        return songId == "s1" ? std::optional<std::string>("/songs/s1.harmolade") : std::nullopt;
    }
    bool is_allowed(const std::string& peer) override {
        allowedOn = here();
        failIfAsked("is_allowed");
        return peer == "friend";
    }
    void log(const std::string& line) override {
        logOn = here();
        failIfAsked("log");
        lastLine = line;
    }
    void on_progress(std::uint64_t, std::uint64_t) override {
        progressOn = here();
        failIfAsked("on_progress");
    }

private:
    // The method's name goes into the message, so a test can tell from the failure text which
    // callback threw.
    void failIfAsked(const char* method) const {
        if (failing) throw std::runtime_error(std::string("Callback interface failure: ") + method);
    }
};

// One serving-like task: the three blocking calls, then the two direct ones.
asio::awaitable<std::string> serve(std::shared_ptr<RecordingProvider> provider) {
    // Named locals live in the coroutine's frame and so last through the suspensions below.
    const std::string peer = "friend";
    const std::string songId = "s1";
    std::shared_ptr<SongProvider> asProvider = provider;
    auto allowed = co_await askIsAllowed(asProvider, peer);
    // A failed call ends the task with the failure's text as its ordinary result. With a provider
    // that fails throughout, that is the text from is_allowed, as the later calls aren't reached.
    if (!allowed) co_return allowed.error();
    auto entries = co_await askCatalog(asProvider);
    if (!entries) co_return entries.error();
    auto file = co_await askSongFile(asProvider, songId);
    if (!file) co_return file.error();
    tellLog(*provider, "answering a peer: done");
    reportProgress(*provider, 1, 2);
    // && binds tighter than ?:, so all three answers have to be right for "served". *file is
    // itself an optional, and only its having a path counts here, not which path.
    co_return std::string(*allowed && entries->size() == 1 && *file ? "served" : "wrong answers");
}

}  // namespace

TEST(ProviderCalls, BlockingCallsRunOnThePoolAndDirectOnesOnTheWorker) {
    auto provider = std::make_shared<RecordingProvider>();
    auto task = spawn(serve(provider));
    const auto outcome = waitFor(task);
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(*outcome, "served");
    EXPECT_EQ(provider->allowedOn, Where::BlockingPool);
    EXPECT_EQ(provider->catalogOn, Where::BlockingPool);
    EXPECT_EQ(provider->songFileOn, Where::BlockingPool);
    EXPECT_EQ(provider->logOn, Where::Worker);
    EXPECT_EQ(provider->progressOn, Where::Worker);
    EXPECT_EQ(provider->lastLine, "answering a peer: done");
}

TEST(ProviderCalls, AThrowingCallbackEndsOnlyItsOwnTask) {
    // A throwing blocking call reaches the task as the job's failure text, which the task can act on.
    auto refusing = std::make_shared<RecordingProvider>();
    refusing->failing = true;
    auto asked = spawn(serve(refusing));
    const auto refused = waitFor(asked);
    // The task itself succeeded: serve() caught the failure as a value and returned its text.
    ASSERT_TRUE(refused.ok());
    // The number in the middle isn't known to the test, so only the beginning and the end are
    // compared. Below, logging.id() allows a comparison of the whole text.
    EXPECT_TRUE(refused->starts_with("task ")) << *refused;
    EXPECT_TRUE(refused->ends_with(R"( panicked with message "Callback interface failure: is_allowed")")) << *refused;

    // A throwing direct call ends the task that made it, while another task goes on.
    auto throwingLog = std::make_shared<RecordingProvider>();
    // The provider is a parameter and not a capture: captures live in the closure, a temporary
    // that is gone after this statement, while parameters are moved into the coroutine's frame.
    auto logging = spawn([](std::shared_ptr<RecordingProvider> provider) -> asio::awaitable<int> {
        provider->failing = true;
        tellLog(*provider, "answering a peer: that device can't be reached");
        co_return 1;
    }(throwingLog));
    auto healthy = spawn(serve(std::make_shared<RecordingProvider>()));
    const auto logged = waitFor(logging);
    ASSERT_FALSE(logged.ok());
    EXPECT_EQ(logged.error(), "task " + std::to_string(logging.id()) +
                                  R"( panicked with message "Callback interface failure: log")");
    // Spawned while the other task was failing or about to, this one still gets through all five
    // of its calls.
    EXPECT_EQ(*waitFor(healthy), "served");
}

TEST(ProviderCalls, AFileJobThatFailsIsABackgroundTaskFailure) {
    auto task = spawn([]() -> asio::awaitable<std::string> {
        // Three ways for a job to end: an error it returns, an exception, and a value. The
        // returned error must arrive unchanged, while the exception's own text, "cannot", must
        // give way to a general one.
        const auto missing = [] { return Expected<int, SyncError>(unexpected(SyncError::fromOsError(ENOENT))); };
        const auto broken = []() -> Expected<int, SyncError> { throw std::runtime_error("cannot"); };
        const auto fine = [] { return Expected<int, SyncError>(4); };
        auto a = co_await runFileJob(missing);
        auto b = co_await runFileJob(broken);
        auto c = co_await runFileJob(fine);
        // Joined into one string so that a single comparison covers all three outcomes; the third
        // job also shows that the two failures before it didn't stop the task.
        co_return a.error().message + " | " + b.error().message + " | " + std::to_string(*c);
    }());
    EXPECT_EQ(*waitFor(task), "No such file or directory (os error 2) | background task failed | 4");
}
