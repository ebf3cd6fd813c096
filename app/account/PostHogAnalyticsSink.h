#pragma once
// The sink of a build with an analytics project token: every call goes to the analytics client.

#include <memory>

#include "app/account/AnalyticsSink.h"
#include "app/account/PostHogClient.h"

namespace harmolade {

class PostHogAnalyticsSink final : public AnalyticsSink {
public:
    explicit PostHogAnalyticsSink(std::unique_ptr<PostHogClient> client);
    ~PostHogAnalyticsSink() override;

    void capture(const std::string& event, const AnalyticsProperties& properties) override;
    // The event "$set" with the whole map under "$set".
    void setPersonProperties(const AnalyticsProperties& properties) override;
    void identify(const std::string& distinctId) override;
    void reset() override;

    PostHogClient& client() const { return *client_; }

    static json::OrderedJson toJson(const AnalyticsProperties& properties);

private:
    std::unique_ptr<PostHogClient> client_;
};

}  // namespace harmolade
