#include "app/account/Analytics.h"

#include "app/account/AccountSettings.h"
#include "app/shell/AppConfig.h"

namespace harmolade {

namespace {

const AnalyticsProperties& productionOnly() {
    static const AnalyticsProperties properties{{"environment", std::string("production")}};
    return properties;
}

}  // namespace

Analytics::Analytics(Settings& settings, const AppConfig& config)
    : Analytics(settings, config, std::make_shared<ConsoleAnalyticsSink>()) {}

Analytics::Analytics(Settings& settings, const AppConfig& config, std::shared_ptr<AnalyticsSink> sink)
    : settings_(settings), config_(config), sink_(std::move(sink)) {}

void Analytics::start() {
    if (started_) return;
    started_ = true;
    sink_->setPersonProperties(productionOnly());
    if (!settings_.value(keys::analyticsFirstOpened)) {
        // Written before the event goes out, so it is sent at most once per installation.
        settings_.setValue(keys::analyticsFirstOpened, true);
        settings_.sync();
        sink_->capture(std::string(rawValue(AnalyticsEvent::appFirstOpened)), productionOnly());
    }
}

void Analytics::capture(AnalyticsEvent event, AnalyticsProperties properties) {
    properties["environment"] = std::string("production");
    sink_->capture(std::string(rawValue(event)), properties);
}

}  // namespace harmolade
