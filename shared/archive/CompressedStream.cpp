/*
 * Cuts a byte stream into blocks, packs them with LZFSE and reads them back. The sink gathers
 * bytes in block_ and sends each full block on through flushBlock; close must follow the last
 * write, or the remainder is lost and an empty stream gets no header. The source checks the stream
 * header in open, then read copies out of block_ and calls nextBlock when it is used up. Both hold
 * a reference to the stream beneath them, which must outlive them.
 */
#include "shared/archive/CompressedStream.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace harmolade::archive {

namespace {

constexpr std::array<std::uint8_t, 4> kMagic = {'p', 'b', 'z', 'e'};

void appendBigEndian(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint64_t bigEndian(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
    return v;
}

Error damaged(const std::string& what) { return archiveError(ErrorCode::decompress, what); }

}  // namespace

LzfseCompressionSink::LzfseCompressionSink(ByteSink& out, std::size_t blockSize) : out_(out), blockSize_(blockSize) {
    block_.reserve(blockSize_);
}

Result<void> LzfseCompressionSink::write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // With a block size above zero, n is at least 1, because a full block is flushed at once.
        // With blocks of 4, writing 10 bytes flushes twice and leaves 2 in block_.
        const std::size_t n = std::min(bytes.size(), blockSize_ - block_.size());
        block_.insert(block_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        bytes = bytes.subspan(n);
        if (block_.size() == blockSize_) {
            if (auto r = flushBlock(); !r) return r;
        }
    }
    return {};
}

Result<void> LzfseCompressionSink::close() {
    // After an exact multiple of the block size nothing is left to write. An empty stream still
    // gets its 12-byte header, which the source's open requires.
    if (!block_.empty() || !started_) return flushBlock();
    return {};
}

Result<void> LzfseCompressionSink::flushBlock() {
    std::vector<std::uint8_t> header;
    if (!started_) {
        header.insert(header.end(), kMagic.begin(), kMagic.end());
        appendBigEndian(header, blockSize_);
        started_ = true;
        if (block_.empty()) return out_.write(header);
    }
    packed_.clear();
    encoder_.encode(block_, packed_);
    // A stored size equal to the raw size means "raw", so a block that does not shrink is stored as it is.
    const bool raw = packed_.size() >= block_.size();
    appendBigEndian(header, block_.size());
    // Of 1000 raw bytes, 999 packed ones are stored packed, while 1000 or more are dropped for the
    // raw bytes. Equal sizes must go out raw, since nextBlock does not decode them.
    appendBigEndian(header, raw ? block_.size() : packed_.size());
    if (auto r = out_.write(header); !r) return r;
    auto r = out_.write(raw ? block_ : packed_);
    block_.clear();
    return r;
}

Result<std::unique_ptr<LzfseDecompressionSource>> LzfseDecompressionSource::open(ByteSource& in) {
    std::array<std::uint8_t, 12> header{};
    auto n = in.read(header.data(), header.size());
    if (!n) return n.error();
    if (*n != header.size() || !std::equal(kMagic.begin(), kMagic.end(), header.begin()))
        return damaged("The stream is not LZFSE-compressed.");
    const std::uint64_t blockSize = bigEndian(header.data() + 4);
    if (blockSize == 0 || blockSize > kMaxBlockSize) return damaged("The stream's block size is not supported.");
    return std::unique_ptr<LzfseDecompressionSource>(new LzfseDecompressionSource(in, blockSize));
}

Result<bool> LzfseDecompressionSource::nextBlock() {
    std::array<std::uint8_t, 16> header{};
    auto n = in_.read(header.data(), header.size());
    if (!n) return n.error();
    // Nothing at all between blocks is the regular end; 1 to 15 bytes are a cut header.
    if (*n == 0) return false;
    if (*n != header.size()) return damaged("The stream ends inside a block header.");
    const std::uint64_t rawSize = bigEndian(header.data());
    const std::uint64_t storedSize = bigEndian(header.data() + 8);
    // Both sizes come from the stream and are checked before a buffer is sized by them. With 1 MiB
    // blocks the stored size may reach 1,048,576 + 131,072 + 4,096 = 1,183,744 bytes.
    if (rawSize > blockSize_) return damaged("A block is larger than the stream's block size.");
    // Compressed blocks never need much more room than raw ones; anything larger is damage.
    if (storedSize > blockSize_ + blockSize_ / 8 + 4096) return damaged("A block's stored size is implausible.");
    stored_.resize(static_cast<std::size_t>(storedSize));
    auto got = in_.read(stored_.data(), stored_.size());
    if (!got) return got.error();
    if (*got != stored_.size()) return damaged("The stream ends inside a block.");
    block_.clear();
    position_ = 0;
    if (storedSize == rawSize) {
        // Swapping avoids a copy and leaves the old block's memory for the next stored bytes.
        block_.swap(stored_);
        return true;
    }
    if (auto r = lzfse::decode(stored_, block_, static_cast<std::size_t>(rawSize)); !r)
        return damaged(r.error().message);
    if (block_.size() != rawSize) return damaged("A block decodes to fewer bytes than declared.");
    return true;
}

Result<std::size_t> LzfseDecompressionSource::read(std::uint8_t* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size && !ended_) {
        if (position_ == block_.size()) {
            auto more = nextBlock();
            if (!more) return more.error();
            if (!*more) {
                ended_ = true;
                break;
            }
            // Back to the checks, as a block may declare zero raw bytes and leave nothing to copy.
            continue;
        }
        const std::size_t n = std::min(size - done, block_.size() - position_);
        std::memcpy(buffer + done, block_.data() + position_, n);
        position_ += n;
        done += n;
    }
    return done;
}

}  // namespace harmolade::archive
