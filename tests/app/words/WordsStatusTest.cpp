// The words status: each prompt's title, symbol and actions, the language control, and the view
// answering clicks offscreen.

#include <QLocale>
#include <QSignalSpy>

#include "HarmoladeQmlModules.h"
#include "app/words/WordsStatus.h"
#include "shared/IcuText.h"
#include "tests/app/words/QmlViewFixture.h"

using namespace harmolade;
using harmolade::test::QmlViewFixture;

// Checks the words status in two layers: the object that decides what to show, then the QML view
// that shows it. The prompt decides the title, the progress sign and which actions are offered,
// while the list of languages decides whether writing is a plain button or a menu. Choosing to
// write sends a signal with a language identifier, and the question is answered with a yes or no
// signal. Language names shown to the user come from languageName, which gives back the identifier
// itself when it has no name for it.
TEST(WordsStatus, EachPromptsTitleAndActions) {
    // The write title is empty exactly where writing is not offered, so a hidden button carries no
    // stale text.
    struct Case {
        WordsPrompt prompt;
        const char* title;
        bool progress, asks, writes;
        const char* writeTitle;
    };
    const Case cases[] = {
        {WordsPrompt::ask, "Transcribe your songs?", false, true, false, ""},
        {WordsPrompt::offer, "", false, false, true, "Transcribe"},
        {WordsPrompt::notReady, "Available once the song is ready.", false, false, false, ""},
        {WordsPrompt::running, "Transcribing…", true, false, false, ""},
        {WordsPrompt::failed, "Couldn't transcribe this song.", false, false, true, "Try again"},
        {WordsPrompt::nothingHeard, "No singing found.", false, false, true, "Try again"},
    };
    // One object goes through all the prompts in turn, so anything left over from the prompt
    // before would show.
    WordsStatus status;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        status.setPrompt(c.prompt);
        EXPECT_EQ(status.title(), QString::fromUtf8(c.title));
        EXPECT_EQ(status.showsProgress(), c.progress);
        EXPECT_EQ(status.asks(), c.asks);
        EXPECT_EQ(status.offersWriting(), c.writes);
        EXPECT_EQ(status.writeTitle(), QString::fromUtf8(c.writeTitle));
    }
}

TEST(WordsStatus, WritesInTheLanguagesOffered) {
    WordsStatus status;
    status.setPrompt(WordsPrompt::failed);
    QSignalSpy write(&status, &WordsStatus::write);

    // Called first with no languages, then with one: the signals carry en-US as the fallback and
    // then fr-FR.
    status.writeDefault();
    status.setLanguages({QStringLiteral("fr-FR")});
    EXPECT_FALSE(status.writesFromMenu()) << "one language: a button";
    status.writeDefault();
    ASSERT_EQ(write.count(), 2);
    EXPECT_EQ(write[0][0].toString(), QStringLiteral("en-US")) << "none offered";
    EXPECT_EQ(write[1][0].toString(), QStringLiteral("fr-FR"));

    // The names in the list follow the default locale, so it is fixed here to make "German
    // (Germany)" certain, and set to the C locale again at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    status.setLanguages({QStringLiteral("de-DE"), QStringLiteral("xx-XX")});
    EXPECT_TRUE(status.writesFromMenu());
    const QVariantList items = status.languageItems();
    // Stops here on a wrong size, because the lines below index into the list.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].toMap()[QStringLiteral("identifier")], QStringLiteral("de-DE"));
    EXPECT_EQ(items[0].toMap()[QStringLiteral("name")], QStringLiteral("German (Germany)"));
    EXPECT_EQ(items[1].toMap()[QStringLiteral("name")], QStringLiteral("xx-XX")) << "unknown to ICU: as given";
    QLocale::setDefault(QLocale::c());
}

TEST(LanguageName, InTheUsersLocale) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(languageName(QStringLiteral("de-DE"), english), QStringLiteral("German (Germany)"));
    EXPECT_EQ(languageName(QStringLiteral("fr"), english), QStringLiteral("French"));
    // An underscore is read like a hyphen, so both spellings give the same name.
    EXPECT_EQ(languageName(QStringLiteral("de_DE"), english), QStringLiteral("German (Germany)"));
    EXPECT_EQ(languageName(QStringLiteral("en-US"), QLocale(QLocale::German, QLocale::Germany)),
              QStringLiteral("Englisch (Vereinigte Staaten)"));
    // Text that names no known language comes back unchanged, be it empty or shaped like a path.
    for (const char* unknown : {"xx-XX", "zz", "", "not a language", "../../etc"})
        EXPECT_EQ(languageName(QString::fromLatin1(unknown), english), QString::fromLatin1(unknown)) << unknown;
}

class WordsStatusViewTest : public QmlViewFixture {};

TEST_F(WordsStatusViewTest, AnswersAndWrites) {
    QObject* view = show("WordsStatusView", "prompt: WordsPrompt.ask");
    ASSERT_NE(view, nullptr);
    // The view is known here only as a QObject and its signals are looked up by name, so the text
    // form is used; the signature has to match exactly.
    QSignalSpy answer(view, SIGNAL(answer(bool)));
    QSignalSpy write(view, SIGNAL(write(QString)));
    EXPECT_EQ(item(QStringLiteral("wordsTitle"))->property("text").toString(), QStringLiteral("Transcribe your songs?"));
    EXPECT_TRUE(item(QStringLiteral("wordsSymbol"))->isVisible());
    EXPECT_FALSE(item(QStringLiteral("writeButton"))->isVisible());
    // "Not now" is clicked first, so the first signal must carry false and the second true.
    click(item(QStringLiteral("notNowButton")));
    click(item(QStringLiteral("transcribeButton")));
    ASSERT_EQ(answer.count(), 2);
    EXPECT_FALSE(answer[0][0].toBool());
    EXPECT_TRUE(answer[1][0].toBool());

    // The prompt is set by property name and passed as the enum's number. The short wait after it
    // lets the view update before its items are checked.
    view->setProperty("prompt", static_cast<int>(WordsPrompt::offer));
    QTest::qWait(20);
    EXPECT_FALSE(item(QStringLiteral("wordsTitle"))->isVisible()) << "offer: the symbol and the control only";
    EXPECT_FALSE(item(QStringLiteral("notNowButton"))->isVisible());
    // Kept for the rest of the test: the same button is hidden while running and comes back with
    // another title.
    QQuickItem* button = item(QStringLiteral("writeButton"));
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("Transcribe"));
    click(button);
    ASSERT_EQ(write.count(), 1);
    EXPECT_EQ(write[0][0].toString(), QStringLiteral("en-US"));

    view->setProperty("prompt", static_cast<int>(WordsPrompt::running));
    QTest::qWait(20);
    EXPECT_TRUE(item(QStringLiteral("wordsProgress"))->isVisible());
    EXPECT_FALSE(item(QStringLiteral("wordsSymbol"))->isVisible());
    EXPECT_FALSE(button->isVisible());
    EXPECT_EQ(item(QStringLiteral("wordsTitle"))->property("text").toString(), QStringLiteral("Transcribing…"));

    // Two languages: a menu, one item per language.
    view->setProperty("prompt", static_cast<int>(WordsPrompt::nothingHeard));
    // The second language turns the button into a menu. As xx-XX has no name in ICU, its item
    // shows the identifier itself.
    view->setProperty("languages", QStringList{QStringLiteral("en-US"), QStringLiteral("xx-XX")});
    QTest::qWait(20);
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("Try again"));
    click(button);
    EXPECT_EQ(write.count(), 1) << "the click opens the menu";
    QObject* menu = window_->findChild<QObject*>(QStringLiteral("languageMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->property("visible").toBool());
    ASSERT_EQ(menu->property("count").toInt(), 2);
    QQuickItem* second = nullptr;
    // The menu is reached only as a QObject, so its method is called by name; indexes start at 0,
    // which makes 1 the second language.
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, second), Q_ARG(int, 1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->property("text").toString(), QStringLiteral("xx-XX"));
    // Emitting the signal stands for choosing the item, without a click on the open menu.
    QMetaObject::invokeMethod(second, "triggered");
    ASSERT_EQ(write.count(), 2);
    EXPECT_EQ(write[1][0].toString(), QStringLiteral("xx-XX"));
}
