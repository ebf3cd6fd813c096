#pragma once
// An open file descriptor that is closed on every path out of the code that owns it, and writing a whole
// buffer to a descriptor.

#include <cstdint>
#include <span>

#include "sync-engine/Expected.h"
#include "sync-engine/SyncError.h"

namespace harmolade::engine {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    // Negative when opening failed.
    int get() const { return fd_; }

private:
    int fd_;
};

// Writes all of `bytes`, repeating short and interrupted writes; an error is its system text.
Expected<void, SyncError> writeAllTo(int fd, std::span<const std::uint8_t> bytes);

}  // namespace harmolade::engine
