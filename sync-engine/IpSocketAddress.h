#pragma once
// A UDP socket address at which a device can be reached directly.
//
// Text form: IPv4 as "a.b.c.d:port"; IPv6 as "[address]:port" with the address in its standard
// compressed form, and "%<scope id>" inside the brackets when the scope id is not 0.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace harmolade::engine {

struct IpSocketAddress {
    enum class Family : std::uint8_t { V4, V6 };

    // Members in the order addresses sort: IPv4 before IPv6, then address, port and scope id.
    Family family = Family::V4;
    std::array<std::uint8_t, 16> address{};  // network byte order; IPv4 uses the first 4
    std::uint16_t port = 0;
    std::uint32_t scopeId = 0;  // IPv6 only

    static std::optional<IpSocketAddress> parse(std::string_view text);
    std::string text() const;

    auto operator<=>(const IpSocketAddress&) const = default;
};

}  // namespace harmolade::engine
