#pragma once
// One Apple Archive entry header: "AA01" (or the older "YAA1"), the header size (16-bit little-endian,
// counting from the magic), then fields. A field is a three-letter key and a type letter:
//   '*' flag (no value); '1' '2' '4' '8' unsigned integer of that many bytes; 'P' string (16-bit length,
//   then the bytes); 'S' seconds (8 bytes) or 'T' seconds and nanoseconds (8 + 4 bytes); 'F'–'J' hashes of
//   4, 20, 32, 48 or 64 bytes; 'A' 'B' 'C' blobs whose size (2, 4 or 8 bytes) is in the header and whose
//   bytes follow the header, in the order of their fields. All numbers are little-endian.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/Result.h"

namespace harmolade::archive {

inline constexpr std::size_t kEntryPrefixSize = 6;  // magic and header size

enum class EntryType : char {
    regularFile = 'F',
    directory = 'D',
    symbolicLink = 'L',
    fifo = 'P',
    characterDevice = 'C',
    blockDevice = 'B',
    socket = 'S',
    whiteout = 'W',
    door = 'R',
    port = 'T',
    metadata = 'M',
};

struct Timestamp {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    bool operator==(const Timestamp&) const = default;
};

struct Blob {
    std::string key;
    std::uint64_t size = 0;
};

struct Entry {
    std::optional<char> type;  // the TYP letter, as stored
    std::optional<std::string> path;
    std::optional<std::uint32_t> mode;
    std::optional<Timestamp> modified;
    bool hardLink = false;  // a member of a hard-link cluster (HLC field)
    std::vector<Blob> blobs;  // in the order their bytes follow the header

    // Size of the file's data, or nullopt when the entry has none.
    std::optional<std::uint64_t> dataSize() const;
};

// The header of a regular file or directory with the fields TYP, PAT, MOD, MTM and (files) DAT.
// Fails when the path does not fit a header.
Result<std::vector<std::uint8_t>> encodeEntryHeader(EntryType type, const std::string& path, std::uint32_t mode,
                                                    Timestamp modified, std::optional<std::uint64_t> dataSize);

// The header size announced by the six prefix bytes, or an error when they are not an entry's.
Result<std::size_t> entryHeaderSize(std::span<const std::uint8_t, kEntryPrefixSize> prefix);
// Parses a whole header (prefix included).
Result<Entry> decodeEntryHeader(std::span<const std::uint8_t> header);

}  // namespace harmolade::archive
