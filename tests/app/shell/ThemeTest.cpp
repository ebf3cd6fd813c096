/*
 * Checks how theme JSON becomes a Theme, from the text up to what QML reads. Most decoding tests
 * build their input with themeFile and pass it through decoded, which reports a refusal as a test
 * failure; the refusal cases call Theme::decode themselves to read its error. Later tests look at
 * the theme the application ships, at the QML object that exposes it, and at loadOrStop ending the
 * process. The last test leaves themes aside and drives small QML style components, with animation
 * time stepped by hand so that nothing depends on the clock.
 */
#include <gtest/gtest.h>

#include <QAnimationDriver>
#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <memory>

#include "HarmoladeQmlModules.h"
#include "app/shell/Theme.h"
#include "app/shell/ThemePalette.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;

namespace {

// The colour a theme gets when its file has no "tricky" entry. The spelling cases reuse it as
// their expected value.
const QColor kTrickyRed(0xEB, 0x48, 0x48);

// A theme file with every required colour; `extra` is spliced into "colors" and `stems` replaces the stems.
QByteArray themeFile(const std::string& extraColors = "", const std::string& stems = "{}",
                     const std::string& scheme = "dark") {
    // The nine required colours differ in their last digit alone, 1 to 9, so a field filled from
    // the wrong key shows up at once: ground must be QColor(0, 0, 1) and accent QColor(0, 0, 9).
    std::string colors = R"("ground":"#000001","surface":"#000002","raised":"#000003","ink":"#000004",)"
                         R"("muted":"#000005","tile":"#000006","mark":"#000007","onMark":"#000008","accent":"#000009")";
    // extraColors lands straight after the ninth colour, so it has to bring its own leading comma.
    // Nothing is escaped: scheme goes between quotes as it is, and stems must be a whole JSON
    // object.
    return QByteArray::fromStdString(R"({"name":"Test","colorScheme":")" + scheme + R"(","colors":{)" + colors +
                                     extraColors + R"(},"stems":)" + stems + "}");
}

// Animation time moved by the test instead of the clock, in frames of 16 ms.
class SteppedAnimationTime : public QAnimationDriver {
public:
    // Once installed, this driver supplies the time for Qt's animations in place of the default
    // one, until the destructor uninstalls it. Animations under test therefore have to run while
    // the object lives.
    SteppedAnimationTime() { install(); }
    ~SteppedAnimationTime() override { uninstall(); }
    qint64 elapsed() const override { return now_; }
    void run(int milliseconds) {
        // Time moves in whole frames, rounded up: run(500) takes 32 steps and moves the time by
        // 512 ms.
        for (int t = 0; t < milliseconds; t += 16) {
            QCoreApplication::processEvents();  // animations start from queued calls
            // The time must move before advance(), because the animations read elapsed() during
            // that call.
            now_ += 16;
            advance();
        }
    }

private:
    qint64 now_ = 0;
};

Theme decoded(const QByteArray& json) {
    Result<Theme> theme = Theme::decode(json);
    // A refused file marks the test as failed but does not stop it; the caller goes on with a
    // default Theme, so its own checks may fail as well.
    if (!theme) ADD_FAILURE() << theme.error().message;
    return theme ? std::move(theme).value() : Theme{};
}

}  // namespace

TEST(Theme, ColourSpellings) {
    // Eight digits are read as red, green, blue and then alpha: "#EB484880" has alpha 0x80, while
    // a final FF equals the six-digit form. The "#" may be left out and letter case does not
    // matter, but exactly six or eight digits must remain after blanks and tabs are trimmed from
    // the ends.
    const std::pair<const char*, std::optional<QColor>> cases[] = {
        {"#EB4848", kTrickyRed},
        {"#eb4848", kTrickyRed},
        {"EB4848", kTrickyRed},
        {"  #EB4848\t ", kTrickyRed},
        {"#EB4848FF", kTrickyRed},
        {"#eB4848fF", kTrickyRed},
        {"#EB484880", QColor(0xEB, 0x48, 0x48, 0x80)},
        {"00000000", QColor(0, 0, 0, 0)},
        {"#EB484", std::nullopt},       // five digits
        {"#EB4848F", std::nullopt},     // seven
        {"#EB4848FF0", std::nullopt},
        {"#EB4848\n", std::nullopt},    // line breaks are not trimmed
        {"##EB4848", std::nullopt},
        {"# EB4848", std::nullopt},
        {"#GB4848", std::nullopt},
        {"+EB4848", std::nullopt},
        {"0xEB48", std::nullopt},
        {"red", std::nullopt},
        {"#", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const std::optional<QColor> colour = Theme::color(QString::fromLatin1(text));
        // Presence is compared first and the value only when both sides have one, so a wrong
        // acceptance is reported without reading an empty optional.
        EXPECT_EQ(colour.has_value(), expected.has_value()) << '"' << text << '"';
        if (colour && expected) {
            // rgba() compares the packed 8-bit channels including alpha, which is what tells
            // "#EB4848" from "#EB484880".
            EXPECT_EQ(colour->rgba(), expected->rgba()) << text;
        }
    }
}

TEST(Theme, DecodesAFile) {
    // Neither the additional colour nor the stem "bass" is valid hex, yet the file must decode:
    // strictness applies to the nine required colours.
    const Theme theme = decoded(themeFile(R"(,"extra":"not a colour")", R"({"vocals":"#112233","bass":"blue"})"));
    EXPECT_EQ(theme.name, "Test");
    EXPECT_EQ(theme.colorScheme, Theme::ColorScheme::dark);
    EXPECT_EQ(theme.ground, QColor(0, 0, 1));
    EXPECT_EQ(theme.accent, QColor(0, 0, 9));
    // A stem whose colour is not hex is left out of the stems but still reaches the page.
    EXPECT_EQ(theme.stems, (std::map<QString, QColor>{{"vocals", QColor(0x11, 0x22, 0x33)}}));
    // Stems enter the page table under their name with "stem-" in front, so "bass" becomes
    // "stem-bass" and shares one namespace with the colours.
    EXPECT_EQ(theme.hex.at("stem-bass"), "blue");
    EXPECT_EQ(theme.hex.at("extra"), "not a colour") << "other colours are copied as written";
    // Without "tricky" the default fills in, in the palette and in the page table.
    EXPECT_EQ(theme.tricky, kTrickyRed);
    EXPECT_EQ(theme.hex.at("tricky"), "#EB4848");
}

TEST(Theme, TrickyAndColourScheme) {
    // The blanks around the value are trimmed here just as in Theme::color, so " #00ff00 " is
    // plain green.
    EXPECT_EQ(decoded(themeFile(R"(,"tricky":" #00ff00 ")")).tricky, QColor(0, 255, 0));
    const Theme malformed = decoded(themeFile(R"(,"tricky":"reddish")"));
    // A "tricky" that is present but unreadable is a different case from a missing one: it neither
    // refuses the file nor yields the #EB4848 default, and the page table keeps the text as
    // written.
    EXPECT_EQ(malformed.tricky, QColor(Qt::red)) << "the standard red";
    EXPECT_EQ(malformed.hex.at("tricky"), "reddish");
    // A stem may supply it under its page name, and a stem replaces a colour of the same page name.
    EXPECT_EQ(decoded(themeFile(R"(,"stem-x":"#000000")", R"({"x":"#FFFFFF"})")).hex.at("stem-x"), "#FFFFFF");

    // The scheme is matched exactly, including case. Whatever else these cases hold, such as
    // "Light" or an empty text, falls back to dark instead of refusing the file.
    const std::pair<const char*, Theme::ColorScheme> schemes[] = {
        {"light", Theme::ColorScheme::light}, {"Light", Theme::ColorScheme::dark},
        {"dark", Theme::ColorScheme::dark},   {"", Theme::ColorScheme::dark},
    };
    for (const auto& [scheme, expected] : schemes)
        EXPECT_EQ(decoded(themeFile("", "{}", scheme)).colorScheme, expected) << scheme;
}

TEST(Theme, RefusesMalformedFiles) {
    // Two kinds of refusal are told apart. Text that does not parse, a missing section or a value
    // of the wrong JSON type gives this general message; a file of the right shape whose required
    // colour is absent or unreadable gets a message naming that colour. So "ground":1 gives the
    // general one, while an empty "colors" names ground. A null stem refuses the file too,
    // although a stem that is text but not hex is tolerated.
    const std::string fileError = "App/Theme/theme.json is missing or malformed";
    const std::pair<QByteArray, std::string> cases[] = {
        {"", fileError},
        {"not json", fileError},
        {"[]", fileError},
        {R"({"colorScheme":"dark","colors":{},"stems":{}})", fileError},  // no name
        {R"({"name":"x","colorScheme":"dark","colors":{}})", fileError},  // no stems
        {R"({"name":"x","colorScheme":"dark","colors":{"ground":1},"stems":{}})", fileError},
        {R"({"name":1,"colorScheme":"dark","colors":{},"stems":{}})", fileError},
        {themeFile("", R"({"vocals":null})"), fileError},
        {R"({"name":"x","colorScheme":"dark","colors":{},"stems":{}})", "theme.json: bad or missing color ground"},
        {QByteArray(themeFile()).replace(R"("surface":"#000002",)", ""), "theme.json: bad or missing color surface"},
        {QByteArray(themeFile()).replace("#000008", "#00008"), "theme.json: bad or missing color onMark"},
        // The first bad one in the fixed order is named.
        {QByteArray(themeFile()).replace("#000009", "x").replace("#000003", "x"),
         "theme.json: bad or missing color raised"},
    };
    for (const auto& [json, message] : cases) {
        const Result<Theme> theme = Theme::decode(json);
        // The message can be read only from a refusal, so an accepted file ends the test here.
        ASSERT_FALSE(theme) << json.toStdString();
        EXPECT_EQ(theme.error().message, message) << json.toStdString();
    }
}

TEST(Theme, PageJson) {
    // The page text is compact JSON with its keys sorted, which makes it comparable as a plain
    // string. It holds the colours, including the filled-in "tricky", but not the theme's name or
    // scheme.
    EXPECT_EQ(decoded(themeFile()).pageJSON(),
              R"({"accent":"#000009","ground":"#000001","ink":"#000004","mark":"#000007","muted":"#000005",)"
              R"("onMark":"#000008","raised":"#000003","surface":"#000002","tile":"#000006","tricky":"#EB4848"})");
    Theme onlyTricky;
    // Only the hex table is set, which shows that pageJSON draws on it and not on the colour
    // fields.
    onlyTricky.hex = {{"tricky", "#EB4848"}};
    EXPECT_EQ(onlyTricky.pageJSON(), R"({"tricky":"#EB4848"})");
    // Two braces, 8 characters for the quoted key, a colon and 9 for the quoted value make 20, so
    // no blank or line break may be added.
    EXPECT_EQ(onlyTricky.pageJSON().size(), 20);
}

TEST(Theme, ShippedPaletteIsComplete) {
    const Theme& theme = Theme::current();
    EXPECT_FALSE(theme.name.isEmpty());
    // decode drops an unreadable stem from stems without an error, so a mistyped stem colour in
    // the shipped file is caught here.
    for (const char* stem : {"vocals", "drums", "bass", "guitar", "piano", "other"})
        EXPECT_TRUE(theme.stems.count(stem)) << stem;
    // Colours outside the required nine are copied unchecked when decoding; this loop holds every
    // entry of the shipped file to the hex rule.
    for (const auto& [key, text] : theme.hex) EXPECT_TRUE(Theme::color(text)) << key.toStdString() << ": bad colour";
}

TEST(Theme, QmlSeesThePaletteThroughOneObject) {
    QQmlEngine engine;
    // With this path the engine finds the Harmolade.Shell module under qrc:/Harmolade/Shell,
    // inside the program's resources.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    // The comparison with undefined is made in QML, where it can be told apart from an invalid or
    // black colour, and reaches C++ as a plain bool.
    component.setData(R"(
        import QtQuick
        import Harmolade.Shell
        QtObject {
            property color mark: Theme.mark
            property string scheme: Theme.colorScheme
            property var vocals: Theme.stemColor("vocals")
            property bool unknownStemIsUndefined: Theme.stemColor("kazoo") === undefined
            property string page: Theme.pageJSON
        })", QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    const Theme& theme = Theme::current();
    EXPECT_EQ(object->property("mark").value<QColor>(), theme.mark);
    EXPECT_EQ(object->property("scheme").toString(), theme.colorScheme == Theme::ColorScheme::light ? "light" : "dark");
    EXPECT_EQ(object->property("vocals").value<QColor>(), theme.stems.at("vocals"));
    EXPECT_TRUE(object->property("unknownStemIsUndefined").toBool());
    EXPECT_EQ(object->property("page").toString(), theme.pageJSON());
}

TEST(ThemeDeathTest, MissingOrMalformedFileStopsTheApplication) {
    // This style runs the test program again for each death check instead of only forking, which
    // suits a process that may have several threads. The child repeats the test from its start, so
    // the files below are written in that process too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::TemporaryFolder folder;
    test::writeFile(folder / "broken.json", "{\"name\":");
    // This file parses but lacks one required colour, whereas broken.json breaks off in the
    // middle, so the two reach different messages.
    test::writeFile(folder / "no-surface.json", QByteArray(themeFile()).replace(R"("surface":"#000002",)", "").toStdString());

    // The check needs both an end of the process with failure and this text on its error output.
    // The text is the same whichever path was asked for.
    EXPECT_DEATH(Theme::loadOrStop(QStringLiteral(":/Harmolade/nowhere.json")),
                 "App/Theme/theme.json is missing or malformed");
    EXPECT_DEATH(Theme::loadOrStop(QString::fromStdString((folder / "broken.json").string())),
                 "App/Theme/theme.json is missing or malformed");
    EXPECT_DEATH(Theme::loadOrStop(QString::fromStdString((folder / "no-surface.json").string())),
                 "theme.json: bad or missing color surface");
}

TEST(StyleHelpers, FollowTheirInputs) {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    // A component that fails to load is reported here but still returned as null, so each caller
    // asserts on the result before using it. The engine is declared first and so outlives the
    // objects made from it.
    const auto make = [&engine](const char* file) {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Harmolade/Shell/") + QLatin1String(file)));
        std::unique_ptr<QObject> object(component.create());
        EXPECT_TRUE(object) << component.errorString().toStdString();
        return object;
    };

    // Declared before the ring, so the stepped time is in force when its animation starts and is
    // still there when the ring is destroyed.
    SteppedAnimationTime time;
    const auto ring = make("CoachRing.qml");
    ASSERT_TRUE(ring);
    EXPECT_FALSE(ring->property("breathing").toBool());
    ring->setProperty("active", true);
    EXPECT_TRUE(ring->property("breathing").toBool());
    time.run(500);
    EXPECT_GT(ring->property("breath").toDouble(), 0.1) << "breathing out";
    ring->setProperty("active", false);
    EXPECT_FALSE(ring->property("breathing").toBool());
    // Checked without running any time: the reset has to happen with the change of "active", not
    // through an animation back to zero.
    EXPECT_EQ(ring->property("breath").toDouble(), 0.0) << "back at rest when the ring goes away";
    // Another 512 ms would reveal an animation that was left running and moved the value again.
    time.run(500);
    EXPECT_EQ(ring->property("breath").toDouble(), 0.0) << "and stays there";
    // Set before "active", so that the ring never gets the chance to start breathing.
    ring->setProperty("reduceMotion", true);
    ring->setProperty("active", true);
    EXPECT_FALSE(ring->property("breathing").toBool()) << "no breathing with reduced motion";

    const auto pressable = make("PressableStyle.qml");
    ASSERT_TRUE(pressable);
    pressable->setProperty("down", true);
    EXPECT_EQ(pressable->property("state").toString(), "pressed");
    pressable->setProperty("down", false);
    EXPECT_EQ(pressable->property("state").toString(), "");

    const auto mark = make("RevaDizMark.qml");
    ASSERT_TRUE(mark);
    EXPECT_GT(mark->property("implicitWidth").toDouble(), 0) << "the image loaded";
}
