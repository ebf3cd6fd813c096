/*
 * Turns POSIX descriptors and memory spans into the archive's byte streams. FileSource and
 * FileSink hand their calls to readFully and writeFully, which loop over partial transfers, so a
 * reader sees a short count only at the end of the data. Each file stream owns one descriptor,
 * from its factory until its destructor or FileSink::close.
 */
#include "shared/archive/ByteStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace harmolade::archive {

Error archiveError(ErrorCode code, std::string message) {
    return Error{kErrorDomain, static_cast<int>(code), std::move(message)};
}

Error systemError(ErrorCode code, const std::string& what) {
    return archiveError(code, what + ": " + std::strerror(errno));
}

Result<std::size_t> readFully(int fd, std::uint8_t* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return systemError(ErrorCode::io, "Couldn't read a file");
        }
        // Zero means end of file, so a short count is a result and not an error: asking for 100
        // bytes of a 60-byte file returns 60, and the next call returns 0.
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

Result<void> writeFully(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return systemError(ErrorCode::io, "Couldn't write a file");
        }
        // A write may take fewer bytes than offered; the rest goes round again.
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

Result<std::unique_ptr<FileSource>> FileSource::open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return systemError(ErrorCode::open, "Couldn't open " + path.filename().string());
    return std::unique_ptr<FileSource>(new FileSource(fd));
}

FileSource::~FileSource() { ::close(fd_); }

Result<std::size_t> FileSource::read(std::uint8_t* buffer, std::size_t size) { return readFully(fd_, buffer, size); }

Result<std::unique_ptr<FileSink>> FileSink::create(const std::filesystem::path& path, unsigned mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return systemError(ErrorCode::open, "Couldn't create " + path.filename().string());
    return std::unique_ptr<FileSink>(new FileSink(fd));
}

FileSink::~FileSink() {
    if (fd_ >= 0) ::close(fd_);
}

Result<void> FileSink::write(std::span<const std::uint8_t> bytes) { return writeFully(fd_, bytes); }

Result<void> FileSink::close() {
    // The descriptor is given up before the call, so neither the destructor nor a second close
    // touches a number that may by then belong to another file.
    const int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) return systemError(ErrorCode::io, "Couldn't finish a file");
    return {};
}

Result<std::size_t> MemorySource::read(std::uint8_t* buffer, std::size_t size) {
    const std::size_t n = std::min(size, bytes_.size());
    // An empty span may hold a null pointer, so the copy is skipped when there is nothing to copy.
    if (n > 0) std::memcpy(buffer, bytes_.data(), n);
    bytes_ = bytes_.subspan(n);
    return n;
}

}  // namespace harmolade::archive
