// The values the song screen derives from its song, its player's stems, the tab's tracks, the analysis
// and the settings; the shown-track binding; and the chord chart kept until its inputs change.

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "app/notation/TabController.h"
#include "app/song/SongSettings.h"
#include "core/music/TuningName.h"
#include "tests/app/song/RecordingParts.h"
#include "tests/app/song/SongScreenScene.h"

namespace harmolade {
namespace {

using test::SongScreenScene;

// The lists are in alphabetical order, while the mixer cases below expect another one, with vocals
// first and drums last, so the order they check comes from the screen and not from this input.
const std::vector<std::string> kFourStems{"bass", "drums", "other", "vocals"};
const std::vector<std::string> kSixStems{"bass", "drums", "guitar", "other", "piano", "vocals"};

// One track of a loaded tab, as the page reports it.
void loadTrack(test::FakePageHost& page, const std::string& tuning) {
    // The tuning is spliced in as raw JSON, so the caller passes the brackets too. The pitches run
    // from the highest string to the lowest, the reverse of what the tuner reports:
    // "[63,58,54,49,44,39]" comes back as 39, 44, 49, 54, 58, 63.
    page.post(R"({"type":"loaded","title":"T","barCount":1,"tracks":[{"index":0,"name":"Gtr","tuning":)" + tuning + "}]}");
}

TEST(SongScreenDerived, FollowTheStemsTheSongTheAnalysisAndTheTrack) {
    // One row of the table. The song edit, the instrument and the analysis are all in place before
    // the screen opens; after acts on the open, settled screen, and check reads the result. An
    // empty after is skipped.
    struct Case {
        std::string name;
        std::function<void(Song&)> adjust;
        std::vector<std::string> stems;
        QString instrument;  // empty: not set
        std::optional<SongAnalysis> analysis;
        std::function<void(SongScreen&, SongScreenScene&)> after;
        std::function<void(const SongScreen&)> check;
    };
    const auto noAudio = [](Song& s) {
        s.audioFileName.clear();
        s.stemsReady = false;
    };
    // A song counts as video-only when it has a video id and no audio file; noAudio above lacks
    // the file alone, and its case expects isVideoOnly() to be false.
    const auto videoOnly = [](Song& s) {
        s.audioFileName.clear();
        s.youtubeID = "v";
        s.stemsReady = false;
    };
    // One chord from 0 to 2 s and nothing to place it on. The same value serves a video song and a
    // recording below, which answer hasChords() differently.
    const SongAnalysis chordsWithoutBeats({}, {}, {{0.0, 2.0, "C:maj"}}, 0.0);

    const std::vector<Case> cases{
        {"guitarist, four stems", {}, kFourStems, {}, {}, {},
         [](const SongScreen& s) {
             // With no instrument set the player is treated as a guitarist. Four stems have no
             // guitar of their own, so the part falls to "other".
             EXPECT_EQ(s.partStemName(), "other");
             // The label depends on which stems exist: here "other" still contains the guitar and
             // keys, while with six stems they are split off and the same stem reads "Other".
             EXPECT_EQ(s.stemLabel("other"), "Guitar & keys");
             EXPECT_EQ(s.mixStemNames(), (std::vector<std::string>{"vocals", "other", "bass", "drums"}));
             EXPECT_FALSE(s.hasGuitarStem());
             EXPECT_FALSE(s.playsOriginalOnly());
         }},
        {"guitarist, six stems", {}, kSixStems, "guitar", {}, {},
         [](const SongScreen& s) {
             EXPECT_EQ(s.partStemName(), "guitar");
             EXPECT_EQ(s.stemLabel("other"), "Other");
             EXPECT_EQ(s.stemLabel("vocals"), "Vocals");
             EXPECT_EQ(s.mixStemNames(), (std::vector<std::string>{"vocals", "guitar", "piano", "other", "bass", "drums"}));
         }},
        {"bass player, four stems", {}, kFourStems, "bass", {}, {},
         [](const SongScreen& s) { EXPECT_EQ(s.partStemName(), "bass"); }},
        {"keys player, four stems", {}, kFourStems, "keys", {}, {},
         [](const SongScreen& s) { EXPECT_EQ(s.partStemName(), "other"); }},
        {"keys player, six stems", {}, kSixStems, "keys", {}, {},
         [](const SongScreen& s) { EXPECT_EQ(s.partStemName(), "piano"); }},
        {"banjo counts as guitar", {}, kSixStems, "banjo", {}, {},
         [](const SongScreen& s) { EXPECT_EQ(s.partStemName(), "guitar"); }},
        {"the recording alone", [](Song& s) { s.stemsReady = false; }, {}, {}, {}, {},
         [](const SongScreen& s) {
             EXPECT_TRUE(s.playsOriginalOnly());
             EXPECT_EQ(s.stemLabel("original"), "Original");
             // The single recording leaves nothing to mix, so the list is empty even though
             // "original" has a label.
             EXPECT_TRUE(s.mixStemNames().empty());
         }},
        {"no audio and no video id", noAudio, {}, {}, SongScreenScene::fourBeats(), {},
         [](const SongScreen& s) {
             EXPECT_FALSE(s.isVideoOnly());
             // The player's clock is the fallback when there is neither audio nor video, and the
             // chords stay hidden although an analysis with beats was written for this song.
             EXPECT_EQ(s.clock(), s.player()->clock());
             EXPECT_FALSE(s.hasChords());
         }},
        {"a video song whose chart has no beats", videoOnly, {}, {}, chordsWithoutBeats, {},
         [](const SongScreen& s) {
             EXPECT_TRUE(s.isVideoOnly());
             EXPECT_EQ(s.clock(), s.video()->clock());
             // A video song needs beats before it offers chords at all.
             EXPECT_FALSE(s.hasChords());
             EXPECT_FALSE(s.chordChart());
         }},
        {"a video song with a shared chart", videoOnly, {}, {}, SongScreenScene::fourBeats(), {},
         [](const SongScreen& s) {
             EXPECT_TRUE(s.hasChords());
             ASSERT_TRUE(s.chordChart());
             EXPECT_EQ(s.chordChart()->beats.size(), 4u);
         }},
        {"a recording whose analysis has no beats", {}, kFourStems, {}, chordsWithoutBeats, {},
         [](const SongScreen& s) {
             // Unlike the video song with the same analysis, a recording still offers its chords;
             // only the chart, which is laid out on beats, is absent.
             EXPECT_TRUE(s.hasChords());
             EXPECT_FALSE(s.chordChart());
         }},
        {"no track, two half steps up", {}, kFourStems, {}, {},
         [](SongScreen& s, SongScreenScene&) { s.player()->setSemitones(2); },
         [](const SongScreen& s) {
             EXPECT_EQ(s.currentTrackIndex(), -1);
             EXPECT_FALSE(s.standardTuningShift());
             // Without a track the tuner starts from standard tuning, 40 45 50 55 59 64, and adds
             // the player's shift: 40 + 2 = 42 up to 64 + 2 = 66.
             EXPECT_EQ(s.tunerTuning().notes, (std::vector<int>{42, 47, 52, 57, 61, 66}));
             EXPECT_EQ(s.tunerTuning().name, QString::fromStdString(tuningName({42, 47, 52, 57, 61, 66})));
         }},
        {"a track a half step down", {}, kFourStems, {}, {},
         [](SongScreen&, SongScreenScene& scene) {
             loadTrack(scene.page(), "[63,58,54,49,44,39]");
             // Loading only lists the tracks; this second message tells the screen which of them
             // the page is showing.
             scene.page().post(R"({"type":"rendered","tracks":[0]})");
         },
         [](const SongScreen& s) {
             EXPECT_EQ(s.currentTrackIndex(), 0);
             // The shift counts half steps up to standard: the top string is 63 against 64, so 1.
             // The tuner below still gives the track's own pitches, as the player is not
             // transposed here.
             EXPECT_EQ(s.standardTuningShift(), 1);
             EXPECT_EQ(s.tunerTuning().notes, (std::vector<int>{39, 44, 49, 54, 58, 63}));
             EXPECT_EQ(s.tunerTuning().name, "Half step down");
         }},
        {"the song's chosen track before the page shows one", [](Song& s) { s.visibleTracks = std::vector<int>{0}; },
         kFourStems, {}, {}, [](SongScreen&, SongScreenScene& scene) { loadTrack(scene.page(), "[62,57,53,48,43,38]"); },
         [](const SongScreen& s) {
             EXPECT_EQ(s.currentTrackIndex(), 0);
             // Every string is two below standard (62 against 64, 38 against 40). The shift is
             // known from the song's choice alone, before any rendered message.
             EXPECT_EQ(s.standardTuningShift(), 2);
         }},
        {"a chosen track the tab lacks falls back to its first track",
         [](Song& s) { s.visibleTracks = std::vector<int>{2147483647}; }, kFourStems, {}, {},
         [](SongScreen&, SongScreenScene& scene) { loadTrack(scene.page(), "[62,57,53,48,43,38]"); },
         [](const SongScreen& s) {
             EXPECT_EQ(s.currentTrackIndex(), 0);
             EXPECT_EQ(s.standardTuningShift(), 2);
         }},
        {"chosen tracks the tab lacks are passed over", [](Song& s) { s.visibleTracks = std::vector<int>{-1, 5, 0}; },
         kFourStems, {}, {}, [](SongScreen&, SongScreenScene& scene) { loadTrack(scene.page(), "[63,58,54,49,44,39]"); },
         [](const SongScreen& s) {
             // The choices are tried in order: -1 and 5 match no track of this one-track tab, so 0
             // is taken.
             EXPECT_EQ(s.currentTrackIndex(), 0);
             EXPECT_EQ(s.standardTuningShift(), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongScreenScene scene;
        // The instrument has to be set before the screen opens, so that the case tests the value
        // read on opening and not a later change.
        if (!c.instrument.isEmpty()) scene.settings.setValue(SongSettings::instrument, c.instrument);
        const Song song = scene.addSong(c.adjust, c.stems);
        if (c.analysis) scene.writeAnalysis(song, *c.analysis);
        auto screen = scene.open(song.id);
        // Lets the work queued by opening finish, so that after and check see a settled screen.
        SongScreenScene::settle();
        if (c.after) c.after(*screen, scene);
        c.check(*screen);
    }
}

TEST(SongScreenDerived, DerivedSignalsFireOnlyOnChange) {
    SongScreenScene scene;
    const Song song = scene.addSong({}, kFourStems);
    auto screen = scene.open(song.id);
    // The spies are attached after opening, so signals sent while the song loads are not counted.
    QSignalSpy stems(screen.get(), &SongScreen::stemsChanged);
    QSignalSpy track(screen.get(), &SongScreen::trackChanged);

    scene.settings.setValue(SongSettings::instrument, QStringLiteral("banjo"));  // still guitar
    EXPECT_EQ(stems.count(), 0);
    scene.settings.setValue(SongSettings::instrument, QStringLiteral("bass"));
    // Bass moves the part from "other" to "bass", a real change, where banjo left it on "other".
    EXPECT_EQ(stems.count(), 1);
    screen->player()->setSemitones(1);
    // No track is shown, but transposing changes the tuner's tuning, which this signal covers as
    // well.
    EXPECT_EQ(track.count(), 1);
    scene.page().post(R"({"type":"rendered","tracks":[]})");  // a redraw changes nothing
    EXPECT_EQ(track.count(), 1);
}

TEST(SongScreenDerived, WritingTheShownTrackSavesItAndAlwaysTellsThePage) {
    SongScreenScene scene;
    const Song song = scene.addSong();
    auto screen = scene.open(song.id);

    screen->setShownTrack(2);
    EXPECT_EQ(scene.stored(song.id).visibleTracks, std::vector<int>{2});
    EXPECT_EQ(scene.page().runs.last(), "Melodrasco.showTracks([2])");

    // With the record gone there is nothing to save the choice to. The page must still be told,
    // and the write must not bring the song back into the library.
    ASSERT_TRUE(scene.library->remove(scene.stored(song.id)));
    screen->setShownTrack(3);
    EXPECT_EQ(scene.page().runs.last(), "Melodrasco.showTracks([3])");
    EXPECT_FALSE(scene.library->song(song.id));
}

TEST(SongScreenDerived, TheChordChartIsKeptUntilItsInputsChange) {
    SongScreenScene scene;
    test::SeamLog log;
    // Has to come before open(), because the cast further down relies on the screen having been
    // built with the recording words part.
    scene.parts = test::recordingParts(log);
    const Song song = scene.addSong();
    auto screen = scene.open(song.id);
    SongScreenScene::settle();
    ASSERT_TRUE(screen->chordChart());
    EXPECT_EQ(screen->chordChart()->beats[1].chord.harte(), "C:maj");
    // Attached once the first chart exists, so the counts below are rebuilds only.
    QSignalSpy changed(screen.get(), &SongScreen::chordChartChanged);

    emit scene.analyzer->analysesChanged();  // another song's record, say
    EXPECT_EQ(changed.count(), 0);

    // Other players' fixes first, then the song's own, which win where they overlap.
    auto* community = static_cast<test::RecordingChordsWords*>(screen->chordsWords());
    community->setCommunity({{0.9, 2.1, "A:min"}});
    // The community's fixes reach the chart at once, while the song's own fix goes through the
    // library and needs settle() before it shows.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(screen->chordChart()->beats[1].chord.harte(), "A:min");
    Song fixed = scene.stored(song.id);
    fixed.chordFixes = std::vector<ChordFix>{{0.9, 1.5, "G:maj"}};
    scene.save(fixed);
    SongScreenScene::settle();
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(screen->chordChart()->beats[1].chord.harte(), "G:maj");
    // The song's fix ends at 1.5 s and covers beat 1 only, so beat 2 keeps the community's A:min,
    // whose fix runs on to 2.1 s.
    EXPECT_EQ(screen->chordChart()->beats[2].chord.harte(), "A:min");
}

TEST(SongScreenDerived, OffersElevenSpeeds) {
    const auto& speeds = SongScreen::speedChoices();
    // Stops the test on a wrong size, since the reads below index into the list.
    ASSERT_EQ(speeds.size(), 11u);
    EXPECT_EQ(speeds.front(), 0.5F);
    // Even steps from 0.5 to 1.0 over eleven entries are 0.05 each, which puts 0.75 at index 5.
    // All three values compared are exact in binary, so plain equality works.
    EXPECT_EQ(speeds[5], 0.75F);
    EXPECT_EQ(speeds.back(), 1.0F);
}

}  // namespace
}  // namespace harmolade
