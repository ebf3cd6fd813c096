/*
 * Moves whole files between memory and disk through POSIX descriptors, and turns a failed system
 * call into an Error with the system's text for it. A Descriptor owns the open file in both
 * directions. Writing builds a hidden sibling file, syncs and closes it, then renames it over the
 * target, in that order; a failure after the sibling is opened deletes it again.
 */
#include "core/WholeFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "core/Uuid.h"

namespace harmolade {

namespace {

// The caller passes errno in as a value, so the calls made while building the message cannot
// change it.
Error fileError(const char* action, const std::filesystem::path& path, int error) {
    return makeError("file", std::string("Couldn't ") + action + " " + path.filename().string() + ": " +
                                 std::strerror(error), error);
}

// Closes the descriptor on every path out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int close() {
        // Forgetting the number makes a second close do nothing. Otherwise the destructor could
        // close a number the system has since given to another file.
        const int rc = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

}  // namespace

Result<std::string> readWholeFile(const std::filesystem::path& path) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return fileError("read", path, errno);
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        // A signal can interrupt a read before any byte arrives; that is no failure, so the call
        // is repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fileError("read", path, errno);
        if (got == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

Result<void> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    // The temporary file shares the target's folder because rename works only within one file
    // system. The random part keeps two writers of the same file apart.
    std::filesystem::path temporary = path.parent_path() / ("." + path.filename().string() + ".tmp-" +
                                                             Uuid::random().toString());
    Descriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (file.get() < 0) return fileError("write", path, errno);
    auto fail = [&](int error) {
        file.close();
        ::unlink(temporary.c_str());
        return fileError("write", path, error);
    };
    std::size_t written = 0;
    while (written < bytes.size()) {
        // write may take fewer bytes than offered, so the next round goes on from `written`.
        const ssize_t put = ::write(file.get(), bytes.data() + written, bytes.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return fail(errno);
        written += static_cast<std::size_t>(put);
    }
    // Synced before the rename, or a crash could leave the target's name on data that had not
    // reached the disk.
    if (::fsync(file.get()) != 0) return fail(errno);
    if (file.close() != 0) return fail(errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        // Kept before unlink, which may overwrite errno.
        const int error = errno;
        ::unlink(temporary.c_str());
        return fileError("write", path, error);
    }
    return {};
}

}  // namespace harmolade
