// Which tab track carries the user's part: each track's score for the instrument (and guitar style)
// and the pick of the best, ties to the first.

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/practice/Instrument.h"
#include "tests/app/practice/BandTracks.h"

namespace harmolade {
namespace {

using test::band;
using test::track;
using test::kSixStrings;

// A guitar without a style picks nothing, although this band has a track for each of the three
// styles. The other instruments are picked with no style, and keys gets none because no track here
// fits it.
TEST(PartTrack, PicksTheBestTrackOfABand) {
    struct Case {
        Instrument instrument;
        std::optional<GuitarStyle> style;
        // Holds the expected track id, with nullopt when no track scores at least 1.
        std::optional<int> picked;
    };
    const Case cases[] = {
        {Instrument::guitar, GuitarStyle::rhythm, 1},
        {Instrument::guitar, GuitarStyle::lead, 2},
        {Instrument::guitar, GuitarStyle::acoustic, 1},  // both electric: 1 each, the first wins
        {Instrument::guitar, std::nullopt, std::nullopt},
        {Instrument::bass, std::nullopt, 3},
        {Instrument::drums, std::nullopt, 4},
        {Instrument::vocals, std::nullopt, 0},
        {Instrument::keys, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The trace prints the enum's number only, so the four guitar rows share one trace; tell
        // them apart by the picked value in the failure.
        SCOPED_TRACE(static_cast<int>(c.instrument));
        EXPECT_EQ(pickTrack(c.instrument, band(), c.style), c.picked);
    }
    // This track still scores 1 for rhythm, so in the band it loses to a better match instead of
    // being ruled out.
    EXPECT_EQ(score(Instrument::guitar, band()[2], GuitarStyle::rhythm), 1);
    EXPECT_EQ(pickTrack(Instrument::bass, {}, std::nullopt), std::nullopt);
}

// The same plain electric track scores 3 for rhythm and 2 for lead, so a guitar that names no
// style leans towards rhythm.
TEST(PartTrack, ScoresByNameStringsAndProgram) {
    struct Case {
        const char* what;
        Instrument instrument;
        std::optional<GuitarStyle> style;
        // Strings are MIDI note numbers in no fixed order. The ukulele's lowest is its third, 60,
        // which is not below F2 (41), so it gets 0 as a bass; the unnamed four-string goes down to
        // 28 and gets 1.
        TrackInfo track;
        int score;
    };
    // Some rows differ in one input to show what decides. Banjo and GTR have the same five
    // strings, yet score 0 and 2 by name alone. The percussion flag outweighs both the word "Lead"
    // and six strings, giving 0.
    const Case cases[] = {
        {"plain electric, rhythm", Instrument::guitar, GuitarStyle::rhythm, track(0, "Guitar 1", kSixStrings, 27), 3},
        {"plain electric, lead", Instrument::guitar, GuitarStyle::lead, track(0, "Guitar 1", kSixStrings, 27), 2},
        {"nylon by program, acoustic", Instrument::guitar, GuitarStyle::acoustic, track(0, "Track 1", kSixStrings, 24), 4},
        {"steel by name, acoustic", Instrument::guitar, GuitarStyle::acoustic, track(0, "Steel String", kSixStrings), 4},
        {"electric by name, rhythm", Instrument::guitar, GuitarStyle::rhythm, track(0, "Clean", kSixStrings), 3},
        {"electric by name does not count for lead", Instrument::guitar, GuitarStyle::lead, track(0, "Distorted", kSixStrings), 2},
        {"five strings without the word", Instrument::guitar, GuitarStyle::rhythm, track(0, "Banjo", {62, 59, 55, 50, 67}), 0},
        {"five strings named a guitar", Instrument::guitar, GuitarStyle::rhythm, track(0, "GTR", {62, 59, 55, 50, 67}), 2},
        {"percussion is no guitar", Instrument::guitar, GuitarStyle::lead, track(0, "Lead", kSixStrings, std::nullopt, true), 0},
        {"lead word first, case ignored", Instrument::guitar, GuitarStyle::lead, track(0, "SOLO acoustic", kSixStrings, 25), 5},
        {"percussion for drums", Instrument::drums, std::nullopt, track(0, "Shaker", {}, std::nullopt, true), 3},
        {"named a kit", Instrument::drums, std::nullopt, track(0, "Drum Kit", {}), 2},
        {"an unnamed low four-string", Instrument::bass, std::nullopt, track(0, "Track 4", {43, 38, 33, 28}), 1},
        {"a four-string not below F2", Instrument::bass, std::nullopt, track(0, "Ukulele", {69, 64, 60, 67}), 0},
        {"a six-string bass by name", Instrument::bass, std::nullopt, track(0, "6-String Bass", {48, 43, 38, 33, 28, 23}), 3},
        {"keys by name", Instrument::keys, std::nullopt, track(0, "Rhodes", {}), 3},
        {"voice by name", Instrument::vocals, std::nullopt, track(0, "Lead Vox", {}), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(score(c.instrument, c.track, c.style), c.score);
    }
}

// Parsing is exact and case-sensitive: unknown or empty text gives nullopt, not a default style.
TEST(PartTrack, RawValues) {
    EXPECT_EQ(guitarStyleFromRaw("acoustic"), GuitarStyle::acoustic);
    EXPECT_EQ(guitarStyleFromRaw("rhythm"), GuitarStyle::rhythm);
    EXPECT_EQ(guitarStyleFromRaw("lead"), GuitarStyle::lead);
    EXPECT_EQ(guitarStyleFromRaw("Lead"), std::nullopt);
    EXPECT_EQ(guitarStyleFromRaw(""), std::nullopt);
}

}  // namespace
}  // namespace harmolade
