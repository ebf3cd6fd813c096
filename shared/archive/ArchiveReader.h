#pragma once
// Reads Apple Archive entries from a byte stream and extracts them into a folder.

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "shared/archive/ArchiveEntry.h"
#include "shared/archive/ByteStream.h"

namespace harmolade::archive {

class ArchiveDecoder {
public:
    explicit ArchiveDecoder(ByteSource& in) : in_(in) {}

    // The next entry, or nullopt at the end of the archive. The bytes of the previous entry's blobs must
    // have been read or skipped first.
    Result<std::optional<Entry>> next();
    // Passes the next blob's bytes to `consume` piece by piece; without `consume` they are skipped.
    Result<void> readBlob(std::uint64_t size,
                          const std::function<Result<void>(std::span<const std::uint8_t>)>& consume = {});

private:
    ByteSource& in_;
    std::vector<std::uint8_t> header_;
    std::vector<std::uint8_t> buffer_;
};

// Whether the extractor should write an entry. Called only for entries that passed the extractor's own
// checks: a regular file or directory with a relative path of plain components (no "", ".", "..").
using EntryFilter = std::function<bool(const Entry&)>;

// A relative path without empty, "." or ".." components and without NUL bytes.
bool isPlainRelativePath(const std::string& path);

// Extracts the entries into `folder` (which must exist). Entries of other kinds (links, devices, hard-link
// members without data) and unsafe paths are skipped silently, and so are entries the filter declines.
// Files are created without following links; modes keep only the permission bits, with the owner
// always allowed to read and write.
Result<void> extractArchive(ByteSource& in, const std::filesystem::path& folder, const EntryFilter& filter = {});

}  // namespace harmolade::archive
