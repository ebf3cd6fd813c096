#pragma once
// What every record reader must do with any text: refuse it with a message, or read a record that
// writes out and reads back as the same record. Anything else stops the fuzzer.

#include <cstdlib>
#include <string_view>

namespace harmolade::fuzz {

template <class Decode, class Encode>
void checkRoundTrip(std::string_view text, Decode decode, Encode encode) {
    auto read = decode(text);
    if (!read) {
        if (read.error().message.empty()) std::abort();
        return;
    }
    auto written = encode(*read);
    if (!written) std::abort();
    auto again = decode(*written);
    if (!again || !(*again == *read)) std::abort();
}

inline std::string_view textOf(const unsigned char* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace harmolade::fuzz
