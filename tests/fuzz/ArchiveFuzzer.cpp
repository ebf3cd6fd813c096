// Fuzz target: the archive reader over the LZFSE-compressed stream (first byte odd) or over raw entries
// (first byte even) must fail cleanly or walk every entry and blob.

#include <cstddef>
#include <cstdint>

#include "shared/archive/ArchiveReader.h"
#include "shared/archive/CompressedStream.h"

namespace {

void walk(harmolade::archive::ByteSource& source) {
    harmolade::archive::ArchiveDecoder decoder(source);
    for (int entries = 0; entries < 10000; ++entries) {
        auto next = decoder.next();
        if (!next.ok() || !*next) return;
        (void)harmolade::archive::isPlainRelativePath((*next)->path.value_or(""));
        for (const auto& blob : (*next)->blobs)
            if (!decoder.readBlob(blob.size).ok()) return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    harmolade::archive::MemorySource source(std::span(data + 1, size - 1));
    if (data[0] & 1) {
        auto decompressed = harmolade::archive::LzfseDecompressionSource::open(source);
        if (decompressed.ok()) walk(**decompressed);
    } else {
        walk(source);
    }
    return 0;
}
