/*
 * Checks how tabs are told from other files by their content, through isGuitarPro on a path or on
 * bytes in memory and isDamagedGuitarProZip on a path. Most inputs are built here: gp3To5Header
 * makes the length-prefixed text of the older formats, and zip assembles an archive byte by byte,
 * so that a case can be cut or altered at a known offset. Tables pair each input with its expected
 * answer, and the tests write it to a temporary folder before asking. Fixtures written by other
 * programs check what the builders alone could not. The large-file test counts the bytes the
 * process reads through /proc, so it depends on Linux.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include <unistd.h>

#include "shared/GuitarProFile.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;
using harmolade::test::TemporaryFolder;

namespace {

// The length byte is passed apart from the text so that a case can make the two disagree, such as
// 17 before a text of 24 characters.
std::string gp3To5Header(char lengthByte, const std::string& text) { return std::string(1, lengthByte) + text; }

// The CRC-32 that zip headers carry, worked out bit by bit without a table, which is fast enough
// for entries of a few bytes.
quint32 crc32(const std::string& data) {
    quint32 crc = 0xFFFFFFFF;
    for (const unsigned char byte : data) {
        crc ^= byte;
        // The subtraction gives all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Zip numbers are little-endian: put(out, 20, 2) appends 0x14 and 0x00. Bits above `width` bytes
// are dropped.
void put(std::string& out, quint64 value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The tests fill this by position, as in {false, "made here"}, so the order of the fields matters.
struct ZipOptions {
    bool zip64 = false;
    std::string comment;
};

// A zip of stored entries, as every zip tool writes it: local headers, central directory, end record.
std::string zip(const std::vector<std::pair<std::string, std::string>>& entries, ZipOptions options = {}) {
    std::string out;
    // Grown beside the entries but appended after the last one, because each record in it repeats
    // an entry's sizes and gives the offset of its local header.
    std::string directory;
    for (const auto& [name, data] : entries) {
        // Taken before the local header is written, since the directory must point at the header's
        // first byte.
        const quint64 offset = out.size();
        put(out, 0x04034b50, 4);
        put(out, 20, 2), put(out, 0, 2), put(out, 0, 2), put(out, 0, 2), put(out, 0, 2);
        // The two sizes, packed and unpacked, are equal because the entries are stored with method
        // 0.
        put(out, crc32(data), 4), put(out, data.size(), 4), put(out, data.size(), 4);
        put(out, name.size(), 2), put(out, 0, 2);
        out += name + data;

        put(directory, 0x02014b50, 4);
        put(directory, 20, 2), put(directory, 20, 2), put(directory, 0, 2), put(directory, 0, 2);
        put(directory, 0, 2), put(directory, 0, 2);
        put(directory, crc32(data), 4), put(directory, data.size(), 4), put(directory, data.size(), 4);
        put(directory, name.size(), 2), put(directory, 0, 2), put(directory, 0, 2);
        put(directory, 0, 2), put(directory, 0, 2), put(directory, 0, 4), put(directory, offset, 4);
        directory += name;
    }
    const quint64 directoryOffset = out.size();
    out += directory;
    if (options.zip64) {
        const quint64 recordOffset = out.size();
        // The 44 is the record's length without its signature and this length field: 56 - 12. A
        // field added to the record would have to be counted here.
        put(out, 0x06064b50, 4), put(out, 44, 8), put(out, 45, 2), put(out, 45, 2), put(out, 0, 4), put(out, 0, 4);
        put(out, entries.size(), 8), put(out, entries.size(), 8), put(out, directory.size(), 8);
        put(out, directoryOffset, 8);
        // The locator sits right before the ordinary end record and leads a reader back to the
        // zip64 record.
        put(out, 0x07064b50, 4), put(out, 0, 4), put(out, recordOffset, 8), put(out, 1, 4);
    }
    put(out, 0x06054b50, 4), put(out, 0, 2), put(out, 0, 2);
    put(out, entries.size(), 2), put(out, entries.size(), 2);
    // All ones in the size and the offset tell a reader to take the real values from the zip64
    // record. The entry counts stay as they are, since they fit.
    put(out, options.zip64 ? 0xFFFFFFFF : directory.size(), 4);
    put(out, options.zip64 ? 0xFFFFFFFF : directoryOffset, 4);
    put(out, options.comment.size(), 2);
    return out + options.comment;
}

// One test finds the text 7.0 to take out a byte ahead of the directory, so the content is more
// than filler.
const std::pair<std::string, std::string> kVersion{"VERSION", "7.0"};
const std::pair<std::string, std::string> kScore{"Content/score.gpif", "<GPIF/>"};

struct Case {
    const char* name;
    std::string bytes;
    bool isTab;  // the file test and the in-memory test alike: a zip's bytes are searched whole
};

std::vector<Case> cases() {
    // These are 18 characters, so 18 is the smallest length byte that can cover them, and 24
    // covers them with " v5.00" added. The rows with length byte 17 and with a text of 17
    // characters sit just below that edge.
    const std::string text = "FICHIER GUITAR PRO";
    // This comes to 326 bytes, with the directory at 133 and the score's name first at 108. The
    // row cut in half keeps 163 bytes, which still hold the name, so it counts as a tab although
    // the directory is incomplete.
    const std::string gp7 = zip({kVersion, {"Content/", ""}, kScore});
    return {
        {"GP5 header", gp3To5Header(24, text + " v5.00") + std::string(40, '\0'), true},
        {"GP3 header, shortest", gp3To5Header(18, text), true},
        {"length byte 17", gp3To5Header(17, text + " v5.00"), false},
        {"wrong first byte", gp3To5Header(0, text + " v5.00"), false},
        {"header cut one byte short", gp3To5Header(24, text.substr(0, 17)), false},
        {"text misspelt", gp3To5Header(24, "FICHIER GUITAR PRX v5.00"), false},
        {"BCFZ alone", "BCFZ", true},
        {"BCFZ with data", "BCFZ" + std::string(100, '\x7f'), true},
        {"BCFS with data", "BCFS\x01\x02\x03\x04", true},
        {"lower-case bcfz", "bcfz1234", false},
        {"GP7 zip", gp7, true},
        {"GP7 zip with an archive comment", zip({kVersion, kScore}, {false, "made here"}), true},
        {"GP7 zip64", zip({kVersion, kScore}, {true, ""}), true},
        {"zip without the score entry", zip({kVersion, {"Content/other.xml", "<x/>"}}), false},
        {"zip naming the score only inside a file", zip({kVersion, {"notes.txt", "see Content/score.gpif"}}), true},
        {"zip cut before its central directory", gp7.substr(0, gp7.size() / 2), true},
        {"empty", "", false},
        {"3 bytes of a zip", "PK\x03", false},
        {"3 bytes of BCFZ", "BCF", false},
        {"text file", "Content/score.gpif is what we look for", false},
    };
}

// The rchar figure counts bytes asked for through read calls, cached or not, but not pages reached
// through a mapping. It includes the reading done here, and the answer is 0 if the file cannot be
// read.
std::uint64_t bytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

}  // namespace

TEST(GuitarProFile, RecognisesEachFormatByItsHeader) {
    TemporaryFolder folder;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const auto path = folder / "tab";
        test::writeFile(path, c.bytes);
        EXPECT_EQ(isGuitarPro(path), c.isTab);
        // The size is passed along because some cases contain zero bytes, where a plain C string
        // would end.
        EXPECT_EQ(isGuitarPro(QByteArrayView(c.bytes.data(), static_cast<qsizetype>(c.bytes.size()))), c.isTab);
    }
}

TEST(GuitarProFile, UnreadableFilesAreNotTabs) {
    TemporaryFolder folder;
    // A path that cannot be read gives false like any other file that is not a tab, so callers
    // cannot tell the two apart by the answer.
    EXPECT_FALSE(isGuitarPro(folder / "missing.gp5"));
    EXPECT_FALSE(isGuitarPro(folder.path())) << "a folder";
}

TEST(GuitarProFile, RecognisesFilesWrittenByOtherPrograms) {
    for (const char* name : {"tuxguitar.gp5", "alphatab.gp"}) {
        SCOPED_TRACE(name);
        const auto path = test::fixturesDir() / "guitar-pro" / name;
        EXPECT_TRUE(isGuitarPro(path));
        const std::string bytes = test::readFile(path);
        EXPECT_TRUE(isGuitarPro(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size()))));
    }
}

TEST(GuitarProFile, ExtensionsAreLowerCase) {
    const auto& extensions = guitarProExtensions();
    for (const char* extension : {"gp", "gpx", "gp5", "gp4", "gp3"}) EXPECT_TRUE(extensions.count(extension)) << extension;
    // An exact count, so a new extension in the set has to be entered here as well.
    EXPECT_EQ(extensions.size(), 5u);
    // Lookups are case-sensitive: a caller must lower-case an extension first, as the next line
    // does.
    EXPECT_FALSE(extensions.count("GP5"));
    EXPECT_TRUE(extensions.count(QStringLiteral("GP5").toLower()));
}

// A large file that is not a zip costs only its header (a zip is searched whole, mapped).
TEST(GuitarProFile, ReadsOnlyTheHeaderOfALargeFile) {
    constexpr off_t kSize = off_t{512} << 20;
    // The video row states its length, 12, because the bytes start with zeros. Its literal is
    // split so that the hex escape \x20 does not take in the f that follows.
    const struct {
        const char* name;
        std::string header;
        bool isTab;
    } headers[] = {
        {"video", std::string("\x00\x00\x00\x20" "ftypisom", 12), false},
        {"GP5", gp3To5Header(24, "FICHIER GUITAR PRO v5.00"), true},
    };
    TemporaryFolder folder;
    for (const auto& [name, header, isTab] : headers) {
        SCOPED_TRACE(name);
        const auto path = folder / name;
        test::writeFile(path, header);
        ASSERT_EQ(truncate(path.c_str(), kSize), 0);  // sparse: costs no disk space

        const std::uint64_t before = bytesReadSoFar();
        EXPECT_EQ(isGuitarPro(path), isTab);
        const std::uint64_t read = bytesReadSoFar() - before;
        // The limit is 1 MiB of a 512 MiB file, which leaves ample room for buffering and for the
        // reads of /proc itself.
        EXPECT_LT(read, 1u << 20) << "read " << read << " bytes of a " << kSize << "-byte file";
    }
}

// A zip's frame tells one cut short or damaged from a whole one, without reading its entries; files of
// other kinds are left to the signature test and the page.
TEST(GuitarProFile, TellsAZipCutShortByItsFrame) {
    const std::string gp7 = zip({kVersion, {"Content/", ""}, kScore});
    const std::string practice = test::readFile(test::fixturesDir() / "guitar-pro" / "practice-song.gp");
    // The first directory signature marks the start of the directory, 133 in this archive.
    const std::size_t directoryAt = gp7.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(directoryAt, std::string::npos);
    std::string byteLost = gp7;
    // Everything behind the lost byte moves down by one, so the directory now starts at 132 while
    // the end record still says 133.
    byteLost.erase(byteLost.find("7.0"), 1);
    // The directory still names the score and where it starts, but no local header stands there.
    std::string scoreHeaderZeroed = gp7;
    // A local header has 30 fixed bytes and the name follows at once. The first match is the local
    // one, since the directory comes later: 108 - 30 = 78.
    const std::size_t scoreHeaderAt = gp7.find(kScore.first) - 30;
    ASSERT_EQ(gp7.compare(scoreHeaderAt, 4, "PK\x03\x04"), 0);
    scoreHeaderZeroed.replace(scoreHeaderAt, 30, std::string(30, '\0'));
    // Unlike isGuitarPro, this goes by the directory. A zip that names the score only inside
    // notes.txt passes as a tab there but counts as damaged here, and so does a whole zip with no
    // score entry.
    const struct {
        const char* name;
        std::string bytes;
        bool damaged;
    } cases[] = {
        {"GP7 zip", gp7, false},
        {"with an archive comment", zip({kVersion, kScore}, {false, "made here"}), false},
        {"zip64", zip({kVersion, kScore}, {true, ""}), false},
        {"written by alphaTab", test::readFile(test::fixturesDir() / "guitar-pro" / "alphatab.gp"), false},
        {"practice-song.gp", practice, false},
        {"cut in half", gp7.substr(0, gp7.size() / 2), true},
        {"practice-song.gp cut in half", practice.substr(0, practice.size() / 2), true},
        {"cut inside its directory", gp7.substr(0, directoryAt + 10), true},
        {"cut one byte short", gp7.substr(0, gp7.size() - 1), true},
        {"a byte lost before its directory", byteLost, true},
        {"the score's local header zeroed", scoreHeaderZeroed, true},
        {"the score named only inside a file", zip({kVersion, {"notes.txt", "see Content/score.gpif"}}), true},
        {"no score entry", zip({kVersion, {"Content/other.xml", "<x/>"}}), true},
        {"GP5, cut", gp3To5Header(24, "FICHIER GUITAR PRO v5.00"), false},
        {"text", "Content/score.gpif is what we look for", false},
        {"empty", "", false},
    };
    TemporaryFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder / "tab.gp";
        test::writeFile(path, c.bytes);
        EXPECT_EQ(isDamagedGuitarProZip(path), c.damaged);
    }
    // A file that is not there is not reported as damaged.
    EXPECT_FALSE(isDamagedGuitarProZip(folder / "missing.gp"));
}
