// The words settings: the two switches, the age question behind "Show swear words", and the
// self-declared age range that stands in for a system age service.

#include "app/words/WordsSettings.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPromise>
#include <gtest/gtest.h>

#include "app/words/AgeRangeService.h"
#include "app/words/SelfDeclaredAgeRange.h"
#include "app/words/SongWordsStore.h"
#include "tests/app/words/WordsStoreFixture.h"

namespace harmolade {
namespace {

using test::WordsStoreFixture;

// An age service whose answer the test gives.
class ScriptedAgeRange final : public AgeRangeService {
public:
    // Notes the gate and returns a future that stays unfinished until answer() is called. Each
    // call replaces the promise, so only the latest request can be answered.
    QFuture<Result<AgeRangeResponse>> requestAgeRange(int gate) override {
        gates.push_back(gate);
        promise = std::make_unique<QPromise<Result<AgeRangeResponse>>>();
        promise->start();
        return promise->future();
    }
    // Needs a request first, as there is no promise before one. The result goes in before
    // finish(), because a finished promise takes no more results. Tests check the settings
    // straight after this call, without running an event loop, so the settings must react while
    // the promise finishes.
    void answer(Result<AgeRangeResponse> response) {
        promise->addResult(std::move(response));
        promise->finish();
    }

    // Shows both how often the question was put and for which age: {13} means once, for 13.
    std::vector<int> gates;
    std::unique_ptr<QPromise<Result<AgeRangeResponse>>> promise;
};

// A WordsSettings object without any QML, wired to a real store, recorded analytics and the
// scripted age service. Tests change a switch, give the age answer themselves, and then look at
// the stored value, the store's queue and the events sent. Without speech, songs can be queued but
// are not transcribed, which lets a test look at the queue at rest.
struct SettingsScene {
    explicit SettingsScene(bool speech = true) {
        fixture.makeStore(speech);
        fixture.settle();
        settings = std::make_unique<WordsSettings>(*fixture.store, fixture.settings, fixture.analytics.analytics, ages);
    }
    // Filters by kind and name, so events from other parts of the fixture do not upset the
    // comparison. The order of sending is kept.
    std::vector<AnalyticsProperties> swearEvents() const {
        std::vector<AnalyticsProperties> found;
        for (const auto& call : fixture.analytics.sink->calls())
            if (call.kind == test::RecordingAnalyticsSink::Call::Kind::capture && call.name == "swear_words_changed")
                found.push_back(call.properties);
        return found;
    }

    // Declared before the settings object, which refers to the fixture and the age service and so
    // has to be destroyed before them.
    WordsStoreFixture fixture;
    ScriptedAgeRange ages;
    std::unique_ptr<WordsSettings> settings;
};

TEST(WordsSettings, TheSectionIsShownOnlyWhereSpeechCanBeTranscribed) {
    SettingsScene with;
    EXPECT_TRUE(with.settings->shown());
    EXPECT_EQ(with.settings->header(), "Words");
    EXPECT_EQ(with.settings->footer(), "Transcribed on this computer.");
    SettingsScene without(false);
    EXPECT_FALSE(without.settings->shown());
}

TEST(WordsSettings, TranscribeMySongsWritesOnOrOffAndRescans) {
    SettingsScene scene;
    // With no passes allowed, a pass that starts cannot complete, so running() and queue() can be
    // checked without a race.
    scene.fixture.passesAllowed = 0;
    EXPECT_FALSE(scene.settings->automatic());  // "" before the user answered
    // A value other than "on" counts as off, even one that reads like consent.
    scene.fixture.settings.setValue(keys::wordsAutomatic, QStringLiteral("yes"));
    EXPECT_FALSE(scene.settings->automatic());

    int changes = 0;
    QObject::connect(scene.settings.get(), &WordsSettings::automaticChanged, [&] { ++changes; });
    scene.settings->setAutomatic(true);
    EXPECT_EQ(scene.fixture.settings.value(keys::wordsAutomatic), "on");
    EXPECT_TRUE(scene.settings->automatic());
    EXPECT_EQ(changes, 1);
    // The store looked at the library at once: every song is on its way.
    EXPECT_TRUE(scene.fixture.store->running());
    EXPECT_EQ(scene.fixture.store->queue().size(), 2U);

    // Switching off drops the waiting songs at once; they are not worked through first.
    scene.settings->setAutomatic(false);
    EXPECT_EQ(scene.fixture.settings.value(keys::wordsAutomatic), "off");
    EXPECT_TRUE(scene.fixture.store->queue().empty());
    // A change made elsewhere (the song screen's question) shows too.
    scene.fixture.settings.setValue(keys::wordsAutomatic, QStringLiteral("on"));
    EXPECT_TRUE(scene.settings->automatic());
    // Two changes through setAutomatic and one written straight to the settings: 2 + 1 = 3
    // signals.
    EXPECT_EQ(changes, 3);
}

TEST(WordsSettings, SwitchingSwearWordsOffNeedsNoQuestionAndSendsNothing) {
    SettingsScene scene(false);  // nothing runs: queued songs wait
    scene.fixture.writeWordsFile("Song A", test::wordsRecord({"oh", "s***"}));
    // With swear words shown, a record holding "s***" is no longer complete, so Song A has to be
    // transcribed again.
    scene.fixture.settings.setValue(keys::wordsSwearWords, true);
    scene.fixture.store->automaticChanged();
    ASSERT_EQ(scene.fixture.store->queue(), std::vector<Uuid>{scene.fixture.song("Song A").id});

    scene.settings->setSwearWords(false);
    EXPECT_FALSE(scene.fixture.settings.value(keys::wordsSwearWords));
    EXPECT_FALSE(scene.settings->swearWords());
    // The store was told: the song that waited for its swear words waits no more.
    EXPECT_TRUE(scene.fixture.store->queue().empty());
    // Neither a question nor an event: only switching on has to pass the age check.
    EXPECT_TRUE(scene.ages.gates.empty());
    EXPECT_TRUE(scene.swearEvents().empty());
    EXPECT_FALSE(scene.settings->checking());
}

TEST(WordsSettings, SwitchingSwearWordsOnAsksForTheAgeRange) {
    // The event shared by the four refusals: too young, from 10, no lower bound, and declined.
    const AnalyticsProperties age{{"on", false}, {"reason", std::string("age")}, {"environment", std::string("production")}};
    // One answer from the age service and all that must follow from it: the switch, the message
    // and the analytics event.
    struct Case {
        const char* name;
        Result<AgeRangeResponse> answer;
        bool on;
        QString problem;
        AnalyticsProperties event;
    };
    // The lower bound decides: 13 and 18 pass, while 10 or no bound at all is refused. An error is
    // kept apart from a refusal, with a message that suggests trying later and the reason
    // "unavailable".
    const std::vector<Case> cases = {
        {"a range from 13", AgeRangeResponse{AgeRange{13, std::nullopt}}, true, {},
         {{"on", true}, {"environment", std::string("production")}}},
        {"a range from 18 to 24", AgeRangeResponse{AgeRange{18, 24}}, true, {},
         {{"on", true}, {"environment", std::string("production")}}},
        {"a range below 13", AgeRangeResponse{AgeRange{std::nullopt, 12}}, false, "Only for ages 13 and up.", age},
        {"a range from 10", AgeRangeResponse{AgeRange{10, 12}}, false, "Only for ages 13 and up.", age},
        {"a range without a lower bound", AgeRangeResponse{AgeRange{std::nullopt, std::nullopt}}, false,
         "Only for ages 13 and up.", age},
        {"declined", AgeRangeResponse{}, false, "Only for ages 13 and up.", age},
        {"an error", Error{"AgeRange", 1, "cannot ask"}, false, "Couldn't check your age. Try again later.",
         {{"on", false}, {"reason", std::string("unavailable")}, {"environment", std::string("production")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene for each case, so that gates and events start empty and can be compared as
        // whole lists.
        SettingsScene scene;
        scene.fixture.settings.setValue(keys::wordsSwearWords, false);
        scene.settings->setSwearWords(true);
        EXPECT_EQ(scene.ages.gates, std::vector<int>{13});
        EXPECT_TRUE(scene.settings->checking());
        EXPECT_FALSE(scene.settings->swearWords());  // not before the answer
        scene.settings->setSwearWords(true);         // the switch is disabled meanwhile
        // The second call made during the check is dropped: a new request would have added another
        // gate.
        EXPECT_EQ(scene.ages.gates.size(), 1U);

        scene.ages.answer(c.answer);
        EXPECT_FALSE(scene.settings->checking());
        EXPECT_EQ(scene.settings->swearWords(), c.on);
        EXPECT_EQ(scene.fixture.settings.value(keys::wordsSwearWords), c.on);
        EXPECT_EQ(scene.settings->problem(), c.problem);
        // Exactly one event per question, whatever the answer, even though the switch was set
        // twice.
        EXPECT_EQ(scene.swearEvents(), std::vector<AnalyticsProperties>{c.event});
        // Also called where the answer was yes and there is no problem to dismiss; that must do no
        // harm.
        scene.settings->dismissProblem();
        EXPECT_TRUE(scene.settings->problem().isEmpty());
    }
}

TEST(WordsSettings, SwearWordsOnRescansSoHidingRecordsAreCompleted) {
    SettingsScene scene;
    scene.fixture.writeWordsFile("Song A", test::wordsRecord({"oh", "s***"}));
    // The words file was written directly to disk, so the library is loaded again and the store
    // given time to settle on it.
    scene.fixture.library->load();
    scene.fixture.settle();
    // While swear words are hidden, the starred record is good enough and nothing runs. A pass
    // seen later can therefore only come from the switch.
    ASSERT_FALSE(scene.fixture.store->running());
    // Holds the next pass open, so that running() still names the song when it is checked.
    scene.fixture.passesAllowed = 0;

    scene.settings->setSwearWords(true);
    scene.ages.answer(AgeRangeResponse{AgeRange{13, std::nullopt}});
    EXPECT_EQ(scene.fixture.store->running(), scene.fixture.song("Song A").id);
}

TEST(SelfDeclaredAgeRange, TheUsersAnswersBecomeRanges) {
    struct Case {
        const char* name;
        // A pointer to a member function, so that one loop can drive all four ways of ending the
        // question.
        void (SelfDeclaredAgeRange::*answer)();
        AgeRangeResponse response;
    };
    const std::vector<Case> cases = {
        {"Yes", &SelfDeclaredAgeRange::answerYes, AgeRangeResponse{AgeRange{13, std::nullopt}}},
        {"No", &SelfDeclaredAgeRange::answerNo, AgeRangeResponse{AgeRange{std::nullopt, 12}}},
        {"Cancel", &SelfDeclaredAgeRange::cancel, AgeRangeResponse{}},
        {"the dialog went away", &SelfDeclaredAgeRange::presenterGone, AgeRangeResponse{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelfDeclaredAgeRange ages;
        // Someone must be there to show the question, or the request fails at once.
        ages.presenterAppeared();
        auto answer = ages.requestAgeRange(13);
        EXPECT_TRUE(ages.asking());
        EXPECT_EQ(ages.question(), "Are you 13 or older?");
        EXPECT_FALSE(answer.isFinished());
        // A second question while one is open cannot be shown.
        EXPECT_FALSE(ages.requestAgeRange(13).result().ok());

        (ages.*c.answer)();
        ASSERT_TRUE(answer.isFinished());
        // Cancelling, or losing the dialog, is still a valid answer: the result is ok but carries
        // no range. An error is kept for questions that could not be put.
        ASSERT_TRUE(answer.result().ok());
        EXPECT_EQ(*answer.result(), c.response);
        EXPECT_FALSE(ages.asking());
        EXPECT_TRUE(ages.question().isEmpty());
        ages.answerYes();  // nothing is asked any more
    }
}

TEST(SelfDeclaredAgeRange, WithoutADialogTheQuestionFails) {
    SelfDeclaredAgeRange ages;
    auto answer = ages.requestAgeRange(13);
    ASSERT_TRUE(answer.isFinished());
    EXPECT_FALSE(answer.result().ok());
    EXPECT_FALSE(ages.asking());

    ages.presenterAppeared();
    // Presenters are counted, not just noted as present: two appear and one goes, which leaves one
    // to show the question.
    ages.presenterAppeared();
    ages.presenterGone();
    auto asked = ages.requestAgeRange(13);
    EXPECT_TRUE(ages.asking());  // one dialog is still there
    ages.answerYes();
    // result() would block on an unfinished future, so the answer has to come before it.
    EXPECT_TRUE(asked.result().ok());
}

}  // namespace
}  // namespace harmolade
