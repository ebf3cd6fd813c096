/*
 * Checks that an analysis record survives being turned into JSON text, read back, and stored on
 * disk. sample() and kSampleText are two forms of one record, so a change to either needs the same
 * change in the other. The first tests work on text alone and fix the key order, what decoding
 * tolerates and how failures are reported. The last two write into a temporary folder and check
 * that a write either replaces the file whole or leaves it as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "core/analysis/SongAnalysis.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;
using harmolade::test::readFile;
using harmolade::test::TemporaryFolder;
using harmolade::test::writeFile;

namespace {

// 1.52 and 0.48 have no exact binary form, so the equality checks after decoding hold only if
// numbers are written with enough digits to read back as the same double.
SongAnalysis sample() {
    return SongAnalysis({0.5, 1.0, 1.52}, {0.5}, {{0, 0.48, "N"}, {0.48, 2.25, "C#:min7"}, {2.25, 3, "G:maj/3"}},
                        -0.75);
}

// Compared byte for byte, so it fixes the key order, the lack of spaces, and whole numbers written
// with a fraction: the 0 and 3 given in sample() appear as 0.0 and 3.0.
const char* kSampleText =
    R"({"version":1,"beats":[0.5,1.0,1.52],"downbeats":[0.5],"chords":[{"start":0.0,"end":0.48,"label":"N"},)"
    R"({"start":0.48,"end":2.25,"label":"C#:min7"},{"start":2.25,"end":3.0,"label":"G:maj/3"}],"tuning":-0.75})";

// Returns an empty string when decoding unexpectedly succeeds, because there is no error to read
// then. A caller searching the message for a key fails as well.
std::string errorOf(std::string_view text) {
    const Result<SongAnalysis> decoded = decodeSongAnalysis(text);
    EXPECT_FALSE(decoded.ok()) << text;
    return decoded.ok() ? std::string() : decoded.error().message;
}

}  // namespace

TEST(SongAnalysis, RoundTripsInKeyOrder) {
    const SongAnalysis analysis = sample();
    EXPECT_EQ(analysis.version, 1);
    EXPECT_TRUE(analysis.isCurrent());
    const Result<std::string> text = encodeSongAnalysis(analysis);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, kSampleText);
    const Result<SongAnalysis> decoded = decodeSongAnalysis(*text);
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    EXPECT_EQ(*decoded, analysis);
}

TEST(SongAnalysis, AcceptsEmptyListsIntegersAndOtherVersions) {
    const Result<SongAnalysis> empty =
        decodeSongAnalysis(R"({"version":1,"beats":[],"downbeats":[],"chords":[],"tuning":0})");
    ASSERT_TRUE(empty.ok()) << empty.error().message;
    EXPECT_EQ(*empty, SongAnalysis({}, {}, {}, 0));

    // Integer literals are accepted where doubles are stored, so a beat written as 1 reads as 1.0.
    const Result<SongAnalysis> whole = decodeSongAnalysis(
        R"({"version":1,"beats":[1,2],"downbeats":[1],"chords":[{"start":0,"end":1,"label":"N"}],"tuning":2})");
    ASSERT_TRUE(whole.ok()) << whole.error().message;
    EXPECT_EQ(whole->beats, (std::vector<double>{1, 2}));
    EXPECT_EQ(whole->tuning, 2.0);

    // Stale records still decode; the version tells the caller to analyse again.
    for (int version : {0, 2}) {
        // Both an older (0) and a newer (2) version are tried, so isCurrent() has to test for
        // equality with the current version and not for a minimum.
        const Result<SongAnalysis> stale = decodeSongAnalysis(
            R"({"version":)" + std::to_string(version) + R"(,"beats":[],"downbeats":[],"chords":[],"tuning":0})");
        ASSERT_TRUE(stale.ok());
        EXPECT_EQ(stale->version, version);
        EXPECT_FALSE(stale->isCurrent());
    }
}

TEST(SongAnalysis, ExtraKeysAreIgnoredAndDroppedOnWriting) {
    // The keys come in a different order from the one used for writing, and unknown keys sit at
    // both levels: "model" in the record and "confidence" in a chord. Writing restores the fixed
    // order and turns the integers into 1.0 and 2.0.
    const Result<SongAnalysis> decoded = decodeSongAnalysis(
        R"({"tuning":0.5,"model":"x","chords":[{"label":"A:min","confidence":0.9,"end":2,"start":1}],)"
        R"("downbeats":[1],"beats":[1],"version":1})");
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    EXPECT_EQ(*encodeSongAnalysis(*decoded),
              R"({"version":1,"beats":[1.0],"downbeats":[1.0],"chords":[{"start":1.0,"end":2.0,"label":"A:min"}],)"
              R"("tuning":0.5})");
}

TEST(SongAnalysis, MissingOrMistypedKeysFailNamingTheKey) {
    // Each text departs from a valid record in one place, and the second item is the key the
    // message must name. A misspelt "downbeat" is reported as the missing "downbeats", a version
    // of 1.5 is refused rather than cut to 1, and a chord that is not an object is reported as
    // "chord".
    const std::pair<const char*, const char*> cases[] = {
        {R"({"beats":[],"downbeats":[],"chords":[],"tuning":0})", "version"},
        {R"({"version":1,"downbeats":[],"chords":[],"tuning":0})", "beats"},
        {R"({"version":1,"beats":[],"chords":[],"tuning":0})", "downbeats"},
        {R"({"version":1,"beats":[],"downbeat":[],"chords":[],"tuning":0})", "downbeats"},
        {R"({"version":1,"beats":[],"downbeats":[],"tuning":0})", "chords"},
        {R"({"version":1,"beats":[],"downbeats":[],"chords":[]})", "tuning"},
        {R"({"version":1,"beats":[],"downbeats":[],"chords":[],"tuning":"0"})", "tuning"},
        {R"({"version":1,"beats":[],"downbeats":[],"chords":[],"tuning":null})", "tuning"},
        {R"({"version":"1","beats":[],"downbeats":[],"chords":[],"tuning":0})", "version"},
        {R"({"version":1.5,"beats":[],"downbeats":[],"chords":[],"tuning":0})", "version"},
        {R"({"version":1,"beats":[1,"2"],"downbeats":[],"chords":[],"tuning":0})", "beats"},
        {R"({"version":1,"beats":{},"downbeats":[],"chords":[],"tuning":0})", "beats"},
        {R"({"version":1,"beats":[],"downbeats":[],"chords":[{"start":0,"end":1}],"tuning":0})", "label"},
        {R"({"version":1,"beats":[],"downbeats":[],"chords":[{"start":0,"label":"N"}],"tuning":0})", "end"},
        {R"({"version":1,"beats":[],"downbeats":[],"chords":[{"start":0,"end":1,"label":5}],"tuning":0})", "label"},
        {R"({"version":1,"beats":[],"downbeats":[],"chords":["N"],"tuning":0})", "chord"},
    };
    // The key is searched for with its quotes, so a message about "downbeats" does not pass for
    // one about "beats".
    for (const auto& [text, key] : cases)
        EXPECT_NE(errorOf(text).find('"' + std::string(key) + '"'), std::string::npos) << text << " → " << errorOf(text);
    EXPECT_FALSE(decodeSongAnalysis("[]").ok());
    EXPECT_FALSE(decodeSongAnalysis(R"({"version":1,"beats":[)").ok());
    EXPECT_EQ(decodeSongAnalysis("").ok(), false);
    EXPECT_EQ(decodeSongAnalysis("[]").error().domain, "SongAnalysis");
}

TEST(SongAnalysis, EqualityComparesEveryField) {
    SongAnalysis other = sample();
    EXPECT_EQ(other, sample());
    other.chords[1].label = "C#:min";
    EXPECT_NE(other, sample());
    // Starting again from a fresh sample leaves exactly one difference behind each inequality.
    other = sample();
    other.beats.pop_back();
    EXPECT_NE(other, sample());
    other = sample();
    other.version = 2;
    EXPECT_NE(other, sample());
}

TEST(SongAnalysis, NonFiniteNumbersCannotBeWrittenAndLeaveTheOldFile) {
    TemporaryFolder folder;
    const auto file = folder / std::string(kAnalysisFileName);
    ASSERT_TRUE(writeSongAnalysis(file, sample()).ok());

    // JSON has no number for NaN or infinity, so the encoder has to refuse them. One is placed in
    // a list, one in a plain field and one inside a chord.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    SongAnalysis badBeat = sample();
    badBeat.beats[1] = nan;
    SongAnalysis badTuning = sample();
    badTuning.tuning = infinity;
    SongAnalysis badSegment = sample();
    badSegment.chords.back().end = -infinity;
    for (const SongAnalysis& bad : {badBeat, badTuning, badSegment}) {
        EXPECT_FALSE(encodeSongAnalysis(bad).ok());
        const Result<void> written = writeSongAnalysis(file, bad);
        ASSERT_FALSE(written.ok());
        // The domain shows that the refusal comes from the analysis code and not from the file
        // system.
        EXPECT_EQ(written.error().domain, "SongAnalysis");
    }
    EXPECT_EQ(readFile(file), kSampleText);
    // A default-constructed directory_iterator is the end, so this counts the folder's entries.
    // One entry means the failed writes left no extra file beside the record.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(SongAnalysis, FileRoundTripReplacesTheRecordWhole) {
    TemporaryFolder folder;
    const auto file = folder / std::string(kAnalysisFileName);
    EXPECT_FALSE(readSongAnalysis(file).ok());

    // An outdated record is put in place first, so the write below has to replace existing content
    // and not just create a file.
    writeFile(file, R"({"version":2,"beats":[],"downbeats":[],"chords":[],"tuning":0})");
    ASSERT_TRUE(readSongAnalysis(file).ok());
    EXPECT_FALSE(readSongAnalysis(file)->isCurrent());

    ASSERT_TRUE(writeSongAnalysis(file, sample()).ok());
    const Result<SongAnalysis> read = readSongAnalysis(file);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(*read, sample());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);

    // Writing does not create a missing parent folder; it fails.
    EXPECT_FALSE(writeSongAnalysis(folder / "missing" / "analysis.json", sample()).ok());
}
