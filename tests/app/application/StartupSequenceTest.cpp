// The start-up sequence on its own: order, waiting for each step, cancelling and running again.

#include <memory>
#include <string>
#include <vector>

#include <QPromise>
#include <gtest/gtest.h>

#include "app/application/StartupSequence.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

// Steps that note their calls; the two waiting steps finish only when the test says so.
struct RecordedSteps {
    std::vector<std::string> calls;
    // Null until the tutorial step first runs, and replaced by a new promise on each later call,
    // as backfill is.
    std::shared_ptr<QPromise<void>> tutorial;
    std::shared_ptr<QPromise<void>> backfill;

    // The lambdas capture this, so the RecordedSteps must outlive the sequence that holds them;
    // each test declares it first, so it is destroyed last.
    StartupSequence::Steps steps() {
        return {
            [this] { calls.push_back("sync"); },
            [this] {
                calls.push_back("tutorial");
                tutorial = std::make_shared<QPromise<void>>();
                tutorial->start();
                return tutorial->future();
            },
            [this] { calls.push_back("resume"); },
            [this] {
                calls.push_back("backfill");
                backfill = std::make_shared<QPromise<void>>();
                backfill->start();
                return backfill->future();
            },
        };
    }
};

TEST(StartupSequence, EachStepWaitsForTheOneBefore) {
    RecordedSteps recorded;
    StartupSequence sequence(recorded.steps());
    int finished = 0;
    QObject::connect(&sequence, &StartupSequence::finished, [&] { ++finished; });

    sequence.run();
    spinEvents();
    // The events spun above give a step that wrongly skips the wait its chance to show up here.
    EXPECT_EQ(recorded.calls, (std::vector<std::string>{"sync", "tutorial"}));
    recorded.tutorial->finish();
    // Stops the test on failure, because backfill is still null until the fourth call and is
    // dereferenced below.
    ASSERT_TRUE(waitUntil([&] { return recorded.calls.size() == 4; }));
    EXPECT_EQ(recorded.calls, (std::vector<std::string>{"sync", "tutorial", "resume", "backfill"}));
    // All four steps have been called, but the last one's future is still open, and that counts as
    // running.
    EXPECT_TRUE(sequence.isRunning());
    recorded.backfill->finish();
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
    EXPECT_FALSE(sequence.isRunning());
}

TEST(StartupSequence, CancellingStopsBeforeTheNextStepAndCancelsTheWaitingOne) {
    RecordedSteps recorded;
    StartupSequence sequence(recorded.steps());
    sequence.run();
    // No events are spun first, so this relies on run() reaching the tutorial step before it
    // returns.
    recorded.tutorial->finish();
    ASSERT_TRUE(waitUntil([&] { return recorded.calls.size() == 4; }));
    sequence.cancel();
    // The promise shares its state with the future the step returned, so cancelling that future
    // shows here.
    EXPECT_TRUE(recorded.backfill->isCanceled());
    EXPECT_FALSE(sequence.isRunning());

    // Cancelled while the tutorial step waits: the later steps never run.
    recorded.calls.clear();
    sequence.run();
    sequence.cancel();
    recorded.tutorial->finish();
    spinEvents();
    EXPECT_EQ(recorded.calls, (std::vector<std::string>{"sync", "tutorial"}));
}

TEST(StartupSequence, RunningAgainStartsOverWithoutTheOldRunsSteps) {
    RecordedSteps recorded;
    StartupSequence sequence(recorded.steps());
    int finished = 0;
    QObject::connect(&sequence, &StartupSequence::finished, [&] { ++finished; });
    sequence.run();
    // Keeps the first run's promise alive: the second run overwrites the field, and a QPromise
    // destroyed unfinished cancels its future.
    auto firstTutorial = recorded.tutorial;
    sequence.run();
    firstTutorial->finish();
    spinEvents();
    EXPECT_EQ(recorded.calls, (std::vector<std::string>{"sync", "tutorial", "sync", "tutorial"}));
    recorded.tutorial->finish();
    // Four calls from the two starts, plus one resume and one backfill from the second run.
    ASSERT_TRUE(waitUntil([&] { return recorded.calls.size() == 6; }));
    recorded.backfill->finish();
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
    // The wait ends at the first signal; spinning on lets a surplus one be counted.
    spinEvents();
    EXPECT_EQ(finished, 1);
}

}  // namespace
