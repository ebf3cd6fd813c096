// Pictures of the arriving-tab question, the song picker and the list of tab sources on Xvfb, for
// the closing notes.

#include <memory>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/notation/ArrivingTabPrompt.h"
#include "app/notation/TabSources.h"
#include "tests/app/preparation/IntakeTestSupport.h"
#include "tests/support/Screenshots.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

// A window in the theme's colours, as the library window is, holding one view, handed `model` under `property`.
std::unique_ptr<QQuickWindow> windowWith(QQmlEngine& engine, const QString& view, const QString& property,
                                         QObject* model, int width, int height) {
    QQmlComponent component(&engine);
    // Each arg() call fills the lowest-numbered markers left, so width and height take %1 and %2,
    // and the two-string call then fills %3 and %4 together. The order of the calls must match the
    // numbering in the text.
    component.setData(QStringLiteral(R"(
        import QtQuick
        import Harmolade.Shell
        import Harmolade.Notation
        ThemedWindow {
            width: %1; height: %2; visible: true
            property QtObject model
            %3 { anchors.fill: parent; %4: model }
        })")
                          .arg(width)
                          .arg(height)
                          .arg(view, property)
                          .toUtf8(),
                      QUrl());
    // The model goes in as an initial property so that the view's binding finds it while the
    // window is being built. The caller owns the window but the window doesn't own the model, so
    // tests declare the model first and it is destroyed last. A QML error leaves null here, which
    // callers must check.
    auto* window = qobject_cast<QQuickWindow*>(component.createWithInitialProperties({{"model", QVariant::fromValue(model)}}));
    EXPECT_NE(window, nullptr) << component.errorString().toStdString();
    return std::unique_ptr<QQuickWindow>(window);
}

// The event loop has to run for the window to show its latest state, hence the half second before
// each picture. A failed save is an EXPECT, so the test fails but still takes its remaining
// pictures.
void keep(QQuickWindow& window, const char* name) {
    spinEvents(std::chrono::milliseconds(500));
    EXPECT_FALSE(saveScreenshot(window, QString::fromLatin1(name)).empty()) << name;
}

class IntakeScreenshots : public ::testing::Test, public IntakeFixture {
protected:
    // Only the tab's file name is set here, with no file written. Songs stored this way are meant
    // to be in place before library().load(), and the returned copy gives the caller the id.
    Song store(const std::string& title, std::optional<std::string> artist, double addedAt, bool hasTab = false) {
        Song song = makeSong(title, std::move(artist));
        song.addedAt = Date{addedAt};
        if (hasTab) song.tabFileName = "tab.gp";
        storeSong(song);
        return song;
    }
    QQmlEngine engine;
};

TEST_F(IntakeScreenshots, TabSources) {
    ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
    engine.addImportPath(QStringLiteral("qrc:/"));
    TabSources sources;
    Song song;
    song.title = "Harbour Lights";
    sources.setSong(song);
    auto window = windowWith(engine, "TabSourcesView", "sources", &sources, 520, 420);
    ASSERT_TRUE(window);
    keep(*window, "tab-sources-two");
    // Changed while the window is open, so the second picture also depends on the view following
    // the model.
    sources.setRecommended(Catalog::RecommendedTab{"https://tabs.example/42", 3, "guitar"});
    keep(*window, "tab-sources-three");
}

TEST_F(IntakeScreenshots, ArrivingTab) {
    ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
    engine.addImportPath(QStringLiteral("qrc:/"));
    const Song harbour = store("Harbour Lights", "The Tidewaters", 3000, true);
    store("It's Raining Copper", "Mara Vell", 2000);
    store("Paper Lanterns", "The Tidewaters", 1000);
    store("Untitled Demo", std::nullopt, 500);
    library().load();
    ArrivingTabPrompt prompt(importer(), library());
    auto window = windowWith(engine, "ArrivingTabPromptView", "prompt", &prompt, 900, 600);
    ASSERT_TRUE(window);

    // Recorded before the tab arrives, so that the prompt has a song to suggest for the first
    // picture.
    ArrivingTab::expect(settings, harbour.id, clock.now());
    awaitDone(importer().receiveTab(file("tab.gp5", guitarProBytes())));
    keep(*window, "arriving-tab-suggested");

    prompt.trigger(1);  // "Another song…"
    keep(*window, "arriving-tab-picker");
    prompt.picker()->setQuery("tidewaters");
    keep(*window, "arriving-tab-picker-query");
    prompt.pickerDismissed();

    // Removes the expectation recorded above. Otherwise the second tab could be matched to the
    // same song and the last picture would show a suggestion.
    settings.store().clear();
    awaitDone(importer().receiveTab(file("tab.gp5", guitarProBytes())));
    keep(*window, "arriving-tab-no-suggestion");
}

}  // namespace
