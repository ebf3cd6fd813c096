#pragma once
// Usage analytics: every event of the application is captured here, and reaches the current sink with
// the property "environment" set to "production". The application object makes the one Analytics,
// starts it early in its set-up, and hands it to the objects that report events.
//
// Stand-in until the analytics service's client exists: start() keeps the printing sink.

#include <memory>

#include "app/account/AnalyticsEvent.h"
#include "app/account/AnalyticsSink.h"

namespace harmolade {

struct AppConfig;
class Settings;

class Analytics {
public:
    // Events are printed (ConsoleAnalyticsSink) until start() chooses a sink.
    Analytics(Settings& settings, const AppConfig& config);
    // Every call goes to `sink` (tests pass a recording one); start() keeps it.
    Analytics(Settings& settings, const AppConfig& config, std::shared_ptr<AnalyticsSink> sink);

    // Once per run: person properties {"environment": "production"}, and "app_first_opened" on the first
    // run ever. A second call does nothing.
    void start();

    // The event under its raw value, with "environment" = "production" in its properties.
    void capture(AnalyticsEvent event, AnalyticsProperties properties = {});

    // For identify() and reset(), which the account store calls on the sink itself.
    AnalyticsSink& sink() const { return *sink_; }

private:
    Settings& settings_;
    const AppConfig& config_;
    std::shared_ptr<AnalyticsSink> sink_;
    bool started_ = false;
};

}  // namespace harmolade
