/*
 * Packs folders and hand-built entries into compressed archives in memory, then extracts them,
 * decodes their headers or inspects their bytes. One helper archives a real folder through the
 * writer, and another compresses RawEntry fields, which lets a test state headers the writer would
 * not produce. Both close the compression sink before handing over the bytes, and the reading
 * helpers open those bytes again as a stream. Tests that touch the disk use their own temporary
 * folders, so none depends on what another left behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "shared/archive/ArchiveEntry.h"
#include "shared/archive/ArchiveReader.h"
#include "shared/archive/ArchiveWriter.h"
#include "shared/archive/CompressedStream.h"
#include "tests/shared/RawArchive.h"
#include "tests/support/TestEnvironment.h"

namespace harmolade::archive {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::RawEntry;
using test::rawArchive;
using test::readFile;
using test::TemporaryFolder;
using test::writeFile;

// Gives bytes that hardly compress but are the same on every run, because the seed is fixed and
// the standard defines the output of mt19937. Each character keeps the low 8 bits of one number.
std::string randomText(std::size_t n, unsigned seed) {
    std::mt19937 engine(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(engine());
    return s;
}

// Holds the written file in memory so that tests can measure, cut and alter it. Neither method
// fails, so an error seen through a sink above it comes from that sink.
class MemorySink final : public ByteSink {
public:
    Result<void> write(std::span<const std::uint8_t> bytes) override {
        data.insert(data.end(), bytes.begin(), bytes.end());
        return {};
    }
    Result<void> close() override { return {}; }
    Bytes data;
};

// The data is taken only after close, when the last block has been written. The checks use EXPECT
// because ASSERT works only in functions that return void.
Bytes archiveOf(const fs::path& folder) {
    MemorySink file;
    LzfseCompressionSink compressed(file);
    EXPECT_TRUE(writeDirectoryContents(folder, compressed).ok());
    EXPECT_TRUE(compressed.close().ok());
    return file.data;
}

// An error in opening the stream is returned just like one from extracting, so a test can compare
// the code of whichever step failed.
Result<void> extractFrom(const Bytes& file, const fs::path& folder, const EntryFilter& filter = {}) {
    MemorySource source(file);
    auto decompressed = LzfseDecompressionSource::open(source);
    if (!decompressed) return decompressed.error();
    return extractArchive(**decompressed, folder, filter);
}

std::vector<Entry> entriesOf(const Bytes& file) {
    MemorySource source(file);
    auto decompressed = LzfseDecompressionSource::open(source);
    EXPECT_TRUE(decompressed.ok());
    ArchiveDecoder decoder(**decompressed);
    std::vector<Entry> entries;
    for (;;) {
        // An ok result without an entry marks the end of the archive. A failed one must leave the
        // loop too, as there is no entry to read.
        auto next = decoder.next();
        EXPECT_TRUE(next.ok());
        if (!next.ok() || !*next) break;
        // An entry's blobs follow its header in the stream, so they are read in order before the
        // next header is asked for.
        for (const auto& blob : (*next)->blobs) EXPECT_TRUE(decoder.readBlob(blob.size).ok());
        entries.push_back(**next);
    }
    return entries;
}

// Reads eight bytes, highest first, so 00 00 00 00 00 10 00 00 gives 0x100000. The caller must
// make sure that at + 8 does not pass the end.
std::uint64_t bigEndianAt(const Bytes& b, std::size_t at) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 8; ++i) v = v << 8 | b[at + i];
    return v;
}

TEST(Archive, FolderRoundTripsThroughCompressedStream) {
    TemporaryFolder source;
    writeFile(source / "song.json", "{\"title\" : \"Song\"}");
    writeFile(source / "empty.txt", "");
    fs::create_directory(source / "stems");
    const std::string noise = randomText(1500000, 1);  // spans two 1 MiB blocks
    writeFile(source / "stems" / "bass.m4a", noise);
    std::string repetitive;
    while (repetitive.size() < 1200000) repetitive += "a chord, another chord, ";
    writeFile(source / "original.wav", repetitive);
    ::chmod((source / "song.json").c_str(), 0640);
    // Set after the content, since writing would change the time again. UTIME_OMIT leaves the
    // access time alone, and the nanoseconds show whether more than whole seconds survive.
    const timespec times[2] = {{0, UTIME_OMIT}, {1600000000, 123456789}};
    ::utimensat(AT_FDCWD, (source / "song.json").c_str(), times, 0);

    const Bytes file = archiveOf(source.path());
    // 28 bytes are the 12 of the file header (magic and block size) and the 16 of the first
    // block's two sizes. The reads below need the first 12.
    ASSERT_GE(file.size(), 28u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "pbze");
    EXPECT_EQ(bigEndianAt(file, 4), 0x100000u);
    // The noise cannot shrink, so the limit of 1,700,000 leaves 200,000 bytes for the other 1.2
    // million and all headers.
    EXPECT_LT(file.size(), noise.size() + 200000) << "the repetitive file compresses";

    TemporaryFolder target;
    auto extracted = extractFrom(file, target.path());
    ASSERT_TRUE(extracted.ok()) << extracted.error().message;
    EXPECT_EQ(readFile(target / "song.json"), "{\"title\" : \"Song\"}");
    EXPECT_EQ(readFile(target / "empty.txt"), "");
    EXPECT_EQ(readFile(target / "stems" / "bass.m4a"), noise);
    EXPECT_EQ(readFile(target / "original.wav"), repetitive);
    struct stat info {};
    ASSERT_EQ(::stat((target / "song.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(info.st_mtim.tv_sec, 1600000000);
    EXPECT_EQ(info.st_mtim.tv_nsec, 123456789);
}

TEST(Archive, WritesTheFolderFirstThenSortedEntriesWithFiveFields) {
    TemporaryFolder source;
    writeFile(source / "b.txt", "bee");
    fs::create_directory(source / "a");
    writeFile(source / "a" / "z.txt", "zed");
    fs::create_symlink("b.txt", source / "link");
    const auto entries = entriesOf(archiveOf(source.path()));
    std::vector<std::string> paths;
    for (const auto& e : entries) paths.push_back(*e.path);
    // The archived folder comes first with an empty path, and "a" stands before "a/z.txt", so a
    // folder is known before its contents. The symbolic link is left out.
    EXPECT_EQ(paths, (std::vector<std::string>{"", "a", "a/z.txt", "b.txt"}));
    EXPECT_EQ(entries[0].type, 'D');
    EXPECT_EQ(entries[3].type, 'F');
    EXPECT_EQ(entries[3].dataSize(), 3u);
    ASSERT_TRUE(entries[3].mode && entries[3].modified);
}

TEST(Archive, EntryHeaderBytes) {
    // 70000 does not fit in 16 bits, so the size must take the four-byte DATB field instead of the
    // two-byte DATA.
    auto header = encodeEntryHeader(EntryType::regularFile, "a.txt", 0644, Timestamp{978307200, 0}, 70000);
    ASSERT_TRUE(header.ok());
    // The header size 0x30 counts the whole header, magic and size included: 4 + 2 + 5 + 11 + 6 +
    // 12 + 8 = 48. Pieces with zero bytes are given a length, or the string would end at the first
    // zero.
    const std::string expected = std::string("AA01") + std::string("\x30\x00", 2) + "TYP1F" + "PATP" +
                                 std::string("\x05\x00", 2) + "a.txt" + "MOD2" + std::string("\xa4\x01", 2) +
                                 "MTMS" + std::string("\x80\xc8\x4f\x3a\x00\x00\x00\x00", 8) + "DATB" +
                                 std::string("\x70\x11\x01\x00", 4);
    EXPECT_EQ(std::string(header->begin(), header->end()), expected);

    // The 7 nanoseconds would be lost in the seconds-only MTMS field, so this header tests the
    // form that keeps them. Without a size, none may be read back.
    auto timed = encodeEntryHeader(EntryType::directory, "", 0755, Timestamp{5, 7}, std::nullopt);
    ASSERT_TRUE(timed.ok());
    auto decoded = decodeEntryHeader(*timed);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded->type, 'D');
    EXPECT_EQ(decoded->path, "");
    EXPECT_EQ(decoded->mode, 0755u);
    EXPECT_EQ(decoded->modified, (Timestamp{5, 7}));
    EXPECT_FALSE(decoded->dataSize());
}

Bytes compressedArchive(const std::vector<RawEntry>& entries) {
    const std::string raw = rawArchive(entries);
    MemorySink file;
    LzfseCompressionSink compressed(file);
    EXPECT_TRUE(compressed.write(std::span(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size())).ok());
    EXPECT_TRUE(compressed.close().ok());
    return file.data;
}

TEST(Archive, ExtractsOnlyFilesAndFoldersInsideTheTarget) {
    TemporaryFolder parent;
    // The target lies one level inside the temporary folder, so an entry that climbs out with ".."
    // would land in parent, where the listing below shows it.
    const fs::path target = parent / "import";
    fs::create_directory(target);
    // The entries up to untyped.txt must all be skipped: for a path that is absolute or has an
    // empty, "." or ".." part, for a type other than file or folder, for a hard link field or for
    // a missing type. The last four must be extracted.
    const Bytes archive = compressedArchive({
        RawEntry::folder(""),
        RawEntry::link("link", "/etc/passwd"),
        RawEntry::file("/tmp/absolute.txt", "abs"),
        RawEntry::file("../escape.txt", "up"),
        RawEntry::file("stems/../../escape2.txt", "up"),
        RawEntry::file("./dot.txt", "dot"),
        RawEntry::file("a//b.txt", "empty part"),
        {"TYP1C" + RawEntry::path("device") + "DEV4" + std::string(4, '\1'), ""},
        {"TYP1P" + RawEntry::path("fifo"), ""},
        {"TYP1F" + RawEntry::path("hardlink.txt") + "HLC1" + std::string(1, '\0'), ""},
        {RawEntry::path("untyped.txt") + "DATA" + RawEntry::u16(1), "u"},
        RawEntry::file("setuid.sh", "#!", "MOD2" + RawEntry::u16(04777)),
        RawEntry::file("locked.txt", "ro", "MOD2" + RawEntry::u16(0400)),
        {"TYP1F" + RawEntry::path("xattr.txt") + "DATA" + RawEntry::u16(4) + "XATA" + RawEntry::u16(3), "dataxyz"},
        RawEntry::file("stems/vocals.m4a", "voice"),
    });
    // Refused entries are passed over without failing the extraction, so the files after them
    // still arrive.
    auto extracted = extractFrom(archive, target);
    ASSERT_TRUE(extracted.ok()) << extracted.error().message;

    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(parent.path()))
        found.push_back(fs::relative(e.path(), parent.path()).string());
    // The directory iterator gives no fixed order. "stems" is expected although no entry names it,
    // as it has to be made for vocals.m4a.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"import", "import/locked.txt", "import/setuid.sh", "import/stems",
                                               "import/stems/vocals.m4a", "import/xattr.txt"}));
    // Of "dataxyz" the first 4 bytes are the content and the last 3 belong to the XATA blob, which
    // must be consumed but not written to the file.
    EXPECT_EQ(readFile(target / "xattr.txt"), "data");
    EXPECT_EQ(readFile(target / "stems" / "vocals.m4a"), "voice");
    struct stat info {};
    ASSERT_EQ(::stat((target / "setuid.sh").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0777u) << "no set-user-ID bit";
    ASSERT_EQ(::stat((target / "locked.txt").c_str(), &info), 0);
    // The owner's read and write bits are added to the stored mode: 0400 becomes 0600.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the owner may still write and remove it";
}

TEST(Archive, FilterDecidesAboutSafeEntries) {
    TemporaryFolder target;
    const Bytes archive = compressedArchive(
        {RawEntry::file("keep.txt", "k"), RawEntry::file("drop.txt", "d"), RawEntry::file("keep2.txt", "k")});
    auto extracted = extractFrom(archive, target.path(), [](const Entry& e) { return *e.path != "drop.txt"; });
    ASSERT_TRUE(extracted.ok());
    EXPECT_TRUE(fs::exists(target / "keep.txt"));
    EXPECT_FALSE(fs::exists(target / "drop.txt"));
    // This file follows the dropped one, so its content shows that the dropped data was still
    // passed over in the stream.
    EXPECT_EQ(readFile(target / "keep2.txt"), "k");
}

TEST(Archive, DamagedStreamsAndEntriesFailWithTheirStep) {
    TemporaryFolder source;
    // The run of 'a' makes the block compress, so it is stored as LZFSE and the damage below hits
    // a compressed header instead of raw bytes.
    writeFile(source / "a.txt", std::string(5000, 'a') + randomText(3000, 2));
    const Bytes good = archiveOf(source.path());
    struct Case {
        const char* name;
        Bytes file;
        ErrorCode expected;
    };
    Bytes badMagic = good;
    badMagic[3] = 'x';
    Bytes hugeBlocks = good;
    // Byte 4 is the highest byte of the big-endian block size, which becomes 0x7f00000000100000.
    hugeBlocks[4] = 0x7f;
    Bytes damagedPayload = good;
    damagedPayload[12 + 16 + 4] ^= 0xff;  // inside the first block's LZFSE header
    Bytes truncatedBlock(good.begin(), good.end() - 10);
    // 20 bytes end after the first of the block's two sizes: 12 + 8.
    Bytes truncatedHeader(good.begin(), good.begin() + 20);
    const Bytes notAnEntry = compressedArchive({{"", ""}});  // "AA01" with a header size of 6 is fine …
    // Compressed correctly below, so decompression succeeds and the error must come from decoding
    // the entries.
    std::string junk = "JUNKJUNK";
    MemorySink junkFile;
    {
        LzfseCompressionSink s(junkFile);
        ASSERT_TRUE(s.write(std::span(reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size())).ok());
        ASSERT_TRUE(s.close().ok());
    }
    // Declares 100 bytes of data but holds only 5, so the stream ends inside the blob.
    const Bytes cutEntry = compressedArchive({{"TYP1F" + RawEntry::path("x") + "DATA" + RawEntry::u16(100), "short"}});
    const Bytes badField = compressedArchive({{"TYP1F" + RawEntry::path("x") + "ABC?", ""}});
    // Fields whose declared length runs past the end of their header.
    const Bytes longPath = compressedArchive({{"TYP1F" + std::string("PATP") + RawEntry::u16(200) + "x", ""}});
    const Bytes cutTime = compressedArchive({{"TYP1F" + RawEntry::path("x") + "MTMS" + std::string(4, '\1'), ""}});
    const std::vector<Case> cases = {
        {"empty file", {}, ErrorCode::decompress},
        {"not compressed", Bytes(junk.begin(), junk.end()), ErrorCode::decompress},
        {"wrong magic", badMagic, ErrorCode::decompress},
        {"huge block size", hugeBlocks, ErrorCode::decompress},
        {"damaged block", damagedPayload, ErrorCode::decompress},
        {"truncated block", truncatedBlock, ErrorCode::decompress},
        {"truncated block header", truncatedHeader, ErrorCode::decompress},
        {"junk instead of entries", junkFile.data, ErrorCode::decode},
        {"data shorter than declared", cutEntry, ErrorCode::decode},
        {"unknown field type", badField, ErrorCode::decode},
        {"string longer than its header", longPath, ErrorCode::decode},
        {"number cut by the header's end", cutTime, ErrorCode::decode},
    };
    for (const auto& c : cases) {
        TemporaryFolder target;
        auto result = extractFrom(c.file, target.path());
        // Stops the test here on an unexpected success, because the next lines read the error.
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error().domain, kErrorDomain) << c.name;
        EXPECT_EQ(result.error().code, static_cast<int>(c.expected)) << c.name << ": " << result.error().message;
    }
    TemporaryFolder target;
    EXPECT_TRUE(extractFrom(notAnEntry, target.path()).ok()) << "an entry without fields is skipped";

    // The same headers decoded alone, from a buffer that ends where the header does.
    for (const std::string& fields : {std::string("TYP1F") + "PATP" + RawEntry::u16(200) + "x",
                                      "TYP1F" + RawEntry::path("x") + "MTMS" + std::string(4, '\1')}) {
        const std::string bytes = RawEntry{fields, ""}.bytes();
        const Bytes header(bytes.begin(), bytes.end());
        auto decoded = decodeEntryHeader(header);
        ASSERT_FALSE(decoded.ok()) << fields;
        EXPECT_EQ(decoded.error().code, static_cast<int>(ErrorCode::decode));
    }
}

TEST(Archive, IncompressibleBlocksAreStoredRaw) {
    TemporaryFolder source;
    // The noise alone fills three blocks of 1 MiB, and the entry headers push its tail into a
    // fourth.
    writeFile(source / "noise.bin", randomText(3 << 20, 4));
    const Bytes file = archiveOf(source.path());
    // Walks the blocks from behind the 12-byte file header. Each has its raw size, its stored size
    // and then the stored bytes; equal sizes mean it was kept uncompressed.
    std::size_t at = 12, blocks = 0, raw = 0;
    while (at < file.size()) {
        const std::uint64_t rawSize = bigEndianAt(file, at), stored = bigEndianAt(file, at + 8);
        EXPECT_LE(rawSize, 0x100000u);
        blocks += 1;
        raw += stored == rawSize;
        at += 16 + stored;
    }
    // Landing exactly on the end shows that the sizes account for every byte.
    EXPECT_EQ(at, file.size());
    EXPECT_EQ(blocks, 4u);
    // The small last block may or may not compress, so only the three full ones are required to be
    // raw.
    EXPECT_GE(raw, 3u);
}

}  // namespace
}  // namespace harmolade::archive
