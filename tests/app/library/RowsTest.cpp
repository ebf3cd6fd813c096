// The texts of the library's rows: the status line, the song row's detail line and ring, the incoming
// song file and the suggestion; and the suggestion record the rows are made from.

#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/app/library/SongWithAudio.h"

#include "app/library/IncomingRow.h"
#include "app/library/OneLine.h"
#include "app/library/SongRow.h"
#include "app/library/StatusLine.h"
#include "app/library/SuggestionRow.h"

using namespace harmolade;
using harmolade::test::songWithAudio;
using Status = SongPreparer::Status;

namespace {

// A section counts as open while the optional date after Date{1} is empty. With open = false it
// becomes Date{2}, and the song row then leaves the section out of its tricky spots.
TrickySection section(int first, bool open = true) {
    return TrickySection{Uuid::random(), first, first, std::nullopt, Date{1},
                         open ? std::nullopt : std::optional<Date>(Date{2}), 0, std::nullopt};
}

std::string text(const std::optional<QString>& line) { return line ? line->toStdString() : "<none>"; }

}  // namespace

// A status found under the song's id wins over the record: a prepared song with a tab reads
// "Getting ready…" once it is queued, though its record alone gives no line. Without a status the
// record decides: a video names itself and adds "No tab yet" when it has none, a song without
// ready stems is getting ready, and a prepared one mentions just a missing tab.
TEST(StatusLine, QueueStatusFirstThenTheRecord) {
    Song prepared = songWithAudio();
    prepared.stemsReady = true;
    prepared.tabFileName = "tab.gp5";
    // A copy keeps the id of the song it came from. The copies can share ids here because each
    // case below builds a map of its own.
    Song noTab = prepared;
    noTab.tabFileName.reset();
    Song unprepared = songWithAudio();
    Song video = songWithAudio();
    video.audioFileName.clear();
    video.youtubeID = "dQw4w9WgXcQ";
    Song videoWithTab = video;
    videoWithTab.tabFileName = "tab.gp";
    Song nothing = songWithAudio();  // no recording and no video
    nothing.audioFileName.clear();

    struct Case {
        const char* name;
        // A reference to one of the songs above, which therefore have to be declared before the
        // table and live as long as it does.
        const Song& song;
        std::optional<Status> status;
        std::string expected;
    };
    // The percentage is cut down, not rounded: 0.999 is 99.9 percent and reads 99%, so 100% does
    // not appear before the work reaches 1.0. Fractions outside the range are held to its ends,
    // 7.5 to 100% and -0.5 to 0%. NaN needs its own care, since it compares false with both bounds
    // and would slip through a plain comparison; it has to read 0%.
    const std::vector<Case> cases = {
        {"running 0.42", unprepared, Status{Status::Kind::running, 0.42, {}}, "Getting ready… 42%"},
        {"running 0.999", unprepared, Status{Status::Kind::running, 0.999, {}}, "Getting ready… 99%"},
        {"running 0", unprepared, Status{Status::Kind::running, 0.0, {}}, "Getting ready… 0%"},
        {"running 1", unprepared, Status{Status::Kind::running, 1.0, {}}, "Getting ready… 100%"},
        {"running past the end", unprepared, Status{Status::Kind::running, 7.5, {}}, "Getting ready… 100%"},
        {"running before the start", unprepared, Status{Status::Kind::running, -0.5, {}}, "Getting ready… 0%"},
        {"running NaN", unprepared, Status{Status::Kind::running, std::nan(""), {}}, "Getting ready… 0%"},
        {"failed over ready stems", prepared, Status{Status::Kind::failed, 0, "No space left"}, "Couldn't get ready"},
        {"failed", unprepared, Status{Status::Kind::failed, 0, "Broken file"}, "Couldn't get ready"},
        {"queued", prepared, Status{}, "Getting ready…"},
        {"video, queued", video, Status{}, "Getting ready…"},
        {"video without a tab", video, std::nullopt, "YouTube video · No tab yet"},
        {"video with a tab", videoWithTab, std::nullopt, "YouTube video"},
        {"not prepared", unprepared, std::nullopt, "Getting ready…"},
        {"neither recording nor video", nothing, std::nullopt, "Getting ready…"},
        {"prepared without a tab", noTab, std::nullopt, "No tab yet"},
        {"prepared with a tab", prepared, std::nullopt, "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Another song's failure is in the map for every case, so a lookup that ignored the id
        // would show "Couldn't get ready" where the record should speak.
        std::map<Uuid, Status> map{{Uuid::random(), Status{Status::Kind::failed, 0, "another song"}}};
        // Cases without a status add no entry, which is what sends statusLine to the record.
        // Status{} does add one and stands for a queued song.
        if (c.status) map[c.song.id] = *c.status;
        EXPECT_EQ(text(statusLine(c.song, map)), c.expected);
    }
}

// The line joins artist, status and open sections with " · ", and a part that is absent takes its
// separator with it. Sections 1 and 4 are open and 7 is closed, which gives "2 tricky spots".
TEST(SongRowTexts, DetailLine) {
    Song s = songWithAudio();
    s.artist = "A";
    s.trickySections = {section(1), section(4), section(7, false)};
    EXPECT_EQ(SongRow(s, QStringLiteral("Getting ready…")).detail, QStringLiteral("A · Getting ready… · 2 tricky spots"));
    // Erasing section 1 leaves 4, open, and 7, closed. The count drops to one and the noun turns
    // singular.
    s.trickySections->erase(s.trickySections->begin());
    EXPECT_EQ(SongRow(s, QStringLiteral("Getting ready…")).detail, QStringLiteral("A · Getting ready… · 1 tricky spot"));
    EXPECT_EQ(SongRow(s, std::nullopt).detail, QStringLiteral("A · 1 tricky spot"));
    s.artist.reset();
    EXPECT_EQ(SongRow(s, QStringLiteral("No tab yet")).detail, QStringLiteral("No tab yet · 1 tricky spot"));

    // A prepared song with a tab, no artist and no open sections: an empty line.
    Song plain = songWithAudio();
    plain.trickySections = {section(2, false)};
    EXPECT_EQ(SongRow(plain, std::nullopt).detail, QString());
    // No open section gives no text at all instead of "0 tricky spots"; that is what lets the
    // detail line above come out empty.
    EXPECT_EQ(SongRow::trickySpots(plain), std::nullopt);
    // An artist of spaces is still an artist.
    plain.artist = " ";
    EXPECT_EQ(SongRow(plain, std::nullopt).detail, QStringLiteral(" "));
}

// A ring needs a bar count and some progress: at least one played bar, or the song being learned.
// The fraction is played bars over all bars, so 1 of 8 is 0.125, and a learned song gets 1.0 even
// if no bar was recorded as played.
TEST(SongRowTexts, Ring) {
    struct Case {
        const char* name;
        // A missing set and an empty one are different records, but both must give no ring.
        std::optional<std::set<std::int64_t>> played;
        std::optional<int> barCount;
        bool learned;
        bool hasRing;
        double fraction;
        const char* label;
    };
    // Labels round to the nearest percent with halves going up: 12.5 becomes 13 and 37.5 becomes
    // 38, while 33.3 stays 33. Without a bar count there is nothing to divide by, so the ring is
    // left out whatever was played.
    const std::vector<Case> cases = {
        {"never played, with a bar count", std::nullopt, 8, false, false, 0, ""},
        {"played set empty", std::set<std::int64_t>{}, 8, false, false, 0, ""},
        {"learned with a bar count", std::nullopt, 8, true, true, 1.0, "100 percent learned"},
        {"learned without a bar count", std::nullopt, std::nullopt, true, false, 0, ""},
        {"played without a bar count", std::set<std::int64_t>{1, 2}, std::nullopt, false, false, 0, ""},
        {"played 1 of 8", std::set<std::int64_t>{3}, 8, false, true, 0.125, "13 percent learned"},
        {"played 3 of 8", std::set<std::int64_t>{0, 1, 2}, 8, false, true, 0.375, "38 percent learned"},
        {"played 1 of 3", std::set<std::int64_t>{0}, 3, false, true, 1.0 / 3, "33 percent learned"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Song s = songWithAudio();
        s.playedBars = c.played;
        s.barCount = c.barCount;
        if (c.learned) s.learnedAt = Date{5};
        const SongRow row(s, std::nullopt);
        EXPECT_EQ(row.hasRing, c.hasRing);
        EXPECT_DOUBLE_EQ(row.ringFraction, c.fraction);
        EXPECT_EQ(row.ringLabel.toStdString(), c.label);
        // The mark follows learnedAt alone. A learned song without a bar count has the mark but no
        // ring.
        EXPECT_EQ(row.learnedMark, c.learned);
    }
    EXPECT_EQ(SongRow::ringLabelOf(0.005), QStringLiteral("1 percent learned"));  // halves away from zero
    // The label function has a text for zero too; a row without a ring leaves its label empty
    // instead of using it.
    EXPECT_EQ(SongRow::ringLabelOf(0.0), QStringLiteral("0 percent learned"));
}

// Each line break, separator or control character becomes one space, and runs are not squeezed
// together: \r, U+2028, U+2029 and \x07 in a row leave four spaces before "end".
TEST(SongRowTexts, RowsStayOnOneLine) {
    // The literal is split after \x07 because a hex escape takes every hex digit that follows;
    // joined to "end" it would swallow the "e" and become another character.
    Song s = songWithAudio("Line one\nline two\r\u2028\u2029\x07" "end");
    s.artist = "Tab\tartist";
    const SongRow row(s, std::nullopt);
    EXPECT_EQ(row.title, QStringLiteral("Line one line two    end"));
    EXPECT_EQ(row.detail, QStringLiteral("Tab artist"));
    EXPECT_EQ(row.songID, QString::fromStdString(s.id.toString()));
    // Right-to-left letters and the emoji have to pass unchanged. The emoji takes two UTF-16 units
    // in a QString, and both must survive a replacement that goes unit by unit.
    EXPECT_EQ(oneLine(QStringLiteral("\u05E9\u05DC\u05D5\u05DD \U0001F3B8")), QStringLiteral("\u05E9\u05DC\u05D5\u05DD \U0001F3B8"));
}

// A missing title is replaced by "New song". The percentage is cut down as in the status line, so
// 0.999 reads 99%, while the fraction for the ring is passed on uncut.
TEST(IncomingRowTexts, TitleAndProgress) {
    const IncomingRow untitled(SongImporter::Incoming{Uuid::random(), std::nullopt, 0.5});
    EXPECT_EQ(untitled.title, QStringLiteral("New song"));
    EXPECT_EQ(untitled.detail, QStringLiteral("From your computer · Getting ready… 50%"));
    EXPECT_DOUBLE_EQ(untitled.fraction, 0.5);
    const IncomingRow titled(SongImporter::Incoming{Uuid::random(), std::string("Harbour Lights"), 0.999});
    EXPECT_EQ(titled.title, QStringLiteral("Harbour Lights"));
    EXPECT_EQ(titled.detail, QStringLiteral("From your computer · Getting ready… 99%"));
    // An empty title is a title.
    EXPECT_EQ(IncomingRow(SongImporter::Incoming{Uuid::random(), std::string(), 0}).title, QString());
}

// Being in the library wins over the player count, so the 12000 players set before disappear from
// the text once owned is true. One player takes the singular, zero the plural, and large numbers
// carry no thousands separator.
TEST(SuggestionRowTexts, Reason) {
    Catalog::Suggestion s{"The Tidewaters", "Harbour Lights", std::nullopt, std::nullopt, false, "https://tabs.example/1",
                          1};
    EXPECT_EQ(SuggestionRow(s).secondLine, QStringLiteral("The Tidewaters · Tab used by 1 player"));
    s.players = 0;
    EXPECT_EQ(SuggestionRow::detail(s), QStringLiteral("Tab used by 0 players"));
    s.players = 12000;
    EXPECT_EQ(SuggestionRow::detail(s), QStringLiteral("Tab used by 12000 players"));
    s.owned = true;
    EXPECT_EQ(SuggestionRow::detail(s), QStringLiteral("In your library"));
    s.artist.clear();
    // The artist is a plain string here, not an optional one, so an empty artist keeps its
    // separator, unlike a missing artist in a song row.
    EXPECT_EQ(SuggestionRow(s).secondLine, QStringLiteral(" · In your library"));
    EXPECT_EQ(SuggestionRow(s).title, QStringLiteral("Harbour Lights"));
}

// The written form has a fixed key order and leaves out optional fields that have no value.
// Comparing the dumped text therefore pins the names and the order as well as the values.
TEST(CatalogSuggestion, JsonForm) {
    const Catalog::Suggestion full{"Mara Vell", "Copper", std::string("USRC17607839"), std::string("123"), true,
                                   "https://tabs.example/copper", 4};
    EXPECT_EQ(toJson(full).dump(),
              R"({"artist":"Mara Vell","title":"Copper","isrc":"USRC17607839","appleId":"123","owned":true,)"
              R"("tabUrl":"https://tabs.example/copper","players":4})");
    EXPECT_EQ(suggestionFromJson(json::parse(toJson(full).dump())), full);

    // A null isrc and a missing appleId both read as no value, and an unknown key is ignored.
    // Writing the result again drops the null and the extra key.
    const auto bare = suggestionFromJson(json::parse(
        R"({"artist":"A","title":"T","isrc":null,"owned":false,"tabUrl":"https://x/","players":0,"extra":1})"));
    EXPECT_EQ(bare.isrc, std::nullopt);
    EXPECT_EQ(bare.appleId, std::nullopt);
    EXPECT_EQ(toJson(bare).dump(), R"({"artist":"A","title":"T","owned":false,"tabUrl":"https://x/","players":0})");

    // All of these are well-formed JSON, so the refusal has to come from reading the fields: a
    // required one missing or null, a wrong type, a fractional or negative player count, or an
    // array in place of the object.
    for (const char* broken : {
             R"({"title":"T","owned":false,"tabUrl":"u","players":1})",
             R"({"artist":"A","title":"T","owned":false,"players":1})",
             R"({"artist":"A","title":"T","owned":"yes","tabUrl":"u","players":1})",
             R"({"artist":"A","title":"T","owned":false,"tabUrl":"u","players":1.5})",
             R"({"artist":"A","title":"T","owned":false,"tabUrl":"u","players":-1})",
             R"({"artist":"A","title":null,"owned":false,"tabUrl":"u","players":1})",
             R"(["A"])",
         }) {
        SCOPED_TRACE(broken);
        EXPECT_THROW(suggestionFromJson(json::parse(broken)), json::JsonDecodeError);
    }
}
