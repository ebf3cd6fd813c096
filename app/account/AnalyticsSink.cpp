/*
 * Turns each sink call into one line of text on standard output. The calls share suffix(), which
 * flattens the properties through plainText(), and print(), which does the writing.
 */
#include "app/account/AnalyticsSink.h"

#include <cstdio>
#include <mutex>

#include "core/NumberText.h"

namespace harmolade {

namespace {

std::string plainText(const AnalyticsValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
    if (const auto* whole = std::get_if<std::int64_t>(&value)) return std::to_string(*whole);
    // The three tests above leave double as the one remaining alternative; a type added to
    // AnalyticsValue needs its own test before this line, or std::get throws for it.
    return numberText(std::get<double>(value));  // 2 is written 2.0
}

}  // namespace

void ConsoleAnalyticsSink::print(const std::string& line) {
    // Static, so every sink and every direct caller of print() waits on the same lock.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string ConsoleAnalyticsSink::suffix(const AnalyticsProperties& properties) {
    if (properties.empty()) return {};
    std::string text = " ";
    for (const auto& [key, value] : properties) text += " " + key + "=" + plainText(value);
    return text;
}

void ConsoleAnalyticsSink::capture(const std::string& event, const AnalyticsProperties& properties) {
    print("[analytics] " + event + suffix(properties));
}

void ConsoleAnalyticsSink::setPersonProperties(const AnalyticsProperties& properties) {
    print("[analytics] person" + suffix(properties));
}

void ConsoleAnalyticsSink::identify(const std::string& distinctId) { print("[analytics] identify " + distinctId); }

void ConsoleAnalyticsSink::reset() { print("[analytics] reset"); }

}  // namespace harmolade
