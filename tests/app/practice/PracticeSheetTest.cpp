// The practice sheet's texts and rows, built from song values, and its row actions.

#include <gtest/gtest.h>

#include "app/practice/PracticeSheet.h"
#include "tests/app/practice/TrickySections.h"
#include "shared/IcuText.h"

using namespace harmolade;
using harmolade::test::section;

namespace {


// Builds a song from just the values the sheet's texts and rows depend on. Bars and sections count
// from 0, while the sheet shows them from 1.
Song song(std::optional<std::int64_t> barCount, std::set<std::int64_t> played, std::vector<TrickySection> sections = {}) {
    Song s;
    s.id = Uuid::random();
    s.title = "Song";
    s.barCount = barCount;
    s.playedBars = std::move(played);
    // Without sections the field keeps its default instead of getting an empty list, so those
    // cases also cover a song that never had any.
    if (!sections.empty()) s.trickySections = std::move(sections);
    return s;
}

struct Texts {
    std::string percent, headline, status;
};

// Uses a new sheet for each song, so no text left over from an earlier song can pass for a result.
Texts textsOf(const Song& s) {
    PracticeSheet sheet;
    sheet.setSong(s);
    return {sheet.percentText().toStdString(), sheet.headline().toStdString(), sheet.statusLine().toStdString()};
}

// Reads one role of each row through the model's data(), in row order, as a view would. Values
// become strings, so titles, details and ids compare the same way.
std::vector<std::string> column(const PracticeRows& rows, int role) {
    std::vector<std::string> values;
    for (int i = 0; i < rows.rowCount(); ++i) values.push_back(rows.data(rows.index(i), role).toString().toStdString());
    return values;
}

}  // namespace

TEST(PracticeSheet, SummaryTexts) {
    const Date learned = Date::fromUnix(1704456000);
    Song learnedSong = song(std::nullopt, {});
    learnedSong.learnedAt = learned;
    Song learnedWithBars = song(32, {1});
    learnedWithBars.learnedAt = learned;
    // Built with mediumDate itself, so the test does not fix a date format.
    const std::string gotIt = "Got it " + mediumDate(learned).toStdString();

    // Bars outside the song do not count: of 0, 1, 2 and 40 in 32 bars, three remain, and 3/32 is
    // 9.4%, shown as 9%. Bars in an open tricky section count as played but not as learned:
    // section 1–2 leaves only bar 0, so 1/32 gives 3% while the status still says 3 of 32. The
    // section with a date is resolved, so it neither lowers the percentage nor adds to the tricky
    // spots.
    const std::vector<std::pair<Song, Texts>> cases = {
        {song(8, {3}), {"13%", "13% learned", "Played 1 of 8 bars"}},  // 0.125 rounds up
        {song(32, {0, 1, 2, 40}), {"9%", "9% learned", "Played 3 of 32 bars"}},
        {song(32, {0, 1, 2, 40}, {section(5, 6)}), {"9%", "9% learned", "Played 3 of 32 bars \u00b7 1 tricky spot"}},
        {song(32, {0, 1, 2, 40}, {section(1, 2), section(5, 6), section(8, 8, Date{3})}),
         {"3%", "3% learned", "Played 3 of 32 bars \u00b7 2 tricky spots"}},
        {song(std::nullopt, {1, 2}), {"0%", "0% learned", "Play along to start."}},
        {song(0, {}), {"0%", "0% learned", "Play along to start."}},
        {song(10, {}), {"0%", "0% learned", "Played 0 of 10 bars"}},
        {song(4, {-1, 0, 1, 2, 3}), {"100%", "100% learned", "Played 4 of 4 bars"}},
        {learnedSong, {"0%", "Learned", gotIt}},
        {learnedWithBars, {"100%", "Learned", gotIt}},
    };
    for (const auto& [s, expected] : cases) {
        const Texts texts = textsOf(s);
        EXPECT_EQ(texts.percent, expected.percent);
        EXPECT_EQ(texts.headline, expected.headline);
        EXPECT_EQ(texts.status, expected.status);
    }
}

TEST(PracticeSheet, RingFollowsTheLearnedFraction) {
    PracticeSheet sheet;
    EXPECT_EQ(sheet.ringFraction(), 0.0);
    sheet.setSong(song(10, {0, 1, 2, 3}));
    EXPECT_DOUBLE_EQ(sheet.ringFraction(), 0.4);
    // Without a bar count there is no fraction to take, so the ring goes back to 0 from 0.4 even
    // though a bar was played.
    sheet.setSong(song(std::nullopt, {0}));
    EXPECT_EQ(sheet.ringFraction(), 0.0);
}

TEST(PracticeSheet, LoopLines) {
    // The loop count decides first: at zero or below, the best speed is left out even when one is
    // stored. A speed of 0 is still shown, unlike a missing one, and speeds above 1 are not
    // capped. 0.625 is 62.5% and rounds up to 63%.
    const std::vector<std::pair<TrickySection, const char*>> cases = {
        {section(0, 0, {}, 0, 0.9F), "Not looped yet"},
        {section(0, 0, {}, -2, 0.9F), "Not looped yet"},
        {section(0, 0, {}, 3), "Looped 3\u00d7"},
        {section(0, 0, {}, 1, 0.625F), "Looped 1\u00d7 \u00b7 best 63% speed"},
        {section(0, 0, {}, 12, 1.0F), "Looped 12\u00d7 \u00b7 best 100% speed"},
        {section(0, 0, {}, 2, 0.0F), "Looped 2\u00d7 \u00b7 best 0% speed"},
        {section(0, 0, {}, 1000, 1.5F), "Looped 1000\u00d7 \u00b7 best 150% speed"},
    };
    for (const auto& [s, expected] : cases) EXPECT_EQ(PracticeSheet::loopLine(s).toStdString(), expected);
}

TEST(PracticeSheet, FixedTextsInDesktopWording) {
    // No song is set, so these texts must not depend on one.
    PracticeSheet sheet;
    EXPECT_EQ(sheet.title(), "Practice");
    EXPECT_EQ(sheet.trickyHeader(), "Tricky");
    EXPECT_EQ(sheet.gotItHeader(), "Got it");
    EXPECT_EQ(sheet.gotItButton(), "Got it");
    EXPECT_EQ(sheet.deleteText(), "Delete");
    EXPECT_EQ(sheet.loopHint(), "Loops these bars");
    EXPECT_EQ(sheet.trickyFooter(), "Click one to loop it.");
    EXPECT_EQ(sheet.emptyText(),
              "No tricky spots. Double-click a bar in the tab, drag to take in more, then click Tricky.");
}

TEST(PracticeSheet, OpenAndResolvedRows) {
    const TrickySection open1 = section(8, 11, {}, 3, std::nullopt, "Chorus");
    const TrickySection open2 = section(2, 2);
    const TrickySection oldest = section(0, 0, Date{10});
    const TrickySection newest = section(20, 21, Date{30});
    // Two sections resolved at the same moment, to check that a tie keeps the song's order.
    const TrickySection tieFirst = section(4, 5, Date{20});
    const TrickySection tieSecond = section(14, 15, Date{20});
    PracticeSheet sheet;
    // Open and resolved sections are mixed and out of date order, so the sheet has to split and
    // sort them itself.
    sheet.setSong(song(32, {}, {oldest, open1, tieFirst, newest, open2, tieSecond}));

    using R = PracticeRows;
    // Open rows keep the song's order. Bars 8 to 11 are shown as 9–12, a one-bar section uses the
    // singular, and a label goes in front.
    EXPECT_EQ(column(*sheet.openRows(), R::TitleRole),
              (std::vector<std::string>{"Chorus \u00b7 bars 9\u201312", "Bar 3"}));
    EXPECT_EQ(column(*sheet.openRows(), R::DetailRole),
              (std::vector<std::string>{"Looped 3\u00d7", "Not looped yet"}));
    EXPECT_EQ(column(*sheet.openRows(), R::SectionIdRole),
              (std::vector<std::string>{open1.id.toString(), open2.id.toString()}));

    // Resolved rows run from the newest date to the oldest: 30, 20, 20, 10.
    EXPECT_EQ(column(*sheet.resolvedRows(), R::TitleRole),
              (std::vector<std::string>{"Bars 21\u201322", "Bars 5\u20136", "Bars 15\u201316", "Bar 1"}));
    EXPECT_EQ(column(*sheet.resolvedRows(), R::DetailRole),
              (std::vector<std::string>{mediumDate(Date{30}).toStdString(), mediumDate(Date{20}).toStdString(),
                                        mediumDate(Date{20}).toStdString(), mediumDate(Date{10}).toStdString()}));

    // A new song value replaces both lists.
    sheet.setSong(song(32, {}));
    EXPECT_EQ(sheet.openRows()->count(), 0);
    EXPECT_EQ(sheet.resolvedRows()->count(), 0);
}

TEST(PracticeSheet, RowActionsOnlyReportTheRowsSection) {
    const TrickySection open = section(3, 4, {}, 2, 0.5F);
    const TrickySection resolved = section(7, 7, Date{5});
    const Song shown = song(16, {1}, {open, resolved});
    PracticeSheet sheet;
    sheet.setSong(shown);

    // Holds copies, so the entries stay valid after the sheet's song is replaced.
    std::vector<std::pair<std::string, TrickySection>> reported;
    QObject::connect(&sheet, &PracticeSheet::loop, [&](const TrickySection& s) { reported.emplace_back("loop", s); });
    QObject::connect(&sheet, &PracticeSheet::gotIt, [&](const TrickySection& s) { reported.emplace_back("gotIt", s); });
    QObject::connect(&sheet, &PracticeSheet::deleteSection, [&](const TrickySection& s) {
        // A host that hands in the changed song at once still reads the section it was given.
        Song changed = sheet.song();
        // The list is set here because the shown song has sections; a song built without them may
        // have none to dereference.
        changed.trickySections->clear();
        sheet.setSong(changed);
        // Reads the section only after setSong has replaced the song, so the signal's argument
        // must not refer into the sheet's own lists.
        reported.emplace_back("delete", s);
    });

    sheet.requestLoop(0);
    sheet.requestGotIt(0);
    sheet.requestLoop(1);       // no such open row
    sheet.requestGotIt(-1);
    // There is one resolved row, so index 1 is past the end and nothing is reported.
    sheet.requestDeleteResolved(1);
    // Loop and got-it requests only emit signals. The section stays open until the host hands in a
    // changed song.
    EXPECT_EQ(sheet.song(), shown);
    EXPECT_EQ(sheet.openRows()->count(), 1);
    // Runs the delete handler above, which empties both lists before this call returns; the next
    // request therefore finds no row 0.
    sheet.requestDeleteResolved(0);
    sheet.requestDeleteOpen(0);  // gone with the changed song

    // Three of the seven requests hit a row. This must be an ASSERT, since the lines below index
    // into the list.
    ASSERT_EQ(reported.size(), 3U);
    EXPECT_EQ(reported[0], std::make_pair(std::string("loop"), open));
    EXPECT_EQ(reported[1], std::make_pair(std::string("gotIt"), open));
    EXPECT_EQ(reported[2], std::make_pair(std::string("delete"), resolved));
}
