#pragma once
// Byte streams that the archive reader and writer are layered on: files, memory, and (CompressedStream.h)
// the LZFSE block compression around them.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "core/Result.h"

namespace harmolade::archive {

inline constexpr const char* kErrorDomain = "AppleArchive";

// What failed, so that callers can say it in their own words.
enum class ErrorCode {
    open = 1,        // the file could not be opened or created
    decompress = 2,  // the compressed stream is damaged, truncated or not LZFSE
    decode = 3,      // an archive entry is malformed or truncated
    io = 4,          // reading or writing a file failed
};

Error archiveError(ErrorCode code, std::string message);
// The error of the last failed system call, with what was being done.
Error systemError(ErrorCode code, const std::string& what);

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills `buffer` completely unless the stream ends first; returns the count read (0 at the end).
    virtual Result<std::size_t> read(std::uint8_t* buffer, std::size_t size) = 0;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual Result<void> write(std::span<const std::uint8_t> bytes) = 0;
    // Writes out what is buffered. Writing after closing is a programming error.
    virtual Result<void> close() = 0;
};

class FileSource final : public ByteSource {
public:
    static Result<std::unique_ptr<FileSource>> open(const std::filesystem::path& path);
    ~FileSource() override;
    Result<std::size_t> read(std::uint8_t* buffer, std::size_t size) override;

private:
    explicit FileSource(int fd) : fd_(fd) {}
    int fd_;
};

// Creates or truncates the file with the given permission bits.
class FileSink final : public ByteSink {
public:
    static Result<std::unique_ptr<FileSink>> create(const std::filesystem::path& path, unsigned mode = 0644);
    ~FileSink() override;
    Result<void> write(std::span<const std::uint8_t> bytes) override;
    Result<void> close() override;

private:
    explicit FileSink(int fd) : fd_(fd) {}
    int fd_;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    Result<std::size_t> read(std::uint8_t* buffer, std::size_t size) override;

private:
    std::span<const std::uint8_t> bytes_;
};

// Reads and writes whole buffers on a file descriptor, retrying after interruptions.
Result<std::size_t> readFully(int fd, std::uint8_t* buffer, std::size_t size);
Result<void> writeFully(int fd, std::span<const std::uint8_t> bytes);

}  // namespace harmolade::archive
