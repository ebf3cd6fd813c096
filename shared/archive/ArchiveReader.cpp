/*
 * Walks an archive stream entry by entry and recreates its files and directories below a folder.
 * extractArchive runs an Extractor, whose loop takes a header from ArchiveDecoder::next, decides
 * whether the entry is wanted, and then writes or skips its blobs through readBlob. Headers and
 * blobs come from one stream position, so an entry's blobs must be consumed to the last byte
 * before the next header is read. The first error ends the extraction; what was written until then
 * stays in the folder.
 */
#include "shared/archive/ArchiveReader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace harmolade::archive {

namespace {

constexpr std::size_t kPieceSize = 1 << 16;

Error truncated() { return archiveError(ErrorCode::decode, "The archive ends inside an entry."); }

}  // namespace

Result<std::optional<Entry>> ArchiveDecoder::next() {
    std::array<std::uint8_t, kEntryPrefixSize> prefix{};
    auto n = in_.read(prefix.data(), prefix.size());
    if (!n) return n.error();
    // Nothing at an entry boundary is the regular end of the archive, whereas a partial prefix is
    // a truncation.
    if (*n == 0) return std::optional<Entry>{};
    if (*n != prefix.size()) return truncated();
    auto size = entryHeaderSize(prefix);
    if (!size) return size.error();
    header_.assign(prefix.begin(), prefix.end());
    header_.resize(*size);
    auto rest = in_.read(header_.data() + kEntryPrefixSize, *size - kEntryPrefixSize);
    if (!rest) return rest.error();
    if (*rest != *size - kEntryPrefixSize) return truncated();
    auto entry = decodeEntryHeader(header_);
    if (!entry) return entry.error();
    return std::optional<Entry>(std::move(*entry));
}

// Works in pieces of at most 65,536 bytes: a blob of 150,000 arrives as 65,536, 65,536 and 18,928.
// The span given to consume points into buffer_ and is overwritten by the next piece. An error
// from consume leaves the stream inside the blob, so next can't follow it.
Result<void> ArchiveDecoder::readBlob(std::uint64_t size,
                                      const std::function<Result<void>(std::span<const std::uint8_t>)>& consume) {
    buffer_.resize(kPieceSize);
    while (size > 0) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size, buffer_.size()));
        auto got = in_.read(buffer_.data(), want);
        if (!got) return got.error();
        if (*got != want) return truncated();
        if (consume) {
            if (auto r = consume(std::span(buffer_.data(), want)); !r) return r;
        }
        size -= want;
    }
    return {};
}

// A leading, doubled or trailing slash yields an empty part, so "/a", "a//b" and "a/" are refused
// along with "a/../b". A name such as "..." passes.
bool isPlainRelativePath(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::string_view part = std::string_view(path).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

namespace {

class Extractor {
public:
    Extractor(ByteSource& in, std::filesystem::path folder, const EntryFilter& filter)
        : decoder_(in), folder_(std::move(folder)), filter_(filter) {}

    Result<void> run() {
        for (;;) {
            auto next = decoder_.next();
            if (!next) return next.error();
            if (!*next) break;
            const Entry& entry = **next;
            if (auto r = handle(entry); !r) return r;
        }
        // Directory times last, as writing their contents changed them.
        for (const auto& [path, time] : directoryTimes_) setTime(AT_FDCWD, path, time);
        return {};
    }

private:
    // handle dereferences type and path once this returns true. The filter comes last, so it sees
    // only entries that passed the checks before it.
    bool wanted(const Entry& entry) const {
        if (!entry.type || !entry.path || !isPlainRelativePath(*entry.path)) return false;
        const char type = *entry.type;
        if (type == static_cast<char>(EntryType::regularFile)) {
            if (entry.hardLink && !entry.dataSize()) return false;  // a link to another entry's data
        } else if (type != static_cast<char>(EntryType::directory)) {
            return false;
        }
        return !filter_ || filter_(entry);
    }

    Result<void> handle(const Entry& entry) {
        if (!wanted(entry)) return skipBlobs(entry, nullptr);
        const std::filesystem::path target = folder_ / *entry.path;
        if (*entry.type == static_cast<char>(EntryType::directory)) {
            std::error_code ec;
            std::filesystem::create_directories(target, ec);
            if (ec) return archiveError(ErrorCode::io, "Couldn't create " + *entry.path + ": " + ec.message());
            // Owner access is forced so that later entries can be created inside: a stored 0555
            // becomes 0755.
            if (entry.mode) ::chmod(target.c_str(), static_cast<mode_t>((*entry.mode & 0777) | 0700));
            if (entry.modified) directoryTimes_.emplace_back(target, *entry.modified);
            return skipBlobs(entry, nullptr);
        }
        std::error_code ec;
        // A file may come before its directory's entry, or without one.
        std::filesystem::create_directories(target.parent_path(), ec);
        if (ec) return archiveError(ErrorCode::io, "Couldn't create the folder of " + *entry.path + ": " + ec.message());
        // O_NOFOLLOW makes the open fail if the target itself is a symbolic link; an existing
        // regular file is emptied and reused.
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return systemError(ErrorCode::io, "Couldn't create " + *entry.path);
        auto written = skipBlobs(entry, &fd);
        if (written) {
            if (entry.mode) ::fchmod(fd, static_cast<mode_t>((*entry.mode & 0777) | 0600));
            // Set after the data, because writing would move the modification time again.
            if (entry.modified) setTime(fd, {}, *entry.modified);
        }
        // An earlier error takes precedence over a failed close.
        if (::close(fd) != 0 && written) return systemError(ErrorCode::io, "Couldn't finish " + *entry.path);
        return written;
    }

    // Reads every blob of the entry, writing its data into `fd` when one is given.
    Result<void> skipBlobs(const Entry& entry, const int* fd) {
        bool dataWritten = false;
        for (const Blob& blob : entry.blobs) {
            if (fd && blob.key == "DAT" && !dataWritten) {
                dataWritten = true;
                auto r = decoder_.readBlob(blob.size, [fd](std::span<const std::uint8_t> bytes) { return writeFully(*fd, bytes); });
                if (!r) return r;
            } else if (auto r = decoder_.readBlob(blob.size); !r) {
                return r;
            }
        }
        return {};
    }

    static void setTime(int fd, const std::filesystem::path& path, const Timestamp& t) {
        // The access time is left alone. Nanoseconds are capped because the stored 32-bit value
        // can exceed a second, and the system calls refuse such values or read some as special
        // markers.
        const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(t.seconds), static_cast<long>(std::min<std::uint32_t>(t.nanoseconds, 999999999))}};
        if (path.empty()) {
            ::futimens(fd, times);
        } else {
            ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
        }
    }

    ArchiveDecoder decoder_;
    std::filesystem::path folder_;
    // Held by reference, so the caller's filter must outlive the extractor.
    const EntryFilter& filter_;
    std::vector<std::pair<std::filesystem::path, Timestamp>> directoryTimes_;
};

}  // namespace

Result<void> extractArchive(ByteSource& in, const std::filesystem::path& folder, const EntryFilter& filter) {
    Extractor extractor(in, folder, filter);
    return extractor.run();
}

}  // namespace harmolade::archive
