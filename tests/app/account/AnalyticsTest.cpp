// Usage analytics: the start-up calls, the "environment" property and the printed line format.

#include <gtest/gtest.h>

#include "app/account/AccountSettings.h"
#include "tests/app/account/RecordingAnalytics.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;
using namespace harmolade::test;
using Kind = RecordingAnalyticsSink::Call::Kind;

namespace {

class AnalyticsTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    Settings settings{QString::fromStdString((folder / "Harmolade.conf").string())};
};

const AnalyticsProperties production{{"environment", std::string("production")}};

TEST_F(AnalyticsTest, FirstStartSendsPersonPropertiesThenFirstOpenedOnlyOnce) {
    {
        RecordingAnalytics first(settings);
        first.analytics.start();
        first.analytics.start();
        const auto calls = first.sink->calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].kind, Kind::person);
        EXPECT_EQ(calls[0].properties, production);
        EXPECT_EQ(calls[1].kind, Kind::capture);
        EXPECT_EQ(calls[1].name, "app_first_opened");
        EXPECT_EQ(calls[1].properties, production);
        EXPECT_TRUE(settings.value(keys::analyticsFirstOpened));
    }
    RecordingAnalytics later(settings);
    later.analytics.start();
    EXPECT_TRUE(later.events().empty());
    EXPECT_EQ(later.sink->calls().size(), 1u);
}

TEST_F(AnalyticsTest, EveryEventCarriesTheProductionEnvironment) {
    RecordingAnalytics recording(settings);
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

}  // namespace
