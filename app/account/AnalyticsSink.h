#pragma once
// Where usage events end up: the analytics service, or a sink that only prints them. A sink is shared,
// never copied, and takes calls from any thread.

#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace harmolade {

// Text, a Boolean, an integer or a floating-point number.
using AnalyticsValue = std::variant<std::string, bool, std::int64_t, double>;
using AnalyticsProperties = std::map<std::string, AnalyticsValue>;

class AnalyticsSink {
public:
    virtual ~AnalyticsSink() = default;
    virtual void capture(const std::string& event, const AnalyticsProperties& properties) = 0;
    virtual void setPersonProperties(const AnalyticsProperties& properties) = 0;
    virtual void identify(const std::string& distinctId) = 0;
    virtual void reset() = 0;
};

// One line per call on standard output: "[analytics] <event>  key=value …".
class ConsoleAnalyticsSink final : public AnalyticsSink {
public:
    void capture(const std::string& event, const AnalyticsProperties& properties) override;
    void setPersonProperties(const AnalyticsProperties& properties) override;
    void identify(const std::string& distinctId) override;
    void reset() override;

    // "  a=1 b=true" with keys in ascending order; empty for no properties.
    static std::string suffix(const AnalyticsProperties& properties);
    // One whole line on standard output, never interleaved with another thread's.
    static void print(const std::string& line);
};

}  // namespace harmolade
