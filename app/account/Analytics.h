#pragma once
// Usage analytics: every event of the application is captured here, and reaches the current sink with
// the property "environment" set to "production". The application object makes the one Analytics,
// starts it early in its set-up, and hands it to the objects that report events.
//
// Until start() the sink is the printing one. start() keeps it when the build has no analytics project
// token; with a token, events go to the analytics service from then on (PostHogAnalyticsSink). A sink
// handed in (tests record with one) is kept either way.

#include <memory>

#include <QString>

#include "app/account/AnalyticsEvent.h"
#include "app/account/AnalyticsSink.h"

class QNetworkAccessManager;

namespace harmolade {

struct AppConfig;
class Scheduler;
class Settings;

class Analytics {
public:
    // With a token, start() sends through a network manager and timers of its own.
    Analytics(Settings& settings, const AppConfig& config);
    // With a token, start() sends through the application's network manager and scheduler.
    Analytics(Settings& settings, const AppConfig& config, QNetworkAccessManager& network, Scheduler& scheduler);
    // Every call goes to `sink`; start() keeps it.
    Analytics(Settings& settings, const AppConfig& config, std::shared_ptr<AnalyticsSink> sink);
    ~Analytics();
    Analytics(const Analytics&) = delete;
    Analytics& operator=(const Analytics&) = delete;

    // Once per run: chooses the sink, sends the person properties {"environment": "production"}, and
    // "app_first_opened" on the first run ever. A second call does nothing.
    void start();

    // The event under its raw value, with "environment" = "production" in its properties. Any thread.
    void capture(AnalyticsEvent event, AnalyticsProperties properties = {});

    // For identify() and reset(), which the account store calls on the sink itself.
    AnalyticsSink& sink() const { return *sink_; }

    // The configured project token with white space and line breaks trimmed; empty: none.
    static QString projectToken(const AppConfig& config);

private:
    std::shared_ptr<AnalyticsSink> serviceSink(const QString& token);

    Settings& settings_;
    const AppConfig& config_;
    QNetworkAccessManager* network_ = nullptr;
    Scheduler* scheduler_ = nullptr;
    std::unique_ptr<QNetworkAccessManager> ownNetwork_;
    std::unique_ptr<Scheduler> ownScheduler_;
    std::shared_ptr<AnalyticsSink> sink_;
    bool sinkHandedIn_ = false;
    bool started_ = false;
};

}  // namespace harmolade
