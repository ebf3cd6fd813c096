// Writes the seed corpora of the fuzz targets (run once by tools/fuzz/run-fuzzers when they are missing).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shared/archive/ArchiveEntry.h"
#include "shared/archive/CompressedStream.h"
#include "shared/lzfse/Lzfse.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The stream is a temporary, so the file is flushed and closed by the time save returns.
void save(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

class Collect final : public harmolade::archive::ByteSink {
public:
    harmolade::Result<void> write(std::span<const std::uint8_t> b) override {
        data.insert(data.end(), b.begin(), b.end());
        return {};
    }
    harmolade::Result<void> close() override { return {}; }
    Bytes data;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::filesystem::path root = argv[1];
    std::filesystem::create_directories(root / "lzfse");
    std::filesystem::create_directories(root / "archive");
    harmolade::lzfse::Encoder encoder;

    // Adds a 51-character phrase until the text reaches 3000, which takes 59 rounds and gives 3009
    // bytes. The repetition gives the encoder matches to find.
    std::string text;
    while (text.size() < 3000) text += "verse, chorus, verse, bridge and the chorus again; ";
    Bytes packed;
    encoder.encode(bytesOf(text), packed);
    save(root / "lzfse" / "text.bvx2", packed);
    // A stored block: the length 3 in little-endian order, three bytes as they are, then the end
    // marker.
    save(root / "lzfse" / "raw.bvx-", Bytes{'b', 'v', 'x', '-', 3, 0, 0, 0, 'a', 'b', 'c', 'b', 'v', 'x', '$'});
    // The two sizes must agree with the bytes after them: 10 is the decoded length, and 13 counts
    // the payload from 0xE2 to the last zero before the end marker.
    save(root / "lzfse" / "lzvn.bvxn", Bytes{'b', 'v', 'x', 'n', 10, 0, 0, 0, 13, 0, 0, 0, 0xE2, 'a', 'b',
                                             0x28, 2, 0x06, 0, 0, 0, 0, 0, 0, 0, 'b', 'v', 'x', '$'});

    Bytes entries;
    // Appends one header and its data. The file flag decides whether a size is declared, so a
    // folder has none, while an empty file would still declare 0.
    auto add = [&](harmolade::archive::EntryType type, const std::string& path, const std::string& data, bool file) {
        auto header = harmolade::archive::encodeEntryHeader(type, path, 0644, {978307200, 5}, file ? std::optional<std::uint64_t>(data.size()) : std::nullopt);
        entries.insert(entries.end(), header->begin(), header->end());
        entries.insert(entries.end(), data.begin(), data.end());
    };
    add(harmolade::archive::EntryType::directory, "", "", false);
    add(harmolade::archive::EntryType::regularFile, "manifest.json", "{\"format\" : 1}", true);
    add(harmolade::archive::EntryType::directory, "stems", "", false);
    add(harmolade::archive::EntryType::regularFile, "stems/bass.m4a", text.substr(0, 500), true);
    // The archive target reads its first byte as a choice: 0 is even, so the entries after it are
    // read uncompressed.
    Bytes raw = {0};
    raw.insert(raw.end(), entries.begin(), entries.end());
    save(root / "archive" / "raw-entries", raw);
    Collect file;
    harmolade::archive::LzfseCompressionSink compressed(file);
    (void)compressed.write(entries);
    (void)compressed.close();
    // An odd first byte sends the rest through the decompressor. The sink was closed above, so
    // file.data holds the finished stream.
    Bytes stream = {1};
    stream.insert(stream.end(), file.data.begin(), file.data.end());
    save(root / "archive" / "compressed", stream);
    return 0;
}
