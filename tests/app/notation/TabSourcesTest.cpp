// The list of places a tab can come from, and the chosen-by line of a recommended tab.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/notation/TabSources.h"

using namespace harmolade;

namespace {

// Keeps the order of the sections, so one comparison of the result checks each footer's text and
// its place in the list.
std::vector<QString> footers(const TabSources& sources) {
    std::vector<QString> texts;
    for (const auto& section : sources.sections()) texts.push_back(section.footer);
    return texts;
}

TEST(TabSources, TwoSectionsOrThreeWithARecommendedTab) {
    TabSources sources;
    Song song;
    song.title = "Tap Dance";
    sources.setSong(song);

    const QString searchFooter =
        QStringLiteral("Searches for Guitar Pro tabs of Click Dance. Click \u2018Download\u2019 on one in the built-in browser.");
    const QString fileFooter = QStringLiteral("Any Guitar Pro file (.gp, .gpx, .gp5, .gp4, .gp3).");
    // An ASSERT, since the lines below index the sections and would read past the end of a shorter
    // list.
    ASSERT_EQ(sources.sections().size(), 2u);
    EXPECT_EQ(sources.sections()[0].title, QStringLiteral("Find online"));
    EXPECT_EQ(sources.sections()[1].title, QStringLiteral("Choose a file"));
    EXPECT_EQ(footers(sources), (std::vector<QString>{searchFooter, fileFooter}));

    // Attached after setSong, so the count of 1 below belongs to setRecommended alone.
    QSignalSpy changed(&sources, &TabSources::changed);
    sources.setRecommended(Catalog::RecommendedTab{"https://tabs.example/42", 3, "guitar"});
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(sources.sections().size(), 3u);
    // The recommended tab goes in front and moves the other two sections down by one, with their
    // footers unchanged.
    const auto recommended = sources.sections()[0];
    EXPECT_EQ(recommended.kind, TabSources::Kind::recommended);
    EXPECT_EQ(recommended.title, QStringLiteral("Use the tab other players use"));
    EXPECT_EQ(recommended.caption, QStringLiteral("Chosen by 3 Harmolade guitar users"));
    EXPECT_EQ(recommended.icon, QStringLiteral("person.2.fill"));
    EXPECT_EQ(footers(sources), (std::vector<QString>{QStringLiteral("Click \u2018Download\u2019 in the built-in browser."),
                                                      searchFooter, fileFooter}));
    EXPECT_EQ(sources.sectionsForViews().size(), 3);

    // Clearing the recommendation takes its section out again, so the list goes from three back to
    // two.
    sources.setRecommended(std::nullopt);
    EXPECT_EQ(sources.sections().size(), 2u);
}

TEST(TabSources, AClickOnlyReportsItsRow) {
    TabSources sources;
    const Catalog::RecommendedTab tab{"https://tabs.example/7", 1, std::nullopt};
    sources.setRecommended(tab);
    QSignalSpy online(&sources, &TabSources::findOnline);
    QSignalSpy own(&sources, &TabSources::pickOwn);
    std::vector<Catalog::RecommendedTab> chosen;
    // Keeps the tabs themselves, so the comparison below checks both that the signal came once and
    // that it carried the tab set above.
    QObject::connect(&sources, &TabSources::recommendedChosen, [&](const Catalog::RecommendedTab& t) { chosen.push_back(t); });

    sources.activate(0);
    sources.activate(1);
    sources.activate(2);
    // With three rows, 3 is one past the last and -1 is before the first: neither may emit
    // anything, so each signal still counts one.
    sources.activate(3);
    sources.activate(-1);
    EXPECT_EQ(chosen, std::vector<Catalog::RecommendedTab>{tab});
    EXPECT_EQ(online.count(), 1);
    EXPECT_EQ(own.count(), 1);
    EXPECT_EQ(sources.sections().size(), 3u);
}

TEST(RecommendedTab, ChosenByLabel) {
    struct Case {
        int players;
        std::optional<std::string> instrument;
        std::string label;
    };
    // Only a count of 1 takes the singular, so 0 reads "users". "vocals" becomes "vocal" while
    // "drums" and "keys" keep their s. An instrument that isn't known, or is spelled with a
    // capital as in "Guitar", is left out of the label.
    const std::vector<Case> cases = {
        {1, std::nullopt, "Chosen by 1 Harmolade user"},
        {3, "guitar", "Chosen by 3 Harmolade guitar users"},
        {1, "bass", "Chosen by 1 Harmolade bass user"},
        {12, "drums", "Chosen by 12 Harmolade drums users"},
        {2, "keys", "Chosen by 2 Harmolade keys users"},
        {5, "vocals", "Chosen by 5 Harmolade vocal users"},
        {4, "ukulele", "Chosen by 4 Harmolade users"},
        {0, "Guitar", "Chosen by 0 Harmolade users"},
    };
    for (const auto& c : cases) {
        // The outer parentheses keep the preprocessor from splitting the macro's argument at the
        // commas inside the braces.
        EXPECT_EQ((Catalog::RecommendedTab{"https://tabs.example", c.players, c.instrument}.chosenByLabel()), c.label);
    }
    // An unknown key is ignored, and a missing instrument decodes to nullopt.
    const auto decoded = recommendedTabFromJson(json::parse(R"({"url": "https://tabs.example/9", "players": 2, "extra": 1})"));
    EXPECT_EQ(decoded, (Catalog::RecommendedTab{"https://tabs.example/9", 2, std::nullopt}));
    // Goes through text and back, so an absent instrument must survive being written as well as
    // read.
    EXPECT_EQ(recommendedTabFromJson(json::parse(toJson(decoded).dump())), decoded);
    // A number in quotes is not converted: the wrong type throws.
    EXPECT_THROW(recommendedTabFromJson(json::parse(R"({"url": "https://tabs.example/9", "players": "2"})")),
                 json::JsonDecodeError);
}

}  // namespace
