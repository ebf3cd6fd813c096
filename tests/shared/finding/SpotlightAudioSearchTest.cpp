// The search over the audio files in the music folder, over FLAC files that ffmpeg makes here.

#include <atomic>
#include <filesystem>

#include <QDir>
#include <gtest/gtest.h>

#include "shared/finding/SpotlightAudioSearch.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Silence of `samples` at 8 kHz with the given tags.
void makeFlac(const fs::path& file, int samples, const std::vector<std::pair<std::string, std::string>>& tags = {}) {
    // anullsrc produces silence without end, so atrim has to cut it, and counting samples makes
    // the length exact: 240000 samples at 8000 per second are 30.0 s, and 239200 are 29.9 s.
    std::vector<std::string> arguments = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                          "anullsrc=r=8000:cl=mono", "-af",
                                          "atrim=end_sample=" + std::to_string(samples)};
    for (const auto& [key, value] : tags) {
        arguments.push_back("-metadata");
        arguments.push_back(key + "=" + value);
    }
    // ffmpeg applies options to the file that follows them, so the output path must come last,
    // after the tags and the codec.
    arguments.insert(arguments.end(), {"-c:a", "flac", file.string()});
    runProgram(arguments);
}

QString text(const fs::path& path) { return QString::fromStdString(path.string()); }

// Each now() is a second later than the one before.
class SteppingClock final : public SearchClock {
public:
    // The count goes up before it is used, so the first reading is 1 s and the second 2 s. It is
    // mutable because now() is const, and atomic so that readings on different threads still each
    // count once.
    TimePoint now() const override { return TimePoint(std::chrono::seconds(++calls_)); }
    void sleep(std::chrono::milliseconds, std::stop_token) const override {}

private:
    mutable std::atomic<int> calls_{0};
};

// GoogleTest builds a new fixture for each test, so every test starts with an empty home folder,
// while the FLAC files are shared through the static `sources_`.
class SpotlightAudioSearchTest : public ::testing::Test {
protected:
    // Made once: 30.0 s and 29.9 s untagged, and 30.0 s tagged.
    static void SetUpTestSuite() {
        // Held by pointer so that the folder lasts exactly from the first test of the suite to the
        // last, and ffmpeg runs once per file and not once per test.
        sources_ = new TemporaryFolder;
        makeFlac(*sources_ / "thirty.flac", 240000);
        makeFlac(*sources_ / "short.flac", 239200);
        makeFlac(*sources_ / "tagged.flac", 240000,
                 {{"title", "Caf\u00e9 del Mar"}, {"artist", "\u00c9lectrique"}, {"album", "Nuits Blanches"}});
    }
    static void TearDownTestSuite() {
        delete sources_;
        sources_ = nullptr;
    }

    // Copies one of the made files to a path under the music folder.
    fs::path put(const std::string& source, const fs::path& relative) {
        const fs::path target = music() / relative;
        // copy_file does not create missing folders. The overwrite option on the copy lets a test
        // put other contents at a path it has used before.
        fs::create_directories(target.parent_path());
        fs::copy_file(*sources_ / source, target, fs::copy_options::overwrite_existing);
        return target;
    }

    fs::path music() const { return home_.path() / "Music"; }

    // Every call builds a new provider, so nothing carries over between two searches except a tag
    // cache that the test passes in. An empty `excluding` leaves no folder out.
    SpotlightAudioSearch search(fs::path excluding = {}, std::shared_ptr<AudioTagCache> tags = {},
                                std::shared_ptr<const SearchClock> clock = {}) const {
        SpotlightAudioSearch::Setup setup;
        setup.musicFolder = music();
        // The details of the hits are shortened against this folder: home_/Music/Live is shown as
        // "~/Music/Live".
        setup.homeFolder = text(home_.path());
        setup.tags = std::move(tags);
        setup.clock = std::move(clock);
        return SpotlightAudioSearch(std::move(excluding), setup);
    }

    static std::vector<FoundSong> hitsOf(const SongSearchProvider& provider, const QString& words) {
        // result() blocks until the search has ended, and std::get throws if the answer is a
        // failure, so a failed search can't pass for one without hits.
        return std::get<std::vector<FoundSong>>(provider.find(words, {}).result());
    }

    static std::vector<QString> titles(const std::vector<FoundSong>& hits) {
        std::vector<QString> result;
        for (const FoundSong& hit : hits) result.push_back(hit.title);
        return result;
    }

    TemporaryFolder home_;
    static TemporaryFolder* sources_;
};

TemporaryFolder* SpotlightAudioSearchTest::sources_ = nullptr;

}  // namespace

TEST_F(SpotlightAudioSearchTest, ASongLastsAtLeastThirtySecondsAndIsTitledByItsName) {
    const fs::path long_ = put("thirty.flac", "Live/Long Tune.flac");
    // Its name matches "tune" just as well, so only the length, 29.9 s against the limit of 30 s,
    // keeps it out of the hits.
    put("short.flac", "Live/Short Tune.flac");

    const std::vector<FoundSong> hits = hitsOf(search(), "tune");
    ASSERT_EQ(hits.size(), 1u);
    const FoundSong& hit = hits[0];
    // With no tags in the file, id, title and detail all come from its path: the full path, the
    // name without its extension, and the containing folder. Artist and album stay absent and are
    // not filled with empty strings.
    EXPECT_EQ(hit.id, "file/" + text(long_));
    EXPECT_EQ(hit.title, "Long Tune");
    EXPECT_FALSE(hit.artist);
    EXPECT_FALSE(hit.album);
    EXPECT_FALSE(hit.artworkURL);
    ASSERT_TRUE(hit.duration);
    EXPECT_DOUBLE_EQ(*hit.duration, 30.0);
    EXPECT_EQ(hit.detail, "~/Music/Live");
    EXPECT_EQ(hit.origin, FoundSong::Origin(FoundSong::File{QUrl::fromLocalFile(text(long_))}));
}

TEST_F(SpotlightAudioSearchTest, WordsMatchNameAndTagsWithoutCaseOrAccents) {
    // The file name shares no word with the tags, so the cases below can tell a match in the name
    // from a match in a tag.
    put("tagged.flac", "Albums/track01.flac");
    const SpotlightAudioSearch files = search();
    struct Case {
        const char* words;
        bool found;
    };
    const Case cases[] = {
        {"cafe", true},               // an accented tag found by the plain letter
        {"CAF\u00c9 electrique", true},  // words in different fields
        {"nuits track01", true},      // the file name counts
        {"flac", true},               // so does its extension
        {"e\u0301lectrique", true},   // a decomposed accent is an accent
        {"cafe jazz", false},         // every word must be somewhere
        {"delmar", false},            // a word does not reach over a blank
        {"cafe\tdel", false},         // a tab stays inside its word
    };
    for (const Case& c : cases)
        EXPECT_EQ(hitsOf(files, QString::fromUtf8(c.words)).size(), c.found ? 1u : 0u) << c.words;

    const std::vector<FoundSong> hits = hitsOf(files, "cafe");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].title, QStringLiteral("Caf\u00e9 del Mar"));
    EXPECT_EQ(hits[0].artist, QStringLiteral("\u00c9lectrique"));
    EXPECT_EQ(hits[0].album, "Nuits Blanches");
    EXPECT_EQ(hits[0].detail, "~/Music/Albums");
}

TEST_F(SpotlightAudioSearchTest, TheLibrarysOwnFolderIsNeverSearched) {
    put("thirty.flac", "Songs/1A2B/original.flac");
    // Begins with the same letters as the excluded folder. Comparing paths as plain text would
    // drop it too, so the comparison has to go by whole folder names.
    put("thirty.flac", "Songs Old/original.flac");
    put("thirty.flac", "Songs.flac");

    const std::vector<FoundSong> hits = hitsOf(search(music() / "Songs"), "original");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].detail, "~/Music/Songs Old");
    // The same folder named another way.
    EXPECT_EQ(hitsOf(search(music() / "Songs Old" / ".." / "Songs" / ""), "original").size(), 1u);
    // The link lies outside the music folder, so the walk never meets it. It is only another name
    // for the excluded folder, which must be resolved before paths are compared.
    fs::create_directory_symlink(music() / "Songs", home_ / "library");
    EXPECT_EQ(hitsOf(search(home_ / "library"), "original").size(), 1u);
    // With nothing excluded both copies are found, which shows that the exclusion alone made the
    // difference above.
    EXPECT_EQ(hitsOf(search(), "original").size(), 2u);
}

TEST_F(SpotlightAudioSearchTest, AtMost25HitsInNameOrder) {
    // Written from 30 down to 1, so the order of creation can't pass for the order of names. The
    // leading zero makes the order of the text that of the numbers, with "Song 02" before "Song
    // 10".
    for (int i = 30; i >= 1; --i) put("thirty.flac", "Many/Song " + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".flac");
    const std::vector<FoundSong> hits = hitsOf(search(), "song");
    ASSERT_EQ(hits.size(), 25u);
    EXPECT_EQ(hits.front().title, "Song 01");
    // The limit applies after sorting: the hits dropped are the last five by name, 26 to 30.
    EXPECT_EQ(hits.back().title, "Song 25");

    // Letter case aside, then exactly.
    put("thirty.flac", "Order/x b.flac");
    put("thirty.flac", "Order/x B.flac");
    put("thirty.flac", "Order/x a.flac");
    put("thirty.flac", "Order/x C/x c.flac");
    // Without case "x B" and "x b" are equal, so the exact comparison decides, and there the
    // capital comes first. The files in Many have no "x" in their names and stay out.
    EXPECT_EQ(titles(hitsOf(search(), "x")), (std::vector<QString>{"x a", "x B", "x b", "x c"}));
}

TEST_F(SpotlightAudioSearchTest, OddEntriesNeitherStopNorRepeatTheWalk) {
    put("thirty.flac", "a tune.flac");
    put("thirty.flac", ".hidden/hidden tune.flac");
    put("thirty.flac", "Folder/deep tune.flac");
    put("thirty.flac", "zz tune.flac");
    put("thirty.flac", ".hidden tune.flac");
    // Following this link would lead the walk back into the music folder again and again.
    fs::create_directory_symlink(music(), music() / "loop");
    // If this link were followed, "deep tune" would be found twice. A link to a file, like the one
    // made next, does count as a hit under its own name.
    fs::create_directory_symlink(music() / "Folder", music() / "linked folder");
    fs::create_symlink(music() / "zz tune.flac", music() / "linked tune.flac");
    fs::create_symlink(music() / "nowhere.flac", music() / "dangling tune.flac");
    put("thirty.flac", std::string("b \xff\xfe tune.flac"));  // not UTF-8
    // Has the extension of an audio file but no audio in it. The walk has to pass over it and go
    // on to the files that come later.
    writeFile(music() / "broken tune.flac", "not audio at all");
    writeFile(music() / "empty tune.mp3", "");
    writeFile(music() / "list tune.m3u", text(music() / "a tune.flac").toStdString() + "\n");
    // Real FLAC data under a .txt name: the extension decides whether a file is considered, not
    // its contents.
    put("thirty.flac", "notes tune.txt");

    EXPECT_EQ(titles(hitsOf(search(), "tune")),
              (std::vector<QString>{"a tune", "deep tune", "linked tune", "zz tune"}));
}

TEST_F(SpotlightAudioSearchTest, TheWalkEndsAtTheTimeLimitKeepingWhatItFound) {
    for (const char* name : {"1 tune.flac", "2 tune.flac", "3 tune.flac", "4 tune.flac", "5 tune.flac"})
        put("thirty.flac", name);
    // The limit is 3 s and every look at the clock takes a second: two files are looked at.
    const std::vector<FoundSong> hits = hitsOf(search({}, {}, std::make_shared<SteppingClock>()), "tune");
    // If the start is read at 1 s, the looks at 2 s and 3 s are 1 s and 2 s in, and the one at 4 s
    // reaches the limit. That leaves the first two names, so the walk itself must go in name order
    // and not only sort its hits.
    EXPECT_EQ(titles(hits), (std::vector<QString>{"1 tune", "2 tune"}));
}

TEST_F(SpotlightAudioSearchTest, TagsAreKeptWhileTheFileStaysTheSame) {
    const fs::path file = put("tagged.flac", "kept.flac");
    auto tags = std::make_shared<AudioTagCache>();
    // The provider is gone after this line and only `tags` remains, so what the next searches
    // remember can come from nowhere else.
    EXPECT_EQ(hitsOf(search({}, tags), "cafe").size(), 1u);
    EXPECT_EQ(tags->size(), 1u);

    // New contents of the same size and time: the kept tags are used.
    const auto modified = fs::last_write_time(file);
    const auto size = fs::file_size(file);
    // The new contents carry no tags and the name does not contain "cafe", so the next search can
    // find the file only through the kept tags.
    put("thirty.flac", "kept.flac");
    fs::resize_file(file, size);
    // Has to come last, since copying and resizing both change the file's time.
    fs::last_write_time(file, modified);
    EXPECT_EQ(hitsOf(search({}, tags), "cafe").size(), 1u);

    // Another time: read again.
    fs::last_write_time(file, modified + 10s);
    EXPECT_TRUE(hitsOf(search({}, tags), "cafe").empty());
    // Still one entry: reading the file again replaced its old tags and did not add a second set
    // beside them.
    EXPECT_EQ(tags->size(), 1u);
}

TEST_F(SpotlightAudioSearchTest, SearchesTheUsersMusicFolderByDefault) {
    const fs::path folder = temporaryHome() / "Music";
    fs::create_directories(folder / "Live");
    fs::copy_file(*sources_ / "thirty.flac", folder / "Live" / "Home Tune.flac", fs::copy_options::overwrite_existing);

    // Built without a Setup, so the music folder, the home folder, the tags and the clock are all
    // the provider's own defaults.
    const SpotlightAudioSearch files(temporaryHome() / ".local/share/Harmolade/Songs");
    EXPECT_EQ(files.id(), "files");
    EXPECT_EQ(files.name(), "Files on this computer");
    EXPECT_EQ(files.symbol(), "folder");
    EXPECT_EQ(files.musicFolder(), folder);
    const std::vector<FoundSong> hits = hitsOf(files, "home");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].detail, "~/Music/Live");
    EXPECT_EQ(QDir::homePath(), text(temporaryHome()));

    // Blanks only: no words, no walk.
    EXPECT_TRUE(hitsOf(files, "   ").empty());
    // This folder is not the fixture's own and would otherwise stay behind for later tests.
    fs::remove_all(folder);
}
