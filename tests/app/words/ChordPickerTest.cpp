// The chord picker: where it starts from a detected chord, what picking does, when Save may be pressed,
// the names in the key, the voicing it plays, and the view answering clicks offscreen.

#include <QSignalSpy>

#include "HarmoladeQmlModules.h"
#include "app/words/ChordPicker.h"
#include "app/words/ChordVoicing.h"
#include "tests/app/words/ChartBuilder.h"
#include "tests/app/words/QmlViewFixture.h"

using namespace harmolade;
using harmolade::test::chord;
using harmolade::test::QmlViewFixture;
using Q = ChordLabel::Quality;

namespace {

// Serves the picker's own signals and the view's QVariant ones alike. A variant of another type
// would give a default-constructed label rather than an error, so it is the comparison at the call
// that catches a wrong argument.
ChordLabel labelOf(const QVariant& argument) { return argument.value<ChordLabel>(); }

QStringList typeLabels(const ChordPicker& picker) {
    QStringList labels;
    for (const QVariant& type : picker.types()) labels << type.toMap()[QStringLiteral("label")].toString();
    return labels;
}

}  // namespace

// Save depends on whether the pick differs from the detected chord, not on whether anything was
// clicked. The picker and its spies are reused down the test, so the signal counts add up.
TEST(ChordPicker, StartsFromTheDetectedChord) {
    ChordPicker picker;
    picker.setDetected(ChordLabel::noChord());
    EXPECT_EQ(picker.name(), QStringLiteral("N.C."));
    EXPECT_FALSE(picker.hasRoot()) << "no Listen";
    EXPECT_EQ(picker.noChordSymbol(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_FALSE(picker.canSave());
    picker.pickNoChord();
    EXPECT_FALSE(picker.canSave()) << "no chord here on no chord is no change";
    // Roots are semitones above C, so 9 is A; with no type picked before, the chord opens as
    // major.
    picker.pickRoot(9);
    EXPECT_TRUE(picker.canSave());
    EXPECT_EQ(picker.name(), QStringLiteral("A"));
    EXPECT_EQ(picker.noChordSymbol(), QStringLiteral("circle"));

    // A slash chord can be saved at once, and is saved without its bass.
    picker.setDetected(chord("G:maj/3"));
    EXPECT_EQ(picker.name(), QStringLiteral("G"));
    // The pick has lost the bass that the detected label still carries, so the two differ before
    // anything is picked.
    EXPECT_TRUE(picker.canSave());
    QSignalSpy saved(&picker, &ChordPicker::saved);
    QSignalSpy dismissed(&picker, &ChordPicker::dismissed);
    picker.save();
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(labelOf(saved[0][0]), chord("G:maj"));
    EXPECT_EQ(dismissed.count(), 1);

    // Types that are not offered open as the nearest offered one, which is a change.
    for (const auto& [detected, opened] : {std::pair{"D:maj9", Q::major}, std::pair{"D:min9", Q::minor},
                                           std::pair{"D:11", Q::dominant7}, std::pair{"D:13", Q::dominant7},
                                           std::pair{"D:hdim7", Q::halfDim7}}) {
        picker.setDetected(chord(detected));
        EXPECT_EQ(picker.quality(), static_cast<int>(opened)) << detected;
        // The expected value is worked out for each row: D:hdim7 is offered as it is and cannot be
        // saved yet, while D:maj9 opens as major and can.
        EXPECT_EQ(picker.canSave(), picker.quality() != static_cast<int>(chord(detected).quality)) << detected;
    }

    // An unchanged chord cannot be saved; Save does nothing then.
    picker.setDetected(chord("E:min7"));
    EXPECT_FALSE(picker.canSave());
    picker.save();
    EXPECT_EQ(saved.count(), 1);
}

TEST(ChordPicker, PicksRootsAndTypes) {
    ChordPicker picker;
    picker.setKey(Key(5, false));  // F major: flats
    EXPECT_EQ(picker.rootLabels(),
              (QStringList{"C", "D♭", "D", "E♭", "E", "F", "G♭", "G", "A♭", "A", "B♭", "B"}));

    // A type without a root takes the detected root, or C.
    picker.setDetected(ChordLabel::noChord());
    EXPECT_EQ(typeLabels(picker).mid(0, 3), (QStringList{"C", "Cm", "C7"}));
    picker.pickType(static_cast<int>(Q::minor7));
    EXPECT_EQ(picker.name(), QStringLiteral("Cm7"));
    EXPECT_TRUE(picker.hasRoot());

    // A type with no root: the fallback to C has to cover this as well as no chord at all.
    picker.setDetected(ChordLabel(std::nullopt, Q::minor));
    picker.pickType(static_cast<int>(Q::sus4));
    EXPECT_EQ(picker.name(), QStringLiteral("Csus4"));

    picker.setDetected(chord("Bb:min"));
    picker.pickNoChord();
    EXPECT_EQ(typeLabels(picker).mid(0, 2), (QStringList{"B♭", "B♭m"})) << "labelled on the detected root";
    picker.pickType(static_cast<int>(Q::dominant7));
    EXPECT_EQ(picker.name(), QStringLiteral("B♭7"));
    // A new root keeps the picked type, here the dominant seventh.
    picker.pickRoot(3);
    EXPECT_EQ(picker.name(), QStringLiteral("E♭7"));
    const QVariantList types = picker.types();
    ASSERT_EQ(types.size(), 14);
    EXPECT_TRUE(types[2].toMap()[QStringLiteral("selected")].toBool());
    EXPECT_EQ(types[13].toMap()[QStringLiteral("quality")].toInt(), static_cast<int>(Q::ninth));

    // Not offered, or out of range: nothing.
    picker.pickType(static_cast<int>(Q::thirteenth));
    // Roots run from 0 to 11; 12 is ignored, not wrapped round to C.
    picker.pickRoot(12);
    EXPECT_EQ(picker.name(), QStringLiteral("E♭7"));

    QSignalSpy listen(&picker, &ChordPicker::listenRequested);
    picker.listen();
    picker.pickNoChord();
    picker.listen();
    ASSERT_EQ(listen.count(), 1) << "nothing to hear without a chord";
    EXPECT_EQ(labelOf(listen[0][0]), ChordLabel(3, Q::dominant7));
}

TEST(ChordVoicing, NotesOfAChord) {
    using Notes = std::vector<int>;
    EXPECT_EQ(chordVoicing(chord("C:maj")), (Notes{48, 52, 55, 60, 64}));
    EXPECT_EQ(chordVoicing(chord("E:min")), (Notes{40, 43, 47, 52, 55}));
    // The numbers are MIDI notes. The bass is D at 50; E at 52 is only two above it and is passed
    // over, so G at 55 comes next.
    EXPECT_EQ(chordVoicing(ChordLabel(0, Q::major, 2)), (Notes{50, 55, 60, 64, 67}));
    // E♭, B♭ and E♭ again; the next B♭ would be 70, over the limit of 69, so three notes remain.
    EXPECT_EQ(chordVoicing(ChordLabel(3, Q::power)), (Notes{51, 58, 63}));
    EXPECT_TRUE(chordVoicing(ChordLabel::noChord()).empty());

    // Every chord: at most five notes up to A4, neighbours at least three apart, the bass first.
    bool someShort = false;
    for (int root = 0; root < 12; ++root) {
        for (const Q quality : allQualities) {
            const Notes notes = chordVoicing(ChordLabel(root, quality));
            // front() and back() on an empty vector are undefined, so the test has to stop here if
            // there are no notes.
            ASSERT_FALSE(notes.empty());
            EXPECT_LE(notes.size(), 5u);
            EXPECT_EQ(notes.front() % 12, root);
            for (std::size_t i = 1; i < notes.size(); ++i) EXPECT_GE(notes[i] - notes[i - 1], 3);
            EXPECT_LE(notes.back(), 69);
            // Shows that the limit at 69 does cut some chord short; otherwise the check on the
            // highest note could pass without the limit ever mattering.
            someShort = someShort || notes.size() < 5;
        }
    }
    EXPECT_TRUE(someShort) << "high chords run out of room";
}

class ChordPickerViewTest : public QmlViewFixture {};

TEST_F(ChordPickerViewTest, PicksListensAndSaves) {
    QObject* view = show("ChordPickerView", {}, 480, 720);
    ASSERT_NE(view, nullptr);
    view->setProperty("detected", QVariant::fromValue(ChordLabel::noChord()));
    // The string form of the spy is needed because signals declared in QML have no C++ member to
    // point to.
    QSignalSpy listen(view, SIGNAL(listen(QVariant)));
    QSignalSpy save(view, SIGNAL(save(QVariant)));
    QSignalSpy dismiss(view, SIGNAL(dismiss()));
    // Lets the event loop run so that the new detected chord can reach the items before they are
    // read.
    QTest::qWait(20);

    EXPECT_EQ(item(QStringLiteral("pickedName"))->property("text").toString(), QStringLiteral("N.C."));
    EXPECT_FALSE(item(QStringLiteral("listenButton"))->isVisible());
    QQuickItem* saveButton = item(QStringLiteral("saveButton"));
    EXPECT_FALSE(saveButton->isEnabled());
    click(saveButton);
    EXPECT_EQ(save.count(), 0);

    click(item(QStringLiteral("type%1").arg(static_cast<int>(Q::minor))));
    EXPECT_EQ(item(QStringLiteral("pickedName"))->property("text").toString(), QStringLiteral("Cm"));
    // The item's name holds the number of the enum value, so this line relies on minor being 1.
    EXPECT_TRUE(item(QStringLiteral("type1"))->property("selected").toBool());
    // Changing the root leaves the type alone: Cm becomes Am, and the earlier root loses its
    // selection.
    click(item(QStringLiteral("root9")));
    EXPECT_TRUE(item(QStringLiteral("root9"))->property("selected").toBool());
    EXPECT_FALSE(item(QStringLiteral("root0"))->property("selected").toBool());
    click(item(QStringLiteral("listenButton")));
    ASSERT_EQ(listen.count(), 1);
    EXPECT_EQ(labelOf(listen[0][0]), chord("A:min"));

    click(saveButton);
    ASSERT_EQ(save.count(), 1);
    EXPECT_EQ(labelOf(save[0][0]), chord("A:min"));
    EXPECT_EQ(dismiss.count(), 1);

    // The detected chord is still no chord, so picking it again is no change and Save goes off;
    // Cancel then dismisses without saving.
    click(item(QStringLiteral("noChordButton")));
    EXPECT_FALSE(item(QStringLiteral("listenButton"))->isVisible());
    EXPECT_FALSE(saveButton->isEnabled());
    click(item(QStringLiteral("cancelButton")));
    EXPECT_EQ(dismiss.count(), 2);
    EXPECT_EQ(save.count(), 1);
}
