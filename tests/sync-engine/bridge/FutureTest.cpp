// Futures driven through their C entries, as the application drives them: each scenario is a row of
// steps, and its log shows what each step caused, in order, in brackets: the scripted operation being
// dropped ("dropped"), continuation calls ("p2:1" is the continuation of the second poll called with
// poll code 1, "@other" when it ran on another thread) and completions ("c=<code>,<value or text>").

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sync-engine/Expected.h"
#include "sync-engine/SongEntry.h"
#include "sync-engine/SyncError.h"
#include "sync-engine/bridge/BridgeFuture.h"
#include "sync-engine/bridge/CountedObject.h"
#include "sync-engine/bridge/harmolade_sync.h"
#include "tests/sync-engine/bridge/TestObjects.h"
#include "tests/sync-engine/bridge/Bytes.h"
#include "tests/sync-engine/bridge/ScriptedOperation.h"

using namespace harmolade::engine;
using namespace harmolade::engine::bridge;
using namespace harmolade::engine::test;

namespace {

using Outcome = Expected<bool, SyncError>;

// Takes the error buffer out of the status and leaves an empty one behind, so the buffer has one
// owner and the status can be used for another call. Code 1 carries an encoded SyncError and is
// shown as hex; the other codes carry plain text, shown in single quotes.
std::string errorText(BridgeCallStatus& status) {
    OwnedBuffer error = OwnedBuffer::adopt(status.errorBuf);
    status.errorBuf = zeroBuffer();
    const auto bytes = error.bytes();
    return status.code == 1 ? hexBytes(bytes) : "'" + std::string(bytes.begin(), bytes.end()) + "'";
}

// What a continuation does after it has noted its call.
enum class Then { Nothing, Complete, Free, PollAgain };

// Plays one future from start to free. What happens during a step is collected in events_, and
// step() then moves it into the log under that step's name. The mutex is there because a
// continuation may add its event from another thread.
class FutureRun {
public:
    FutureRun() : script_(std::make_shared<Script<Outcome>>()), testThread_(std::this_thread::get_id()) {
        // Set before the operation is handed over, so that no drop goes unnoticed. It captures
        // `this`, which is why the future must be freed while this object is still whole.
        script_->onDrop = [this] { note("dropped"); };
        future_ = startFuture(scripted(script_));
    }
    // Frees the future if the scenario did not. That happens in the body because freeing can still
    // call a stored continuation and drop the operation, and both note an event through members
    // that must be alive. Afterwards the script, which scenarios may wake even after a free, is
    // told to let go of its waker.
    ~FutureRun() {
        if (!freed_) ffi_harmolade_sync_future_free_i8(future_);
        script_->forgetWaker();
    }

    Script<Outcome>& script() { return *script_; }

    // Runs the body without the lock, since the events it causes lock the mutex themselves. A step
    // named "wake" that caused one continuation call is logged as "wake[p1:1]"; a step that caused
    // nothing is logged by its bare name.
    void step(const std::string& name, const std::function<void(FutureRun&)>& body) {
        body(*this);
        const std::lock_guard lock(mutex_);
        if (!log_.empty()) log_ += ' ';
        log_ += name;
        if (!events_.empty()) {
            log_ += '[';
            for (std::size_t i = 0; i < events_.size(); ++i) log_ += (i ? " " : "") + events_[i];
            log_ += ']';
        }
        // Emptied so that the next step's brackets hold only what that step caused.
        events_.clear();
    }
    std::string log() {
        const std::lock_guard lock(mutex_);
        return log_;
    }

    void poll(Then then = Then::Nothing) {
        // The ticket lives in a deque, whose elements stay in place when more are added at the
        // end; its address therefore remains good when a continuation polls again and adds
        // another. The lock is given up before the C call because the continuation may run inside
        // it and needs the mutex for its note.
        Ticket* ticket;
        {
            const std::lock_guard lock(mutex_);
            // The size is read before the new ticket goes in, so the first poll is number 1.
            ticket = &tickets_.emplace_back(Ticket{this, static_cast<int>(tickets_.size()) + 1, then});
        }
        ffi_harmolade_sync_future_poll_i8(future_, &FutureRun::continuation, reinterpret_cast<std::uintptr_t>(ticket));
    }
    // Codes 0 and 3 print the returned value, the other codes the error. A result of true gives
    // "c=0,1"; a completion that finds no result gives "c=3,0", the zero value.
    void complete() {
        BridgeCallStatus status = freshStatus();
        const int8_t value = ffi_harmolade_sync_future_complete_i8(future_, &status);
        const std::string details = status.code == 0 || status.code == 3 ? std::to_string(value) : errorText(status);
        note("c=" + std::to_string(status.code) + "," + details);
    }
    void cancel() { ffi_harmolade_sync_future_cancel_i8(future_); }
    void free() {
        // Tells the destructor not to free the handle a second time. The flag needs no lock: where
        // a continuation sets it on another thread, the step joins that thread before it ends.
        freed_ = true;
        ffi_harmolade_sync_future_free_i8(future_);
    }

private:
    struct Ticket {
        FutureRun* run;
        int number;
        Then then;
    };

    void note(std::string event) {
        const std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }

    // Static because the C interface takes a plain function pointer; the ticket leads back to its
    // run. The call is noted before the continuation does anything further, so in the log "p1:0"
    // stands ahead of the "c=0,1" that it brings about.
    static void continuation(uint64_t data, int8_t pollCode) {
        auto* ticket = reinterpret_cast<Ticket*>(static_cast<std::uintptr_t>(data));
        FutureRun& run = *ticket->run;
        const bool elsewhere = std::this_thread::get_id() != run.testThread_;
        run.note("p" + std::to_string(ticket->number) + ":" + std::to_string(pollCode) + (elsewhere ? "@other" : ""));
        switch (ticket->then) {
        case Then::Nothing: break;
        case Then::Complete:
            // Completing on code 1 would come too early: the result is not there yet, and the
            // completion would end with code 3.
            if (pollCode == 0) run.complete();
            break;
        case Then::Free: run.free(); break;
        case Then::PollAgain:
            // The new poll gets a ticket of its own with Then::Nothing, so a repolling
            // continuation does so once and cannot go round in circles.
            if (pollCode == 1) run.poll();
            break;
        }
    }

    std::shared_ptr<Script<Outcome>> script_;
    std::thread::id testThread_;
    uint64_t future_ = 0;
    bool freed_ = false;
    std::mutex mutex_;
    std::deque<Ticket> tickets_;
    std::vector<std::string> events_;
    std::string log_;
};

struct Step {
    std::string name;
    std::function<void(FutureRun&)> body;
};

Step poll(Then then = Then::Nothing) {
    // Indexed by the value of Then, so the order must follow the enum: PollAgain is 3 and gives
    // "poll-repolling".
    const char* names[] = {"poll", "poll-completing", "poll-freeing", "poll-repolling"};
    return {names[static_cast<int>(then)], [then](FutureRun& run) { run.poll(then); }};
}
// The operation wakes its own future while it is being polled, which is the moment when the
// continuation of that same poll may not have been stored yet.
Step pollWaking() {
    return {"poll-waking", [](FutureRun& run) {
                run.script().wakeDuringNextPoll();
                run.poll();
            }};
}
// Only sets what the operation answers from its next poll on. It wakes nobody, which is why
// "ready" stands without brackets in the logs; a scenario needs a wake or a poll for the answer to
// have an effect.
Step ready(bool value) {
    return {"ready", [value](FutureRun& run) { run.script().answer([value] { return Poll<Outcome>::ready(value); }); }};
}
Step fails(SyncError error) {
    return {"error", [error](FutureRun& run) {
                run.script().answer([error] { return Poll<Outcome>::ready(unexpected(error)); });
            }};
}
// With a text it throws a std::runtime_error, and with null a plain int, which has no what() to
// take a text from. The pointer is kept and not copied, so it has to be a string literal or
// something else that lasts as long as the scenario.
Step throws(const char* text) {
    return {"throws", [text](FutureRun& run) {
                run.script().answer([text]() -> Poll<Outcome> {
                    if (text) throw std::runtime_error(text);
                    throw 7;
                });
            }};
}
Step wake() {
    return {"wake", [](FutureRun& run) { run.script().wake(); }};
}
// Joined before the step ends, so the continuation's event lands in this step's brackets and the
// log does not depend on timing.
Step wakeFromAnotherThread() {
    return {"wake-thread", [](FutureRun& run) { std::thread([&run] { run.script().wake(); }).join(); }};
}
Step complete() {
    return {"complete", [](FutureRun& run) { run.complete(); }};
}
Step cancel() {
    return {"cancel", [](FutureRun& run) { run.cancel(); }};
}
Step free() {
    return {"free", [](FutureRun& run) { run.free(); }};
}

}  // namespace

TEST(BridgeFuture, Scenarios) {
    struct Scenario {
        const char* what;
        std::vector<Step> steps;
        std::string log;
    };
    // In these logs "dropped" comes before "p1:0" when an operation answers: it is let go before
    // the continuation hears of the result. After a cancel it is dropped only at the completion.
    // In the last row the outer poll takes number 2 before it enters the engine, so the poll made
    // from inside it is number 3, and number 2 is heard only at the later wake.
    const Scenario scenarios[] = {
        {"ready at the first poll: 0 before the poll returns",
         {ready(true), poll(), complete(), free()},
         "ready poll[dropped p1:0] complete[c=0,1] free"},
        {"woken from inside its poll, before a continuation was stored: 1 at once",
         {pollWaking(), ready(false), poll(), complete(), free()},
         "poll-waking[p1:1] ready poll[dropped p2:0] complete[c=0,0] free"},
        {"woken while no continuation is stored: the next poll hears 1 at once",
         {poll(), wake(), wake(), poll(), ready(true), poll(), complete(), free()},
         "poll wake[p1:1] wake poll[p2:1] ready poll[dropped p3:0] complete[c=0,1] free"},
        {"two polls with no call between: the first hears 1, the second stays stored",
         {poll(), poll(), wake(), ready(true), poll(), complete(), free()},
         "poll poll[p1:1] wake[p2:1] ready poll[dropped p3:0] complete[c=0,1] free"},
        {"a wake-up from another thread calls the continuation there",
         {poll(), wakeFromAnotherThread(), ready(true), poll(), complete(), free()},
         "poll wake-thread[p1:1@other] ready poll[dropped p2:0] complete[c=0,1] free"},
        {"cancel: the stored continuation hears 0, a later poll 0 at once, complete finds no result",
         {poll(), cancel(), wake(), ready(true), poll(), complete(), free()},
         "poll cancel[p1:0] wake ready poll[p2:0] complete[dropped c=3,0] free"},
        {"cancel after the result arrived: complete still returns it",
         {ready(true), poll(), cancel(), poll(), complete(), free()},
         "ready poll[dropped p1:0] cancel poll[p2:0] complete[c=0,1] free"},
        {"complete before ready: code 3 and the zero value, twice",
         {poll(), complete(), complete(), free()},
         "poll complete[dropped c=3,0] complete[c=3,0] free[p1:0]"},
        {"complete before any poll",
         {complete(), poll(), free()},
         "complete[dropped c=3,0] poll[p1:0] free"},
        {"free without complete: the stored continuation hears 0 first",
         {poll(), free()},
         "poll free[p1:0 dropped]"},
        {"free with a result nobody took",
         {ready(true), poll(), free()},
         "ready poll[dropped p1:0] free"},
        {"a wake-up after free calls nothing",
         {poll(), free(), wake(), wakeFromAnotherThread()},
         "poll free[p1:0 dropped] wake wake-thread"},
        {"the declared error: code 1, encoded",
         {fails(SyncError::notFound()), poll(), complete(), free()},
         "error poll[dropped p1:0] complete[c=1,00 00 00 04] free"},
        {"an operation throwing while polled: code 2 with its text",
         {poll(), throws("engine fault"), wake(), poll(), complete(), complete(), free()},
         "poll throws wake[p1:1] poll[dropped p2:0] complete[c=2,'engine fault'] complete[c=3,0] free"},
        {"an operation throwing without a text: \"Unknown panic!\"",
         {throws(nullptr), poll(), complete(), free()},
         "throws poll[dropped p1:0] complete[c=2,'Unknown panic!'] free"},
        {"a continuation completes its own future",
         {ready(true), poll(Then::Complete), free()},
         "ready poll-completing[dropped p1:0 c=0,1] free"},
        {"a continuation completes its own future when it is cancelled",
         {poll(Then::Complete), cancel(), free()},
         "poll-completing cancel[p1:0 dropped c=3,0] free"},
        {"a continuation frees its own future on the waking thread",
         {poll(Then::Free), wakeFromAnotherThread(), wake()},
         "poll-freeing wake-thread[p1:1@other dropped] wake"},
        {"a continuation polls again",
         {poll(Then::PollAgain), wake(), ready(true), wake(), poll(), complete(), free()},
         "poll-repolling wake[p1:1] ready wake[p2:1] poll[dropped p3:0] complete[c=0,1] free"},
        {"a continuation polls again when the wake-up comes from inside a later poll",
         {poll(Then::PollAgain), pollWaking(), ready(true), wake(), poll(), complete(), free()},
         "poll-repolling poll-waking[p1:1 p3:1] ready wake[p2:1] poll[dropped p4:0] complete[c=0,1] free"},
    };
    for (const Scenario& scenario : scenarios) {
        // Each scenario gets a new run, so poll numbers start at 1 again. The log is read before
        // the run is destroyed, and what the destructor's free may cause does not show in it.
        FutureRun run;
        for (const Step& s : scenario.steps) run.step(s.name, s.body);
        EXPECT_EQ(run.log(), scenario.log) << scenario.what;
    }
}

namespace {

// Records the poll code of one continuation call.
void recordPollCode(uint64_t data, int8_t pollCode) { *reinterpret_cast<int*>(static_cast<std::uintptr_t>(data)) = pollCode; }

// Takes the result by value and moves it on, so a Ref passes its reference along without an extra
// one being counted. The tests below poll such a future once and expect code 0 from that poll.
template <class R>
std::unique_ptr<PendingOperation<R>> readyWith(R value) {
    return readyOperation<R>(std::move(value));
}

}  // namespace

TEST(BridgeFuture, EachResultKindCrossesAsItsCValue) {
    // Starts at a value that is not a poll code, so a continuation that was never called would
    // show. The continuation writes through this variable's address, which works because the
    // futures here answer within the poll.
    int pollCode = -1;
    const uint64_t data = reinterpret_cast<std::uintptr_t>(&pollCode);
    BridgeCallStatus status = freshStatus();

    // Buffer: an encoded catalogue, the writer's own buffer handed over.
    using Catalog = Expected<std::vector<SongEntry>, SyncError>;
    const std::vector<SongEntry> catalog = {SongEntry{"S", "T", std::nullopt, "H", std::nullopt}};
    uint64_t future = startFuture(readyWith(Catalog(catalog)));
    ffi_harmolade_sync_future_poll_buffer(future, &recordPollCode, data);
    EXPECT_EQ(pollCode, 0);
    OwnedBuffer encoded = OwnedBuffer::adopt(ffi_harmolade_sync_future_complete_buffer(future, &status));
    EXPECT_EQ(status.code, 0);
    // Numbers are big-endian: 00 00 00 01 is one entry, then 00 00 00 01 53 is the length and byte
    // of "S", and "T" follows in the same way. A single 00 is the absent third field, 00 00 00 01
    // 48 is "H", and the last 00 is the absent fifth field, 21 bytes in all.
    EXPECT_EQ(hexBytes(encoded.bytes()), "00 00 00 01 00 00 00 01 53 00 00 00 01 54 00 00 00 00 01 48 00");
    ffi_harmolade_sync_future_free_buffer(future);

    // Buffer, an absent optional from an operation without a declared error.
    future = startFuture(readyWith(std::optional<std::string>()));
    ffi_harmolade_sync_future_poll_buffer(future, &recordPollCode, data);
    // An absent optional is a single zero byte with nothing after it.
    EXPECT_EQ(hexBytes(OwnedBuffer::adopt(ffi_harmolade_sync_future_complete_buffer(future, &status)).bytes()), "00");
    ffi_harmolade_sync_future_free_buffer(future);

    // A buffer result that is never completed is released with the future.
    future = startFuture(readyWith(Catalog(catalog)));
    ffi_harmolade_sync_future_poll_buffer(future, &recordPollCode, data);
    ffi_harmolade_sync_future_free_buffer(future);

    // Handle: the completion hands over the reference the result held.
    int dropped = 0;
    using Started = Expected<Ref<Probe>, SyncError>;
    Ref<Probe> probe = makeCounted<Probe>(dropped);
    // Kept because `probe` is moved into the result on the next line. It is used only to compare
    // handles and adds no reference.
    const Probe* node = probe.get();
    future = startFuture(readyWith(Started(std::move(probe))));
    ffi_harmolade_sync_future_poll_handle(future, &recordPollCode, data);
    const uint64_t handle = ffi_harmolade_sync_future_complete_handle(future, &status);
    EXPECT_EQ(handle, handleOf(node));
    ffi_harmolade_sync_future_free_handle(future);
    // The completion passed the reference on to the caller, so freeing the future must leave the
    // object alive. It goes when the handle itself is given back, and the count becomes 1.
    EXPECT_EQ(dropped, 0);
    ffi_harmolade_sync_free_syncnode(handle, &status);
    EXPECT_EQ(dropped, 1);

    // A handle result that is never completed gives its reference back with the future.
    future = startFuture(readyWith(Started(makeCounted<Probe>(dropped))));
    ffi_harmolade_sync_future_poll_handle(future, &recordPollCode, data);
    // Both probes count in the same variable, so 1 still stands for the first one. The second is
    // held by the untaken result and goes with its future, which makes 2.
    EXPECT_EQ(dropped, 1);
    ffi_harmolade_sync_future_free_handle(future);
    EXPECT_EQ(dropped, 2);

    // Void, and its declared error.
    using Done = Expected<void, SyncError>;
    future = startFuture(readyWith(Done()));
    ffi_harmolade_sync_future_poll_void(future, &recordPollCode, data);
    ffi_harmolade_sync_future_complete_void(future, &status);
    EXPECT_EQ(status.code, 0);
    ffi_harmolade_sync_future_free_void(future);
    future = startFuture(readyWith(Done(unexpected(SyncError::unreachable()))));
    ffi_harmolade_sync_future_poll_void(future, &recordPollCode, data);
    ffi_harmolade_sync_future_complete_void(future, &status);
    EXPECT_EQ(status.code, 1);
    // errorText also empties the status, so the error buffer is taken over and not left behind.
    EXPECT_EQ(errorText(status), "00 00 00 02");
    ffi_harmolade_sync_future_free_void(future);
}

TEST(BridgeFuture, AnArgumentThatCouldNotBeReadFinishesTheFutureWithCode2) {
    int pollCode = -1;
    // A start whose argument cannot be read still yields a future, so the caller learns of the
    // failure the usual way, through a poll and a completion, and has to free the future as
    // always.
    const uint64_t future = startFailedFuture<Ref<CountedObject>>(
        argumentFailureText("secret_key", "not enough bytes remaining in buffer (31 < 32)"));
    ffi_harmolade_sync_future_poll_handle(future, &recordPollCode, reinterpret_cast<std::uintptr_t>(&pollCode));
    EXPECT_EQ(pollCode, 0);
    BridgeCallStatus status = freshStatus();
    // The zero handle stands for no object, so there is nothing to give back after this failure.
    EXPECT_EQ(ffi_harmolade_sync_future_complete_handle(future, &status), 0u);
    EXPECT_EQ(status.code, 2);
    EXPECT_EQ(errorText(status), "'Failed to convert arg 'secret_key':\nnot enough bytes remaining in buffer (31 < 32)'");
    ffi_harmolade_sync_future_free_handle(future);
}
