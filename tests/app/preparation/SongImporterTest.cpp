// The intake of opened and dropped files: routing, the chain of song-file installations with their
// rows, and what an ended installation reports.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/audio/StemFile.h"
#include "tests/app/preparation/IntakeTestSupport.h"

using namespace harmolade;
using namespace harmolade::test;
namespace fs = std::filesystem;

namespace {

// Hands local and web addresses to the importer and checks what it changes: the rows of running
// installations, the library, the recorded events, the reports to the catalogue and the failure
// text. The importer lists a row as soon as it is handed a song file but installs later, so a test
// can queue several files and has to wait for the imports before it looks at their results.
// Reports to the catalogue are waited for separately. The shared fixture supplies the files, the
// library and the recorders.
class SongImporterTest : public ::testing::Test, public IntakeFixture {
protected:
    static Song incoming(const std::string& title) {
        Song song = makeSong(title, "Band");
        song.tabFileName = "tab.gp";
        return song;
    }
    std::vector<std::string> events() const { return recorded.events(); }
};

TEST_F(SongImporterTest, RoutesByTheExtensionInAnyCase) {
    const fs::path tab = file("Song.GP5", guitarProBytes());
    const fs::path loud = songFile("Song.HARMOLADE", songFileOf(incoming("Loud"), {"vocals"}, playableRecording()));
    const fs::path text = file("notes.txt", "text");
    const fs::path noExtension = file("harmolade", "text");

    // A running installation does not hold a tab back.
    importer().handle(url(loud));
    EXPECT_EQ(importer().incoming().size(), 1u);
    importer().handle(url(tab));
    ASSERT_TRUE(waitUntil([&] { return importer().arrivingTab().has_value(); }));
    // Still the one row of the song file: the tab arrived without a row of its own and without
    // waiting for the installation to end.
    EXPECT_EQ(importer().incoming().size(), 1u);

    const auto before = snapshot(root());
    // The two web addresses carry accepted extensions, so it is their not being local files that
    // rules them out. The file named just "harmolade" has no dot and therefore no extension, and
    // the last address is empty.
    for (const QUrl& ignored : {QUrl("https://example.com/song.harmolade"), QUrl("https://example.com/tab.gp5"),
                                url(text), url(noExtension), QUrl()}) {
        SCOPED_TRACE(ignored.toString().toStdString());
        importer().handle(ignored);
        EXPECT_EQ(importer().incoming().size(), 1u);
    }
    ASSERT_TRUE(waitForImports());
    // One song from the installation; the tab that arrived has added nothing to the library by
    // itself.
    EXPECT_EQ(library().songs().size(), 1u);
    EXPECT_FALSE(importer().failure());
}

TEST_F(SongImporterTest, TwoFilesWaitInTurnAndEachSuccessIsReported) {
    const Song first = incoming("First");
    const Song second = incoming("Second");
    // Three stems make the fraction move in thirds, which the expected list below relies on.
    const fs::path firstFile = songFile("first.harmolade", songFileOf(first, {"vocals", "bass", "drums"}, playableRecording(1)));
    const fs::path secondFile = songFile("second.harmolade", songFileOf(second, {"vocals"}, playableRecording(2)));

    // Every state of the rows, from each change of the list.
    std::vector<std::vector<IncomingSongFiles::Incoming>> states;
    auto* rows = importer().incomingRows();
    // Copies the whole list at each change, because the rows are gone once the wait ends. The
    // connections have no context object and last as long as the model, so states must outlive the
    // last change of a row.
    const auto keep = [&] { states.push_back(importer().incoming()); };
    QObject::connect(rows, &QAbstractItemModel::dataChanged, keep);
    QObject::connect(rows, &QAbstractItemModel::rowsInserted, keep);
    QObject::connect(rows, &QAbstractItemModel::rowsRemoved, keep);

    importer().handle(url(firstFile));
    importer().handle(url(secondFile));
    ASSERT_EQ(importer().incoming().size(), 2u);
    // The ids are taken now, while both rows exist; later they are what tells the rows apart in
    // the copies.
    const Uuid firstRow = importer().incoming()[0].id;
    const Uuid secondRow = importer().incoming()[1].id;
    ASSERT_TRUE(waitForImports());
    EXPECT_TRUE(importer().incoming().empty());

    // The first row: its title, then a third of the stems at a time; the second waits untouched.
    std::vector<std::optional<std::string>> firstTitles;
    std::vector<double> firstFractions;
    bool firstSeen = false, firstEnded = false, secondWaitedBeside = false;
    for (const auto& state : states) {
        const auto row = [&](const Uuid& id) -> const IncomingSongFiles::Incoming* {
            for (const auto& r : state)
                if (r.id == id) return &r;
            return nullptr;
        };
        const auto* one = row(firstRow);
        const auto* two = row(secondRow);
        if (one) {
            firstSeen = true;
            // Keeps a value just when it differs from the one before, since a change of the other
            // row or of the title also makes a copy: 0, 0, 1/3 becomes 0, 1/3.
            if (firstFractions.empty() || firstFractions.back() != one->fraction) firstFractions.push_back(one->fraction);
            if (firstTitles.empty() || firstTitles.back() != one->title) firstTitles.push_back(one->title);
        } else if (firstSeen) {
            firstEnded = true;
        }
        // Holds until the first row has been seen and is gone again; from then on the second may
        // get its title and progress.
        if (!firstEnded && two) {
            EXPECT_FALSE(two->title);
            EXPECT_EQ(two->fraction, 0);
            if (one && one->title) secondWaitedBeside = true;
        }
    }
    // Without this the checks in the loop could pass on copies that never show both rows during
    // the first installation.
    EXPECT_TRUE(secondWaitedBeside);
    EXPECT_EQ(firstTitles, (std::vector<std::optional<std::string>>{std::nullopt, "First"}));
    EXPECT_EQ(firstFractions, (std::vector<double>{0, 1.0 / 3, 2.0 / 3, 1.0}));

    for (const Song& song : {first, second}) {
        const auto installed = library().song(song.id);
        ASSERT_TRUE(installed);
        EXPECT_EQ(installed->addedFrom, "mac");
        EXPECT_TRUE(installed->stemsReady);
    }
    EXPECT_EQ(events(), (std::vector<std::string>{"song_added", "song_added"}));
    EXPECT_EQ(std::get<std::string>(recorded.lastProperties("song_added")->at("source")), "mac_file");

    // The reports may arrive after the rows are gone, so the end of the imports is not enough to
    // wait for.
    ASSERT_TRUE(waitUntil([&] { return catalog.recordings.size() == 2; }));
    EXPECT_EQ(catalog.recordings[0].song.id, first.id);
    EXPECT_EQ(catalog.recordings[0].song.addedFrom, "mac");
    EXPECT_EQ(catalog.recordings[0].stems.size(), 3u);
    ASSERT_TRUE(catalog.recordings[0].duration);
    EXPECT_NEAR(*catalog.recordings[0].duration, 0.25, 0.001);
    EXPECT_FALSE(importer().failure());
}

TEST_F(SongImporterTest, ASongAlreadyInTheLibraryIsReportedAgainWithoutAnAddition) {
    Song song = incoming("Again");
    song.audioFileName = "original.caf";
    // One second of real audio, so that the report carries the recording's length.
    const fs::path recording = file("recording.caf", "");
    {
        auto writer = StemFileWriter::create(recording, StemFormat{44100, 2});
        ASSERT_TRUE(writer.ok());
        // 2 * 44100 interleaved samples are 44100 stereo frames, one second at this rate. The
        // enclosing block destroys the writer before the file is read back.
        ASSERT_TRUE(writer->appendInterleaved(std::vector<float>(2 * 44100, 0.1F)).ok());
        ASSERT_TRUE(writer->finish().ok());
    }
    const fs::path songFilePath = songFile("again.harmolade", songFileOf(song, {"vocals"}, readFile(recording)));
    importer().handle(url(songFilePath));
    ASSERT_TRUE(waitForImports());
    Song renamed = *library().song(song.id);
    // A different origin is saved on purpose: finding "mac" again after the second import shows
    // that the import rewrote the record.
    renamed.addedFrom = "file";
    ASSERT_TRUE(library().save(renamed).ok());

    importer().handle(url(songFilePath));
    ASSERT_TRUE(waitForImports());
    // The single event is from the first import; the second one shows in the catalogue alone, as
    // its second report.
    EXPECT_EQ(events(), std::vector<std::string>{"song_added"});
    EXPECT_EQ(library().song(song.id)->addedFrom, "mac");
    ASSERT_TRUE(waitUntil([&] { return catalog.recordings.size() == 2; }));
    ASSERT_TRUE(catalog.recordings[1].duration);
    EXPECT_NEAR(*catalog.recordings[1].duration, 1.0, 1e-6);
}

TEST_F(SongImporterTest, AFailureEndsOnlyItsOwnInstallation) {
    SongFileParts newer = songFileOf(incoming("Newer"), {"vocals"}, "recording");
    // Replaces the manifest with one written with the number 2, which the importer answers with
    // its newer-format message.
    newer.manifest = manifestText(Uuid::random(), {"vocals"}, 2);
    const fs::path newerFile = songFile("newer.harmolade", newer);
    const fs::path brokenFile = file("broken.harmolade", "not a song file");
    const Song good = incoming("Good");
    const fs::path goodFile = songFile("good.harmolade", songFileOf(good, {"vocals"}, playableRecording()));

    QSignalSpy failures(&importer(), &SongImporter::failureChanged);
    importer().handle(url(newerFile));
    ASSERT_TRUE(waitForImports());
    EXPECT_EQ(importer().failure(), "“newer.harmolade”: " + std::string(SongImporter::kNewerFormat));
    EXPECT_TRUE(events().empty()) << "a newer format is no failure to report";

    importer().handle(url(brokenFile));
    // Queued behind the broken file, so its arrival in the library shows that the chain goes on
    // after a refusal.
    importer().handle(url(goodFile));
    ASSERT_TRUE(waitForImports());
    // Refused while the alert still shows the first: both are named, each on a line of its own.
    EXPECT_EQ(importer().failure(), "“newer.harmolade”: " + std::string(SongImporter::kNewerFormat) +
                                        "\n“broken.harmolade”: This song file couldn't be opened. Try sending it from your computer again.");
    EXPECT_EQ(events(), (std::vector<std::string>{"song_add_failed", "song_added"}));
    EXPECT_EQ(std::get<std::string>(recorded.lastProperties("song_add_failed")->at("source")), "mac_file");
    EXPECT_TRUE(library().song(good.id));
    EXPECT_TRUE(importer().incoming().empty());
    // One change for each refused file; the good one in between the checks signals none. Counted
    // before clearFailure(), which changes the text once more.
    EXPECT_EQ(failures.count(), 2);

    importer().clearFailure();
    EXPECT_FALSE(importer().failure());
    EXPECT_TRUE(importer().failureText().isEmpty());
}

}  // namespace
