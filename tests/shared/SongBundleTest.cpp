/*
 * Packs a song folder into a single song file and unpacks it again, checking both what arrives and
 * what is left behind when a step fails. The fixture builds a song folder with real stems, and the
 * tests pass it with its record to SongBundle::write and read the result back through
 * SongBundle::unpack. Broken or unusual song files are made by hand instead, either by archiving a
 * prepared folder or by compressing raw archive entries. Failure tests look at three places: the
 * earlier file at the destination, the staging folders in the private temporary folder, and the
 * folder that imports go into. The staging check lists a folder outside the fixture, so a leftover
 * from another run would show up there too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <random>

#include <QThreadPool>

#include "core/audio/StemFile.h"
#include "shared/AppPaths.h"
#include "shared/archive/CompressedStream.h"
#include "shared/songfile/PrettyJson.h"
#include "shared/songfile/SongBundle.h"
#include "tests/shared/RawArchive.h"
#include "tests/support/TestEnvironment.h"

namespace harmolade {
namespace {

namespace fs = std::filesystem;
using test::RawEntry;
using test::rawArchive;
using test::readFile;
using test::TemporaryFolder;
using test::writeFile;

constexpr double kRate = 44100;

// A stereo stem of two sines, different in each channel.
void writeStem(const fs::path& path, double frequency, std::int64_t frames) {
    // The ASSERT macros can only be used in a function returning void, and a failure here leaves
    // just this helper: the calling test is marked as failed but goes on.
    auto writer = StemFileWriter::create(path, StemFormat{kRate, 2});
    ASSERT_TRUE(writer.ok());
    // Samples are interleaved, two per frame: frame i has its left sample at 2 * i and its right
    // one at 2 * i + 1.
    std::vector<float> samples(static_cast<std::size_t>(frames) * 2);
    for (std::int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        samples[static_cast<std::size_t>(2 * i)] = static_cast<float>(0.5 * std::sin(2 * M_PI * frequency * t));
        // The right channel is quieter and 1.5 times as high (660 Hz beside 440 Hz), so swapped or
        // merged channels would spoil the signal comparison after decoding.
        samples[static_cast<std::size_t>(2 * i + 1)] = static_cast<float>(0.3 * std::sin(2 * M_PI * frequency * 1.5 * t));
    }
    ASSERT_TRUE(writer->appendInterleaved(samples).ok());
    ASSERT_TRUE(writer->finish().ok());
}

// Returns the interleaved samples of a whole stem. It has a return value, so it reports failures
// with EXPECT and returns an empty list if the stem cannot be opened; `format` is then left
// untouched.
std::vector<float> readStem(const fs::path& path, StemFormat* format = nullptr) {
    auto reader = StemFileReader::open(path);
    EXPECT_TRUE(reader.ok());
    if (!reader.ok()) return {};
    if (format) *format = reader->format();
    std::vector<float> samples(static_cast<std::size_t>(reader->frameCount() * reader->format().channels));
    auto got = reader->readInterleaved(samples.data(), reader->frameCount());
    EXPECT_TRUE(got.ok());
    return samples;
}

// The same seed gives the same bytes on each run, since the standard fixes the output of mt19937.
// Each byte keeps the low 8 bits of one 32-bit number.
std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 engine(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(engine());
    return s;
}

// Runs a shell command and returns what it printed to standard output. Error output and the exit
// status are not returned, so a program that cannot be started shows up as an empty string.
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    // fgets takes at most 255 characters at a time; a longer line arrives in pieces that are
    // joined again in `out`.
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
    return out;
}

// Lists what writes have left in the private temporary folder. The list is also empty when that
// folder cannot be had.
std::vector<fs::path> stagingFolders() {
    std::vector<fs::path> found;
    auto temporary = paths::privateTemporaryFolder();
    if (!temporary) return found;
    // Searching backwards from position 0 can match only at the very start of the name, which
    // makes this a prefix test.
    for (const auto& e : fs::directory_iterator(*temporary))
        if (e.path().filename().string().rfind("harmolade-", 0) == 0) found.push_back(e.path());
    return found;
}

// A folder that does not exist counts as empty, so a failed unpack may either never create the
// imports folder or leave it with nothing inside.
bool isEmptyFolder(const fs::path& folder) { return !fs::exists(folder) || fs::is_empty(folder); }

// Every file and folder under `folder`, relative to it and sorted.
std::vector<std::string> filesUnder(const fs::path& folder) {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) files.push_back(fs::relative(e.path(), folder).string());
    // The order of a directory iterator is unspecified, while the tests compare with lists written
    // in sorted order.
    std::sort(files.begin(), files.end());
    return files;
}

// GoogleTest builds a new fixture for each test, so a test may change `song` or damage the folder
// without affecting the next. At the start `home` holds one entry, Songs, which the tests that
// count the entries beside a song file rely on.
class SongBundleTest : public ::testing::Test {
protected:
    // Has to work on a folder that is already there: WithoutStemsNothingIsWritten calls it again
    // before each of its cases to bring back the stems that the last one removed.
    void SetUp() override {
        songFolder = home.path() / "Songs" / song.id.toString();
        fs::create_directories(songFolder / "stems");
        // 22050 frames at 44100 Hz make half a second, which keeps the encoding short.
        writeStem(songFolder / "stems" / "vocals.caf", 440, 22050);
        writeStem(songFolder / "stems" / "bass.caf", 110, 22050);
        writeStem(songFolder / "stems" / "drums.caf", 220, 22050);
        writeFile(songFolder / "original.mp3", recording);
        writeFile(songFolder / "tab.gp", tab);
        writeFile(songFolder / "analysis.json", "{}");
        // Neither this file nor analysis.json may reach the song file; the list of unpacked files
        // in WritesAndUnpacksASong would show them.
        writeFile(songFolder / "stems" / "notes.txt", "not a stem");
    }

    Song song = [] {
        Song s;
        s.id = Uuid::random();
        s.title = "Song / Title";
        s.audioFileName = "original.mp3";
        s.tabFileName = "tab.gp";
        s.stemsReady = true;
        s.artist = "Band";
        s.addedAt = Date{787654321.25};
        return s;
    }();
    TemporaryFolder home;
    fs::path songFolder;
    const std::string recording = randomBytes(300000, 1);
    // The control bytes at the end would reveal a tab that is handled as text rather than copied
    // byte for byte.
    const std::string tab = "GP tab bytes \x01\x02";
};

TEST_F(SongBundleTest, WritesAndUnpacksASong) {
    const fs::path destination = home / "Band - Song.harmolade";
    // With a file already at the destination, the write has to replace it rather than refuse.
    writeFile(destination, "an older song file");
    std::vector<double> progress;
    auto written = SongBundle::write(BundledSongRecord(song), songFolder, destination, "Harmolade for Mac 1.0 (7)",
                                     [&](double f) { progress.push_back(f); });
    ASSERT_TRUE(written.ok()) << written.error().message;
    EXPECT_TRUE(stagingFolders().empty());
    // Mode 0644: the owner may write, others may read, and no execute or special bit is set.
    EXPECT_EQ(fs::status(destination).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    // A partial file left next to the destination would be a third entry here.
    std::vector<fs::path> beside;
    for (const auto& e : fs::directory_iterator(home.path())) beside.push_back(e.path().filename());
    EXPECT_EQ(beside.size(), 2u) << "only the song file and the song folder";

    // Progress: bass up to 0.3, drums to 0.6, vocals to 0.9, then 1.0, always rising.
    ASSERT_GE(progress.size(), 4u);
    EXPECT_GT(progress.front(), 0.0);
    // Strictly rising, so reporting the same value twice fails as well. The test with a pool is
    // looser and lets a value repeat.
    for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i], progress[i - 1]);
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    EXPECT_NEAR(progress[progress.size() - 2], 0.9, 1e-12);
    // The three stems share 0.9 equally, 0.3 each. Sums of such fractions need not be exact in
    // binary, so the steps are looked for within a small tolerance, while the final 1.0 is
    // compared as a double should be.
    EXPECT_NE(std::find_if(progress.begin(), progress.end(), [](double f) { return std::abs(f - 0.3) < 1e-12; }), progress.end());
    EXPECT_NE(std::find_if(progress.begin(), progress.end(), [](double f) { return std::abs(f - 0.6) < 1e-12; }), progress.end());

    const fs::path imports = home / "imports";
    auto unpacked = SongBundle::unpack(destination, imports);
    ASSERT_TRUE(unpacked.ok()) << unpacked.error().message;
    // These names refer into `unpacked`, which must outlive them. The folder stays on disk after a
    // successful unpack, and removing it is up to the caller.
    const auto& [folder, manifest] = *unpacked;
    EXPECT_EQ(folder.parent_path(), imports);
    EXPECT_EQ(folder.filename().string().rfind("import-", 0), 0u);

    // The stems went in as .caf and come out as .m4a; manifest.json and song.json were added by
    // the write.
    EXPECT_EQ(filesUnder(folder), (std::vector<std::string>{"manifest.json", "original.mp3", "song.json", "stems",
                                                            "stems/bass.m4a", "stems/drums.m4a", "stems/vocals.m4a", "tab.gp"}));
    EXPECT_EQ(readFile(folder / "original.mp3"), recording);
    EXPECT_EQ(readFile(folder / "tab.gp"), tab);
    auto decodedSong = decodeSong(readFile(folder / "song.json"));
    ASSERT_TRUE(decodedSong.ok());
    EXPECT_EQ(*decodedSong, song);

    EXPECT_EQ(manifest.format, 1);
    EXPECT_EQ(manifest.songID, song.id);
    EXPECT_EQ(manifest.sampleRate, 44100);
    EXPECT_EQ(manifest.createdBy, "Harmolade for Mac 1.0 (7)");
    // The clock moves on between writing and checking, so the creation time needs only to lie
    // within a minute of now.
    EXPECT_NEAR(manifest.createdAt.sinceReferenceDate, Date::now().sinceReferenceDate, 60);
    const std::string text = readFile(folder / "manifest.json");
    // The creation time is the one value the test cannot know beforehand. Printing it with the
    // JSON library's own dump gives the same digits as in the file.
    char createdAt[64];
    std::snprintf(createdAt, sizeof createdAt, "%s", json::OrderedJson(manifest.createdAt.sinceReferenceDate).dump().c_str());
    // The text is compared to the last character: sorted keys, two spaces per level, a space on
    // both sides of the colon, slashes written as \/ and no line break at the end.
    EXPECT_EQ(text, "{\n"
                    "  \"createdAt\" : " + std::string(createdAt) + ",\n"
                    "  \"createdBy\" : \"Harmolade for Mac 1.0 (7)\",\n"
                    "  \"format\" : 1,\n"
                    "  \"sampleRate\" : 44100,\n"
                    "  \"songID\" : \"" + song.id.toString() + "\",\n"
                    "  \"stems\" : {\n"
                    "    \"bass\" : \"stems\\/bass.m4a\",\n"
                    "    \"drums\" : \"stems\\/drums.m4a\",\n"
                    "    \"vocals\" : \"stems\\/vocals.m4a\"\n"
                    "  }\n"
                    "}");
    // ffprobe prints one line per stream, so this also shows that each file has exactly one. The
    // single quotes keep the shell from splitting a path that contains spaces. Without ffprobe
    // installed the output is empty and the comparison fails.
    for (const char* stem : {"bass", "drums", "vocals"}) {
        const std::string probe = run("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 '" +
                                      (folder / "stems" / (std::string(stem) + ".m4a")).string() + "'");
        EXPECT_EQ(probe, "aac,44100,2\n") << stem;
    }
    fs::remove_all(folder);
}

// AAC is lossy, so the samples need only be close to the source, but the number of frames must
// match exactly.
TEST_F(SongBundleTest, DecompressedStemKeepsFrameCountAndSignal) {
    TemporaryFolder work;
    // AAC codes blocks of 1024 frames, and none of these lengths fills its last block: 22050 is 21
    // blocks and 546 frames, 88217 is 86 blocks and 153, and 1000 is less than one. Padding that
    // is not cut off would change the count. The last case is a stem without frames.
    for (std::int64_t frames : {22050, 44100 * 2 + 17, 1000, 0}) {
        const fs::path source = work / "source.caf";
        writeStem(source, 440, frames);
        std::vector<double> fractions;
        ASSERT_TRUE(SongBundle::compressStem(source, work / "stem.m4a", [&](double f) { fractions.push_back(f); }).ok());
        // An empty stem need not report progress, and back() on an empty vector would be
        // undefined.
        if (frames > 0) {
            EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
        }
        ASSERT_TRUE(SongBundle::decompressStem(work / "stem.m4a", work / "decoded.caf").ok()) << frames;
        StemFormat format;
        const auto original = readStem(source);
        const auto decoded = readStem(work / "decoded.caf", &format);
        EXPECT_EQ(format.sampleRate, kRate);
        EXPECT_EQ(format.channels, 2);
        ASSERT_EQ(original.size(), static_cast<std::size_t>(2 * frames));
        // This must stop the test on a mismatch, because the loop below uses the indexes of
        // `original` for `decoded`.
        ASSERT_EQ(decoded.size(), original.size()) << frames << " frames";
        // The short stems are checked for length only. With no frames at all the ratio below would
        // be 0 / 0.
        if (frames < 2000) continue;
        double signal = 0, noise = 0;
        for (std::size_t i = 0; i < original.size(); ++i) {
            signal += double(original[i]) * original[i];
            noise += (double(original[i]) - decoded[i]) * (double(original[i]) - decoded[i]);
        }
        // 20 dB means that the error has less than a hundredth of the signal's energy.
        // Misalignment fails this too: a shift of 10 samples turns the 440 Hz tone by about 0.63
        // radians, which leaves only some 4 dB.
        EXPECT_GT(10 * std::log10(signal / noise), 20.0) << frames << " frames";
    }
}

TEST_F(SongBundleTest, WithoutStemsNothingIsWritten) {
    const fs::path destination = home / "out.harmolade";
    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    // The functions change the fixture by reference, and run one at a time in the loop below
    // rather than while the table is built.
    const std::vector<Case> cases = {
        {"not separated", [&] { song.stemsReady = false; }},
        {"no stems folder", [&] { fs::remove_all(songFolder / "stems"); }},
        {"empty stems folder", [&] { fs::remove_all(songFolder / "stems"); fs::create_directory(songFolder / "stems"); }},
        {"other extensions only", [&] {
             fs::remove_all(songFolder / "stems");
             fs::create_directory(songFolder / "stems");
             // The ending is matched with its case: "bass.CAF" does not count as a stem.
             writeFile(songFolder / "stems" / "bass.CAF", "x");
             writeFile(songFolder / "stems" / "bass.wav", "x");
         }},
    };
    for (const auto& c : cases) {
        SetUp();
        // The first case clears this flag. Left cleared, it would make the later cases fail for
        // that reason and hide their own.
        song.stemsReady = true;
        c.prepare();
        auto written = SongBundle::write(BundledSongRecord(song), songFolder, destination, "x", {});
        ASSERT_FALSE(written.ok()) << c.name;
        EXPECT_EQ(written.error().message, "This song isn't separated yet.") << c.name;
        EXPECT_FALSE(fs::exists(destination)) << c.name;
        EXPECT_TRUE(stagingFolders().empty()) << c.name;
    }
}

TEST_F(SongBundleTest, AFailedWriteKeepsTheEarlierFile) {
    const fs::path destination = home / "out.harmolade";
    writeFile(destination, "earlier");
    // The record still names the tab, so the write meets a file that it cannot copy.
    fs::remove(songFolder / "tab.gp");
    auto written = SongBundle::write(BundledSongRecord(song), songFolder, destination, "x", {});
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().domain, "FileSystem");
    EXPECT_EQ(readFile(destination), "earlier");
    EXPECT_TRUE(stagingFolders().empty());

    writeFile(songFolder / "tab.gp", tab);
    // The write does not create the folder it is asked to write into.
    written = SongBundle::write(BundledSongRecord(song), songFolder, home / "no such folder" / "out.harmolade", "x", {});
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().message, "Couldn't create the song file.");
    EXPECT_TRUE(stagingFolders().empty());

    // Names from the record stay inside the song folder and never take the place of the song file's own files.
    writeFile(home / "escape.mp3", "outside");
    for (const char* name : {"../../escape.mp3", "manifest.json", "song.json", ".hidden.mp3"}) {
        // The other names exist in the song folder as well, so it is the name that is refused, not
        // an absent file.
        writeFile(songFolder / "manifest.json", "a recording");
        writeFile(songFolder / "song.json", "a recording");
        writeFile(songFolder / ".hidden.mp3", "a recording");
        song.audioFileName = name;
        written = SongBundle::write(BundledSongRecord(song), songFolder, destination, "x", {});
        ASSERT_FALSE(written.ok()) << name;
        EXPECT_EQ(readFile(destination), "earlier") << name;
    }
    // With the recording's name valid again, the tab's name is the only cause left. The loop above
    // has left a manifest.json in the folder for it to find.
    song.audioFileName = "original.mp3";
    song.tabFileName = "manifest.json";
    written = SongBundle::write(BundledSongRecord(song), songFolder, destination, "x", {});
    ASSERT_FALSE(written.ok()) << "a tab named like the manifest";
    EXPECT_EQ(readFile(destination), "earlier");
    EXPECT_TRUE(stagingFolders().empty());
}

// The application quitting while a song file is written (an export, or a file a peer asked for): the
// write ends at its next block and leaves the earlier file, and nothing of its own, behind.
TEST_F(SongBundleTest, AWriteAskedToStopKeepsTheEarlierFile) {
    const fs::path destination = home / "out.harmolade";
    writeFile(destination, "earlier");
    std::stop_source stop;
    int reports = 0;
    const auto written = SongBundle::write(BundledSongRecord(song), songFolder, destination, "x",
                                           [&](double) {
                                               ++reports;
                                               // The stop is requested from inside the first
                                               // report, so it arrives while the stems are still
                                               // being encoded. A second report would mean the
                                               // token was not looked at in between.
                                               stop.request_stop();
                                           },
                                           nullptr, stop.get_token());
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(reports, 1) << "the encoding went on after the stop";
    EXPECT_EQ(readFile(destination), "earlier");
    EXPECT_TRUE(stagingFolders().empty());
    // stagingFolders does not look beside the destination, so a half-written file there has to be
    // searched for separately.
    for (const auto& entry : fs::directory_iterator(home.path()))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".partial")) << entry.path();
}

// With a pool the stems are compressed side by side: the same file contents as one after another, a
// progress that still only rises, and a stem that fails still fails the whole file and leaves nothing.
TEST_F(SongBundleTest, StemsCompressedSideBySideMakeTheSameFile) {
    // These stems are twice as long as the fixture's three, so the jobs take unequal time and may
    // finish out of order.
    for (const char* stem : {"guitar", "piano", "other"}) writeStem(songFolder / "stems" / (std::string(stem) + ".caf"), 330, 44100);
    QThreadPool pool;
    // Six stems on four threads: some have to wait for a free one.
    pool.setMaxThreadCount(4);
    // Maps each stem name in the manifest to the bytes of its unpacked file. Each call needs its
    // own `into` folder name only to keep the two imports apart.
    const auto unpackedStems = [&](const fs::path& file, const char* into) {
        auto unpacked = SongBundle::unpack(file, home / into);
        EXPECT_TRUE(unpacked.ok()) << unpacked.error().message;
        std::map<std::string, std::string> stems;
        if (!unpacked.ok()) return stems;
        for (const auto& [name, inside] : unpacked->second.stems) stems[name] = readFile(unpacked->first / inside);
        return stems;
    };

    const fs::path alone = home / "alone.harmolade";
    ASSERT_TRUE(SongBundle::write(BundledSongRecord(song), songFolder, alone, "x", {}).ok());
    const fs::path together = home / "together.harmolade";
    std::vector<double> progress;
    // Reports may come from the pool's threads, and a vector must not be appended to by two of
    // them at once.
    std::mutex progressMutex;
    auto written = SongBundle::write(BundledSongRecord(song), songFolder, together, "x",
                                     [&](double f) {
                                         const std::lock_guard lock(progressMutex);
                                         progress.push_back(f);
                                     },
                                     &pool);
    ASSERT_TRUE(written.ok()) << written.error().message;
    const auto stems = unpackedStems(together, "together");
    EXPECT_EQ(stems.size(), 6u);
    // The stems are compared rather than the two song files, because the manifests carry different
    // creation times.
    EXPECT_EQ(stems, unpackedStems(alone, "alone"));
    // One report at least for each of the six stems, and the final 1.0.
    ASSERT_GE(progress.size(), 7u);
    for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]);
    EXPECT_NEAR(progress[progress.size() - 2], 0.9, 1e-12);
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);

    writeFile(songFolder / "stems" / "piano.caf", "not a stem");
    // Replaces the good file from above, so that a failed write touching the destination would be
    // noticed.
    writeFile(together, "earlier");
    written = SongBundle::write(BundledSongRecord(song), songFolder, together, "x", {}, &pool);
    EXPECT_FALSE(written.ok());
    EXPECT_EQ(readFile(together), "earlier");
    // Jobs may still be running after a failed write; looking for leftovers has to wait until the
    // pool is idle.
    pool.waitForDone();
    EXPECT_TRUE(stagingFolders().empty());
}

TEST_F(SongBundleTest, WritesUnderTheLongestFileName) {
    // A name the file system just accepts, as a long artist and title make it.
    const fs::path destination = home / (std::string(255 - std::string(".harmolade").size(), 'x') + ".harmolade");
    auto written = SongBundle::write(BundledSongRecord(song), songFolder, destination, "x", {});
    ASSERT_TRUE(written.ok()) << written.error().message;
    EXPECT_TRUE(fs::is_regular_file(destination));
    EXPECT_EQ(std::distance(fs::directory_iterator(home.path()), fs::directory_iterator()), 2)
        << "only the song file and the song folder";

    // One letter more: refused before a stem is encoded, as the rename would refuse it, and nothing
    // is left beside the song file.
    const fs::path tooLong = home / (std::string(256 - std::string(".harmolade").size(), 'x') + ".harmolade");
    int progressReports = 0;
    written = SongBundle::write(BundledSongRecord(song), songFolder, tooLong, "x", [&](double) { ++progressReports; });
    ASSERT_FALSE(written.ok());
    // Only the start of the message is compared, not the details that follow it.
    EXPECT_NE(written.error().message.find("Couldn't replace"), std::string::npos) << written.error().message;
    EXPECT_EQ(progressReports, 0) << "the stems were encoded for a name that cannot be";
    EXPECT_EQ(std::distance(fs::directory_iterator(home.path()), fs::directory_iterator()), 2);
}

// A song file made from a hand-built folder, or from raw archive bytes.
fs::path songFileOf(const fs::path& folder, const fs::path& destination) {
    EXPECT_TRUE(SongBundle::archive(folder, destination).ok());
    return destination;
}

// The arguments are pasted in as raw JSON: `stems` is what goes between the braces, `format` is
// unquoted so that a test can pass a value of another kind, and `extra` must bring its own leading
// comma.
std::string manifestText(const std::string& stems, const std::string& format = "1", const std::string& extra = "") {
    return "{\"format\": " + format + ", \"songID\": \"" + Uuid::random().toString() + "\", \"stems\": {" + stems +
           "}, \"sampleRate\": 44100, \"createdBy\": \"x\", \"createdAt\": 787654321.5" + extra + "}";
}

TEST_F(SongBundleTest, ReadingFailuresLeaveNoImportFolder) {
    TemporaryFolder files;
    // Builds a song file that lacks just the asked-for part: no manifest for nullopt, no stem file
    // when `vocals` is false. Each name gets its own folder, so the cases don't mix.
    auto folderWith = [&](const std::string& name, const std::optional<std::string>& manifest, bool vocals) {
        const fs::path f = files / name;
        fs::create_directories(f / "stems");
        if (manifest) writeFile(f / "manifest.json", *manifest);
        // An empty object is enough here, as unpacking does not decode the song record. The stem's
        // contents are not checked either: the good file below is accepted with both.
        writeFile(f / "song.json", "{}");
        if (vocals) writeFile(f / "stems" / "vocals.m4a", "aac");
        return songFileOf(f, files / (name + ".harmolade"));
    };
    writeFile(files / "escape.m4a", "next to the folder");
    // An import lands in imports/import-... under `home`, so "../../escape.m4a" from there leads
    // to this file.
    writeFile(home / "escape.m4a", "beside the imports folder");
    writeFile(files / "random.harmolade", randomBytes(5000, 3));
    const fs::path good = folderWith("good", manifestText("\"vocals\": \"stems/vocals.m4a\""), true);
    const std::string goodBytes = readFile(good);
    writeFile(files / "truncated.harmolade", goodBytes.substr(0, goodBytes.size() / 2));
    std::string damaged = goodBytes;
    // Exclusive-or with a value other than zero is bound to change the byte, whatever it was.
    damaged[12 + 16 + 10] ^= 0x5a;
    writeFile(files / "damaged.harmolade", damaged);
    {
        auto sink = archive::FileSink::create(files / "junk.harmolade");
        ASSERT_TRUE(sink.ok());
        archive::LzfseCompressionSink compressed(**sink);
        // Properly compressed text gets through decompression and fails only when it is read as an
        // archive, hence a different message from the damaged files.
        const std::string junk = "this is compressed, but no archive";
        ASSERT_TRUE(compressed.write(std::span(reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size())).ok());
        ASSERT_TRUE(compressed.close().ok());
    }

    struct Case {
        const char* name;
        fs::path file;
        std::string message;  // empty: any JSON decoding error
    };
    // The cases follow the order of reading: opening, decompressing, decoding the archive, then
    // the manifest and the stems it names. folderWith runs while the table is being built, so the
    // song files exist before the loop starts.
    const std::vector<Case> cases = {
        {"no such file", files / "nothing.harmolade", "Couldn't open the song file."},
        {"not a song file", files / "random.harmolade", "Couldn't decompress the song file."},
        {"truncated", files / "truncated.harmolade", "Couldn't decompress the song file."},
        {"damaged", files / "damaged.harmolade", "Couldn't decompress the song file."},
        {"no archive inside", files / "junk.harmolade", "Couldn't decode the song file."},
        {"no manifest", folderWith("nomanifest", std::nullopt, true), "The song file is missing manifest.json."},
        {"manifest without sampleRate",
         folderWith("nosamplerate", "{\"format\": 1, \"songID\": \"" + Uuid::random().toString() +
                                        "\", \"stems\": {}, \"createdBy\": \"x\", \"createdAt\": 1}", true), ""},
        {"newer format", folderWith("format2", manifestText("\"vocals\": \"stems/vocals.m4a\"", "2"), true),
         "This song file needs a newer Harmolade (format 2)."},
        {"stem not in the file", folderWith("nostem", manifestText("\"vocals\": \"stems/vocals.m4a\""), false),
         "The song file is missing stems/vocals.m4a."},
        // Both climb to a file that exists: only the path's ".." keeps them out.
        {"stem climbing out", folderWith("climb", manifestText("\"vocals\": \"../../escape.m4a\""), true),
         "The song file is missing ../../escape.m4a."},
        {"stem climbing out from inside", folderWith("climbinside", manifestText("\"vocals\": \"stems/../../../escape.m4a\""), true),
         "The song file is missing stems/../../../escape.m4a."},
        {"absolute stem", folderWith("absolute", manifestText("\"vocals\": \"" + (files / "escape.m4a").string() + "\""), true),
         "The song file is missing " + (files / "escape.m4a").string() + "."},
    };
    for (const auto& c : cases) {
        const fs::path parent = home / "imports";
        auto unpacked = SongBundle::unpack(c.file, parent);
        ASSERT_FALSE(unpacked.ok()) << c.name;
        if (c.message.empty()) {
            EXPECT_EQ(unpacked.error().domain, "json") << c.name;
        } else {
            EXPECT_EQ(unpacked.error().message, c.message) << c.name;
        }
        EXPECT_TRUE(isEmptyFolder(parent)) << c.name;
    }
    // The unchanged file is accepted in the same imports folder, which ties the failures above to
    // what was altered in each case.
    auto accepted = SongBundle::unpack(good, home / "imports");
    ASSERT_TRUE(accepted.ok()) << accepted.error().message;
    fs::remove_all(accepted->first);
}

// Compresses hand-made archive entries, for contents that packing an ordinary song folder would
// not give.
void writeRawSongFile(const fs::path& file, const std::vector<RawEntry>& entries) {
    const std::string raw = rawArchive(entries);
    auto sink = archive::FileSink::create(file);
    ASSERT_TRUE(sink.ok());
    archive::LzfseCompressionSink compressed(**sink);
    ASSERT_TRUE(compressed.write(std::span(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size())).ok());
    // The compressor is closed before the file beneath it, because ending the compressed stream
    // may still write to that file.
    ASSERT_TRUE(compressed.close().ok());
    ASSERT_TRUE((*sink)->close().ok());
}

TEST_F(SongBundleTest, LinksAreNotUnpacked) {
    // A symbolic link where the manifest expects the vocals.
    const std::string manifest = manifestText("\"vocals\": \"stems/vocals.m4a\", \"bass\": \"stems/bass.m4a\"");
    const fs::path file = home / "links.harmolade";
    // The bass is an ordinary file, so only the vocals can be reported missing. The link's target
    // exists on Unix systems: following it would find a file and let the import pass.
    writeRawSongFile(file, {RawEntry::folder(""), RawEntry::folder("stems"), RawEntry::file("manifest.json", manifest),
                            RawEntry::file("stems/bass.m4a", "aac"), RawEntry::link("stems/vocals.m4a", "/etc/passwd")});
    auto unpacked = SongBundle::unpack(file, home / "imports");
    ASSERT_FALSE(unpacked.ok());
    EXPECT_EQ(unpacked.error().message, "The song file is missing stems/vocals.m4a.");
    EXPECT_TRUE(isEmptyFolder(home / "imports"));
}

TEST_F(SongBundleTest, OnlyTheSongFileLayoutIsUnpacked) {
    // Each song file is valid and carries one entry outside the layout, which must not be written.
    const std::vector<RawEntry> valid = {
        RawEntry::folder(""), RawEntry::folder("stems"),
        RawEntry::file("manifest.json", manifestText("\"vocals\": \"stems/vocals.m4a\"")),
        RawEntry::file("song.json", "{}"), RawEntry::file("original.mp3", "mp3"), RawEntry::file("stems/vocals.m4a", "aac"),
    };
    const std::vector<std::string> layout = {"manifest.json", "original.mp3", "song.json", "stems", "stems/vocals.m4a"};
    // Hidden names at the top and among the stems, a folder below stems, and a folder other than
    // stems.
    for (const char* extra : {".hidden", ".config/autostart", "stems/.hidden.m4a", "stems/deep/x.m4a", "other/x.m4a"}) {
        const fs::path file = home / "extra.harmolade";
        auto entries = valid;
        entries.push_back(RawEntry::file(extra, "x"));
        writeRawSongFile(file, entries);
        auto unpacked = SongBundle::unpack(file, home / "imports");
        // An entry outside the layout is skipped without an error; the rest of the song file still
        // arrives.
        ASSERT_TRUE(unpacked.ok()) << extra << ": " << unpacked.error().message;
        // The listing includes folders, so even an empty "other" or "stems/deep" would be noticed.
        EXPECT_EQ(filesUnder(unpacked->first), layout) << extra;
        fs::remove_all(unpacked->first);
    }
}

TEST(SongBundleManifest, DecodingRules) {
    // An empty set of stems is accepted as well when only the manifest is decoded.
    EXPECT_TRUE(SongBundle::decodeManifest(manifestText("", "0")).ok()) << "format 0 is accepted";
    auto extra = SongBundle::decodeManifest(manifestText("\"a\": \"stems\\/a.m4a\"", "1", ", \"mine\": true"));
    ASSERT_TRUE(extra.ok());
    EXPECT_EQ(extra->stems.at("a"), "stems/a.m4a") << "escaped slashes read the same";
    // The six are format, songID, stems, sampleRate, createdBy and createdAt; "mine" would be a
    // seventh.
    EXPECT_EQ(SongBundle::toJson(*extra).size(), 6u) << "unknown keys are dropped";
    EXPECT_FALSE(SongBundle::decodeManifest(manifestText("", "\"1\"")).ok()) << "format of the wrong kind";
    EXPECT_FALSE(SongBundle::decodeManifest(manifestText("\"a\": 3")).ok()) << "stem path of the wrong kind";
    EXPECT_FALSE(SongBundle::decodeManifest("[]").ok());
}

TEST(SongBundleText, CreatorAndErrors) {
    EXPECT_EQ(SongBundle::createdBy("2.1", "45"), "Harmolade for Mac 2.1 (45)");
    // A version or build number that is not known is shown as a question mark.
    EXPECT_EQ(SongBundle::createdBy("2.1", std::nullopt), "Harmolade for Mac 2.1 (?)");
    EXPECT_EQ(SongBundle::createdBy(std::nullopt, "45"), "Harmolade for Mac ? (45)");
    EXPECT_EQ(SongBundle::archiveError("unpack").message, "Couldn't unpack the song file.");
    EXPECT_EQ(SongBundle::unsupportedFormat(12).message, "This song file needs a newer Harmolade (format 12).");
    EXPECT_EQ(SongBundle::missing("manifest.json").message, "The song file is missing manifest.json.");
    EXPECT_EQ(SongBundle::stemsNotReady().message, "This song isn't separated yet.");
}

TEST(PrettyJson, SortedIndentedAndEscaped) {
    // OrderedJson keeps the order of insertion, here b, a, c, d, so the sorted output is the work
    // of prettySortedJson.
    json::OrderedJson value = {{"b", {1, 2}}, {"a", "x/y\n\"q\""}, {"c", json::OrderedJson::object()}, {"d", 1.5}};
    auto text = songfile::prettySortedJson(value);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, "{\n  \"a\" : \"x\\/y\\n\\\"q\\\"\",\n  \"b\" : [\n    1,\n    2\n  ],\n  \"c\" : {},\n  \"d\" : 1.5\n}");
    // JSON has no way to write NaN, so the result is an error rather than some substitute text.
    EXPECT_FALSE(songfile::prettySortedJson(json::OrderedJson(std::nan(""))).ok());
}

}  // namespace
}  // namespace harmolade
