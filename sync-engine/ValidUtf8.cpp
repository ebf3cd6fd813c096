#include "sync-engine/ValidUtf8.h"

#include <cstdint>

namespace harmolade::engine {

std::string validUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t min = 0;
        if (lead < 0x80) length = 1;
        else if (lead >= 0xc2 && lead < 0xe0) length = 2, min = 0x80;
        else if (lead >= 0xe0 && lead < 0xf0) length = 3, min = 0x800;
        else if (lead >= 0xf0 && lead < 0xf5) length = 4, min = 0x10000;
        bool valid = length > 0 && i + length <= text.size();
        std::uint32_t code = length == 1 ? lead : lead & (0x7fu >> length);
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xc0) == 0x80;
            code = code << 6 | (next & 0x3fu);
        }
        if (valid && length > 1) valid = code >= min && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
        if (valid) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\xef\xbf\xbd";
            ++i;
        }
    }
    return out;
}

}  // namespace harmolade::engine
