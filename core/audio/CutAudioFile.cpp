#include "core/audio/CutAudioFile.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace harmolade {

namespace {

// Reads a file at any offset through one buffer, so walking its headers from start to end reads
// each byte about once.
class FileBytes {
public:
    explicit FileBytes(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        struct stat info {};
        if (fd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) size_ = static_cast<std::uint64_t>(info.st_size);
    }
    ~FileBytes() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    std::uint64_t size() const { return size_; }

    // `count` bytes at `offset`, or nothing when the file ends before them.
    const unsigned char* at(std::uint64_t offset, std::size_t count) {
        if (count > kWindow || offset + count > size_) return nullptr;
        if (offset < start_ || offset + count > start_ + filled_) {
            buffer_.resize(kWindow);
            const ssize_t got = ::pread(fd_, buffer_.data(), kWindow, static_cast<off_t>(offset));
            if (got < static_cast<ssize_t>(count)) return nullptr;
            start_ = offset;
            filled_ = static_cast<std::size_t>(got);
        }
        return buffer_.data() + (offset - start_);
    }

    bool startsWith(std::uint64_t offset, const char* text) {
        const std::size_t length = std::strlen(text);
        const unsigned char* bytes = at(offset, length);
        return bytes && std::memcmp(bytes, text, length) == 0;
    }

private:
    static constexpr std::size_t kWindow = 1 << 20;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::vector<unsigned char> buffer_;
    std::uint64_t start_ = 0;
    std::size_t filled_ = 0;
};

std::uint32_t littleEndian32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint32_t bigEndian32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

// A WAV file: FFmpeg takes the frames that are there as the whole recording, so the data chunk's
// stated size is compared with the bytes the file holds.
bool isCutWave(FileBytes& file) {
    if (!file.startsWith(0, "RIFF") || !file.startsWith(8, "WAVE")) return false;
    std::uint64_t at = 12;
    for (;;) {
        const unsigned char* chunk = file.at(at, 8);
        if (!chunk) return false;
        const std::uint32_t size = littleEndian32(chunk + 4);
        const std::uint64_t start = at + 8;
        if (std::memcmp(chunk, "data", 4) == 0) {
            // 0 and 0xFFFFFFFF are written by streaming writers that never came back to fill it in.
            if (size == 0 || size == 0xFFFFFFFFu) return false;
            return start + size > file.size();
        }
        if (start + size + (size & 1) > file.size()) return false;
        at = start + size + (size & 1);
    }
}

// An Ogg file: pages from the first byte to the last, and every logical stream ends with a page
// marked as its end. Encoders write that page last; a cut file lacks it or ends inside a page.
bool isCutOgg(FileBytes& file) {
    if (!file.startsWith(0, "OggS")) return false;
    std::map<std::uint32_t, bool> ended;  // serial number → its end page seen
    std::uint64_t at = 0;
    while (at < file.size()) {
        const unsigned char* header = file.at(at, 27);
        if (!header) return true;  // a page header cut off
        if (std::memcmp(header, "OggS", 4) != 0) return false;  // not followed any further
        const std::uint8_t flags = header[5];
        const std::uint32_t serial = littleEndian32(header + 14);
        const std::size_t segments = header[26];
        const unsigned char* lacing = file.at(at + 27, segments);
        if (!lacing) return true;
        std::uint64_t body = 0;
        for (std::size_t i = 0; i < segments; ++i) body += lacing[i];
        at += 27 + segments + body;
        if (at > file.size()) return true;  // the page's body cut off
        ended[serial] = ended[serial] || (flags & 0x04) != 0;
    }
    for (const auto& [serial, end] : ended)
        if (!end) return true;
    return false;
}

struct MpegFrame {
    std::uint32_t length = 0;
    int version = 0;  // 3: MPEG 1, 2: MPEG 2, 0: MPEG 2.5
    bool mono = false;
    bool checksum = false;
};

// An MPEG audio frame header (layer I, II or III); nothing for a free-format bit rate or anything else.
std::optional<MpegFrame> mpegFrame(const unsigned char* h) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return std::nullopt;
    const int version = (h[1] >> 3) & 3;
    const int layer = (h[1] >> 1) & 3;  // 3: I, 2: II, 1: III
    const int bitRateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    if (version == 1 || layer == 0 || bitRateIndex == 0 || bitRateIndex == 15 || rateIndex == 3) return std::nullopt;
    static constexpr std::array<std::array<int, 15>, 5> kBitRates = {{
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG 1, layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG 1, layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG 1, layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG 2 and 2.5, layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG 2 and 2.5, layers II, III
    }};
    static constexpr std::array<std::array<int, 3>, 4> kRates = {{
        {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}}};
    const bool mpeg1 = version == 3;
    const int table = mpeg1 ? 3 - layer : (layer == 3 ? 3 : 4);
    const std::int64_t bitRate = kBitRates[static_cast<std::size_t>(table)][static_cast<std::size_t>(bitRateIndex)] * 1000;
    const std::int64_t rate = kRates[static_cast<std::size_t>(version)][static_cast<std::size_t>(rateIndex)];
    const int padding = (h[2] >> 1) & 1;
    std::int64_t length = 0;
    if (layer == 3) length = (12 * bitRate / rate + padding) * 4;
    else if (layer == 1 && !mpeg1) length = 72 * bitRate / rate + padding;
    else length = 144 * bitRate / rate + padding;
    if (length < 4) return std::nullopt;
    return MpegFrame{static_cast<std::uint32_t>(length), version, (h[3] >> 6) == 3, (h[1] & 1) == 0};
}

// The frames the first frame's Xing/Info or VBRI header counts (not counting itself), if it has one.
std::optional<std::uint32_t> countedFrames(FileBytes& file, std::uint64_t at, const MpegFrame& frame) {
    const std::uint64_t sideInfo = frame.version == 3 ? (frame.mono ? 17 : 32) : (frame.mono ? 9 : 17);
    const std::uint64_t xing = at + 4 + (frame.checksum ? 2 : 0) + sideInfo;
    if (file.startsWith(xing, "Xing") || file.startsWith(xing, "Info")) {
        const unsigned char* fields = file.at(xing + 4, 8);
        if (fields && (bigEndian32(fields) & 1) != 0) return bigEndian32(fields + 4);
        return std::nullopt;
    }
    if (file.startsWith(at + 36, "VBRI")) {
        if (const unsigned char* frames = file.at(at + 36 + 14, 4)) return bigEndian32(frames);
    }
    return std::nullopt;
}

// Where the frames end: the file's end, less an APE tag and an ID3v1 tag written after them.
std::uint64_t endOfFrames(FileBytes& file) {
    std::uint64_t end = file.size();
    if (end >= 128 && file.startsWith(end - 128, "TAG")) end -= 128;
    if (end >= 32 && file.startsWith(end - 32, "APETAGEX")) {
        if (const unsigned char* footer = file.at(end - 32, 32)) {
            const std::uint64_t size = littleEndian32(footer + 12) + ((littleEndian32(footer + 20) & 0x80000000u) ? 32 : 0);
            if (size <= end) end -= size;
        }
    }
    return end;
}

// An MP3 file: frames one after the other from the first to the end of the file.
bool isCutMpegAudio(FileBytes& file) {
    std::uint64_t at = 0;
    // ID3v2 tags before the first frame: a 10-byte header with a sync-safe size, and maybe a footer.
    while (file.startsWith(at, "ID3")) {
        const unsigned char* tag = file.at(at, 10);
        if (!tag) return false;
        const std::uint64_t size = (std::uint64_t(tag[6] & 0x7F) << 21) | (std::uint64_t(tag[7] & 0x7F) << 14) |
                                   (std::uint64_t(tag[8] & 0x7F) << 7) | std::uint64_t(tag[9] & 0x7F);
        at += 10 + size + ((tag[5] & 0x10) ? 10 : 0);
    }
    const unsigned char* header = file.at(at, 4);
    if (!header) return false;
    const auto first = mpegFrame(header);
    // Two frames in a row, or it is no MPEG audio this walk can follow.
    if (!first) return false;
    const unsigned char* second = file.at(at + first->length, 4);
    if (second && !mpegFrame(second)) return false;

    const auto counted = countedFrames(file, at, *first);
    const std::uint64_t end = endOfFrames(file);
    std::uint64_t frames = 0;
    while (at < end) {
        header = file.at(at, 4);
        if (!header) return true;  // a frame header cut off
        const auto frame = mpegFrame(header);
        if (!frame) return false;  // junk: not followed any further
        if (at + frame->length > end) return true;  // the last frame cut off
        at += frame->length;
        ++frames;
    }
    // The counted frames do not include the header's own.
    return counted && frames < std::uint64_t(*counted) + 1;
}

}  // namespace

bool isCutAudioFile(const std::filesystem::path& file) {
    FileBytes bytes(file);
    if (bytes.size() == 0) return false;
    return isCutWave(bytes) || isCutOgg(bytes) || isCutMpegAudio(bytes);
}

}  // namespace harmolade
