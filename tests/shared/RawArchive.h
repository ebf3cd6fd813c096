#pragma once
// Archive entries written by hand, to hold what our own writer never makes: links, devices, hostile
// paths, damaged headers.

#include <cstddef>
#include <string>
#include <vector>

namespace harmolade::test {

struct RawEntry {
    std::string fields;  // after the prefix
    std::string blobs;

    static std::string u16(std::size_t v) { return std::string{char(v & 0xff), char(v >> 8)}; }
    static std::string path(const std::string& p) { return "PATP" + u16(p.size()) + p; }

    // A regular file; `extra` fields go before its data size.
    static RawEntry file(const std::string& p, const std::string& data, const std::string& extra = "") {
        return {"TYP1F" + path(p) + extra + "DATA" + u16(data.size()), data};
    }
    static RawEntry folder(const std::string& p) { return {"TYP1D" + path(p), ""}; }
    static RawEntry link(const std::string& p, const std::string& target) {
        return {"TYP1L" + path(p) + "LNKP" + u16(target.size()) + target, ""};
    }

    std::string bytes() const { return "AA01" + u16(6 + fields.size()) + fields + blobs; }
};

// The entries one after another, uncompressed.
inline std::string rawArchive(const std::vector<RawEntry>& entries) {
    std::string raw;
    for (const auto& e : entries) raw += e.bytes();
    return raw;
}

}  // namespace harmolade::test
