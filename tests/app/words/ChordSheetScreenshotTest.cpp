// The chord sheet while a song plays, the words status asking whether to transcribe, and the chord
// picker, on a real X display, as the song screen would show them. The pictures go to the screenshot
// folder.

#include <memory>

#include <QImage>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/playback/PlaybackClock.h"
#include "app/shell/Theme.h"
#include "app/words/ChordLabelMetaType.h"
#include "app/words/ChordSheetMetaType.h"
#include "tests/app/words/ChartBuilder.h"
#include "tests/app/words/SheetBuilder.h"
#include "tests/support/QmlTestWindows.h"
#include "tests/support/Screenshots.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

// Seconds in a beat: 60 / 100. The chart, the words and the clock are all worked out from this and
// kStart, so changing either moves them together and the clock stays on the same word.
constexpr double kBeat = 0.6;  // 100 bpm
constexpr double kStart = 0.6;

// Two bars of intro, two verses of eight bars, a two-bar break, and a chorus of eight bars.
ChordChart song() {
    // Each inner list is one bar of four beats. Its index is the bar number that words() uses, so
    // a bar inserted here shifts the chords under the sung lines but not the lines.
    std::vector<std::vector<std::string>> spec = {{"C:maj", "C:maj", "C:maj", "C:maj"},
                                                  {"G:maj", "G:maj", "A:min", "A:min"}};
    const std::vector<std::vector<std::string>> verse = {
        {"A:min", "A:min", "A:min", "A:min"}, {"F:maj7", "F:maj7", "F:maj7", "F:maj7"},
        {"C:maj", "C:maj", "G:maj/3", "G:maj/3"}, {"G:sus4(b7)", "G:sus4(b7)", "G:maj", "G:maj"}};
    // The four-bar pattern goes in four times, twice for each verse, and fills bars 2 to 17.
    for (int i = 0; i < 2; ++i)
        for (int half = 0; half < 2; ++half) spec.insert(spec.end(), verse.begin(), verse.end());
    spec.push_back({"F:maj", "F:maj", "G:maj", "G:maj"});
    spec.push_back({"E:7", "E:7", "E:7", "E:7"});
    // Four bars, twice: bars 20 to 27. The chart ends up with 28 bars, 112 beats.
    for (int i = 0; i < 2; ++i) {
        spec.push_back({"F:maj", "F:maj", "F:maj", "F:maj"});
        spec.push_back({"C:maj", "C:maj", "C:maj/5", "C:maj/5"});
        spec.push_back({"D:min7", "D:min7", "G:maj", "G:maj"});
        spec.push_back({"C:maj", "C:maj", "C:maj", "C:maj"});
    }
    return chartOf(spec, kStart, kBeat);
}

// Sung lines of two bars each, in the bars given, two words a beat.
std::vector<SongWords::Word> words() {
    // The number is the bar a line starts in, counted from 0 with the intro included. Bars 0 and 1
    // and bars 15 to 17 get no words, which leaves chords with nothing sung over them.
    const std::vector<std::pair<int, const char*>> lines = {
        {2, "morning light is on the river road"},  {4, "every window open to the cold"},
        {6, "I keep the last of summer in my coat"}, {8, "walking home the long way round"},
        {10, "counting all the bridges into town"},  {12, "humming what the radio forgot"},
        {14, "and the street lamps"},
        {18, "hold on hold on to the night"},        {20, "while the city hums along"},
        {22, "we were never meant to stay"},         {24, "hold on hold on"},
    };
    std::vector<SongWords::Word> list;
    for (const auto& [bar, text] : lines) {
        // Bar 12, for example, starts at 0.6 + 12 * 4 * 0.6 = 29.4 s.
        double time = kStart + bar * 4 * kBeat;
        bool first = true;
        for (const QString& word : QString::fromLatin1(text).split(QLatin1Char(' '))) {
            // A word starts one beat after the word before it and lasts 0.8 of a beat, 0.48 s, so
            // 0.12 s stays silent before the next.
            SongWords::Word w = sungWord(word.toStdString(), time, time + kBeat * 0.8, 0.8);
            // True for the first word of a line alone; nothing else in the list tells where a line
            // begins.
            w.phraseStart = first;
            // One doubtful word, placed on the line the clock is set to, so that the picture shows
            // it on the shaded line.
            if (word == QStringLiteral("forgot")) w.confidence = 0.1;
            first = false;
            list.push_back(w);
            time += kBeat;
        }
    }
    return list;
}

// Puts the imports in front, so a caller's snippet can start straight at Window. Callers check the
// result for null before they use it.
std::unique_ptr<QQuickWindow> showView(QQmlEngine& engine, const QByteArray& qml) {
    return createQmlWindow(engine, "import QtQuick\nimport Harmolade.Words\n" + qml,
                           QUrl(QStringLiteral("qrc:/tests/WordsScreenshot.qml")));
}

}  // namespace

TEST(WordsViewsScreenshot, SheetWhilePlayingAskStateAndPicker) {
    ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
    QQmlEngine engine;
    // Has to come before the first showView, since the import of Harmolade.Words is resolved while
    // the QML loads.
    engine.addImportPath(QStringLiteral("qrc:/"));

    const ChordChart chart = song();
    const ChordSheet sheet(chart, words());
    ASSERT_GT(sheet.lines.size(), 8u);
    PlaybackClock clock;
    // 0.6 + 50 * 0.6 + 0.1 = 30.7 s. The word lasts from 30.6 to 31.08 s, so the extra 0.1 s puts
    // the clock inside it and not on its edge. This is the third beat of bar 12, where the chord
    // becomes G:maj/3.
    clock.setTime(kStart + (12 * 4 + 2) * kBeat + 0.1);  // "humming what the radio forgot", on "the"
    std::unique_ptr<QQuickWindow> sheetWindow = showView(engine, R"(
Window {
    width: 900; height: 520
    ChordSheetView { objectName: "view"; anchors.fill: parent; isPlaying: true; simple: false }
}
)");
    ASSERT_NE(sheetWindow, nullptr);
    QObject* view = sheetWindow->findChild<QObject*>(QStringLiteral("view"));
    view->setProperty("sheet", QVariant::fromValue(sheet));
    view->setProperty("chart", QVariant::fromValue(chart));
    // The view gets a pointer, so the clock must outlive the window. It is declared before the
    // window, which is also reset before the test ends.
    view->setProperty("clock", QVariant::fromValue(&clock));
    QTest::qWait(100);
    const auto sheetFile = saveScreenshot(*sheetWindow, QStringLiteral("chord-sheet"));
    ASSERT_FALSE(sheetFile.empty());
    // The saved file is read back, so the colour counts below are made on the picture that was
    // written.
    const QImage sheetPicture(QString::fromStdString(sheetFile.string()));
    // In a window 900 pixels wide, 5000 pixels are less than six full rows, far less than a shaded
    // line of text covers.
    EXPECT_GT(pixelsOf(sheetPicture, Theme::current().raised), 5000) << "the shaded line";
    EXPECT_GT(pixelsOf(sheetPicture, Theme::current().mark), 100) << "the current word and chord";
    sheetWindow.reset();

    std::unique_ptr<QQuickWindow> askWindow = showView(engine, R"(
Window {
    width: 600; height: 360
    WordsStatusView { anchors.fill: parent; prompt: WordsPrompt.ask }
}
)");
    ASSERT_NE(askWindow, nullptr);
    // Only the saving is checked here; the look of this state is left to whoever opens the
    // picture.
    ASSERT_FALSE(saveScreenshot(*askWindow, QStringLiteral("words-status-ask")).empty());
    askWindow.reset();

    std::unique_ptr<QQuickWindow> pickerWindow = showView(engine, R"(
Window {
    width: 480; height: 600
    ChordPickerView { objectName: "view"; anchors.fill: parent }
}
)");
    ASSERT_NE(pickerWindow, nullptr);
    QObject* picker = pickerWindow->findChild<QObject*>(QStringLiteral("view"));
    picker->setProperty("key", QVariant::fromValue(Key(7, false)));
    picker->setProperty("detected", QVariant::fromValue(chord("B:min7/b7")));
    const auto pickerFile = saveScreenshot(*pickerWindow, QStringLiteral("chord-picker"));
    ASSERT_FALSE(pickerFile.empty());
    const QImage pickerPicture(QString::fromStdString(pickerFile.string()));
    EXPECT_GT(pixelsOf(pickerPicture, Theme::current().mark), 500) << "the name and the selected cells";
}
