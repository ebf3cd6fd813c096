// The library order: search, sections and sorts over small libraries, with the locale pinned to en_US.

#include <random>
#include <set>
#include <string>
#include <vector>

#include <QLocale>
#include <QStringList>
#include <gtest/gtest.h>

#include "app/library/LibraryOrder.h"

using namespace harmolade;
using Grouping = LibraryOrder::Grouping;
using Sort = LibraryOrder::Sort;

namespace {

// Text comparison follows the default locale, which is global to the process. So each test starts
// under en_US, and the earlier default is put back afterwards, also when a test sets other locales
// itself.
class LibraryOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(previous_); }

private:
    QLocale previous_;
};

LibraryOrder order(Grouping grouping, Sort sort, QString query = {}) {
    return LibraryOrder{grouping, sort, std::move(query)};
}

// Only the id, title, artist and file name are set; a test adds the dates, bars and sections it
// needs. The search test relies on the word "original" standing in the file name alone.
Song song(std::string title, std::optional<std::string> artist = std::nullopt) {
    Song s;
    s.id = Uuid::random();
    s.title = std::move(title);
    s.artist = std::move(artist);
    s.audioFileName = "original.mp3";
    return s;
}

// A section without a resolved date, which makes it open. A test that needs a resolved one sets
// resolvedAt afterwards.
TrickySection openSection(int first, int last) {
    return TrickySection{Uuid::random(), first, last, std::nullopt, Date{1}, std::nullopt, 0, std::nullopt};
}

// Titles are joined by one space, so a title with spaces of its own is not set apart from its
// neighbours.
std::string titles(const std::vector<const Song*>& songs) {
    std::string text;
    for (const Song* s : songs) text += (text.empty() ? "" : " ") + s->title;
    return text;
}

// "Mara: beta Echo | Zed: Foxtrot Alpha", an untitled section as "-".
std::string shape(const std::vector<LibraryOrder::SongSection>& sections) {
    std::string text;
    for (const auto& section : sections) {
        if (!text.empty()) text += " | ";
        text += (section.title ? section.title->toStdString() : std::string("-")) + ":";
        // The space is written only before songs, so one empty untitled section reads "-:" while
        // no section at all gives an empty text.
        if (!section.songs.empty()) text += " " + titles(section.songs);
    }
    return text;
}

// The sections hold pointers into songs, so they are turned into text here, while a list passed as
// a temporary is still alive.
std::string sectionsOf(const std::vector<Song>& songs, Grouping grouping, Sort sort, const QString& query = {}) {
    return shape(order(grouping, sort, query).sections(songs));
}

// Five songs in the library's (title) order, with every field the orders read:
//   Alpha    Zed,  album Two, Rock;  added 3, played 10; bars 0–1 of 4 played (in progress, 0.5)
//   beta     Mara, no album,  Jazz;  added 5, never played; learned (1.0)
//   Delta    no artist, One,  Rock;  added 1, played 20; two open tricky sections, nothing played (0.0)
//   Echo     Mara, Two, no genre;    no dates; no bar count
//   Foxtrot  Zed,  One,  Jazz;       added 4, played 10; one open section, bar 5 of 10 played (0.1)
std::vector<Song> fixtureLibrary() {
    Song alpha = song("Alpha", "Zed");
    alpha.album = "Two";
    alpha.genre = "Rock";
    alpha.addedAt = Date{3};
    alpha.lastPlayedAt = Date{10};
    alpha.playedBars = std::set<std::int64_t>{0, 1};
    alpha.barCount = 4;

    Song beta = song("beta", "Mara");
    beta.genre = "Jazz";
    beta.addedAt = Date{5};
    beta.learnedAt = Date{6};
    beta.barCount = 4;

    Song delta = song("Delta");
    delta.album = "One";
    delta.genre = "Rock";
    delta.addedAt = Date{1};
    delta.lastPlayedAt = Date{20};
    delta.trickySections = {openSection(0, 1), openSection(4, 4)};
    delta.barCount = 8;

    Song echo = song("Echo", "Mara");
    echo.album = "Two";

    Song foxtrot = song("Foxtrot", "Zed");
    foxtrot.album = "One";
    foxtrot.genre = "Jazz";
    foxtrot.addedAt = Date{4};
    foxtrot.lastPlayedAt = Date{10};
    foxtrot.trickySections = {openSection(2, 3)};
    foxtrot.playedBars = std::set<std::int64_t>{5};
    foxtrot.barCount = 10;
    return {alpha, beta, delta, echo, foxtrot};
}

}  // namespace

TEST_F(LibraryOrderTest, EveryGroupingWithEverySort) {
    const std::vector<Song> library = fixtureLibrary();
    struct Case {
        Grouping grouping;
        Sort sort;
        std::string expected;
    };
    // The first block shows the sort rules by themselves. Recently played: Delta has 20, Foxtrot
    // and Alpha both 10, so the later added goes first (4 before 3), then beta, added at 5 but
    // never played, then Echo without dates. Artist: Delta without one leads, then Mara's songs,
    // then Zed's, each by title. Needs practice: two open sections, one open section, Alpha in
    // progress, then beta and Echo, both at 1.0, by title.
    const std::vector<Case> cases = {
        {Grouping::songs, Sort::recentlyAdded, "-: beta Foxtrot Alpha Delta Echo"},
        {Grouping::songs, Sort::recentlyPlayed, "-: Delta Foxtrot Alpha beta Echo"},
        {Grouping::songs, Sort::title, "-: Alpha beta Delta Echo Foxtrot"},
        {Grouping::songs, Sort::artist, "-: Delta beta Echo Alpha Foxtrot"},
        {Grouping::songs, Sort::needsPractice, "-: Delta Foxtrot Alpha beta Echo"},

        {Grouping::artists, Sort::recentlyAdded, "Mara: beta Echo | Zed: Foxtrot Alpha | Unknown Artist: Delta"},
        {Grouping::artists, Sort::recentlyPlayed, "Mara: beta Echo | Zed: Foxtrot Alpha | Unknown Artist: Delta"},
        {Grouping::artists, Sort::title, "Mara: beta Echo | Zed: Alpha Foxtrot | Unknown Artist: Delta"},
        {Grouping::artists, Sort::artist, "Mara: beta Echo | Zed: Alpha Foxtrot | Unknown Artist: Delta"},
        {Grouping::artists, Sort::needsPractice, "Mara: beta Echo | Zed: Foxtrot Alpha | Unknown Artist: Delta"},

        {Grouping::albums, Sort::recentlyAdded, "One: Foxtrot Delta | Two: Alpha Echo | Unknown Album: beta"},
        {Grouping::albums, Sort::recentlyPlayed, "One: Delta Foxtrot | Two: Alpha Echo | Unknown Album: beta"},
        {Grouping::albums, Sort::title, "One: Delta Foxtrot | Two: Alpha Echo | Unknown Album: beta"},
        {Grouping::albums, Sort::artist, "One: Delta Foxtrot | Two: Echo Alpha | Unknown Album: beta"},
        {Grouping::albums, Sort::needsPractice, "One: Delta Foxtrot | Two: Alpha Echo | Unknown Album: beta"},

        {Grouping::genres, Sort::recentlyAdded, "Jazz: beta Foxtrot | Rock: Alpha Delta | Unknown Genre: Echo"},
        {Grouping::genres, Sort::recentlyPlayed, "Jazz: Foxtrot beta | Rock: Delta Alpha | Unknown Genre: Echo"},
        {Grouping::genres, Sort::title, "Jazz: beta Foxtrot | Rock: Alpha Delta | Unknown Genre: Echo"},
        {Grouping::genres, Sort::artist, "Jazz: beta Foxtrot | Rock: Delta Alpha | Unknown Genre: Echo"},
        {Grouping::genres, Sort::needsPractice, "Jazz: Foxtrot beta | Rock: Delta Alpha | Unknown Genre: Echo"},
    };
    // In the grouped blocks the sort works inside a section and leaves the sections themselves in
    // title order, the unknown one last. Under albums by artist, Two reads "Echo Alpha", since
    // Mara comes before Zed.
    for (const Case& c : cases) {
        SCOPED_TRACE(LibraryOrder::rawText(c.grouping).toStdString() + " / " + LibraryOrder::rawText(c.sort).toStdString());
        EXPECT_EQ(sectionsOf(library, c.grouping, c.sort), c.expected);
    }
}

TEST_F(LibraryOrderTest, TheUnknownSectionComesLast) {
    // This artist's name equals the title of the unknown section, so the song shares that section
    // with those whose artist is unset, empty or blank.
    Song unknownByName = song("Two", "Unknown Artist");
    Song spaces = song("Three", " \t\u00A0 ");
    Song none = song("Four");
    Song empty = song("Five", "");
    const std::vector<Song> library = {song("One", "Zed"), unknownByName, spaces, none, empty, song("Six", "Aardvark"),
                                       song("Seven", "Zzyzx")};
    // Zzyzx sorts after Unknown by its letters, yet the unknown section still goes last. Its four
    // songs come from four kinds of artist text and are sorted by title.
    EXPECT_EQ(sectionsOf(library, Grouping::artists, Sort::title),
              "Aardvark: Six | Zed: One | Zzyzx: Seven | Unknown Artist: Five Four Three Two");

    // With no artist anywhere, one section holds every song.
    EXPECT_EQ(sectionsOf({song("b"), song("a", "  ")}, Grouping::artists, Sort::title), "Unknown Artist: a b");
    // Fields with names made of several artists are one key each, never split.
    EXPECT_EQ(sectionsOf({song("x", "A & B"), song("y", "A, B"), song("z", "A")}, Grouping::artists, Sort::title),
              "A: z | A & B: x | A, B: y");
}

TEST_F(LibraryOrderTest, SectionKeysAreExactTexts) {
    // Case counts, spaces around do not, canonically equivalent forms are one key.
    const std::vector<Song> library = {song("1", "Lanterns"), song("2", "lanterns"), song("3", "LANTERNS"),
                                       song("4", " Lanterns\t"), song("5", "Caf\u00E9"), song("6", "Cafe\u0301"),
                                       song("7", "Cafe")};
    const auto sections = order(Grouping::artists, Sort::title).sections(library);
    // Seven songs make five keys: three spellings of Lanterns, with song 4 trimmed into the first,
    // then Cafe, and Café with songs 5 and 6.
    ASSERT_EQ(sections.size(), 5U);
    // Collected as a set, since only the split into three is checked here, not the sequence among
    // spellings that differ in case.
    std::set<std::string> lanterns;
    for (const auto& section : sections) {
        const std::string title = section.title->toStdString();
        if (QString::fromStdString(title).compare(QStringLiteral("lanterns"), Qt::CaseInsensitive) == 0)
            lanterns.insert(title + "=" + titles(section.songs));
    }
    EXPECT_EQ(lanterns, (std::set<std::string>{"LANTERNS=3", "Lanterns=1 4", "lanterns=2"}));
    // "Cafe" before the accented key; the composed and decomposed "Café" share one section.
    EXPECT_EQ(*sections[0].title, QStringLiteral("Cafe"));
    EXPECT_EQ(titles(sections[1].songs), "5 6");
}

// A song is found when its title, artist, album or genre holds the trimmed query as a whole,
// ignoring case.
TEST_F(LibraryOrderTest, SearchFindsTheTrimmedQueryAsOnePiece) {
    Song lanterns = song("Slow Tide", "The Lanterns");
    Song cafe = song("Caf\u00E9 Nights", "Mara");
    Song decomposed = song("Cafe\u0301 Days");
    Song album = song("Plain");
    album.album = "Harbour Lights";
    Song genre = song("Other");
    genre.genre = "Bossa Nova";
    const std::vector<Song> library = {lanterns, cafe, decomposed, album, genre};
    struct Case {
        QString query;
        std::string expected;
    };
    // " lant " is trimmed to "lant" and found in the artist "The Lanterns". "lanterns tide" finds
    // nothing: the first song has one word in its artist and the other in its title, and no single
    // field holds both in a row. A query that trims to nothing, like the tab and ideographic
    // space, counts as no search and lets all five songs through.
    const std::vector<Case> cases = {
        {QStringLiteral(" lant "), "Slow Tide"},
        {QStringLiteral("LANT"), "Slow Tide"},
        {QStringLiteral("lanterns tide"), ""},            // not split into words
        {QStringLiteral("the lanterns"), "Slow Tide"},     // inner spaces as typed
        {QStringLiteral("cafe"), ""},                      // accents count
        {QStringLiteral("CAF\u00C9"), "Caf\u00E9 Nights Cafe\u0301 Days"},
        {QStringLiteral("cafe\u0301"), "Caf\u00E9 Nights Cafe\u0301 Days"},  // canonically equivalent
        {QStringLiteral("harbour"), "Plain"},
        {QStringLiteral("nova"), "Other"},
        {QStringLiteral("mara"), "Caf\u00E9 Nights"},
        {QStringLiteral("original"), ""},  // the file name is not searched
        {QStringLiteral(" \t\u3000"), "Slow Tide Caf\u00E9 Nights Cafe\u0301 Days Plain Other"},
        {QString(), "Slow Tide Caf\u00E9 Nights Cafe\u0301 Days Plain Other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        // filtered() does not sort: the songs stay in the library's order, with Slow Tide ahead of
        // Café Nights although the order asks for titles.
        EXPECT_EQ(titles(order(Grouping::songs, Sort::title, c.query).filtered(library)), c.expected);
    }
    // A line break is not white space: it stays part of the query.
    EXPECT_TRUE(order(Grouping::songs, Sort::title, QStringLiteral("tide\n")).filtered(library).empty());
}

TEST_F(LibraryOrderTest, TitlesCompareDigitByDigitAndTiesKeepLibraryOrder) {
    // Titles compare character by character, not by the value of a number: "10 Years" goes before
    // "2 Hearts" because 1 is less than 2.
    EXPECT_EQ(sectionsOf({song("2 Hearts"), song("10 Years"), song("1 Thing")}, Grouping::songs, Sort::title),
              "-: 1 Thing 10 Years 2 Hearts");
    EXPECT_EQ(sectionsOf({song("TIDE"), song("tide"), song("Tide")}, Grouping::songs, Sort::title), "-: TIDE tide Tide");
    EXPECT_EQ(sectionsOf({song("tide"), song("TIDE")}, Grouping::songs, Sort::title), "-: tide TIDE");
    // Accents count after the letters.
    EXPECT_EQ(sectionsOf({song("r\u00E9sum\u00E9"), song("resume"), song("Resumes")}, Grouping::songs, Sort::title),
              "-: resume r\u00E9sum\u00E9 Resumes");
}

// Case is ignored in every locale, the C locale of LANG=C.UTF-8 (Debian's default) included: texts
// that differ only in case are equal (they keep the library's order), and a lower-case title is not
// put after the capitalised ones.
TEST_F(LibraryOrderTest, TitlesIgnoreCaseInEveryLocale) {
    const QLocale locales[] = {QLocale::c(),
                               QLocale(QLocale::English, QLocale::UnitedStates),
                               QLocale(QLocale::German, QLocale::Germany),
                               QLocale(QLocale::French, QLocale::France),
                               QLocale(QLocale::Swedish, QLocale::Sweden),
                               QLocale(QLocale::Turkish, QLocale::Turkey),
                               QLocale(QLocale::Japanese, QLocale::Japan)};
    for (const QLocale& locale : locales) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        // By plain code values "Banana" and "APPLE" would precede "apple", as capitals have the
        // lower codes. The three spellings of apple tie instead and come out in the order given.
        EXPECT_EQ(sectionsOf({song("cherry"), song("Banana"), song("apple"), song("APPLE"), song("Apple")},
                             Grouping::songs, Sort::title),
                  "-: apple APPLE Apple Banana cherry");
        // "mara" and "Mara" are one artist to the sort, so their songs fall back to the title and
        // a comes before b.
        EXPECT_EQ(sectionsOf({song("b", "mara"), song("c", "Zed"), song("a", "Mara"), song("d", "alpha")},
                             Grouping::songs, Sort::artist),
                  "-: d a b c");
        // Sections are exact texts; ones that differ only in case keep the order they were met in.
        EXPECT_EQ(sectionsOf({song("1", "zed"), song("2", "Mara"), song("3", "mara")}, Grouping::artists, Sort::title),
                  "Mara: 2 | mara: 3 | zed: 1");
    }
}

TEST_F(LibraryOrderTest, RecentlyPlayedPutsNeverOpenedSongsLastNewestAddedFirst) {
    Song old = song("old");
    old.addedAt = Date{1};
    Song fresh = song("fresh");
    fresh.addedAt = Date{9};
    Song undated = song("undated");
    Song played = song("played");
    // The oldest added date of the three, so only having been played can put this song first.
    played.addedAt = Date{0};
    played.lastPlayedAt = Date{2};
    EXPECT_EQ(sectionsOf({old, fresh, undated, played}, Grouping::songs, Sort::recentlyPlayed),
              "-: played fresh old undated");
    // Under Artist, songs without an artist come first; one artist's songs by title.
    EXPECT_EQ(sectionsOf({song("b", "Zed"), song("a", "Zed"), song("c")}, Grouping::songs, Sort::artist), "-: c a b");
}

// Four criteria apply in turn: more open sections first, then songs in progress, then the lower
// learned fraction, then the title. A later one counts only when the earlier ones tie.
TEST_F(LibraryOrderTest, NeedsPractice) {
    // Two open sections before one, whatever the progress.
    Song two = song("two");
    two.trickySections = {openSection(0, 0), openSection(3, 3)};
    Song oneLearned = song("one");
    // With three of ten bars played and no learned date the song is in progress, yet it stays
    // behind two, which has nothing played.
    oneLearned.trickySections = {openSection(0, 0)};
    oneLearned.barCount = 10;
    oneLearned.playedBars = std::set<std::int64_t>{1, 2, 3};
    // Resolved sections do not count.
    Song resolved = song("resolved");
    resolved.trickySections = {openSection(0, 0), openSection(1, 1), openSection(2, 2)};
    for (auto& s : *resolved.trickySections) s.resolvedAt = Date{5};
    resolved.barCount = 4;
    EXPECT_EQ(sectionsOf({oneLearned, resolved, two}, Grouping::songs, Sort::needsPractice), "-: two one resolved");

    // Equal numbers: in progress first, then the lower learned fraction, then titles.
    Song inProgress = song("in progress");
    inProgress.playedBars = std::set<std::int64_t>{0};
    inProgress.barCount = 2;  // 0.5
    Song learned = song("learned");
    learned.learnedAt = Date{1};
    learned.barCount = 4;  // 1.0
    learned.playedBars = std::set<std::int64_t>{0};  // learned songs are never in progress
    Song untouched = song("untouched");
    untouched.barCount = 4;  // 0.0
    Song noBarCount = song("a without bar count");  // ties with learned songs (1.0), by title
    Song playedNoBarCount = song("z played, no bar count");
    playedNoBarCount.playedBars = std::set<std::int64_t>{3};  // in progress all the same
    // Being in progress decides before the fraction: the song at 0.5 goes ahead of untouched at
    // 0.0. Among the songs not in progress, untouched has the lowest fraction; the other two tie
    // at 1.0, and "a without bar count" wins by title.
    EXPECT_EQ(sectionsOf({learned, untouched, noBarCount, inProgress, playedNoBarCount}, Grouping::songs,
                         Sort::needsPractice),
              "-: in progress z played, no bar count untouched a without bar count learned");
}

TEST_F(LibraryOrderTest, EmptyResults) {
    const std::vector<Song> library = fixtureLibrary();
    for (const Sort sort : LibraryOrder::allSorts) {
        // Grouping by songs gives one untitled section even when no song is left, unlike the other
        // groupings, which give no section at all.
        EXPECT_EQ(sectionsOf({}, Grouping::songs, sort), "-:");
        EXPECT_EQ(sectionsOf(library, Grouping::songs, sort, QStringLiteral("nothing like it")), "-:");
        for (const Grouping grouping : {Grouping::artists, Grouping::albums, Grouping::genres}) {
            EXPECT_TRUE(order(grouping, sort).sections({}).empty());
            EXPECT_TRUE(order(grouping, sort, QStringLiteral("zzz")).sections(library).empty());
        }
    }
}

TEST_F(LibraryOrderTest, ChoicesAndTheirStoredTexts) {
    QStringList groupings;
    for (const Grouping g : LibraryOrder::allGroupings) {
        groupings << LibraryOrder::rawText(g);
        EXPECT_EQ(LibraryOrder::groupingFromRawText(LibraryOrder::rawText(g)), g);
    }
    // These texts are what gets stored, so renaming one turns settings already stored with it into
    // the default.
    EXPECT_EQ(groupings, (QStringList{"Songs", "Artists", "Albums", "Genres"}));
    QStringList sorts;
    for (const Sort s : LibraryOrder::allSorts) {
        sorts << LibraryOrder::rawText(s);
        EXPECT_EQ(LibraryOrder::sortFromRawText(LibraryOrder::rawText(s)), s);
    }
    EXPECT_EQ(sorts, (QStringList{"Recently Added", "Recently Played", "Title", "Artist", "Needs Practice"}));
    EXPECT_EQ(LibraryOrder::unknownTitle(Grouping::songs), std::nullopt);
    EXPECT_EQ(LibraryOrder::unknownTitle(Grouping::artists), QStringLiteral("Unknown Artist"));
    EXPECT_EQ(LibraryOrder::unknownTitle(Grouping::albums), QStringLiteral("Unknown Album"));
    EXPECT_EQ(LibraryOrder::unknownTitle(Grouping::genres), QStringLiteral("Unknown Genre"));

    // Only exact texts name a choice; anything else gives the defaults.
    for (const QString& text : {QStringLiteral("songs"), QStringLiteral(" Artists"), QStringLiteral("artist"),
                                QStringLiteral("recently played"), QStringLiteral("Title "), QString()}) {
        SCOPED_TRACE(text.toStdString());
        // The same text goes in for both parts; none of them names a grouping or a sort exactly,
        // so both fall back.
        const LibraryOrder order = LibraryOrder::fromStoredTexts(text, text);
        EXPECT_EQ(order.grouping, Grouping::songs);
        EXPECT_EQ(order.sort, Sort::recentlyAdded);
    }
    const LibraryOrder stored = LibraryOrder::fromStoredTexts(u"Genres", u"Needs Practice", QStringLiteral("q"));
    EXPECT_EQ(stored.grouping, Grouping::genres);
    EXPECT_EQ(stored.sort, Sort::needsPractice);
    EXPECT_EQ(stored.query, QStringLiteral("q"));
}

TEST_F(LibraryOrderTest, SongsInProgressAndAddedLater) {
    Song s = song("s");
    EXPECT_FALSE(s.isInProgress());
    s.playedBars = std::set<std::int64_t>{};
    EXPECT_FALSE(s.isInProgress());
    s.playedBars = std::set<std::int64_t>{2};
    EXPECT_TRUE(s.isInProgress());
    s.learnedAt = Date{1};
    // A learned date ends being in progress, even with played bars left in the song.
    EXPECT_FALSE(s.isInProgress());

    Song a = song("a");
    Song b = song("b");
    EXPECT_FALSE(Song::isAddedLater(a, b));  // both undated
    // Far below Date{0}, so that a missing date treated as 0 would show up as the later one.
    a.addedAt = Date{-1e9};
    EXPECT_TRUE(Song::isAddedLater(a, b));  // any date is later than none
    EXPECT_FALSE(Song::isAddedLater(b, a));
    b.addedAt = Date{-1e9};
    // Equal dates are not later: a sort's comparison has to be strict, so it may not answer true
    // for two equal songs.
    EXPECT_FALSE(Song::isAddedLater(a, b));
    b.addedAt = Date{0};
    EXPECT_TRUE(Song::isAddedLater(b, a));
}

TEST_F(LibraryOrderTest, FieldsOfAnyContentLandInExactlyOneSection) {
    const std::vector<std::string> texts = {"",  " ",     "\n",     "\x01\x1F", std::string(5000, 'x'),
                                            "\u05E9\u05DC\u05D5\u05DD", "\u4E2D\u6587", "\U0001F3B8 riff",
                                            "e\u0301\u0301\u0301", "\u200B", "Z"};
    std::vector<Song> library;
    // The fixed seed gives the same library in each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (std::size_t i = 0; i < 60; ++i) {
        // The eleven texts are picked with steps 1 and 3 here, 5 and 7 below, which share no
        // factor with eleven, so the fields run through the texts in different sequences. Song 0
        // gets texts 0 and 1, song 1 gets 1 and 4.
        Song s = song(texts[i % texts.size()], texts[(i * 3 + 1) % texts.size()]);
        if (i % 4 == 0) s.album = texts[(i * 5) % texts.size()];
        if (i % 3 == 0) s.genre = texts[(i * 7) % texts.size()];
        // Only five date values, 0 to 4, so equal dates and the rules for ties come up often.
        if (i % 2 == 0) s.addedAt = Date{static_cast<double>(random() % 5)};
        if (i % 5 == 0) s.lastPlayedAt = Date{static_cast<double>(random() % 5)};
        library.push_back(s);
    }
    for (const Grouping grouping : LibraryOrder::allGroupings) {
        for (const Sort sort : LibraryOrder::allSorts) {
            for (const QString& query : {QString(), QStringLiteral("x"), QStringLiteral("\u0301")}) {
                const auto sections = order(grouping, sort, query).sections(library);
                std::set<const Song*> seen;
                std::size_t count = 0;
                for (const auto& section : sections) {
                    // Only grouping by songs may give an empty section, for a query that finds
                    // nothing.
                    EXPECT_FALSE(section.songs.empty() && grouping != Grouping::songs);
                    for (const Song* s : section.songs) {
                        seen.insert(s);
                        ++count;
                    }
                }
                // A song in two sections would be counted twice but held once in the set, so equal
                // numbers mean no song is repeated.
                EXPECT_EQ(count, seen.size());
                // With no repeats, the same number as filtered() means no song was lost on the way
                // into the sections.
                EXPECT_EQ(count, order(grouping, sort, query).filtered(library).size());
            }
        }
    }
}
