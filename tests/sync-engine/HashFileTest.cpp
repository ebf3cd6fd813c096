/*
 * Compares the engine's BLAKE3 with an outside b3sum program and with itself. For a list of sizes,
 * a patterned file is written, hashed by hash_file and by the tool, and the two hex texts must
 * match. The hasher is then fed one input in pieces of many sizes, which must not change the
 * digest, and unreadable paths must give the system's error text.
 */
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sync-engine/Blake3.h"
#include "sync-engine/HashFile.h"
#include "sync-engine/Hex.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade::engine;
namespace fs = std::filesystem;

namespace {

// The byte pattern of BLAKE3's published test inputs: i mod 251.
std::vector<std::uint8_t> patterned(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    // Since 251 does not divide the power-of-two block sizes, neighbouring chunks differ: byte 0
    // is 0, but byte 1024 is 20. Swapped chunks would therefore change the digest.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
    return bytes;
}

void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    // The stream is closed when the function returns, so the bytes are flushed before either
    // hasher opens the file.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Debian's b3sum, the reference our implementation is checked against.
std::string b3sum(const fs::path& path) {
    // The quotes keep a path with spaces in one argument, and --no-names leaves just the digest on
    // the line.
    const std::string command = std::string(HARMOLADE_B3SUM) + " --no-names '" + path.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    // Returned in place of a digest, so the comparison fails and shows this text.
    if (!pipe) return "b3sum did not start";
    std::array<char, 128> line{};
    std::string out;
    while (fgets(line.data(), line.size(), pipe)) out += line.data();
    pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

}  // namespace

TEST(HashFile, AgreesWithB3sumAcrossChunkAndTreeBoundaries) {
    ASSERT_TRUE(fs::exists(HARMOLADE_B3SUM)) << "b3sum is missing: run scripts/setup";
    harmolade::test::TemporaryFolder folder;
    // Around the 64-byte block, the 1024-byte chunk, subtrees of 2, 8 and 16 chunks, the groups of 16
    // chunks hashed side by side and the 64 KiB read size.
    const std::size_t sizes[] = {0,     1,     63,    64,    65,    1023,  1024,  1025,          2048,
                                 2049,  3072,  8191,  8192,  8193,  16383, 16384, 16385,         32769,
                                 65535, 65536, 65537, 81920, 81921, (1u << 20) + 1, (16u << 20) + 7};
    for (const std::size_t size : sizes) {
        const fs::path path = folder / ("input-" + std::to_string(size));
        write(path, patterned(size));
        const auto ours = hash_file(path.string());
        ASSERT_TRUE(ours.ok()) << size << ": " << ours.error().text();
        EXPECT_EQ(*ours, b3sum(path)) << size << " bytes";
    }
    // The empty input is also held against a written-out digest, so this case does not rest on the
    // tool alone.
    EXPECT_EQ(*hash_file((folder / "input-0").string()),
              "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
}

TEST(HashFile, FeedingInAnyPiecesGivesTheSameDigest) {
    // 100000 bytes are 97 full chunks of 1024 and one of 672, so the input ends inside a chunk.
    const auto input = patterned(100000);
    const auto whole = Blake3::of(input);
    for (const std::size_t piece :
         {1u, 7u, 63u, 64u, 65u, 1000u, 1023u, 1024u, 1025u, 4096u, 8192u, 8193u, 16384u, 16385u, 20000u, 50000u}) {
        Blake3 hasher;
        // The last piece is cut to what is left: in pieces of 7, the final one has 5 bytes.
        for (std::size_t at = 0; at < input.size(); at += piece)
            hasher.update(std::span(input).subspan(at, std::min(piece, input.size() - at)));
        EXPECT_EQ(toLowerHex(hasher.digest()), toLowerHex(whole)) << "pieces of " << piece;
    }
    // Asking for the digest midway changes nothing.
    Blake3 hasher;
    hasher.update(std::span(input).first(8192));
    (void)hasher.digest();
    // The first digest was taken at 8192, exactly eight chunks; this brings the total to 13192, so
    // the second is taken 904 bytes into a chunk.
    hasher.update(std::span(input).subspan(8192, 5000));
    (void)hasher.digest();
    hasher.update(std::span(input).subspan(13192));
    EXPECT_EQ(hasher.digest(), whole);
}

TEST(HashFile, FilesThatCannotBeReadGiveTheSystemsText) {
    harmolade::test::TemporaryFolder folder;
    // On Linux, 2 is ENOENT and 21 is EISDIR.
    EXPECT_EQ(hash_file((folder / "missing").string()).error(),
              SyncError::failed("No such file or directory (os error 2)"));
    EXPECT_EQ(hash_file(folder.path().string()).error(), SyncError::failed("Is a directory (os error 21)"));
}
