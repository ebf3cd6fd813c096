/*
 * Checks how a key is stored, how it spells pitch classes and how it is detected from weighted
 * chords. The detection tests write chords as Harte text, which the detect helper turns into
 * labels with weights before calling Key::detect. Expected keys are compared by value, so they
 * rely on the constructor reducing the tonic to 0 to 11. PrintTo lives in the namespace of Key
 * because GoogleTest finds it by argument-dependent lookup.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/chords/ChordLabel.h"
#include "core/chords/Key.h"

using namespace harmolade;

namespace harmolade {
// Failures name the key ("A minor") instead of dumping its bytes.
void PrintTo(const Key& key, std::ostream* os) { *os << rootName(key.tonic) << (key.minor ? " minor" : " major"); }
}  // namespace harmolade

namespace {

Key detect(const std::vector<std::pair<const char*, double>>& chords) {
    std::vector<std::pair<ChordLabel, double>> weighted;
    for (const auto& [text, weight] : chords) weighted.emplace_back(ChordLabel::fromHarte(text).value(), weight);  // a mistyped label throws
    return Key::detect(weighted);
}

}  // namespace

TEST(Key, ReducesTheTonic) {
    // Negative tonics wrap upwards: -1 gives 11, and so does -13, which is -13 + 24. A bare % in
    // C++ would leave them negative.
    EXPECT_EQ(Key(-1, false).tonic, 11);
    EXPECT_EQ(Key(14, true).tonic, 2);
    EXPECT_EQ(Key(-13, false).tonic, 11);
    EXPECT_EQ(Key(12, false), Key::cMajor());
    EXPECT_NE(Key(0, true), Key::cMajor());
    const std::unordered_set<Key> keys{Key(2, false), Key(2, true)};
    EXPECT_EQ(keys.size(), 2U);
    // Key(14, true) is found as the stored Key(2, true), so equal keys must also hash alike.
    EXPECT_EQ(keys.count(Key(14, true)), 1U);
}

TEST(Key, SpellsWithinTheKey) {
    struct SpellCase {
        Key key;
        int pitchClass;
        const char* name;
    };
    // The rows mix notes of the scale with notes outside it. Pitch class 11 is a flattened seventh
    // in D flat major and so C flat, 5 is the seventh degree of F sharp major and so E sharp. In G
    // sharp minor the raised seventh would need a double sharp, and the row expects a plain G.
    const SpellCase cases[] = {
        {Key(0, false), 10, "B\u266D"},  {Key(0, false), 6, "F\u266F"},  {Key(5, false), 6, "G\u266D"},
        {Key(3, false), 8, "A\u266D"},   {Key(4, false), 8, "G\u266F"},  {Key(9, true), 8, "G\u266F"},
        {Key(1, false), 11, "C\u266D"},  {Key(6, false), 5, "E\u266F"},  {Key(1, true), 0, "B\u266F"},
        {Key(8, true), 7, "G"},          {Key(0, false), 0, "C"},        {Key(6, false), 6, "F\u266F"},
        {Key(1, false), 1, "D\u266D"},   {Key(1, true), 1, "C\u266F"},   {Key(8, true), 8, "G\u266F"},
        {Key(10, false), 3, "E\u266D"},
    };
    for (const SpellCase& c : cases)
        EXPECT_EQ(c.key.spell(c.pitchClass), c.name) << c.key.tonic << (c.key.minor ? "m " : " ") << c.pitchClass;
}

TEST(Key, DetectsTheKeyFromWeightedChords) {
    EXPECT_EQ(detect({{"C", 1}, {"F", 1}, {"G", 1}, {"C", 1}}), Key(0, false));
    EXPECT_EQ(detect({{"A:min", 1}, {"D:min", 1}, {"E", 1}, {"A:min", 1}}), Key(9, true));
    EXPECT_EQ(detect({{"G", 1}, {"C", 1}, {"D", 1}, {"G", 1}}), Key(7, false));
    // The same chords in another key when the durations change.
    EXPECT_EQ(detect({{"C", 8}, {"A:min", 1}, {"G", 1}}), Key(0, false));
    // With A minor weighing 8 against 1 the answer moves from C major to its relative minor, so
    // weights must reach the histogram and not just the set of chords.
    EXPECT_EQ(detect({{"C", 1}, {"A:min", 8}, {"G", 1}}), Key(9, true));
}

TEST(Key, NothingToCountGivesCMajor) {
    EXPECT_EQ(detect({}), Key::cMajor());
    // N and X carry no notes, and the zero weights below add nothing, so each of these leaves an
    // empty histogram.
    EXPECT_EQ(detect({{"N", 4}, {"X", 2}}), Key::cMajor());
    EXPECT_EQ(detect({{"A:min", 0}, {"E", 0}}), Key::cMajor());
}

// A flat histogram has no variance, so a correlation formula would divide by zero; the score must
// be 0 instead. With equal scores throughout, the first candidate, C major, stays.
TEST(Key, FlatHistogramScoresZeroAndKeepsTheFirstCandidate) {
    std::array<double, 12> flat{};
    flat.fill(2.5);
    std::array<double, 12> profile = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
    EXPECT_EQ(Key::correlation(flat, profile), 0.0);
    // Four augmented triads cover all twelve pitch classes once.
    EXPECT_EQ(detect({{"A:aug", 1}, {"D:aug", 1}, {"Eb:aug", 1}, {"E:aug", 1}}), Key::cMajor());
}

TEST(Key, DetectionUsesSimplifiedQualitiesAndIgnoresTheBass) {
    // In each row the notes that must not count would, if counted, give another key.
    struct Row {
        const char* ignored;
        std::vector<std::pair<const char*, double>> chords;
        std::vector<std::pair<const char*, double>> plain;  // the same chords without those notes
        Key key;
    };
    // The plain lists show what is meant to count: C:maj9 is reduced to C and A:min7 to A:min,
    // while E:13 keeps its dominant seventh as E:7. A bass after the slash adds nothing.
    const Row rows[] = {
        {"the ninth chord's B and D (G major)", {{"C:maj9", 1}, {"F", 1}, {"G", 1}}, {{"C", 1}, {"F", 1}, {"G", 1}},
         Key(0, false)},
        {"the thirteenth chord's F\u266F, A and C\u266F (A minor)", {{"C", 1}, {"F", 1}, {"E:13", 1}},
         {{"C", 1}, {"F", 1}, {"E:7", 1}}, Key(0, false)},
        {"the minor seventh's G (E minor)", {{"A:min7/b3", 3}, {"E:7/b7", 1}}, {{"A:min", 3}, {"E:7", 1}}, Key(9, true)},
        {"the F\u266F bass under G (E minor)", {{"C", 1}, {"G:maj/7", 1}, {"A:min", 1}, {"C", 1}},
         {{"C", 1}, {"G", 1}, {"A:min", 1}, {"C", 1}}, Key(0, false)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ignored);
        EXPECT_EQ(detect(row.chords), row.key);
        // The plain chords must give the same key, which shows that the expected answer follows
        // from the counted notes alone.
        EXPECT_EQ(detect(row.plain), row.key);
    }
}
