/*
 * Starts from the built-in group and port, then lets each environment variable replace its own
 * value if it parses and is in range. The two are judged separately, so a bad port leaves a valid
 * group in force.
 */
#include "sync-engine/lookup/LookupSettings.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include <arpa/inet.h>

namespace harmolade::engine::lookup {

namespace {

constexpr char DEFAULT_GROUP[] = "239.255.72.83";
constexpr std::uint16_t DEFAULT_PORT = 47283;

bool inLocalScope(const in_addr& address) { return (ntohl(address.s_addr) >> 16) == ((239u << 8) | 255u); }

}  // namespace

LookupSettings LookupSettings::fromEnvironment() {
    LookupSettings settings;
    ::inet_pton(AF_INET, DEFAULT_GROUP, &settings.group);
    settings.port = DEFAULT_PORT;

    if (const char* group = std::getenv(GROUP_VARIABLE)) {
        in_addr address{};
        if (::inet_pton(AF_INET, group, &address) == 1 && inLocalScope(address)) settings.group = address;
    }
    if (const char* port = std::getenv(PORT_VARIABLE)) {
        const std::string_view text(port);
        unsigned value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text must be digits, so "47283x" is refused. Parsing into an unsigned lets
        // 70000 be seen as too large instead of wrapping to 4464.
        if (error == std::errc() && end == text.data() + text.size() && value >= 1 && value <= 65535)
            settings.port = static_cast<std::uint16_t>(value);
    }
    return settings;
}

}  // namespace harmolade::engine::lookup
