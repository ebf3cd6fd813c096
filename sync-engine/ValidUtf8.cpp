/*
 * Checks and repairs UTF-8 one sequence at a time. Both public functions step through the text by
 * the lengths sequenceLength reports, so a text that isValidUtf8 accepts comes out of validUtf8
 * unchanged.
 */
#include "sync-engine/ValidUtf8.h"

#include <cstdint>

namespace harmolade::engine {

namespace {

// The length of the valid UTF-8 sequence that starts at `i`, or 0 if none does.
std::size_t sequenceLength(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t min = 0;
    if (lead < 0x80) return 1;
    // Leads 0x80 to 0xbf are continuation bytes, and 0xc0 and 0xc1 could start nothing but
    // overlong forms, so they leave length at 0.
    if (lead >= 0xc2 && lead < 0xe0) length = 2, min = 0x80;
    else if (lead >= 0xe0 && lead < 0xf0) length = 3, min = 0x800;
    else if (lead >= 0xf0 && lead < 0xf5) length = 4, min = 0x10000;
    if (length == 0 || i + length > text.size()) return 0;
    // Keeps the lead's payload bits: the mask is 0x1f, 0x0f or 0x07 for lengths 2, 3 and 4. For e2
    // 82 ac the code grows from 0x2 to 0x82 to 0x20ac.
    std::uint32_t code = lead & (0x7fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xc0) != 0x80) return 0;
        code = code << 6 | (next & 0x3fu);
    }
    const bool valid = code >= min && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
    return valid ? length : 0;
}

}  // namespace

std::string validUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = sequenceLength(text, i);
        if (length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\xef\xbf\xbd";
            // Moves on a single byte, so a valid sequence right after a bad byte is still found. A
            // text ending in a cut-off e2 82 gets two replacements.
            ++i;
        }
    }
    return out;
}

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // Runs of ASCII, the common case, skip the sequence decoding.
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = sequenceLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

}  // namespace harmolade::engine
