// The music player's library file, and the songs the user has played or rated in it.

#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>

#include "shared/finding/MacMusicLibrary.h"
#include "shared/finding/RhythmboxLibraryFile.h"
#include "tests/shared/finding/FakeMusicSource.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

QString fixture() { return QString::fromStdString((fixturesDir() / "rhythmbox" / "rhythmdb.xml").string()); }

// The check is an EXPECT because gtest's fatal checks can't be used in a function that returns a
// value.
QByteArray fixtureBytes() {
    QFile file(fixture());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// The bytes are taken by value because the buffer only points to them; the copy lives until
// parsing is done.
MusicLibraryContents parsed(QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return RhythmboxLibraryFile::parse(buffer);
}

// Has the title, artist and local file that a played and owned song needs. Tests take away one of
// these at a time to see what it changes.
MusicItem listened(const QString& title, std::int64_t plays, int rating = 0, std::optional<Date> lastPlayed = {}) {
    MusicItem item;
    item.title = title;
    item.artist = QStringLiteral("Band");
    item.location = QUrl::fromLocalFile("/music/" + title + ".flac");
    item.playCount = plays;
    item.rating = rating;
    item.lastPlayed = lastPlayed;
    return item;
}

std::vector<std::string> titles(const std::vector<MacMusicLibrary::Played>& played) {
    std::vector<std::string> result;
    for (const auto& p : played) result.push_back(p.title);
    return result;
}

}  // namespace

// Follows four entries through the reader, each with something different missing or specially
// written. The indexes rely on songs keeping the order of the file.
TEST(RhythmboxLibraryFile, ReadsTheSongEntriesOnly) {
    const MusicLibraryContents contents = RhythmboxLibraryFile(fixture()).read();
    ASSERT_EQ(contents.state, MusicLibraryContents::State::opened);
    ASSERT_EQ(contents.songs.size(), 4u);  // no radio station, podcast episode or ignored file

    const MusicItem& letItBe = contents.songs[0];
    EXPECT_EQ(letItBe.title, "Let It Be");
    EXPECT_EQ(letItBe.artist, "The Beatles");
    EXPECT_EQ(letItBe.album, "Let It Be");
    EXPECT_EQ(letItBe.location, QUrl::fromLocalFile("/home/user/Music/The Beatles/Let It Be.flac"));
    EXPECT_EQ(letItBe.location->toLocalFile(), "/home/user/Music/The Beatles/Let It Be.flac");
    // Milliseconds, so 4 minutes and 3 seconds.
    EXPECT_EQ(letItBe.totalTime, 243000);
    EXPECT_EQ(letItBe.playCount, 12);
    EXPECT_EQ(letItBe.rating, 5);
    EXPECT_EQ(letItBe.lastPlayed, Date::fromUnix(1700000000));
    EXPECT_FALSE(letItBe.isDRMProtected);
    // The first 8 bytes of the SHA-256 of the location as written.
    EXPECT_EQ(letItBe.persistentID, 15791097711434575485ull);

    const MusicItem& cafe = contents.songs[1];
    // The ampersand here and the angle brackets in the artist have to be escaped in XML, so this
    // checks that they arrive decoded.
    EXPECT_EQ(cafe.title, QStringLiteral("Caf\u00E9 & Cr\u00E8me"));
    EXPECT_EQ(cafe.artist, "Les <Amis>");
    EXPECT_FALSE(cafe.album);  // left blank
    EXPECT_EQ(cafe.location->toLocalFile(), QStringLiteral("/home/user/Music/caf\u00E9.mp3"));
    EXPECT_EQ(cafe.totalTime, 185000);
    EXPECT_EQ(cafe.playCount, 0);
    EXPECT_EQ(cafe.rating, 3);
    EXPECT_FALSE(cafe.lastPlayed);

    const MusicItem& streamed = contents.songs[2];
    EXPECT_FALSE(streamed.location);  // not a local file
    // An entry without a local file still gets a lasting id, because the id is made from the
    // location's text and not from the file.
    EXPECT_EQ(streamed.persistentID, 14672038919403034869ull);
    EXPECT_EQ(streamed.lastPlayed, Date::fromUnix(1650000000));

    EXPECT_FALSE(contents.songs[3].artist);

    // The same ids on every read.
    EXPECT_EQ(RhythmboxLibraryFile(fixture()).read(), contents);
}

// The three states must stay apart: a file that is there but broken is unreadable, a well-formed
// one without entries is opened and empty, and no file at all is missing.
TEST(RhythmboxLibraryFile, ABrokenFileCannotBeReadAndNoFileIsNoLibrary) {
    const QByteArray whole = fixtureBytes();
    const MusicLibraryContents unreadable{MusicLibraryContents::State::unreadable, {}};
    struct Case {
        const char* why;
        QByteArray bytes;
    };
    // A file counts only if it is well-formed to its very end. In the second row every entry is
    // complete and just the closing tag is gone, and in the last a second root follows a whole
    // library; both are refused.
    const Case cases[] = {
        {"cut short", whole.left(whole.size() / 2)},
        {"cut just before the root's end", whole.left(whole.lastIndexOf("</rhythmdb>"))},
        {"empty", QByteArray()},
        {"not XML", QByteArray("title,artist\nLet It Be,The Beatles\n")},
        {"another root", QByteArray("<?xml version=\"1.0\"?><library><entry type=\"song\"/></library>")},
        {"mismatched tags", QByteArray("<rhythmdb><entry type=\"song\"><title>A</artist></entry></rhythmdb>")},
        {"junk after the root", whole + "<rhythmdb/>"},
    };
    // Comparing the whole contents also checks that no songs read before the break are handed on.
    for (const Case& c : cases) EXPECT_EQ(parsed(c.bytes), unreadable) << c.why;

    const MusicLibraryContents empty{MusicLibraryContents::State::opened, {}};
    EXPECT_EQ(parsed("<rhythmdb version=\"2.0\"/>"), empty);

    // The folder exists but the file in it doesn't, so only the file's absence can decide the
    // state.
    TemporaryFolder folder;
    const QString missing = QString::fromStdString((folder / "rhythmdb.xml").string());
    EXPECT_EQ(RhythmboxLibraryFile(missing).read().state, MusicLibraryContents::State::missing);
    // A folder where the file should be cannot be read.
    EXPECT_EQ(RhythmboxLibraryFile(QString::fromStdString(folder.path().string())).read().state,
              MusicLibraryContents::State::unreadable);
}

// The path has to follow the temporary home of the tests, not the home of the account that runs
// them.
TEST(RhythmboxLibraryFile, LivesInTheUsersDataFolder) {
    EXPECT_EQ(RhythmboxLibraryFile::defaultPath(),
              QString::fromStdString((temporaryHome() / ".local/share/rhythmbox/rhythmdb.xml").string()));
}

// A song counts once it has a play, a rating or a last-played date, and only with both title and
// artist. "Untouched" has none of the first three and drops out.
TEST(MacMusicLibrary, PlayedSongsComeMostPlayedFirstInAStableOrder) {
    MusicItem ratedOnly = listened("Rated", 0, 4);
    MusicItem lastPlayedOnly = listened("Remembered", 0, 0, Date::fromUnix(1600000000));
    MusicItem neverTouched = listened("Untouched", 0);
    // Nine plays would put this song and the two after it at the top of the list, so their absence
    // can't be missed.
    MusicItem noTitle = listened("", 9);
    MusicItem noArtist = listened("No Artist", 9);
    noArtist.artist.reset();
    MusicItem blankArtist = listened("Blank Artist", 9);
    // The artist is present but blank, unlike the one reset above; both have to be treated as no
    // artist.
    blankArtist.artist = QString();
    MusicItem cloud = listened("Cloud", 2);
    cloud.location.reset();
    MusicItem locked = listened("Locked", 2);
    locked.isDRMProtected = true;

    // The three songs with five plays stand apart and have to keep this order. "Five C" also has a
    // rating, which must not lift it above the other two.
    const std::vector<MusicItem> songs = {
        listened("Five A", 5), ratedOnly, listened("Seven", 7), neverTouched, listened("Five B", 5), lastPlayedOnly,
        noTitle, noArtist, blankArtist, cloud, locked, listened("Five C", 5, 1),
    };
    const std::vector<MacMusicLibrary::Played> played = DesktopMusicLibrary::played(songs);
    EXPECT_EQ(titles(played), (std::vector<std::string>{"Seven", "Five A", "Five B", "Five C", "Cloud", "Locked",
                                                        "Rated", "Remembered"}));
    // Returns a copy of the entry with this title, which has to be in the list.
    const auto find = [&](const std::string& title) {
        return *std::find_if(played.begin(), played.end(), [&](const auto& p) { return p.title == title; });
    };
    EXPECT_EQ(find("Rated").plays, 0);
    EXPECT_FALSE(find("Rated").lastPlayed);
    EXPECT_EQ(find("Remembered").plays, 0);
    EXPECT_EQ(find("Remembered").lastPlayed, Date::fromUnix(1600000000));
    EXPECT_EQ(find("Seven").artist, "Band");
    // Owned means a local location and no protection: "Cloud" lacks the first and "Locked" fails
    // the second.
    EXPECT_TRUE(find("Seven").owned);
    EXPECT_FALSE(find("Cloud").owned);
    EXPECT_FALSE(find("Locked").owned);
}

TEST(MacMusicLibrary, ReadsThePlayersLibraryFileAnewEachTime) {
    DesktopMusicLibrary library(std::make_shared<RhythmboxLibraryFile>(fixture()));
    EXPECT_TRUE(library.isReadable());
    // The second song has no plays and no last-played date, but its rating of 3 is enough to bring
    // it in.
    const std::vector<MacMusicLibrary::Played> played = library.played();
    // The radio station and podcast episode were played more, but are no songs; the song without an
    // artist is left out.
    EXPECT_EQ(titles(played), (std::vector<std::string>{"Let It Be", "Caf\u00E9 & Cr\u00E8me", "Streamed"}));
    // Its file is not looked for.
    EXPECT_TRUE(played[0].owned);
    EXPECT_FALSE(played[2].owned);  // streamed: no local file

    TemporaryFolder folder;
    DesktopMusicLibrary missing(std::make_shared<RhythmboxLibraryFile>(QString::fromStdString((folder / "none.xml").string())));
    EXPECT_FALSE(missing.isReadable());
    EXPECT_TRUE(missing.played().empty());

    // The contents carry a played song along with the unreadable state, which shows that the state
    // decides and the song is not passed on.
    auto unreadable = std::make_shared<FakeMusicSource>(
        MusicLibraryContents{MusicLibraryContents::State::unreadable, {listened("Ghost", 3)}});
    DesktopMusicLibrary denied(unreadable);
    EXPECT_FALSE(denied.isReadable());
    EXPECT_TRUE(denied.played().empty());
}
