/*
 * Chooses where events go and stamps them with their environment. Every constructor leaves a
 * usable sink in place, so capture() works before start(). start() may then swap the printing sink
 * for the service one, and only afterwards sends the person properties and the first-open event,
 * so both reach the sink that was chosen.
 */
#include "app/account/Analytics.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>

#include "app/account/AccountSettings.h"
#include "app/account/PostHogAnalyticsSink.h"
#include "app/shell/AppConfig.h"
#include "app/shell/Scheduler.h"

namespace harmolade {

namespace {

Q_LOGGING_CATEGORY(lcAnalytics, "org.harmolade.Harmolade.analytics")

const AnalyticsProperties& productionOnly() {
    static const AnalyticsProperties properties{{"environment", std::string("production")}};
    return properties;
}

}  // namespace

Analytics::Analytics(Settings& settings, const AppConfig& config)
    : settings_(settings), config_(config), sink_(std::make_shared<ConsoleAnalyticsSink>()) {}

Analytics::Analytics(Settings& settings, const AppConfig& config, QNetworkAccessManager& network, Scheduler& scheduler)
    : settings_(settings), config_(config), network_(&network), scheduler_(&scheduler),
      sink_(std::make_shared<ConsoleAnalyticsSink>()) {}

Analytics::Analytics(Settings& settings, const AppConfig& config, std::shared_ptr<AnalyticsSink> sink)
    : settings_(settings), config_(config), sink_(std::move(sink)), sinkHandedIn_(true) {}

Analytics::~Analytics() = default;

// A token of nothing but white space becomes empty, which start() treats as no token.
QString Analytics::projectToken(const AppConfig& config) { return config.analyticsToken.trimmed(); }

void Analytics::start() {
    if (started_) return;
    started_ = true;
    if (!sinkHandedIn_) {
        const QString token = projectToken(config_);
        if (token.isEmpty())
            ConsoleAnalyticsSink::print("[analytics] no PostHogProjectToken: events are only printed");
        else if (auto service = serviceSink(token))
            sink_ = std::move(service);
    }
    sink_->setPersonProperties(productionOnly());
    // With the flag stored first, a crash before the capture loses the event instead of sending it
    // again at the next start.
    if (!settings_.value(keys::analyticsFirstOpened)) {
        // Written before the event goes out, so it is sent at most once per installation.
        settings_.setValue(keys::analyticsFirstOpened, true);
        settings_.sync();
        sink_->capture(std::string(rawValue(AnalyticsEvent::appFirstOpened)), productionOnly());
    }
}

// Null means the host is unusable, and start() then keeps the printing sink. A bare host name
// without "https" or "http" in front has no scheme and is turned down.
std::shared_ptr<AnalyticsSink> Analytics::serviceSink(const QString& token) {
    const QUrl host(config_.analyticsHost.trimmed(), QUrl::StrictMode);
    if (!host.isValid() || (host.scheme() != QLatin1String("https") && host.scheme() != QLatin1String("http")) ||
        host.host().isEmpty()) {
        qCWarning(lcAnalytics) << "the analytics endpoint is not a web address: events are only printed";
        return nullptr;
    }
    // Network and scheduler are set together or not at all, so testing one is enough. The client
    // is built on references to them, which is why they are kept as members, declared before sink_
    // and so destroyed after it.
    if (!network_) {
        ownNetwork_ = std::make_unique<QNetworkAccessManager>();
        ownScheduler_ = std::make_unique<QtScheduler>();
        network_ = ownNetwork_.get();
        scheduler_ = ownScheduler_.get();
    }
    PostHogClient::Setup setup;
    setup.token = token;
    setup.host = host;
    setup.version = config_.version;
    setup.build = config_.build;
    return std::make_shared<PostHogAnalyticsSink>(
        std::make_unique<PostHogClient>(*network_, *scheduler_, settings_, std::move(setup)));
}

void Analytics::capture(AnalyticsEvent event, AnalyticsProperties properties) {
    // Overwrites a value the caller may have passed: {"environment": "test"} still goes out as
    // "production".
    properties["environment"] = std::string("production");
    sink_->capture(std::string(rawValue(event)), properties);
}

}  // namespace harmolade
