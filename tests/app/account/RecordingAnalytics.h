#pragma once
// Analytics for tests: an Analytics whose sink keeps every call instead of printing or sending it.
//
//     Settings settings(file); RecordingAnalytics analytics(settings);
//     thing.doSomething(analytics.analytics);
//     EXPECT_EQ(analytics.events(), (std::vector<std::string>{"song_added"}));

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/account/Analytics.h"
#include "app/shell/AppConfig.h"

namespace harmolade::test {

class RecordingAnalyticsSink final : public AnalyticsSink {
public:
    struct Call {
        enum class Kind { capture, person, identify, reset };
        Kind kind;
        std::string name;  // the event for capture, the id for identify
        AnalyticsProperties properties;
    };

    void capture(const std::string& event, const AnalyticsProperties& properties) override {
        add({Call::Kind::capture, event, properties});
    }
    void setPersonProperties(const AnalyticsProperties& properties) override {
        add({Call::Kind::person, {}, properties});
    }
    void identify(const std::string& distinctId) override { add({Call::Kind::identify, distinctId, {}}); }
    void reset() override { add({Call::Kind::reset, {}, {}}); }

    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

private:
    void add(Call call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

class RecordingAnalytics {
public:
    explicit RecordingAnalytics(Settings& settings, AppConfig config = {})
        : config_(std::move(config)), analytics(settings, config_, sink) {}

    // The names of the captured events, in order.
    std::vector<std::string> events() const {
        std::vector<std::string> names;
        for (const auto& call : sink->calls())
            if (call.kind == RecordingAnalyticsSink::Call::Kind::capture) names.push_back(call.name);
        return names;
    }
    // The properties of the last capture of that event; nothing when it was not captured.
    std::optional<AnalyticsProperties> lastProperties(const std::string& event) const {
        std::optional<AnalyticsProperties> found;
        for (const auto& call : sink->calls())
            if (call.kind == RecordingAnalyticsSink::Call::Kind::capture && call.name == event) found = call.properties;
        return found;
    }

private:
    AppConfig config_;

public:
    std::shared_ptr<RecordingAnalyticsSink> sink = std::make_shared<RecordingAnalyticsSink>();
    Analytics analytics;
};

}  // namespace harmolade::test
