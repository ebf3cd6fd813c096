/*
 * Passes analytics calls on to the client it owns, turning property maps into JSON objects on the
 * way; person properties travel as an ordinary captured event.
 */
#include "app/account/PostHogAnalyticsSink.h"

#include <cmath>

namespace harmolade {

PostHogAnalyticsSink::PostHogAnalyticsSink(std::unique_ptr<PostHogClient> client) : client_(std::move(client)) {}

PostHogAnalyticsSink::~PostHogAnalyticsSink() = default;

json::OrderedJson PostHogAnalyticsSink::toJson(const AnalyticsProperties& properties) {
    json::OrderedJson object = json::OrderedJson::object();
    for (const auto& [key, value] : properties) {
        // Each value is written as the type it holds, so a number stays a JSON number and a flag a
        // JSON boolean. A non-finite double is first written like the others and then erased
        // again.
        std::visit([&object, &key = key](const auto& v) { object[key] = v; }, value);
        // JSON has no NaN or infinity: such a measurement is left out rather than sent as null.
        if (const auto* number = std::get_if<double>(&value); number && !std::isfinite(*number)) object.erase(key);
    }
    return object;
}

void PostHogAnalyticsSink::capture(const std::string& event, const AnalyticsProperties& properties) {
    client_->capture(event, toJson(properties));
}

void PostHogAnalyticsSink::setPersonProperties(const AnalyticsProperties& properties) {
    client_->capture("$set", json::OrderedJson{{"$set", toJson(properties)}});
}

void PostHogAnalyticsSink::identify(const std::string& distinctId) { client_->identify(distinctId); }

void PostHogAnalyticsSink::reset() { client_->reset(); }

}  // namespace harmolade
