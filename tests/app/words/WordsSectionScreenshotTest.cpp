// Pictures of the words section on Xvfb: the two switches, the age question and the alert after "No".

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/words/SelfDeclaredAgeRange.h"
#include "app/words/WordsSettings.h"
#include "tests/app/words/WordsStoreFixture.h"
#include "tests/support/Screenshots.h"
#include "tests/support/WaitUntil.h"

namespace harmolade {
namespace {

// Walks the words section through three states and saves a picture of each: at rest, with the age
// question open, and with the alert after "No". The window reads a real settings object over a
// store fixture, so the popups are opened by the settings' own state. Each step starts from the
// state the one before left behind, so their order matters.
TEST(WordsSectionScreenshot, SwitchesQuestionAndAlert) {
    ASSERT_TRUE(test::onXDisplay()) << "run through run_under_xvfb.sh";
    test::WordsStoreFixture f;
    f.makeStore();
    f.settle();
    SelfDeclaredAgeRange ages;
    WordsSettings settings(*f.store, f.settings, f.analytics.analytics, ages);
    f.settings.setValue(keys::wordsAutomatic, QStringLiteral("on"));

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Harmolade.Shell\nimport Harmolade.Words\n"
                      "ThemedWindow { id: shown; width: 520; height: 240; property var settings\n"
                      "  WordsSection { x: 20; y: 20; width: parent.width - 40; settings: shown.settings } }",
                      QUrl(QStringLiteral("qrc:/words-section-screenshot.qml")));
    // The settings object is handed over during creation, so the section's binding finds it from
    // the start. Being declared last, the window is also destroyed before the engine and the
    // settings.
    std::unique_ptr<QObject> root(component.createWithInitialProperties(
        {{"settings", QVariant::fromValue(static_cast<QObject*>(&settings))}}));
    ASSERT_FALSE(component.isError()) << component.errorString().toStdString();
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(test::saveScreenshot(*window, QStringLiteral("words-section")).empty());

    QObject* question = root->findChild<QObject*>(QStringLiteral("ageQuestion"));
    settings.setSwearWords(true);
    // A popup reports "opened" only when its enter transition has ended, so the picture does not
    // catch it half shown.
    ASSERT_TRUE(test::waitUntil([&] { return question->property("opened").toBool(); }));
    EXPECT_FALSE(test::saveScreenshot(*window, QStringLiteral("words-section-age-question")).empty());

    ages.answerNo();
    QObject* alert = root->findChild<QObject*>(QStringLiteral("swearWordsAlert"));
    // The question closes while the alert opens; waiting for both keeps the question out of the
    // alert's picture.
    ASSERT_TRUE(test::waitUntil([&] { return alert->property("opened").toBool() && !question->property("visible").toBool(); }));
    EXPECT_FALSE(test::saveScreenshot(*window, QStringLiteral("words-section-alert")).empty());
}

}  // namespace
}  // namespace harmolade
