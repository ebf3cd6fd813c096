// Futures under load: many at once, woken from several threads while the application's thread polls,
// completes and frees them; and pending futures that wait for real engine tasks.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "sync-engine/Expected.h"
#include "sync-engine/SyncError.h"
#include "sync-engine/bridge/BridgeFuture.h"
#include "sync-engine/bridge/harmolade_sync.h"
#include "tests/sync-engine/bridge/TestObjects.h"
#include "sync-engine/runtime/EngineRuntime.h"
#include "sync-engine/runtime/InBackground.h"
#include "sync-engine/runtime/Spawn.h"
#include "tests/sync-engine/support/EngineThreadNames.h"
#include "tests/sync-engine/support/WaitFor.h"

using namespace harmolade::engine;
using namespace harmolade::engine::bridge;
using namespace harmolade::engine::test;
using namespace std::chrono_literals;

namespace {

// Continuation calls, from whichever thread makes them, for the application's thread to act on.
class Mailbox {
public:
    struct Letter {
        std::size_t future;
        int8_t pollCode;
    };
    // Its address travels through the C interface as the continuation's number, because a plain
    // function pointer can capture nothing. A ticket must therefore stay where it is for as long
    // as its future may still call.
    struct Ticket {
        Mailbox* mailbox;
        std::size_t future;
    };

    // Only files the letter and wakes the reader. The calls that poll, complete or free a future
    // are left to the test's thread, so nothing here re-enters the engine from the thread that did
    // the waking.
    static void continuation(uint64_t data, int8_t pollCode) {
        const auto* ticket = reinterpret_cast<const Ticket*>(static_cast<std::uintptr_t>(data));
        Mailbox& mailbox = *ticket->mailbox;
        const std::lock_guard lock(mailbox.mutex_);
        mailbox.letters_.push_back(Letter{ticket->future, pollCode});
        mailbox.arrived_.notify_one();
    }

    // The next letter, or none after `limit`.
    std::optional<Letter> next(std::chrono::seconds limit = 20s) {
        // The predicate guards against spurious wake-ups and against a letter that came before the
        // wait began. The time limit turns a lost continuation call into a failed test instead of
        // one that hangs.
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, limit, [this] { return !letters_.empty(); })) return std::nullopt;
        const Letter letter = letters_.front();
        letters_.pop_front();
        return letter;
    }
    std::size_t waiting() {
        const std::lock_guard lock(mutex_);
        return letters_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Letter> letters_;
};

using Answer = Expected<std::optional<std::string>, SyncError>;

// An operation that is ready once its gate is open; the gate keeps the latest waker, as a join handle does.
struct Gate {
    // Guards both fields below, which the polling side and the waking threads share.
    std::mutex mutex;
    bool open = false;
    Waker waker;

    // Wakes whoever polled last, and with `opening` also opens the gate for good: a later
    // wake(false) leaves `open` true. The waker is copied under the lock but called after it is
    // released, because the operation's poll and destructor take the same mutex and a call that
    // reached either of them would block on itself.
    void wake(bool opening) {
        Waker copy;
        {
            const std::lock_guard lock(mutex);
            open = open || opening;
            copy = waker;
        }
        if (copy) copy();
    }
};

class GatedOperation final : public PendingOperation<Answer> {
public:
    GatedOperation(std::shared_ptr<Gate> gate, std::string value) : gate_(std::move(gate)), value_(std::move(value)) {}
    // Takes the waker out of the gate, so a wake that comes after the operation is gone finds
    // nothing to call. `dropped` is declared before the lock and therefore destroyed after it:
    // whatever the waker holds is released with the mutex free.
    ~GatedOperation() override {
        Waker dropped;
        const std::lock_guard lock(gate_->mutex);
        std::swap(dropped, gate_->waker);
    }
    // Looks at the gate and stores the waker under one lock, so an opening cannot slip between the
    // two steps. Either this poll sees the gate open, or the opening thread finds the waker and
    // calls it.
    Poll<Answer> poll(const Waker& wake) override {
        const std::lock_guard lock(gate_->mutex);
        if (gate_->open) return Poll<Answer>::ready(Answer(std::optional<std::string>(value_)));
        gate_->waker = wake;
        return Poll<Answer>::pending();
    }

private:
    std::shared_ptr<Gate> gate_;
    std::string value_;
};

asio::awaitable<bool> yes() { co_return true; }

// The timer serves as a gate: cancelling it ends the wait with a system_error, which is swallowed
// here as the sign to go on. Both ways out answer true, so the future's C value is 1.
asio::awaitable<Expected<bool, SyncError>> waitAtGate(std::shared_ptr<asio::steady_timer> gate) {
    try {
        auto waiting = gate->async_wait(asio::use_awaitable);
        co_await std::move(waiting);
    } catch (const std::system_error&) {
        // cancelled: the gate opened
    }
    co_return true;
}

}  // namespace

TEST(BridgeFutureLoad, ThousandsOfFuturesWokenFromTwoThreadsWhileAnotherPollsCompletesAndFrees) {
    constexpr std::size_t count = 5000;
    Mailbox mailbox;
    std::vector<Mailbox::Ticket> tickets;
    std::vector<std::shared_ptr<Gate>> gates;
    std::vector<uint64_t> futures;
    for (std::size_t i = 0; i < count; ++i) {
        tickets.push_back(Mailbox::Ticket{&mailbox, i});
        // Gates are shared with their operations and outlive them, which lets the waker thread go
        // on touching a gate whose future has already been freed.
        gates.push_back(std::make_shared<Gate>());
        // The value is the future's own index, so a result delivered to the wrong future is
        // noticed when it is compared.
        futures.push_back(startFuture<Answer>(std::make_unique<GatedOperation>(gates.back(), std::to_string(i))));
    }
    // One in seven futures is abandoned: freed at its first continuation call, without a completion.
    const auto abandoned = [](std::size_t i) { return i % 7 == 3; };
    // Polling starts only after all tickets have been added: the vector may move its elements
    // while it grows, and the addresses handed over here have to stay good until the last
    // continuation call.
    for (std::size_t i = 0; i < count; ++i)
        ffi_harmolade_sync_future_poll_buffer(futures[i], &Mailbox::continuation, reinterpret_cast<std::uintptr_t>(&tickets[i]));

    std::atomic<bool> done = false;
    std::thread opener([&] {  // opens every gate once, in a random order
        std::vector<std::size_t> order(count);
        for (std::size_t i = 0; i < count; ++i) order[i] = i;
        // Fixed seeds here and in the waker thread repeat the same sequences on each run; what
        // differs between runs is how the threads interleave.
        std::shuffle(order.begin(), order.end(), std::mt19937(1));
        for (const std::size_t i : order) gates[i]->wake(true);
    });
    std::thread waker([&] {  // wakes at random, also futures long freed
        std::mt19937 random(2);
        while (!done) gates[random() % count]->wake(false);
    });

    std::vector<bool> finished(count, false);
    std::size_t finishedCount = 0;
    std::size_t wrong = 0;
    // A missing letter is only noted in the loop and asserted after the joins. An ASSERT returns
    // from the test at once, and destroying a thread that is still joinable would end the whole
    // process.
    bool lost = false;
    while (finishedCount < count) {
        const auto letter = mailbox.next();
        if (!letter) {
            lost = true;
            break;
        }
        const std::size_t i = letter->future;
        // The handle of a finished future has been freed, so a letter that still names it must not
        // lead to another call on it.
        if (finished[i]) continue;
        // Poll code 0 means the result can be taken, 1 means poll again. The abandoned futures,
        // 714 of the 5000 (3, 10, 17 and so on), are freed at whichever code comes first; the
        // other 4286 go on until they hear 0 and are completed before they are freed.
        if (abandoned(i) || letter->pollCode == 0) {
            if (!abandoned(i)) {
                BridgeCallStatus status = freshStatus();
                OwnedBuffer result = OwnedBuffer::adopt(ffi_harmolade_sync_future_complete_buffer(futures[i], &status));
                const std::optional<std::string> expected = std::to_string(i);
                if (status.code != 0 || lift<std::optional<std::string>>(std::move(result)) != expected) ++wrong;
            }
            ffi_harmolade_sync_future_free_buffer(futures[i]);
            finished[i] = true;
            ++finishedCount;
        } else {
            // A continuation is used up by its call, so a future that said 1 needs a new poll, or
            // nothing would announce its result. The same ticket serves again.
            ffi_harmolade_sync_future_poll_buffer(futures[i], &Mailbox::continuation, reinterpret_cast<std::uintptr_t>(&tickets[i]));
        }
    }
    // The opener is joined before `done` is set, so stray wake-ups keep coming until the last gate
    // is open. Both threads have to end before the gates, tickets and mailbox they use go out of
    // scope.
    opener.join();
    done = true;
    waker.join();
    ASSERT_FALSE(lost) << "no continuation call came; " << finishedCount << " futures finished";
    EXPECT_EQ(wrong, 0u);
}

TEST(BridgeFutureLoad, AThousandPendingFuturesAddNoThread) {
    // The runtime exists and has settled before the count starts.
    auto warmUp = onFirstPoll<bool>([] { return inBackgroundOr(spawn(yes()), false); });
    ASSERT_TRUE(waitFor(*warmUp));
    // One strand carries all the waiting tasks and later the cancelling of their timers, since a
    // steady_timer must not be used from two threads at once.
    auto strand = asio::make_strand(engine_runtime().executor());
    const auto before = threadNames();

    constexpr std::size_t count = 1000;
    Mailbox mailbox;
    std::vector<Mailbox::Ticket> tickets;
    std::vector<std::shared_ptr<asio::steady_timer>> gates;
    std::vector<uint64_t> futures;
    for (std::size_t i = 0; i < count; ++i) {
        tickets.push_back(Mailbox::Ticket{&mailbox, i});
        // An hour is far longer than the test runs, so what ends the wait is the cancel below and
        // not the timer's expiry.
        auto gate = std::make_shared<asio::steady_timer>(strand, 1h);
        gates.push_back(gate);
        futures.push_back(startFuture(onFirstPoll<Expected<bool, SyncError>>([strand, gate] {
            return in_background(spawn(strand, waitAtGate(gate)));
        })));
    }
    for (std::size_t i = 0; i < count; ++i)
        ffi_harmolade_sync_future_poll_i8(futures[i], &Mailbox::continuation, reinterpret_cast<std::uintptr_t>(&tickets[i]));

    // No gate has been cancelled yet, so a letter at this point would be a false report.
    EXPECT_EQ(mailbox.waiting(), 0u) << "a future that waits for its task was reported ready";
    // Compared with the thread names taken after the warm-up: a thousand waiting futures must not
    // have cost a thread.
    EXPECT_TRUE(threadsStartedSince(before).empty());

    // Posted to the strand on which the tasks use the timers. A cancel ends only waits that have
    // already begun, so it comes after every future has had its poll. The lambda holds its own
    // copies of the shared pointers, which keeps the timers alive until it has run.
    asio::post(strand, [gates] {
        for (const auto& gate : gates) gate->cancel();
    });
    std::size_t completed = 0;
    while (completed < count) {
        const auto letter = mailbox.next();
        ASSERT_TRUE(letter) << "no continuation call came; " << completed << " futures completed";
        const uint64_t future = futures[letter->future];
        // Code 1 says that the task has moved on, not that its result is there; the future is
        // polled again with the same ticket and is not counted yet.
        if (letter->pollCode == 1) {
            ffi_harmolade_sync_future_poll_i8(future, &Mailbox::continuation,
                                              reinterpret_cast<std::uintptr_t>(&tickets[letter->future]));
            continue;
        }
        BridgeCallStatus status = freshStatus();
        EXPECT_EQ(ffi_harmolade_sync_future_complete_i8(future, &status), 1);
        EXPECT_EQ(status.code, 0);
        ffi_harmolade_sync_future_free_i8(future);
        ++completed;
    }
    // Checked a second time because finishing the tasks and waking the futures must not start
    // threads either.
    EXPECT_TRUE(threadsStartedSince(before).empty());
}
