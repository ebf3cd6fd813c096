#include "app/account/AnalyticsSink.h"

#include <charconv>
#include <cstdio>
#include <mutex>

namespace harmolade {

namespace {

std::string plainText(const AnalyticsValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
    if (const auto* whole = std::get_if<std::int64_t>(&value)) return std::to_string(*whole);
    const double number = std::get<double>(value);
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
    std::string written(buffer, end);
    if (written.find_first_of(".eEn") == std::string::npos) written += ".0";  // 2 is written 2.0
    return written;
}

void printLine(const std::string& line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

std::string ConsoleAnalyticsSink::suffix(const AnalyticsProperties& properties) {
    if (properties.empty()) return {};
    std::string text = " ";
    for (const auto& [key, value] : properties) text += " " + key + "=" + plainText(value);
    return text;
}

void ConsoleAnalyticsSink::capture(const std::string& event, const AnalyticsProperties& properties) {
    printLine("[analytics] " + event + suffix(properties));
}

void ConsoleAnalyticsSink::setPersonProperties(const AnalyticsProperties& properties) {
    printLine("[analytics] person" + suffix(properties));
}

void ConsoleAnalyticsSink::identify(const std::string& distinctId) { printLine("[analytics] identify " + distinctId); }

void ConsoleAnalyticsSink::reset() { printLine("[analytics] reset"); }

}  // namespace harmolade
