/*
 * Writes a folder tree to a byte sink as a sequence of archive entries. Writer::visit examines one
 * path, emits a directory's header before descending into its children, and hands regular files to
 * writeFile, which sends the header followed at once by the data. Symbolic links and other kinds
 * are passed over without an error. The first failure ends the walk, leaving an incomplete archive
 * in the sink.
 */
#include "shared/archive/ArchiveWriter.h"

#include <algorithm>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/archive/ArchiveEntry.h"

namespace harmolade::archive {

namespace {

constexpr std::size_t kCopyBufferSize = 1 << 20;

class Writer {
public:
    explicit Writer(ByteSink& out) : out_(out), buffer_(kCopyBufferSize) {}

    Result<void> visit(const std::filesystem::path& full, const std::string& relative) {
        struct stat info {};
        // lstat describes a link itself rather than its target, so links fall under the kinds
        // passed over below.
        if (::lstat(full.c_str(), &info) != 0) return systemError(ErrorCode::io, "Couldn't read " + relative);
        const bool directory = S_ISDIR(info.st_mode);
        if (!directory && !S_ISREG(info.st_mode)) return {};
        const Timestamp modified{static_cast<std::int64_t>(info.st_mtim.tv_sec),
                                 static_cast<std::uint32_t>(info.st_mtim.tv_nsec)};
        const auto mode = static_cast<std::uint32_t>(info.st_mode & 07777);
        if (directory) {
            auto header = encodeEntryHeader(EntryType::directory, relative, mode, modified, std::nullopt);
            if (!header) return header.error();
            if (auto r = out_.write(*header); !r) return r;
            return visitChildren(full, relative);
        }
        return writeFile(full, relative, mode, modified);
    }

private:
    Result<void> visitChildren(const std::filesystem::path& full, const std::string& relative) {
        std::vector<std::string> names;
        DIR* dir = ::opendir(full.c_str());
        if (!dir) return systemError(ErrorCode::io, "Couldn't list " + (relative.empty() ? "the folder" : relative));
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
        // Directory order is unspecified; sorting makes the same tree give the same sequence of
        // entries. The listing is already closed, so no directory stays open during the recursion.
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            // Children of the top folder use the bare name, since "/name" would not be a relative
            // path.
            if (auto r = visit(full / name, relative.empty() ? name : relative + "/" + name); !r) return r;
        }
        return {};
    }

    Result<void> writeFile(const std::filesystem::path& full, const std::string& relative, std::uint32_t mode,
                           Timestamp modified) {
        // The file may have been swapped for a link since lstat; O_NOFOLLOW then makes the open
        // fail.
        const int fd = ::open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return systemError(ErrorCode::io, "Couldn't open " + relative);
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};
        struct stat info {};
        if (::fstat(fd, &info) != 0) return systemError(ErrorCode::io, "Couldn't read " + relative);
        // Taken from the open descriptor, so the size belongs to the file being read. Bytes
        // appended later are left out, and an empty file gets a header with size 0 and no data.
        const auto size = static_cast<std::uint64_t>(info.st_size);
        auto header = encodeEntryHeader(EntryType::regularFile, relative, mode, modified, size);
        if (!header) return header.error();
        if (auto r = out_.write(*header); !r) return r;
        std::uint64_t left = size;
        while (left > 0) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer_.size()));
            auto got = readFully(fd, buffer_.data(), want);
            if (!got) return got.error();
            // The size is already in the header: a file that shrinks meanwhile cannot be archived.
            if (*got != want) return archiveError(ErrorCode::io, relative + " changed while it was archived.");
            if (auto r = out_.write(std::span(buffer_.data(), want)); !r) return r;
            left -= want;
        }
        return {};
    }

    ByteSink& out_;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace

Result<void> writeDirectoryContents(const std::filesystem::path& folder, ByteSink& out) {
    Writer writer(out);
    // The folder itself becomes the first entry, with an empty path, which extractArchive skips as
    // not plain.
    return writer.visit(folder, "");
}

}  // namespace harmolade::archive
