#include "core/WhiteSpace.h"

#include <cstddef>

namespace harmolade {

namespace {

// The code point of the sequence at text[at], its length in `length`; none (0 length) when the
// bytes there are not a well-formed sequence. White space never needs more than three bytes.
char32_t decodeAt(std::string_view text, std::size_t at, std::size_t& length) {
    length = 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    std::size_t count = 0;
    char32_t c = 0;
    if ((lead & 0xE0) == 0xC0) {
        count = 2;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 3;
        c = lead & 0x0F;
    } else {
        return 0;
    }
    if (at + count > text.size()) return 0;
    for (std::size_t i = 1; i < count; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    if (c < (count == 2 ? 0x80U : 0x800U)) return 0;  // an overlong form is not well formed
    length = count;
    return c;
}

bool whiteSpaceAt(std::string_view text, std::size_t at, std::size_t& length) {
    const char32_t c = decodeAt(text, at, length);
    return length > 0 && isWhiteSpace(c);
}

}  // namespace

bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view trimmedWhiteSpace(std::string_view text) {
    std::size_t begin = 0;
    std::size_t length = 0;
    while (begin < text.size() && whiteSpaceAt(text, begin, length)) begin += length;
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the lead byte of the last character (at most three bytes for white space).
        std::size_t at = end - 1;
        while (at > begin && end - at < 3 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
        if (!whiteSpaceAt(text, at, length) || at + length != end) break;
        end = at;
    }
    return text.substr(begin, end - begin);
}

std::vector<std::string_view> splitAtWhiteSpace(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t pieceStart = 0;
    std::size_t at = 0;
    std::size_t length = 0;
    while (at < text.size()) {
        if (whiteSpaceAt(text, at, length)) {
            if (at > pieceStart) pieces.push_back(text.substr(pieceStart, at - pieceStart));
            at += length;
            pieceStart = at;
        } else {
            ++at;
        }
    }
    if (text.size() > pieceStart) pieces.push_back(text.substr(pieceStart));
    return pieces;
}

}  // namespace harmolade
