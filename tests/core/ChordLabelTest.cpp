/*
 * Checks chord labels from text to display: parsing and writing, equality and hashing, the table
 * of qualities, the pitch classes of a chord and the names shown to the user. A label holds a
 * root, a quality and an optional bass, each note as a pitch class from 0 to 11, and most tests
 * start from label text read through parsed. The last tests tie this to the decoder's vocabulary,
 * whose labels must all parse and write back unchanged. They also pin down the order of its
 * entries and the class each one takes in every head.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>

#include "core/chords/ChordLabel.h"
#include "core/chords/ChordVocabulary.h"
#include "core/chords/Key.h"

using namespace harmolade;
using Q = ChordLabel::Quality;

namespace {

struct ParseCase {
    const char* text;
    std::optional<ChordLabel> label;  // none: not a label
    const char* written;              // the label text written back
};

ChordLabel chord(int root, Q quality, std::optional<int> bass = std::nullopt) { return ChordLabel(root, quality, bass); }

// A text that fails to parse records a failure and yields the no-chord label, so the calling test
// can go on.
ChordLabel parsed(const char* text) {
    const auto label = ChordLabel::fromHarte(text);
    EXPECT_TRUE(label.has_value()) << text;
    return label.value_or(ChordLabel::noChord());
}

}  // namespace

TEST(ChordLabel, ParsesAndWritesLabelText) {
    // Leading colons are skipped, but an empty part in the middle, as in "C::maj", makes the text
    // invalid. The part after the slash is a degree above the root: "F#:hdim7/b7" gives 6 + 10 =
    // 16, which is pitch class 4. An empty or unreadable degree is dropped and leaves the chord in
    // root position. Writing picks one spelling per pitch class, so Db comes back as C#, while Bb
    // stays Bb.
    const ParseCase cases[] = {
        {"N", ChordLabel::noChord(), "N"},
        {"X", ChordLabel::noChord(), "N"},
        {"C", chord(0, Q::major), "C:maj"},
        {"C:", chord(0, Q::major), "C:maj"},
        {":C", chord(0, Q::major), "C:maj"},
        {"::C:min", chord(0, Q::minor), "C:min"},
        {"", std::nullopt, ""},
        {":::", std::nullopt, ""},
        {"C/5", std::nullopt, ""},
        {"c:maj", std::nullopt, ""},
        {"H:maj", std::nullopt, ""},
        {"C:maj:7", std::nullopt, ""},
        {"C::maj", std::nullopt, ""},
        {"C:MAJ", std::nullopt, ""},
        {" C:maj", std::nullopt, ""},
        {"N:maj", std::nullopt, ""},
        {"C:/3", std::nullopt, ""},
        {"C:min/", chord(0, Q::minor), "C:min"},
        {"C:maj/x", chord(0, Q::major), "C:maj"},
        {"Db:min7", chord(1, Q::minor7), "C#:min7"},
        {"Cb:maj", chord(11, Q::major), "B:maj"},
        {"B#:maj", chord(0, Q::major), "C:maj"},
        {"C##:7", chord(2, Q::dominant7), "D:7"},
        {"C\u266F:min", chord(1, Q::minor), "C#:min"},
        {"E\u266D\u266D:maj", chord(2, Q::major), "D:maj"},
        {"C:maj/3", chord(0, Q::major, 4), "C:maj/3"},
        {"C:maj/b7", chord(0, Q::major, 10), "C:maj/b7"},
        {"C:maj/1", chord(0, Q::major), "C:maj"},
        {"C:maj/#4", chord(0, Q::major, 6), "C:maj/b5"},
        {"C:7/9", chord(0, Q::dominant7, 2), "C:7/2"},
        {"C:maj/13", chord(0, Q::major, 4), "C:maj/3"},  // only the last digit is read
        {"C:maj/\u266F4", chord(0, Q::major, 5), "C:maj/4"},  // the sign is not counted in degrees
        {"A:min/b3", chord(9, Q::minor, 0), "A:min/b3"},
        {"Bb:maj/3", chord(10, Q::major, 2), "Bb:maj/3"},
        {"G:1", chord(7, Q::power), "G:5"},
        {"A:sus4(b7)", chord(9, Q::seventhSus4), "A:sus4(b7)"},
        {"F#:hdim7/b7", chord(6, Q::halfDim7, 4), "F#:hdim7/b7"},
    };
    for (const ParseCase& c : cases) {
        const std::optional<ChordLabel> label = ChordLabel::fromHarte(c.text);
        EXPECT_EQ(label, c.label) << '"' << c.text << '"';
        // For texts that do not parse, written is left empty and not compared.
        if (label) {
            EXPECT_EQ(label->harte(), c.written) << c.text;
        }
    }
}

TEST(ChordLabel, BassEqualToRootIsNotStored) {
    EXPECT_EQ(chord(4, Q::minor, 4).bass, std::nullopt);
    EXPECT_EQ(chord(4, Q::minor, 4), chord(4, Q::minor));
    EXPECT_EQ(ChordLabel(std::nullopt, Q::major, 3).bass, 3);  // no root: nothing to compare with
    // A label without a root is no chord, whatever its quality and bass.
    EXPECT_TRUE(ChordLabel(std::nullopt, Q::minor, 3).isNoChord());
    EXPECT_FALSE(chord(0, Q::major).isNoChord());
}

TEST(ChordLabel, EqualLabelsHashAlike) {
    std::unordered_set<ChordLabel> labels{parsed("C:maj/3"), parsed("Db:min7"), ChordLabel::noChord()};
    EXPECT_EQ(labels.count(chord(0, Q::major, 4)), 1U);
    EXPECT_EQ(labels.count(chord(1, Q::minor7)), 1U);
    // "X" parses to the same value as "N", so it finds the stored no-chord label.
    EXPECT_EQ(labels.count(parsed("X")), 1U);
    // The bass is part of equality: C major in root position does not match the stored C:maj/3.
    EXPECT_EQ(labels.count(chord(0, Q::major)), 0U);
    EXPECT_NE(chord(0, Q::major, 4), chord(0, Q::major));
}

TEST(ChordLabel, ReadsNoteNamesAndDegrees) {
    // The letter must be an upper-case C to G, A or B and come first; each sharp adds a semitone
    // and each flat takes one away, wrapping at the octave. "Abb" is 8 − 2 = 6 + 1 only if counted
    // from A as 9: 9 − 2 = 7.
    const std::pair<const char*, std::optional<int>> notes[] = {
        {"C", 0}, {"Cb", 11}, {"B#", 0}, {"F\u266F", 6}, {"D\u266D", 1}, {"Abb", 7},
        {"", std::nullopt}, {"c", std::nullopt}, {"C/", std::nullopt}, {"Cm", std::nullopt}, {"#C", std::nullopt},
    };
    for (const auto& [name, pitchClass] : notes) EXPECT_EQ(ChordLabel::pitchClass(name), pitchClass) << name;

    // Accidentals must come before the digits, so "3b" is not a degree. Only the last digit
    // counts: "13" reads as 3 and gives 4, and "11" reads as 1 and gives 0. Accidentals shift the
    // result and wrap at the octave: "bb3" is 4 − 2 = 2, and "#7" is 11 + 1 = 12, which becomes 0.
    const std::pair<const char*, std::optional<int>> degrees[] = {
        {"", std::nullopt}, {"x", std::nullopt}, {"3b", std::nullopt}, {"1", 0}, {"3", 4}, {"b7", 10},
        {"#4", 6}, {"9", 2}, {"b9", 1}, {"8", 0}, {"0", 0}, {"11", 0}, {"13", 4}, {"bb3", 2}, {"#7", 0},
    };
    for (const auto& [degree, semitones] : degrees)
        EXPECT_EQ(ChordLabel::degreeSemitones(degree), semitones) << '"' << degree << '"';

    // Every degree the writer produces reads back to its interval.
    for (int bass = 1; bass < 12; ++bass) {
        const std::string text = chord(0, Q::major, bass).harte();
        EXPECT_EQ(ChordLabel::fromHarte(text), chord(0, Q::major, bass)) << text;
    }
}

TEST(ChordLabel, QualityTable) {
    ASSERT_EQ(allQualities.size(), 18U);
    std::unordered_set<std::string> raws;
    for (Q quality : allQualities) {
        raws.insert(std::string(rawValue(quality)));
        EXPECT_EQ(qualityFromRawValue(rawValue(quality)), quality);
        // Simplifying must be stable: a basic quality maps to itself, so applying it twice changes
        // nothing.
        EXPECT_EQ(simplified(simplified(quality)), simplified(quality));
        EXPECT_EQ(intervals(quality).front(), 0);
    }
    // All 18 texts must differ, or reading one back could not tell two qualities apart.
    EXPECT_EQ(raws.size(), 18U);
    EXPECT_EQ(qualityFromRawValue("MAJ"), std::nullopt);
    EXPECT_EQ(qualityFromRawValue("1"), std::nullopt);  // only the parser reads "1" as power

    std::unordered_set<int> basic;
    for (Q quality : allQualities) basic.insert(static_cast<int>(simplified(quality)));
    EXPECT_EQ(basic.size(), 8U);

    EXPECT_EQ(suffix(Q::halfDim7), "m7\u266D5");
    EXPECT_EQ(simplified(Q::seventhSus4), Q::dominant7);
    EXPECT_EQ(simplified(Q::major9), Q::major);
    const std::vector<int> thirteenth(intervals(Q::thirteenth).begin(), intervals(Q::thirteenth).end());
    // The order is by chord tone, not by pitch: root, third, fifth and seventh, then the ninth,
    // eleventh and thirteenth folded into one octave as 2, 5 and 9.
    EXPECT_EQ(thirteenth, (std::vector<int>{0, 4, 7, 10, 2, 5, 9}));
}

TEST(ChordLabel, PitchClassesUseTheFullQualityAndTheBass) {
    EXPECT_TRUE(ChordLabel::noChord().pitchClasses().empty());
    // G is 7, so the intervals 0, 4, 7 and 10 give 7, 11, 2 and 5 after wrapping. The bass, 7 + 4
    // = 11, is already among them; in the next case the b7 bass adds 10 to a plain triad.
    EXPECT_EQ(parsed("G:7/3").pitchClasses(), (std::set<int>{2, 5, 7, 11}));
    EXPECT_EQ(parsed("C:maj/b7").pitchClasses(), (std::set<int>{0, 4, 7, 10}));
    EXPECT_EQ(parsed("A:9").pitchClasses(), (std::set<int>{9, 1, 4, 7, 11}));
}

TEST(ChordLabel, DisplayNames) {
    struct NameCase {
        const char* label;
        Key key;
        bool simple;
        const char* name;
    };
    const Key cMajor = Key::cMajor();
    // The key chooses the spelling: pitch class 8 is A♭ in E♭ major, Key(3, false), and G♯ in E
    // major, Key(4, false). The simple form drops the bass and reduces the quality, so C/E becomes
    // C and a half-diminished chord becomes a diminished one.
    const NameCase cases[] = {
        {"N", cMajor, false, "N.C."},
        {"N", cMajor, true, "N.C."},
        {"C:maj/3", cMajor, false, "C/E"},
        {"C:maj/3", cMajor, true, "C"},
        {"A:min7", cMajor, true, "Am"},
        {"A:sus4(b7)", cMajor, false, "A7sus4"},
        {"A:sus4(b7)", cMajor, true, "A7"},
        {"B:hdim7", cMajor, false, "Bm7\u266D5"},
        {"B:hdim7", cMajor, true, "Bdim"},
        {"Bb:maj/3", Key(5, false), false, "B\u266D/D"},
        {"Ab:maj", Key(3, false), false, "A\u266D"},
        {"Ab:maj7", Key(4, false), false, "G\u266Fmaj7"},
        {"E:7/b7", Key(9, true), false, "E7/D"},
        {"F#:min9", Key(1, false), false, "G\u266Dm9"},
        {"G:5", cMajor, false, "G5"},
        {"G:13", cMajor, true, "G7"},
    };
    for (const NameCase& c : cases) EXPECT_EQ(parsed(c.label).name(c.key, c.simple), c.name) << c.label;
}

TEST(ChordLabel, MinorSuffixMovesItsMIntoTheRootText) {
    using Parts = ChordLabel::NameParts;
    const Key cMajor = Key::cMajor();
    // The parts are root text, suffix and bass. Only the m of a minor-type suffix moves: "m7"
    // splits into "Am" and "7", while "maj7" also begins with m but stays whole.
    EXPECT_EQ(parsed("A:min").nameParts(cMajor), (Parts{"Am", "", std::nullopt}));
    EXPECT_EQ(parsed("A:min7").nameParts(cMajor), (Parts{"Am", "7", std::nullopt}));
    EXPECT_EQ(parsed("A:hdim7").nameParts(cMajor), (Parts{"Am", "7\u266D5", std::nullopt}));
    EXPECT_EQ(parsed("A:min9").nameParts(cMajor), (Parts{"Am", "9", std::nullopt}));
    EXPECT_EQ(parsed("A:maj7").nameParts(cMajor), (Parts{"A", "maj7", std::nullopt}));
    EXPECT_EQ(parsed("B:hdim7").nameParts(cMajor), (Parts{"Bm", "7\u266D5", std::nullopt}));
    EXPECT_EQ(parsed("A:min/b3").nameParts(cMajor), (Parts{"Am", "", "C"}));
    // The second argument asks for the simple form, which leaves out the bass.
    EXPECT_EQ(parsed("A:min/b3").nameParts(cMajor, true), (Parts{"Am", "", std::nullopt}));
    EXPECT_EQ(ChordLabel::noChord().nameParts(cMajor), (Parts{"N.C.", "", std::nullopt}));
}

TEST(ChordVocabulary, EveryEntryIsALabelThatReadsBackToItself) {
    const auto& vocabulary = ChordDecoder::vocabulary();
    // One entry for N plus 25 templates on 12 roots gives 1 + 25 · 12 = 301.
    ASSERT_EQ(vocabulary.size(), 301U);
    EXPECT_EQ(vocabulary[0].label, "N");
    EXPECT_EQ(vocabulary[1].label, "C:min/b7");
    // Entries run through all twelve roots before the next template starts, so entry 13 is the
    // second template on C and entry 300 the last one on B.
    EXPECT_EQ(vocabulary[13].label, "C:min/2");
    EXPECT_EQ(vocabulary[300].label, "B:maj");
    std::unordered_set<std::string> labels;
    for (const auto& entry : vocabulary) {
        labels.insert(entry.label);
        const auto label = ChordLabel::fromHarte(entry.label);
        ASSERT_TRUE(label.has_value()) << entry.label;
        EXPECT_EQ(label->harte(), entry.label);
        // Power chords can be parsed from text, but the vocabulary holds none.
        EXPECT_NE(label->quality, Q::power) << entry.label;
    }
    EXPECT_EQ(labels.size(), 301U);
}

TEST(ChordVocabulary, HeadClassesFollowTheTemplatesOverEveryRoot) {
    using Classes = ChordDecoder::HeadClasses;
    const auto& vocabulary = ChordDecoder::vocabulary();
    ASSERT_EQ(ChordDecoder::qualityTemplates().size(), 25U);
    // N has triad class 0 and −1 elsewhere. The −1 in the bass slot stands for no bass, and in the
    // last four for heads that are not scored.
    EXPECT_EQ(vocabulary[0].classes, (Classes{0, -1, -1, -1, -1, -1}));
    // entry = 12 · (template − 1) + root + 1
    EXPECT_EQ(vocabulary[12 * 14 + 9 + 1].label, "A:min7");
    // The triad class grows with the root: minor triads are root + 13, so A gives 9 + 13 = 22, and
    // major ones root + 1, so D gives 3 below.
    EXPECT_EQ(vocabulary[12 * 14 + 9 + 1].classes, (Classes{22, 9, 2, 0, 0, 0}));
    EXPECT_EQ(vocabulary[12 * 22 + 3 + 1].label, "Eb:aug");
    EXPECT_EQ(vocabulary[12 * 22 + 3 + 1].classes, (Classes{64, 3, 0, 0, 0, 0}));
    EXPECT_EQ(vocabulary[12 * 0 + 11 + 1].label, "B:min/b7");
    // The bass class is the sounding pitch class, not the degree: B with b7 is 11 + 10 = 21, which
    // wraps to 9. A seventh in the bass alone leaves the seventh head at class 0.
    EXPECT_EQ(vocabulary[12 * 0 + 11 + 1].classes, (Classes{24, 9, 0, 0, 0, 0}));
    EXPECT_EQ(vocabulary[12 * 7 + 2 + 1].label, "D:13");
    EXPECT_EQ(vocabulary[12 * 7 + 2 + 1].classes, (Classes{3, 2, 2, 1, 1, 1}));
}
