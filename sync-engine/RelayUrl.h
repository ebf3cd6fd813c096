#pragma once
// The address of a relay server: an absolute URL, kept in the normalised text form of our URL parser
// (uriparser: scheme and host in lower case, percent-encodings tidied, dot segments removed).

#include <compare>
#include <string>
#include <string_view>

#include "sync-engine/Expected.h"

namespace harmolade::engine {

class RelayUrl {
public:
    // Fails with the parser's reason when the text is not an absolute URL.
    static Expected<RelayUrl> parse(std::string_view text);

    const std::string& text() const { return text_; }

    // Byte for byte, as the address writer orders them.
    auto operator<=>(const RelayUrl&) const = default;

private:
    explicit RelayUrl(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

}  // namespace harmolade::engine
