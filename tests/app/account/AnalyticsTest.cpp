// Usage analytics: the start-up calls, the "environment" property and the printed line format.

#include <cmath>
#include <set>

#include <QtConcurrent/QtConcurrent>
#include <gtest/gtest.h>

#include "app/account/AccountSettings.h"
#include "app/account/PostHogAnalyticsSink.h"
#include "tests/app/account/AccountTestSupport.h"
#include "tests/app/account/RecordingAnalytics.h"
#include "tests/app/shell/ManualScheduler.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;
using namespace harmolade::test;
using CallKind = RecordingAnalyticsSink::Call::Kind;
using Reply = FakeHttpServer::Reply;
using namespace std::chrono_literals;

namespace {

// Checks usage analytics at three depths: the calls Analytics makes on a recording sink, the lines
// printed when there is no token, and the batches a fake server receives from PostHogClient. The
// tests share a settings file in a temporary folder, so a second Analytics built on the same
// settings stands for the next launch. Where batches are involved, time is a manual clock: a test
// captures events, lets the event loop run, advances the clock and then waits for the request to
// arrive.
class AnalyticsTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    // The file lies inside folder, so folder has to be declared first. Members are destroyed in
    // reverse order, which ends the settings before their folder goes.
    Settings settings{QString::fromStdString((folder / "Harmolade.conf").string())};
};

// The complete property set of an event that was given none of its own. It is compared as a whole,
// so an unexpected extra property fails a test too.
const AnalyticsProperties production{{"environment", std::string("production")}};

// The block ends the first Analytics before the second one is built, so what the second knows of
// the first launch comes from the settings.
TEST_F(AnalyticsTest, FirstStartSendsPersonPropertiesThenFirstOpenedOnlyOnce) {
    {
        RecordingAnalytics first(settings);
        first.analytics.start();
        // A repeated start in the same run must add nothing; the count of 2 below covers both
        // calls.
        first.analytics.start();
        const auto calls = first.sink->calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].kind, CallKind::person);
        EXPECT_EQ(calls[0].properties, production);
        EXPECT_EQ(calls[1].kind, CallKind::capture);
        EXPECT_EQ(calls[1].name, "app_first_opened");
        EXPECT_EQ(calls[1].properties, production);
        // This stored flag is what keeps a later launch from sending app_first_opened again.
        EXPECT_TRUE(settings.value(keys::analyticsFirstOpened));
    }
    RecordingAnalytics later(settings);
    later.analytics.start();
    EXPECT_TRUE(later.events().empty());
    // One call remains although events() is empty: the person properties go out again on a later
    // launch, and events() does not list them.
    EXPECT_EQ(later.sink->calls().size(), 1u);
}

TEST_F(AnalyticsTest, EveryEventCarriesTheProductionEnvironment) {
    RecordingAnalytics recording(settings);
    // The caller's own "environment" loses: "test" goes in here and "production" comes out below,
    // while "source" passes through unchanged.
    recording.analytics.capture(AnalyticsEvent::songAdded,
                                {{"source", std::string("file")}, {"environment", std::string("test")}});
    recording.analytics.capture(AnalyticsEvent::signInSkipped);
    EXPECT_EQ(recording.events(), (std::vector<std::string>{"song_added", "sign_in_skipped"}));
    EXPECT_EQ(recording.lastProperties("song_added"),
              (AnalyticsProperties{{"environment", std::string("production")}, {"source", std::string("file")}}));
    EXPECT_EQ(recording.lastProperties("sign_in_skipped"), production);
}

TEST(ConsoleAnalyticsSink, PrintsSortedPlainValues) {
    struct Case {
        AnalyticsProperties properties;
        std::string suffix;
    };
    // A non-empty suffix opens with two spaces and then holds key=value pairs with one space
    // between them; no properties give an empty string, without the two spaces. A double keeps its
    // decimal part, so 2.0 prints as 2.0 while the integer 12 prints as 12.
    const Case cases[] = {
        {{}, ""},
        {{{"environment", std::string("production")}}, "  environment=production"},
        {{{"tutorial", false}, {"has_tab", true}, {"ready", false}, {"environment", std::string("production")}},
         "  environment=production has_tab=true ready=false tutorial=false"},
        {{{"count", std::int64_t{12}}, {"seconds", 2.0}, {"rate", 0.1}}, "  count=12 rate=0.1 seconds=2.0"},
        {{{"B", std::string("x")}, {"a", std::string("y z")}}, "  B=x a=y z"},  // character-code order
    };
    for (const auto& c : cases) EXPECT_EQ(ConsoleAnalyticsSink::suffix(c.properties), c.suffix);
}

TEST_F(AnalyticsTest, WithoutATokenEventsArePrintedInTheirLineFormat) {
    AppConfig config;
    // A token made of white space counts as no token, so this configuration selects printing.
    config.analyticsToken = QStringLiteral("  \n");
    {
        // Capturing begins before Analytics is built, so that whatever its constructor prints is
        // caught as well.
        PrintedLines printed;
        Analytics analytics(settings, config);
        analytics.start();
        analytics.start();
        analytics.capture(AnalyticsEvent::songOpened, {{"tutorial", false},
                                                       {"count", std::int64_t{12}},
                                                       {"seconds", 2.0},
                                                       {"environment", std::string("staging")}});
        analytics.capture(AnalyticsEvent::tunerOpened);
        // The lines show three rules at once: the second start adds nothing, "staging" is replaced
        // by "production", and properties are sorted by name whatever order the caller used.
        EXPECT_EQ(printed.take(), (std::vector<std::string>{
                                      "[analytics] no PostHogProjectToken: events are only printed",
                                      "[analytics] person  environment=production",
                                      "[analytics] app_first_opened  environment=production",
                                      "[analytics] song_opened  count=12 environment=production seconds=2.0 tutorial=false",
                                      "[analytics] tuner_opened  environment=production",
                                  }));
    }
    // GoogleTest allows one capture of standard output at a time. The first ended with take()
    // above, so a new one may begin.
    PrintedLines printed;
    Analytics later(settings, config);  // the next launch
    later.start();
    EXPECT_EQ(printed.take(), (std::vector<std::string>{"[analytics] no PostHogProjectToken: events are only printed",
                                                        "[analytics] person  environment=production"}));
}

// The analytics service: a fake ingestion endpoint, and time on a manual clock.
class AnalyticsServiceTest : public AnalyticsTest, public ServerScene {
protected:
    // The token is padded on purpose: received() expects it without the space and the line break.
    // The base classes are built before this body runs, so config and server are ready to be
    // changed here.
    AnalyticsServiceTest() {
        config.analyticsToken = QStringLiteral(" phc_Pr0ject\n");
        config.analyticsHost = server.base();
        config.version = QStringLiteral("1.2.3");
        config.build = QStringLiteral("45");
        // This route is the standing answer. Replies a test puts in with enqueue() are used up
        // first, then requests fall back to this success.
        server.route("POST", "/batch/", Reply::json(R"({"status":1})"));
    }

    // Every event the endpoint received, in order, after checking each batch's form.
    std::vector<json::Json> received() const {
        // The list covers all requests since the server started, so a batch sent three times adds
        // its events three times. The checks are EXPECT and not ASSERT because ASSERT needs a
        // function that returns void.
        std::vector<json::Json> events;
        for (const auto& request : server.requests()) {
            EXPECT_EQ(request.requestLine, "POST /batch/ HTTP/1.1");
            EXPECT_EQ(request.header("Content-Type"), "application/json");
            const auto batch = json::Json::parse(request.body.toStdString());
            EXPECT_EQ(batch.at("api_key"), "phc_Pr0ject");
            for (const auto& event : batch.at("batch")) events.push_back(event);
        }
        return events;
    }

    static std::vector<std::string> names(const std::vector<json::Json>& events) {
        std::vector<std::string> list;
        for (const auto& event : events) list.push_back(event.at("event").get<std::string>());
        return list;
    }

    // For tests that drive PostHogClient directly, without Analytics. The token is given already
    // trimmed, in the form received() compares with.
    PostHogClient::Setup setup() const {
        PostHogClient::Setup s;
        s.token = QStringLiteral("phc_Pr0ject");
        s.host = QUrl(server.base());
        s.version = QStringLiteral("1.2.3");
        s.build = QStringLiteral("45");
        return s;
    }

    ManualScheduler scheduler;
};

TEST_F(AnalyticsServiceTest, WithATokenTheEndpointReceivesTheEvents) {
    Analytics analytics(settings, config, network, scheduler);
    {
        PrintedLines printed;
        analytics.start();
        analytics.capture(AnalyticsEvent::songAdded, {{"source", std::string("file")}, {"replaced_video", true}});
        // The position matters: the events before this call must keep the anonymous id, and those
        // from here on must carry the account's.
        analytics.sink().identify("8f4a5c1e-2b3d-4e5f-8a9b-0c1d2e3f4a5b");
        analytics.capture(AnalyticsEvent::trickyMarked, {{"bars", std::int64_t{4}}});
        EXPECT_TRUE(printed.take().empty());
    }
    // Work queued on the event loop gets its turn before the clock moves. The pause also gives a
    // batch sent too early the chance to show up in the count.
    spinEvents(20ms);
    EXPECT_EQ(server.requestCount(), 0);  // a batch waits for more, or for its time
    scheduler.advance(30s);
    ASSERT_TRUE(server.waitForRequests(1));

    const auto events = received();
    ASSERT_EQ(names(events), (std::vector<std::string>{"$set", "app_first_opened", "song_added", "$identify", "tricky_marked"}));
    const std::string anonymous = settings.value(keys::analyticsAnonymousID);
    ASSERT_TRUE(Uuid::parse(anonymous).has_value());
    // Events 0 to 2 were captured before identify(). Event 3, the $identify itself, already has
    // the new id and names the old one in $anon_distinct_id, which ties the two together.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(events[i].at("distinct_id"), anonymous);
    EXPECT_EQ(events[0].at("properties"), json::Json::parse(R"({"$set":{"environment":"production"}})"));
    EXPECT_EQ(events[1].at("properties"), json::Json::parse(R"({"environment":"production"})"));
    EXPECT_EQ(events[2].at("properties"),
              json::Json::parse(R"({"environment":"production","replaced_video":true,"source":"file"})"));
    EXPECT_EQ(events[3].at("distinct_id"), "8f4a5c1e-2b3d-4e5f-8a9b-0c1d2e3f4a5b");
    EXPECT_EQ(events[3].at("properties").at("$anon_distinct_id"), anonymous);
    EXPECT_EQ(events[4].at("distinct_id"), "8f4a5c1e-2b3d-4e5f-8a9b-0c1d2e3f4a5b");
    EXPECT_EQ(events[0].at("timestamp"), "2023-11-14T22:13:20.000Z");  // the manual clock's start
    // Five events must give five different ids. The service tells a repeated event from a new one
    // by this id, as the retry test shows.
    std::set<std::string> uuids;
    for (const auto& event : events) uuids.insert(event.at("uuid").get<std::string>());
    EXPECT_EQ(uuids.size(), events.size());

    // The first batch's answer must be in before the next one can leave; on a busy machine it may lag the
    // request.
    auto& client = dynamic_cast<PostHogAnalyticsSink&>(analytics.sink()).client();
    ASSERT_TRUE(waitUntil([&] { return client.pendingCount() == 0; }));

    // After a reset the user is someone new, and stays so in the next launch.
    analytics.sink().reset();
    analytics.capture(AnalyticsEvent::songLearned);
    spinEvents(20ms);
    scheduler.advance(30s);
    ASSERT_TRUE(server.waitForRequests(2));
    // received() returns both batches in order, so the last entry is song_learned, captured after
    // the reset.
    const std::string fresh = received().back().at("distinct_id");
    EXPECT_NE(fresh, anonymous);
    EXPECT_NE(fresh, "8f4a5c1e-2b3d-4e5f-8a9b-0c1d2e3f4a5b");
    spinEvents(20ms);
    // The new id must be in the settings as well, since the next launch takes its anonymous id
    // from there.
    EXPECT_EQ(settings.value(keys::analyticsAnonymousID), fresh);
}

TEST_F(AnalyticsServiceTest, AFailedBatchIsTriedAgainAFewTimesThenDropped) {
    PostHogClient client(network, scheduler, settings, setup());
    // Waits for the n-th request, then for the client to have armed its next try (or not).
    const auto attempt = [&](int n) {
        // n counts requests since the test began, not since the last batch. A failed ASSERT leaves
        // just this lambda, and the test itself goes on.
        ASSERT_TRUE(server.waitForRequests(n));
        spinEvents(30ms);
    };

    // Two failures are queued; the third try finds the queue empty and gets the success routed in
    // the fixture.
    server.enqueue(Reply::text("busy", 503));
    server.enqueue(Reply::text("oops", 500));
    client.capture("tuner_opened", json::OrderedJson::object());
    spinEvents(20ms);
    scheduler.advance(30s);
    attempt(1);
    EXPECT_EQ(scheduler.nextDelay(), 30s);
    scheduler.advance(30s);
    attempt(2);
    EXPECT_EQ(scheduler.nextDelay(), 60s);  // a longer wait each time
    scheduler.advance(60s);
    attempt(3);
    EXPECT_EQ(client.pendingCount(), 0);
    // Sent three times as one event, which the service counts once.
    const auto events = received();
    ASSERT_EQ(events.size(), 3u);
    // The uuid belongs to the event and not to the attempt. A new one on each try would make the
    // service count the same event three times.
    for (const auto& event : events) EXPECT_EQ(event.at("uuid"), events[0].at("uuid"));

    // Three failures in all drop a batch.
    for (int i = 0; i < 3; ++i) server.enqueue(Reply::text("busy", 500));
    client.capture("song_learned", json::OrderedJson::object());
    spinEvents(20ms);
    // The waits start over for a new batch: 30 s to fill, then 30 s and 60 s between tries,
    // although the batch before had already reached 60 s.
    scheduler.advance(30s);
    attempt(4);
    scheduler.advance(30s);
    attempt(5);
    scheduler.advance(60s);
    attempt(6);
    EXPECT_EQ(client.pendingCount(), 0);
    // Besides the event, the timer must be gone; one left armed would bring a fourth try.
    EXPECT_EQ(scheduler.pendingCount(), 0);

    // A refusal drops it at once.
    server.enqueue(Reply::json(R"({"error":"bad key"})", 401));
    client.capture("sync_editor_opened", json::OrderedJson::object());
    spinEvents(20ms);
    scheduler.advance(30s);
    // A single request settles it: a 401 is not tried again, unlike the 500 and 503 above.
    attempt(7);
    EXPECT_EQ(client.pendingCount(), 0);
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

// Three threads capture 15 events apiece, 45 in all: two batches of 20 leave by themselves and 5
// wait for the clock.
TEST_F(AnalyticsServiceTest, FullBatchesGoAtOnceFromAnyThread) {
    PostHogClient client(network, scheduler, settings, setup());
    QList<QFuture<void>> threads;
    for (int t = 0; t < 3; ++t) {
        threads << QtConcurrent::run([&client, t] {
            // The numbers are 0 to 14, 100 to 114 and 200 to 214, so no two events share a count
            // and a lost one can be noticed.
            for (int i = 0; i < 15; ++i)
                client.capture("suggestions_shown", json::OrderedJson{{"count", t * 100 + i}});
        });
    }
    // The threads use client by reference, so they have to end before it does.
    for (auto& thread : threads) thread.waitForFinished();
    ASSERT_TRUE(server.waitForRequests(2));  // two full batches of 20, without the clock moving
    // Leaves time for a third request to appear; the five events left over must stay behind until
    // the clock moves.
    spinEvents(50ms);
    EXPECT_EQ(server.requestCount(), 2);
    scheduler.advance(30s);
    ASSERT_TRUE(server.waitForRequests(3));
    std::set<std::int64_t> counts;
    for (const auto& event : received()) counts.insert(event.at("properties").at("count").get<std::int64_t>());
    // One event lost between the threads or between two batches would make this set smaller than
    // 45.
    EXPECT_EQ(counts.size(), 45u);
}

// Five state changes give three events: a repeated Active reports nothing, and Inactive followed
// by Hidden counts as one move to the background.
TEST_F(AnalyticsServiceTest, TheApplicationsLifeCycleIsReported) {
    PostHogClient client(network, scheduler, settings, setup());
    client.applicationStateChanged(Qt::ApplicationActive);
    client.applicationStateChanged(Qt::ApplicationActive);
    client.applicationStateChanged(Qt::ApplicationInactive);
    client.applicationStateChanged(Qt::ApplicationHidden);
    client.applicationStateChanged(Qt::ApplicationActive);
    // Sends what is waiting without a full batch and without moving the clock.
    client.flush();
    ASSERT_TRUE(server.waitForRequests(1));
    const auto events = received();
    ASSERT_EQ(names(events),
              (std::vector<std::string>{"Application Opened", "Application Backgrounded", "Application Opened"}));
    EXPECT_EQ(events[0].at("properties"),
              json::Json::parse(R"({"environment":"production","from_background":false,"version":"1.2.3","build":"45"})"));
    // The first opening is a fresh start and says false; this one follows a Backgrounded event and
    // says true.
    EXPECT_EQ(events[2].at("properties").at("from_background"), true);
}

TEST(PostHogAnalyticsSink, PropertiesBecomeJsonValues) {
    // JSON has no way to write NaN, so "e" must be left out of the result altogether, while the
    // other four keep their types.
    const AnalyticsProperties properties{{"a", std::string("x")}, {"b", true}, {"c", std::int64_t{-3}},
                                         {"d", 0.25},             {"e", std::nan("")}};
    EXPECT_EQ(json::Json(PostHogAnalyticsSink::toJson(properties)),
              json::Json::parse(R"({"a":"x","b":true,"c":-3,"d":0.25})"));
}

}  // namespace
