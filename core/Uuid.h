#pragma once
// A 128-bit identifier; written as upper-case 8-4-4-4-12 text, read in either case.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace harmolade {

class Uuid {
public:
    Uuid() = default;  // all zero
    explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

    static Uuid random();  // version 4
    static std::optional<Uuid> parse(std::string_view text);

    std::string toString() const;  // upper case
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }
    bool isNull() const;

    auto operator<=>(const Uuid&) const = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace harmolade

template <>
struct std::hash<harmolade::Uuid> {
    std::size_t operator()(const harmolade::Uuid& u) const noexcept;
};
