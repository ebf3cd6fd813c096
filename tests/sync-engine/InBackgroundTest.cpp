// The waiting step of the node's operations: what a caller polling from outside the runtime gets for a
// task that finished and for one that failed, in both forms.

#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "sync-engine/runtime/InBackground.h"
#include "tests/sync-engine/support/WaitFor.h"

using namespace harmolade::engine;
using namespace harmolade::engine::test;

namespace {

// The value is a by-value parameter, so it lives in the coroutine's frame until the task runs,
// even when the caller passed a temporary.
template <class T>
asio::awaitable<T> yielding(T value) {
    co_return value;
}

template <class T>
asio::awaitable<T> failing() {
    // The co_return below is never reached, but it makes this a coroutine. Without it the
    // exception would leave the call itself instead of the awaited task.
    throw std::runtime_error("boom");
    co_return T{};
}

asio::awaitable<void> returning() { co_return; }
asio::awaitable<void> failingVoid() {
    // An int is not a std::exception, so this covers a failure that has no what() text.
    throw 1;
    co_return;
}

// "task N panicked with message \"boom\"", N being some task number.
bool isBoomTaskFailure(const std::string& text) {
    const std::string tail = R"( panicked with message "boom")";
    // "task " has five characters, so the size check asks for at least one more between it and the
    // tail. Whether that is a digit is not checked.
    return text.starts_with("task ") && text.ends_with(tail) && text.size() > 5 + tail.size();
}

}  // namespace

TEST(InBackground, DeclaredErrorsPassAndAFailedTaskIsFailedWithItsText) {
    using Result = Expected<std::string, SyncError>;
    auto ok = in_background(yielding(Result(std::string("entries"))));
    // A declared error is an ordinary result of the task and must arrive unchanged, unlike the
    // exception thrown by the next one.
    auto notFound = in_background(yielding(Result(unexpected(SyncError::notFound()))));
    auto failed = in_background(failing<Result>());

    const auto okResult = waitFor(*ok);
    ASSERT_TRUE(okResult.ok());
    EXPECT_EQ(*okResult, "entries");
    const auto notFoundResult = waitFor(*notFound);
    ASSERT_FALSE(notFoundResult.ok());
    EXPECT_EQ(notFoundResult.error(), SyncError::notFound());
    const auto failedResult = waitFor(*failed);
    ASSERT_FALSE(failedResult.ok());
    EXPECT_EQ(failedResult.error().kind, SyncError::Kind::Failed);
    EXPECT_TRUE(isBoomTaskFailure(failedResult.error().message)) << failedResult.error().message;
}

TEST(InBackground, TheNeutralFormGivesFalseNoneOrANormalReturn) {
    auto online = inBackgroundOr(yielding(true), false);
    // The second argument is what the caller gets if the task throws. The successful task above
    // yields true, so its result cannot be mistaken for this fallback.
    auto onlineFailed = inBackgroundOr(failing<bool>(), false);
    EXPECT_TRUE(waitFor(*online));
    EXPECT_FALSE(waitFor(*onlineFailed));

    auto kind = inBackgroundOr(yielding(std::optional<std::string>("direct")), std::nullopt);
    auto kindFailed = inBackgroundOr(failing<std::optional<std::string>>(), std::nullopt);
    EXPECT_EQ(waitFor(*kind), std::optional<std::string>("direct"));
    EXPECT_EQ(waitFor(*kindFailed), std::nullopt);

    // For void there is nothing to fall back to, so no second argument is given and a failure
    // becomes a normal return.
    auto shutdown = inBackgroundOr(returning());
    auto shutdownFailed = inBackgroundOr(failingVoid());
    EXPECT_NO_THROW(waitFor(*shutdown));
    EXPECT_NO_THROW(waitFor(*shutdownFailed));
}

TEST(InBackground, TheFirstPollTestsArgumentsOnThePollingThreadAndSpawnsOnlyThen) {
    for (const bool accepted : {false, true}) {
        SCOPED_TRACE(accepted ? "accepted" : "turned away");
        // A default-constructed id stands for no thread, so it still compares equal as long as the
        // callable has not run.
        std::thread::id beganOn;
        bool spawned = false;
        // The stated return type gives both branches one pointer type. The captured locals are
        // declared before the operation and so outlive it.
        auto operation = onFirstPoll<Expected<int, SyncError>>([&]() -> std::unique_ptr<PendingOperation<Expected<int, SyncError>>> {
            beganOn = std::this_thread::get_id();
            // An argument that is turned away gives a finished operation at once, without a task.
            if (!accepted) return readyOperation(Expected<int, SyncError>(unexpected(SyncError::failed("a secret key is 32 bytes"))));
            spawned = true;
            return in_background(yielding(Expected<int, SyncError>(32)));
        });
        EXPECT_EQ(beganOn, std::thread::id()) << "began before the first poll";
        const auto result = waitFor(*operation);
        // The callable ran on the thread that waits, so arguments are tested there and not on the
        // runtime's.
        EXPECT_EQ(beganOn, std::this_thread::get_id());
        EXPECT_EQ(spawned, accepted);
        if (accepted) EXPECT_EQ(*result, 32);
        else EXPECT_EQ(result.error().message, "a secret key is 32 bytes");
    }
}
