// What the user plays: the stored texts, the scores of tab tracks and the pick of the player's track.

#include <gtest/gtest.h>

#include "app/practice/Instrument.h"
#include "tests/app/practice/BandTracks.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

}  // namespace

TEST(Instrument, StoredTextsAreExact) {
    EXPECT_EQ(instrumentFromRaw("bass"), Instrument::bass);
    EXPECT_EQ(guitarStyleFromRaw("lead"), GuitarStyle::lead);
    for (const char* text : {"", "Bass", " bass", "bass ", "piano", "guitars"})
        EXPECT_FALSE(instrumentFromRaw(text).has_value()) << text;
    for (const char* text : {"", "Lead", "electric", "rhythm "}) EXPECT_FALSE(guitarStyleFromRaw(text).has_value()) << text;
    for (Instrument instrument : allInstruments) EXPECT_EQ(instrumentFromRaw(rawValue(instrument).toStdString()), instrument);
    for (GuitarStyle style : allGuitarStyles) EXPECT_EQ(guitarStyleFromRaw(rawValue(style).toStdString()), style);
    EXPECT_EQ(displayName(Instrument::keys), QStringLiteral("Keys"));
    EXPECT_EQ(iconSymbol(Instrument::drums), QStringLiteral("instrument.drums"));
    EXPECT_EQ(pickerLabel(GuitarStyle::rhythm), QStringLiteral("Electric rhythm"));
}

TEST(Instrument, PicksThePartOfABand) {
    const auto tracks = band();
    struct Case {
        Instrument instrument;
        std::optional<GuitarStyle> style;
        std::optional<int> picked;
    };
    const Case cases[] = {
        {Instrument::guitar, GuitarStyle::rhythm, 1},
        {Instrument::guitar, GuitarStyle::lead, 2},
        // Both guitars are electric by program and score 1; the first wins.
        {Instrument::guitar, GuitarStyle::acoustic, 1},
        {Instrument::guitar, std::nullopt, std::nullopt},
        {Instrument::bass, std::nullopt, 3},
        {Instrument::drums, std::nullopt, 4},
        {Instrument::vocals, std::nullopt, 0},
        {Instrument::keys, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pickTrack(c.instrument, tracks, c.style), c.picked)
            << rawValue(c.instrument).toStdString() << " " << (c.style ? rawValue(*c.style).toStdString() : "none");
    EXPECT_EQ(score(Instrument::guitar, tracks[2], GuitarStyle::rhythm), 1);
    EXPECT_EQ(score(Instrument::guitar, tracks[1], GuitarStyle::rhythm), 5);
    EXPECT_FALSE(pickTrack(Instrument::bass, {}, std::nullopt).has_value());
}

TEST(Instrument, ScoresTracksByNameStringsAndProgram) {
    struct Case {
        TrackInfo track;
        Instrument instrument;
        std::optional<GuitarStyle> style;
        int score;
    };
    const std::vector<Case> cases = {
        // Two alike electric guitars: 3 for rhythm, 2 for lead.
        {track(0, "Guitar 1", kSixStrings, 27), Instrument::guitar, GuitarStyle::rhythm, 3},
        {track(0, "Guitar 1", kSixStrings, 27), Instrument::guitar, GuitarStyle::lead, 2},
        // Too few strings and no guitar word; its lowest string is no bass string either.
        {track(0, "Ukulele", {67, 64, 60, 69}), Instrument::guitar, GuitarStyle::rhythm, 0},
        {track(0, "Ukulele", {67, 64, 60, 69}), Instrument::bass, std::nullopt, 0},
        // Four strings, but the guitar word counts.
        {track(0, "Gtr (tenor)", {69, 64, 60, 55}), Instrument::guitar, GuitarStyle::lead, 2},
        {track(0, "Steel Drums"), Instrument::drums, std::nullopt, 2},
        {track(0, "Steel Drums"), Instrument::guitar, GuitarStyle::acoustic, 0},
        {track(0, "Acoustic Bass", {43, 38, 33, 28}), Instrument::bass, std::nullopt, 3},
        {track(0, "Acoustic Bass", {43, 38, 33, 28}), Instrument::guitar, GuitarStyle::acoustic, 0},
        {track(0, "Solo", kSixStrings), Instrument::guitar, GuitarStyle::lead, 5},
        {track(0, "Solo", kSixStrings), Instrument::guitar, GuitarStyle::rhythm, 1},
        {track(0, "LEAD GTR", {}), Instrument::guitar, GuitarStyle::lead, 5},
        // A nylon guitar by program; an electric one only by its name.
        {track(0, "Track 1", kSixStrings, 24), Instrument::guitar, GuitarStyle::acoustic, 4},
        {track(0, "Clean", kSixStrings), Instrument::guitar, GuitarStyle::rhythm, 3},
        {track(0, "Clean", kSixStrings), Instrument::guitar, GuitarStyle::lead, 2},
        {track(0, "Distortion", kSixStrings, 30), Instrument::guitar, GuitarStyle::lead, 3},
        {track(0, "Track 2", kSixStrings), Instrument::guitar, GuitarStyle::acoustic, 2},
        // A percussion track plays no part but the drums, whatever its name.
        {track(0, "Bass drum", {}, std::nullopt, true), Instrument::bass, std::nullopt, 0},
        {track(0, "Percussion", {}, std::nullopt, true), Instrument::drums, std::nullopt, 3},
        // A five-string bass without its word, and a six-string one that needs it.
        {track(0, "Track 3", {43, 38, 33, 28, 23}), Instrument::bass, std::nullopt, 1},
        {track(0, "Track 3", {48, 43, 38, 33, 28, 23}), Instrument::bass, std::nullopt, 0},
        {track(0, "Track 3", {43, 45, 48, 41}), Instrument::bass, std::nullopt, 0},  // F2 is not below F2
        {track(0, "Rhodes"), Instrument::keys, std::nullopt, 3},
        {track(0, "Backing vox"), Instrument::vocals, std::nullopt, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(score(c.instrument, c.track, c.style), c.score)
            << c.track.name.toStdString() << " as " << rawValue(c.instrument).toStdString();
}

TEST(Instrument, TiesGoToTheFirstTrackAndNothingBelowOne) {
    const std::vector<TrackInfo> twins{track(5, "Guitar 1", kSixStrings, 27), track(6, "Guitar 2", kSixStrings, 27)};
    EXPECT_EQ(pickTrack(Instrument::guitar, twins, GuitarStyle::rhythm), 5);
    EXPECT_EQ(pickTrack(Instrument::guitar, twins, GuitarStyle::lead), 5);
    EXPECT_FALSE(pickTrack(Instrument::drums, twins, std::nullopt).has_value());
    // Track ids are the page's, not positions.
    EXPECT_EQ(pickTrack(Instrument::drums, {track(9, "Piano"), track(2, "Kit")}, std::nullopt), 2);
}
