/*
 * Checks the JSON form of a song record: what decodeSong accepts and refuses, what encodeSong
 * writes, and whether equality and hashing agree with both. The tests start from one of two
 * records, a minimal JSON text with just the required keys or a Song with its optional fields
 * filled in, and change one thing at a time. A refused record yields an error and no partly filled
 * song. Numbers at the edge of their type and malformed text are spliced into the JSON as plain
 * characters, so that the decoder under test is the first to interpret them.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "shared/Song.h"

using namespace harmolade;

namespace {

// The closing brace must stay the last character, and "Song" the title: the helpers that splice
// text into this record depend on both.
constexpr const char* kMinimal =
    R"({"id":"6f1c2e3a-0b4d-4e5f-8a9b-0c1d2e3f4a5b","title":"Song","audioFileName":"original.mp3",)"
    R"("stemsReady":false,"tabOffset":0.5})";

// The minimal record with one key replaced (or added) by `member` text.
std::string withMember(const std::string& key, const std::string& value) {
    json::Json o = json::Json::parse(kMinimal);
    o[key] = json::Json::parse(value);
    return o.dump();
}

std::string without(const std::string& key) {
    json::Json o = json::Json::parse(kMinimal);
    o.erase(key);
    return o.dump();
}

// Each call makes new random ids, so two calls never give equal songs. A test that compares must
// keep one song and copy it.
Song fullSong() {
    Song s;
    s.id = Uuid::random();
    s.title = "Title";
    s.audioFileName = "original.flac";
    s.tabFileName = "tab.gp";
    s.stemsReady = true;
    s.tabOffset = -0.25;
    s.visibleTracks = std::vector<int>{0, 2};
    s.youtubeID = "abc";
    s.offsetSource = Song::OffsetSource::notFound;
    s.syncPoints = std::vector<SyncPoint>{SyncPoint::make(1, 2, 3, true), SyncPoint::make(4, 5)};
    s.artist = "Artist";
    s.album = "Album";
    s.genre = "Rock";
    s.year = "1999";
    s.artworkURL = "https://example.org/art.jpg";
    s.addedAt = Date{700000000.5};
    s.lastPlayedAt = Date{700000100};
    s.editedFields = std::set<std::string>{"title", "artist"};
    s.metadataLookedUp = true;
    s.credit = "Played by us";
    s.originalTabFileName = "tab.before-fixes.gp5";
    s.addedFrom = "file";
    s.tabSourceURL = "https://tabs.example.org/1";
    // The first section has its optional members filled and the second leaves them out, so one
    // record covers both forms.
    s.trickySections = std::vector<TrickySection>{
        TrickySection{Uuid::random(), 3, 5, "Solo", Date{1}, Date{2}, 4, 0.75F},
        TrickySection{Uuid::random(), 8, 8, std::nullopt, Date{3}, std::nullopt, 0, std::nullopt}};
    s.playedBars = std::set<std::int64_t>{1, 2, 9};
    s.barCount = 64;
    s.learnedAt = Date{5};
    s.gotItAskedAt = Date{6};
    s.chordFixes = std::vector<ChordFix>{{1, 2, "C:maj"}};
    s.lastView = SongContentMode::chords;
    s.wordFixes = std::vector<WordFix>{{1.5, "hello"}, {2.5, ""}};
    // Set to false rather than left out: an optional that holds false has to survive as something
    // other than absent.
    s.wordsRemoved = false;
    s.videoDuration = 215.5;
    return s;
}

}  // namespace

TEST(SongCoding, MinimalRecordKeepsExactlyItsKeys) {
    auto song = decodeSong(kMinimal);
    ASSERT_TRUE(song.ok()) << song.error().message;
    EXPECT_EQ(song->title, "Song");
    EXPECT_FALSE(song->offsetSource);
    // Absent optionals are left out instead of being written as null, and the id, read in lower
    // case, is written in upper case.
    EXPECT_EQ(*encodeSong(*song),
              R"({"id":"6F1C2E3A-0B4D-4E5F-8A9B-0C1D2E3F4A5B","title":"Song","audioFileName":"original.mp3",)"
              R"("stemsReady":false,"tabOffset":0.5})");
}

TEST(SongCoding, FullRecordRoundTrips) {
    const Song song = fullSong();
    auto text = encodeSong(song);
    ASSERT_TRUE(text.ok());
    auto back = decodeSong(*text);
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(*back, song);
    // Equal songs must have equal hashes, or a hashed set would keep both.
    EXPECT_EQ(std::hash<Song>{}(*back), std::hash<Song>{}(song));
    // Dates are seconds since 2001 and the enumerations their case names.
    const auto o = json::Json::parse(*text);
    EXPECT_EQ(o["addedAt"], 700000000.5);
    EXPECT_EQ(o["offsetSource"], "notFound");
    EXPECT_EQ(o["lastView"], "chords");
    // 0.75 is exact in binary, so the float equals the double read from the text. A rate such as
    // 0.1F would not.
    EXPECT_EQ(o["trickySections"][0]["bestRate"], 0.75);
    EXPECT_FALSE(o["trickySections"][1].contains("name"));

    // Every field under its own name, in record order, and nothing else.
    const std::vector<std::string> expectedKeys = {
        "id", "title", "audioFileName", "tabFileName", "stemsReady", "tabOffset", "visibleTracks", "youtubeID",
        "offsetSource", "syncPoints", "artist", "album", "genre", "year", "artworkURL", "addedAt", "lastPlayedAt",
        "editedFields", "metadataLookedUp", "credit", "originalTabFileName", "addedFrom", "tabSourceURL",
        "trickySections", "playedBars", "barCount", "learnedAt", "gotItAskedAt", "chordFixes", "lastView",
        "wordFixes", "wordsRemoved", "videoDuration"};
    // Parsed again into a type that keeps the order of the text, as the order of the keys is part
    // of what is checked.
    const auto ordered = json::OrderedJson::parse(*text);
    std::vector<std::string> keys;
    for (const auto& [key, value] : ordered.items()) keys.push_back(key);
    EXPECT_EQ(keys, expectedKeys);
    // The id is also the first key inside a nested section.
    EXPECT_EQ(ordered["trickySections"][0].front(), song.trickySections->front().id.toString());
}

TEST(SongCoding, BrokenRecordsYieldNoSong) {
    // One bad member refuses the whole record, even in an optional field. Nothing is converted: 0
    // is not taken for false, nor "215" for a number, and the names of enumeration values must
    // match in case. The truncated text ends inside the id, whose closing quote is the 44th
    // character.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"missing stemsReady", without("stemsReady")},
        {"missing id", without("id")},
        {"missing title", without("title")},
        {"null tabOffset", withMember("tabOffset", "null")},
        {"null id", withMember("id", "null")},
        {"audioFileName not a string", withMember("audioFileName", "false")},
        {"tabOffset as text", withMember("tabOffset", R"("0.5")")},
        {"tabFileName as a number", withMember("tabFileName", "5")},
        {"metadataLookedUp as text", withMember("metadataLookedUp", R"("yes")")},
        {"wordsRemoved as a number", withMember("wordsRemoved", "0")},
        {"videoDuration as text", withMember("videoDuration", R"("215")")},
        {"offsetSource as a number", withMember("offsetSource", "1")},
        {"offsetSource in another case", withMember("offsetSource", R"("Manual")")},
        {"editedFields not a list", withMember("editedFields", R"("title")")},
        {"sync points holding null", withMember("syncPoints", "[null]")},
        {"tricky section with a text rate",
         withMember("trickySections", R"([{"id":"6F1C2E3A-0B4D-4E5F-8A9B-0C1D2E3F4A5B","firstBar":1,"lastBar":2,)"
                                      R"("markedAt":0,"loops":0,"bestRate":"fast"}])")},
        {"title not a string", withMember("title", "5")},
        {"stemsReady as a number", withMember("stemsReady", "1")},
        {"id not a UUID", withMember("id", R"("not-a-uuid")")},
        {"unknown offset source", withMember("offsetSource", R"("sideways")")},
        {"unknown last view", withMember("lastView", R"("score")")},
        {"barCount with a fraction", withMember("barCount", "2.5")},
        {"visibleTracks not a list", withMember("visibleTracks", "3")},
        {"playedBars holding text", withMember("playedBars", R"(["1"])")},
        {"bad sync point", withMember("syncPoints", R"([{"audioTime":1}])")},
        {"bad chord fix", withMember("chordFixes", R"([{"start":1,"end":2}])")},
        {"bad word fix", withMember("wordFixes", R"([{"start":1,"text":3}])")},
        {"bad tricky section", withMember("trickySections", R"([{"id":"x","firstBar":1}])")},
        {"artwork URL not a URL", withMember("artworkURL", R"("http://exa mple.org/%zz")")},
        {"empty tab source URL", withMember("tabSourceURL", R"("")")},
        {"date as text", withMember("addedAt", R"("2020-01-01")")},
        {"not an object", "[1,2,3]"},
        {"truncated", std::string(kMinimal).substr(0, 40)},
        {"empty", ""},
    };
    for (const auto& [name, text] : cases) {
        auto song = decodeSong(text);
        EXPECT_FALSE(song.ok()) << name;
    }
}

// Bar numbers, loop counts and the bar count are 64-bit: a record from another program (or a future
// one) holding values past 32 bits is read exactly and written back the same; past 64 bits it is refused.
TEST(SongCoding, IntegersBeyond32BitsRoundTripAndBeyond64AreRefused) {
    // The minimal record with members spliced in as written, so that no JSON library rounds them first.
    const auto spliced = [](const std::string& members) {
        std::string text = kMinimal;
        // Inserts before the closing brace: ...,"tabOffset":0.5} becomes
        // ...,"tabOffset":0.5,"barCount":3000000000}.
        text.insert(text.size() - 1, "," + members);
        return text;
    };
    // The numbers are passed as text so that values beyond any integer type can be written too.
    const auto tricky = [](const std::string& firstBar, const std::string& lastBar, const std::string& loops) {
        return R"("trickySections":[{"id":"6F1C2E3A-0B4D-4E5F-8A9B-0C1D2E3F4A5B","firstBar":)" + firstBar +
               R"(,"lastBar":)" + lastBar + R"(,"markedAt":0,"loops":)" + loops + "}]";
    };
    // The largest value also rules out a detour through double, which cannot hold
    // 9223372036854775807 and would round it up to 2^63.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    // Cut down to 32 bits, 4294967300 would become 4 and 3000000000 would turn negative. `holds`
    // compares with the exact number, so either would be seen.
    const struct {
        const char* name;
        std::string members;
        std::function<bool(const Song&)> holds;
    } read[] = {
        {"bar count past 32 bits", R"("barCount":3000000000)", [](const Song& s) { return s.barCount == 3000000000; }},
        {"bar count past unsigned 32 bits", R"("barCount":4294967300)",
         [](const Song& s) { return s.barCount == 4294967300; }},
        {"largest bar count", R"("barCount":9223372036854775807)", [&](const Song& s) { return s.barCount == kMax; }},
        {"played bars past 32 bits", R"("playedBars":[0,3000000000,-3000000000])",
         [](const Song& s) { return s.playedBars == std::set<std::int64_t>{-3000000000, 0, 3000000000}; }},
        {"played bars at both ends", R"("playedBars":[9223372036854775807,-9223372036854775808])",
         [&](const Song& s) { return s.playedBars == std::set<std::int64_t>{kMin, kMax}; }},
        {"tricky section past 32 bits", tricky("3000000000", "4294967300", "5000000000"),
         [](const Song& s) {
             const TrickySection& t = s.trickySections->front();
             return t.firstBar == 3000000000 && t.lastBar == 4294967300 && t.loops == 5000000000;
         }},
        {"tricky section at the ends", tricky("-9223372036854775808", "9223372036854775807", "9223372036854775807"),
         [&](const Song& s) {
             const TrickySection& t = s.trickySections->front();
             return t.firstBar == kMin && t.lastBar == kMax && t.loops == kMax;
         }},
    };
    for (const auto& c : read) {
        SCOPED_TRACE(c.name);
        const auto song = decodeSong(spliced(c.members));
        ASSERT_TRUE(song.ok()) << song.error().message;
        EXPECT_TRUE(c.holds(*song));
        const auto written = encodeSong(*song);
        ASSERT_TRUE(written.ok());
        // Decoding what was just written shows that the encoder keeps the large values too, not
        // only the decoder.
        const auto again = decodeSong(*written);
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(*again, *song);
    }

    // The first value is 2^63, one more than the largest that fits. 2^64 would wrap around to 0, a
    // believable count, if only its low 64 bits were kept. In a list, one number out of range
    // refuses the record even though the others are fine.
    const std::pair<const char*, std::string> refused[] = {
        {"bar count just past 64 bits", R"("barCount":9223372036854775808)"},
        {"bar count of 2^64", R"("barCount":18446744073709551616)"},
        {"bar count far past 64 bits", R"("barCount":1e30)"},
        {"played bar past 64 bits", R"("playedBars":[0,9223372036854775808])"},
        {"played bar below 64 bits", R"("playedBars":[-9223372036854775809])"},
        {"loops past 64 bits", tricky("0", "1", "18446744073709551616")},
        {"first bar past 64 bits", tricky("9223372036854775808", "9223372036854775808", "0")},
    };
    for (const auto& [name, members] : refused) EXPECT_FALSE(decodeSong(spliced(members)).ok()) << name;
}

// Track indexes and sync-point bars are 32-bit: a value past 32 bits is refused like a value of the
// wrong type, never cut down to another track or bar (4294967296 would be track 0).
TEST(SongCoding, IntegersPast32BitsIn32BitFieldsAreRefused) {
    const auto spliced = [](const std::string& members) {
        std::string text = kMinimal;
        text.insert(text.size() - 1, "," + members);
        return text;
    };
    const auto syncBar = [](const std::string& bar) {
        return R"("syncPoints":[{"audioTime":1,"tabTime":2,"bar":)" + bar + "}]";
    };
    // Keeping the low 32 bits would turn 4294967297 into track 1, the same as the good one before
    // it, and 2147483648 into -2147483648. The value written as 4294967296.0 is a whole number, so
    // its range has to be checked on the way from a floating-point number as well.
    const std::pair<const char*, std::string> refused[] = {
        {"track 2^32", R"("visibleTracks":[4294967296])"},
        {"track 2^32 + 1 after a good one", R"("visibleTracks":[1,4294967297])"},
        {"track just past 32 bits", R"("visibleTracks":[2147483648])"},
        {"track just below 32 bits", R"("visibleTracks":[-2147483649])"},
        {"track 2^32 written with a fraction part", R"("visibleTracks":[4294967296.0])"},
        {"track past 64 bits", R"("visibleTracks":[18446744073709551616])"},
        {"sync bar 2^32", syncBar("4294967296")},
        {"sync bar just past 32 bits", syncBar("2147483648")},
        {"sync bar just below 32 bits", syncBar("-2147483649")},
    };
    for (const auto& [name, members] : refused) EXPECT_FALSE(decodeSong(spliced(members)).ok()) << name;

    // Both ends of 32 bits are read exactly.
    const auto ends = decodeSong(spliced(R"("visibleTracks":[2147483647,-2147483648],)" + syncBar("2147483647")));
    ASSERT_TRUE(ends.ok()) << ends.error().message;
    // Track indexes are a list, so their order is kept, unlike the played bars.
    EXPECT_EQ(ends->visibleTracks, (std::vector<int>{2147483647, -2147483648}));
    EXPECT_EQ(ends->syncPoints->front().bar, 2147483647);
}

TEST(SongCoding, TextThatIsNotUtf8IsRefusedNotRepaired) {
    // The minimal record with these bytes as its title.
    const auto titled = [](const std::string& title) {
        std::string text = kMinimal;
        // The six characters are the word and its two quotes. Searching with the quotes finds the
        // title's value and replaces it whole.
        return text.replace(text.find("\"Song\""), 6, "\"" + title + "\"");
    };
    // The control case: a two-byte é is valid UTF-8 and must come back unchanged, so the refusals
    // below are not aimed at every byte outside ASCII.
    const auto accented = decodeSong(titled("Caf\xc3\xa9"));
    ASSERT_TRUE(accented.ok()) << accented.error().message;
    EXPECT_EQ(accented->title, "Caf\xc3\xa9");

    // The sequence cut short is followed by the closing quote, which must not be taken for its
    // missing byte. The overlong slash is written as two literals because a "b" right after \xaf
    // would be read as another hex digit.
    const std::pair<const char*, const char*> cases[] = {
        {"a byte that is never UTF-8", "So\xffng"},
        {"a lone continuation byte", "So\x80ng"},
        {"a sequence cut short", "Caf\xc3"},
        {"an overlong slash", "a\xc0\xaf" "b"},
        {"an encoded surrogate", "\xed\xa0\x80"},
    };
    for (const auto& [name, title] : cases) {
        auto song = decodeSong(titled(title));
        EXPECT_FALSE(song.ok()) << name;
        // The failure is already recorded, and a song that was accepted has no error message to
        // look at.
        if (song.ok()) continue;
        EXPECT_NE(song.error().message.find("UTF-8"), std::string::npos) << name << ": " << song.error().message;
    }
}

TEST(SongCoding, NullAndMissingOptionalsAreAbsentAndExtraKeysGo) {
    auto song = decodeSong(withMember("offsetSource", "null"));
    ASSERT_TRUE(song.ok());
    EXPECT_FALSE(song->offsetSource);
    auto noView = decodeSong(withMember("lastView", "null"));
    ASSERT_TRUE(noView.ok());
    EXPECT_FALSE(noView->lastView);
    // Compared as a whole record: a null leaves no trace that would set it apart from a missing
    // key.
    EXPECT_EQ(*noView, *decodeSong(kMinimal));
    auto rated = decodeSong(withMember("rating", "5"));
    ASSERT_TRUE(rated.ok());
    // An unknown key does not refuse the record, but it is not kept, so it is gone once the song
    // is written again.
    EXPECT_EQ(encodeSong(*rated)->find("rating"), std::string::npos);
}

TEST(SongCoding, SetsCollapseDuplicatesAndIgnoreOrder) {
    auto a = decodeSong(withMember("playedBars", "[3,1,3,2]"));
    auto b = decodeSong(withMember("playedBars", "[2,3,1]"));
    ASSERT_TRUE(a.ok() && b.ok());
    // Four numbers with 3 among them twice leave three bars.
    EXPECT_EQ(a->playedBars->size(), 3U);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(std::hash<Song>{}(*a), std::hash<Song>{}(*b));
}

TEST(SongCoding, NonFiniteNumbersCannotBeWritten) {
    Song song = fullSong();
    song.tabOffset = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(encodeSong(song).ok());
    // Starts again from a sound record, so that each failure has a single cause: first a number at
    // the top level, then one in a nested sync point, then text.
    song = fullSong();
    song.syncPoints->front().tabTime = std::nan("");
    EXPECT_FALSE(encodeSong(song).ok());
    song = fullSong();
    // The byte \xc3 opens a two-byte sequence that never ends, so the title is not UTF-8 and is
    // refused on writing as it is on reading.
    song.title = "bad \xc3";
    EXPECT_FALSE(encodeSong(song).ok());
}

TEST(SongCoding, EqualityCoversEveryField) {
    const Song base = fullSong();
    EXPECT_EQ(base, Song(base));
    // One change per field of the record, in the order they are declared; nested records change inside.
    struct Change {
        const char* field;
        std::function<void(Song&)> apply;
    };
    // A field added to Song goes unnoticed here until it gets an entry of its own. Each change
    // must give a value that differs from fullSong's, as inserting "album" does only because the
    // set holds just "title" and "artist".
    const std::vector<Change> changes = {
        {"id", [](Song& s) { s.id = Uuid::random(); }},
        {"title", [](Song& s) { s.title = "Other"; }},
        {"audioFileName", [](Song& s) { s.audioFileName = "original.mp3"; }},
        {"tabFileName", [](Song& s) { s.tabFileName.reset(); }},
        {"stemsReady", [](Song& s) { s.stemsReady = false; }},
        {"tabOffset", [](Song& s) { s.tabOffset = -0.125; }},
        {"visibleTracks", [](Song& s) { s.visibleTracks->push_back(3); }},
        {"youtubeID", [](Song& s) { s.youtubeID = "abd"; }},
        {"offsetSource", [](Song& s) { s.offsetSource = Song::OffsetSource::manual; }},
        {"syncPoints", [](Song& s) { s.syncPoints->back() = SyncPoint::make(4, 6); }},
        {"artist", [](Song& s) { s.artist.reset(); }},
        {"album", [](Song& s) { s.album = "Other"; }},
        {"genre", [](Song& s) { s.genre = "Jazz"; }},
        {"year", [](Song& s) { s.year = "2000"; }},
        {"artworkURL", [](Song& s) { s.artworkURL = "https://example.org/other.jpg"; }},
        {"addedAt", [](Song& s) { s.addedAt = Date{700000001}; }},
        {"lastPlayedAt", [](Song& s) { s.lastPlayedAt = Date{700000101}; }},
        {"editedFields", [](Song& s) { s.editedFields->insert("album"); }},
        {"metadataLookedUp", [](Song& s) { s.metadataLookedUp = false; }},
        {"credit", [](Song& s) { s.credit.reset(); }},
        {"originalTabFileName", [](Song& s) { s.originalTabFileName = "tab.before-fixes.gp"; }},
        {"addedFrom", [](Song& s) { s.addedFrom = "server"; }},
        {"tabSourceURL", [](Song& s) { s.tabSourceURL = "https://tabs.example.org/2"; }},
        {"trickySections", [](Song& s) { s.trickySections->back().bestRate = 1.0F; }},
        {"playedBars", [](Song& s) { s.playedBars->erase(9); }},
        {"barCount", [](Song& s) { s.barCount = 65; }},
        {"learnedAt", [](Song& s) { s.learnedAt.reset(); }},
        {"gotItAskedAt", [](Song& s) { s.gotItAskedAt = Date{7}; }},
        {"chordFixes", [](Song& s) { s.chordFixes->front().label = "C:min"; }},
        {"lastView", [](Song& s) { s.lastView = SongContentMode::words; }},
        {"wordFixes", [](Song& s) { s.wordFixes->back().text = "there"; }},
        {"wordsRemoved", [](Song& s) { s.wordsRemoved.reset(); }},
        {"videoDuration", [](Song& s) { s.videoDuration = 216; }},
    };
    for (const Change& change : changes) {
        // A fresh copy for each change, so that no earlier difference can hide a field that the
        // comparison leaves out.
        Song other = base;
        change.apply(other);
        EXPECT_NE(base, other) << change.field;
        // Tested both ways round, since a comparison could be wrong in one direction only.
        EXPECT_NE(other, base) << change.field;
    }
    // The set finds duplicates by hash and then by equality, so two copies of one song must end up
    // as a single entry.
    std::unordered_set<Song> songs{base, base};
    EXPECT_EQ(songs.size(), 1U);
}
