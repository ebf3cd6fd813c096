/*
 * Parses and prints socket addresses. Parsing splits the text into host, optional scope id and
 * port, checks the numbers itself and leaves the host to inet_pton; text() puts the same parts
 * together again.
 */
#include "sync-engine/IpSocketAddress.h"

#include <cstring>

#include <arpa/inet.h>

namespace harmolade::engine {

namespace {

// Decimal digits only, no sign, at most `maxDigits` of them, within `max`.
template <class Number>
std::optional<Number> decimal(std::string_view text, std::size_t maxDigits, std::uint64_t max) {
    // The callers allow at most 10 digits, so the 64-bit sum can't overflow before it is compared
    // with max. Leading zeros count as digits: "00080" is 80.
    if (text.empty() || text.size() > maxDigits) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > max) return std::nullopt;
    return static_cast<Number>(value);
}

}  // namespace

std::optional<IpSocketAddress> IpSocketAddress::parse(std::string_view text) {
    IpSocketAddress result;
    std::string_view host;
    std::string_view rest;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        // In "[::1]:80" the bracket closes at index 4, so host is "::1" and rest is ":80".
        host = text.substr(1, close - 1);
        rest = text.substr(close + 1);
        if (const auto percent = host.find('%'); percent != std::string_view::npos) {
            // Scope ids are numeric only; an interface name such as "%eth0" is refused.
            const auto scope = decimal<std::uint32_t>(host.substr(percent + 1), 10, 0xffffffffu);
            if (!scope) return std::nullopt;
            result.scopeId = *scope;
            host = host.substr(0, percent);
        }
        result.family = Family::V6;
    } else {
        // An IPv6 address without brackets also comes here: "::1:80" gives the host "::1", which
        // inet_pton refuses as IPv4.
        const auto colon = text.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host = text.substr(0, colon);
        rest = text.substr(colon);
        result.family = Family::V4;
    }
    if (rest.empty() || rest.front() != ':') return std::nullopt;
    const auto port = decimal<std::uint16_t>(rest.substr(1), 5, 0xffff);
    if (!port) return std::nullopt;
    result.port = *port;

    // inet_pton needs a zero-terminated string, which a view isn't. INET6_ADDRSTRLEN includes the
    // terminator, so a shorter host leaves room for it.
    if (host.size() >= INET6_ADDRSTRLEN) return std::nullopt;
    char terminated[INET6_ADDRSTRLEN] = {};
    std::memcpy(terminated, host.data(), host.size());
    const int family = result.family == Family::V4 ? AF_INET : AF_INET6;
    // IPv4 fills only the first 4 bytes; the other 12 stay zero, which comparison relies on.
    if (inet_pton(family, terminated, result.address.data()) != 1) return std::nullopt;
    return result;
}

std::string IpSocketAddress::text() const {
    char host[INET6_ADDRSTRLEN] = {};
    if (family == Family::V4) {
        inet_ntop(AF_INET, address.data(), host, sizeof host);
        return std::string(host) + ":" + std::to_string(port);
    }
    inet_ntop(AF_INET6, address.data(), host, sizeof host);
    std::string text = "[" + std::string(host);
    if (scopeId != 0) text += "%" + std::to_string(scopeId);
    return text + "]:" + std::to_string(port);
}

}  // namespace harmolade::engine
