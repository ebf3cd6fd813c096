/*
 * Converts archive entry headers between their byte form and the Entry structure.
 * encodeEntryHeader appends fields one after another and fills in the total size last. Reading
 * goes in two steps: entryHeaderSize takes the six prefix bytes and tells the caller how many
 * bytes to gather, then decodeEntryHeader walks the fields of the complete header. Blob bytes are
 * not touched here; only their keys and sizes are kept. Malformed input comes back as a decode
 * error.
 */
#include "shared/archive/ArchiveEntry.h"

#include <cstring>

#include "shared/archive/ByteStream.h"

namespace harmolade::archive {

namespace {

// Writes the lowest byte first: 0x1234 in two bytes becomes 34 12. Higher bits that don't fit are
// dropped, so callers must bound or mask v beforehand.
void appendLittleEndian(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint64_t littleEndian(const std::uint8_t* p, std::size_t bytes) {
    std::uint64_t v = 0;
    // Starts at the last, most significant byte: 34 12 gives 0x12, then 0x1234.
    for (std::size_t i = bytes; i-- > 0;) v = v << 8 | p[i];
    return v;
}

void appendKey(std::vector<std::uint8_t>& out, const char* key, char type) {
    out.insert(out.end(), key, key + 3);
    out.push_back(static_cast<std::uint8_t>(type));
}

Error malformed(const std::string& what) { return archiveError(ErrorCode::decode, "Malformed archive entry: " + what); }

}  // namespace

// The first DAT counts, which is also the one the extractor writes. An empty file gives 0, not
// nullopt.
std::optional<std::uint64_t> Entry::dataSize() const {
    for (const Blob& b : blobs)
        if (b.key == "DAT") return b.size;
    return std::nullopt;
}

Result<std::vector<std::uint8_t>> encodeEntryHeader(EntryType type, const std::string& path, std::uint32_t mode,
                                                    Timestamp modified, std::optional<std::uint64_t> dataSize) {
    std::vector<std::uint8_t> h = {'A', 'A', '0', '1', 0, 0};
    appendKey(h, "TYP", '1');
    h.push_back(static_cast<std::uint8_t>(type));
    if (path.size() > 0xffff) return archiveError(ErrorCode::decode, "A path is too long for the archive.");
    appendKey(h, "PAT", 'P');
    appendLittleEndian(h, path.size(), 2);
    h.insert(h.end(), path.begin(), path.end());
    appendKey(h, "MOD", '2');
    appendLittleEndian(h, mode & 0xffff, 2);
    // Whole seconds are written without nanoseconds.
    appendKey(h, "MTM", modified.nanoseconds == 0 ? 'S' : 'T');
    appendLittleEndian(h, static_cast<std::uint64_t>(modified.seconds), 8);
    if (modified.nanoseconds != 0) appendLittleEndian(h, modified.nanoseconds, 4);
    if (dataSize) {
        // The smallest type that holds the size: 65,535 bytes take 'A', 65,536 take 'B' and 4 GiB
        // take 'C'.
        const char blobType = *dataSize <= 0xffff ? 'A' : *dataSize <= 0xffffffffu ? 'B' : 'C';
        appendKey(h, "DAT", blobType);
        appendLittleEndian(h, *dataSize, blobType == 'A' ? 2 : blobType == 'B' ? 4 : 8);
    }
    // The path limit above is not enough, because the other fields share the 16-bit total: a
    // directory with whole seconds uses 35 bytes besides its path, leaving 65,500 for it.
    if (h.size() > 0xffff) return archiveError(ErrorCode::decode, "A path is too long for the archive.");
    h[4] = static_cast<std::uint8_t>(h.size());
    h[5] = static_cast<std::uint8_t>(h.size() >> 8);
    return h;
}

Result<std::size_t> entryHeaderSize(std::span<const std::uint8_t, kEntryPrefixSize> prefix) {
    const bool magic = std::memcmp(prefix.data(), "AA01", 4) == 0 || std::memcmp(prefix.data(), "YAA1", 4) == 0;
    if (!magic) return malformed("no entry header where one should start");
    const std::size_t size = prefix[4] | std::size_t(prefix[5]) << 8;
    // ArchiveDecoder::next subtracts the prefix size from this result, which would wrap around
    // below six.
    if (size < kEntryPrefixSize) return malformed("header size too small");
    return size;
}

Result<Entry> decodeEntryHeader(std::span<const std::uint8_t> header) {
    if (header.size() < kEntryPrefixSize) return malformed("truncated header");
    auto size = entryHeaderSize(header.first<kEntryPrefixSize>());
    if (!size) return size.error();
    if (*size != header.size()) return malformed("header size mismatch");

    Entry entry;
    std::size_t at = kEntryPrefixSize;
    while (at < header.size()) {
        if (header.size() - at < 4) return malformed("truncated field key");
        const std::string key(reinterpret_cast<const char*>(header.data() + at), 3);
        const char type = static_cast<char>(header[at + 3]);
        at += 4;
        const std::size_t left = header.size() - at;
        const std::uint8_t* value = header.data() + at;
        std::size_t length = 0;
        switch (type) {
        case '*': length = 0; break;
        case '1': case '2': case '4': case '8': length = static_cast<std::size_t>(type - '0'); break;
        case 'A': length = 2; break;
        case 'B': length = 4; break;
        case 'C': length = 8; break;
        case 'S': length = 8; break;
        case 'T': length = 12; break;
        case 'F': length = 4; break;
        case 'G': length = 20; break;
        case 'H': length = 32; break;
        case 'I': length = 48; break;
        case 'J': length = 64; break;
        case 'P':
            if (left < 2) return malformed("truncated string");
            length = 2 + (value[0] | std::size_t(value[1]) << 8);
            break;
        // Without a known type the length is unknown too, so the next field can't be found. An
        // unknown key with a known type is merely stepped over.
        default: return malformed("unknown field type");
        }
        if (length > left) return malformed("field runs past the header");

        // Blobs are recorded under any key, because their bytes follow the header and must be
        // consumed to reach the next entry.
        if (type == 'A' || type == 'B' || type == 'C') {
            entry.blobs.push_back(Blob{key, littleEndian(value, length)});
        } else if (key == "TYP" && type == '1') {
            entry.type = static_cast<char>(value[0]);
        } else if (key == "PAT" && type == 'P') {
            entry.path = std::string(reinterpret_cast<const char*>(value + 2), length - 2);
        } else if (key == "MOD" && type >= '1' && type <= '8') {
            entry.mode = static_cast<std::uint32_t>(littleEndian(value, length));
        } else if (key == "MTM" && (type == 'S' || type == 'T')) {
            entry.modified = Timestamp{static_cast<std::int64_t>(littleEndian(value, 8)),
                                       type == 'T' ? static_cast<std::uint32_t>(littleEndian(value + 8, 4)) : 0u};
        } else if (key == "HLC") {
            entry.hardLink = true;
        }
        at += length;
    }
    return entry;
}

}  // namespace harmolade::archive
