// The first-run question of what the user plays, and the pickers that change the answers later.

#include <gtest/gtest.h>

#include <QFutureInterface>
#include <QPromise>
#include <QSignalSpy>

#include "app/practice/InstrumentPickerModel.h"
#include "app/practice/InstrumentQuestionModel.h"
#include "app/shell/Settings.h"
#include "tests/app/account/RecordingAnalytics.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

using Page = InstrumentQuestionModel::Page;

// Walks through the question's pages by choosing row numbers and checks the titles, the stored
// answers, the analytics and the moment the question closes. A scene bundles fresh settings in a
// temporary folder, recorded analytics and the model itself. Its link function counts attempts and
// hands out the future of a promise that the test finishes by hand, so the time between asking and
// answering can be observed. The last test drives the picker on the same settings keys, without a
// scene.
struct QuestionScene {
    TemporaryFolder folder;
    Settings settings{QString::fromStdString((folder / "Harmolade.conf").string())};
    RecordingAnalytics analytics{settings};
    int links = 0;
    // Empty until the model asks for a link, so a test must choose the library before using it.
    // Another attempt would replace the promise.
    std::optional<QPromise<bool>> linking;
    // Declared last because it uses the settings and analytics above, and its function writes to
    // links and linking. The function captures this, so a scene must stay where it was built.
    InstrumentQuestionModel question{settings, analytics.analytics, [this] {
                                         ++links;
                                         linking.emplace();
                                         linking->start();
                                         return linking->future();
                                     }};

    // Ends a pending attempt while the question is still alive, since the destructor's body runs
    // before the members are destroyed. After a test that has already finished the promise this
    // does nothing more.
    ~QuestionScene() {
        if (linking) linking->finish();
    }

    QString instrument() const { return settings.value(keys::playerInstrument); }
    QString style() const { return settings.value(keys::playerGuitarStyle); }
    // The choices are a list of maps, as QML reads them; the titles alone are enough to tell the
    // pages apart.
    QStringList titles() const {
        QStringList found;
        for (const QVariant& row : question.choices()) found << row.toMap().value(QStringLiteral("title")).toString();
        return found;
    }
};

}  // namespace

TEST(InstrumentQuestion, BassGoesStraightToListeningAndBackToTheStart) {
    QuestionScene scene;
    EXPECT_EQ(scene.question.title(), QStringLiteral("What do you play most?"));
    EXPECT_FALSE(scene.question.showsBack());
    EXPECT_EQ(scene.titles(), (QStringList{"Guitar", "Bass", "Drums", "Keys", "Vocals"}));

    // The number is a row of the current page, so 1 is Bass here but would be Electric on the
    // guitar page. Instruments other than guitar skip both guitar pages.
    scene.question.choose(1);
    EXPECT_EQ(scene.instrument(), QStringLiteral("bass"));
    EXPECT_EQ(scene.question.page(), Page::listening);
    EXPECT_EQ(scene.question.title(), QStringLiteral("Where do you listen to music most?"));
    EXPECT_EQ(scene.question.subtitle(),
              QStringLiteral("Harmolade can suggest songs you love that other players have already set up"));
    EXPECT_EQ(scene.titles(), (QStringList{"My music library", "Somewhere else"}));
    EXPECT_TRUE(scene.question.showsBack());

    scene.question.back();
    EXPECT_EQ(scene.question.title(), QStringLiteral("What do you play most?"));
    EXPECT_EQ(scene.instrument(), QStringLiteral("bass"));  // answers stay
}

// Back depends on the path taken: each case replays its rows from the first page and expects to
// land on the page that was answered last. {0, 1, 1} means Guitar, Electric, Lead and returns to
// the rhythm or lead page, while {0, 0} means Guitar, Acoustic and never saw that page.
TEST(InstrumentQuestion, BackFromListeningReturnsToTheLastGuitarPage) {
    struct Case {
        std::vector<int> choices;  // from the first page
        // Empty where no guitar page was answered, as with Vocals in the last case.
        QString style;
        Page back;
        QString backTitle;
    };
    const Case cases[] = {
        {{0, 1, 1}, "lead", Page::electricRole, "More rhythm or lead?"},
        {{0, 1, 0}, "rhythm", Page::electricRole, "More rhythm or lead?"},
        {{0, 0}, "acoustic", Page::guitarKind, "Acoustic or electric?"},
        {{4}, "", Page::instrument, "What do you play most?"},
    };
    for (const auto& c : cases) {
        // A new scene for each case, so a style stored by one cannot show up in the next.
        QuestionScene scene;
        for (int choice : c.choices) scene.question.choose(choice);
        // Stops here if the rows did not lead to the listening page, since going back would then
        // prove nothing.
        ASSERT_EQ(scene.question.page(), Page::listening);
        EXPECT_EQ(scene.style(), c.style);
        scene.question.back();
        EXPECT_EQ(scene.question.page(), c.back);
        EXPECT_EQ(scene.question.title(), c.backTitle);
    }
}

TEST(InstrumentQuestion, ElectricStoresNothingUntilRhythmOrLead) {
    QuestionScene scene;
    // An earlier answer is put in place so that a premature write, or a clearing, on choosing
    // Electric would be noticed.
    scene.settings.setValue(keys::playerGuitarStyle, QStringLiteral("acoustic"));
    scene.question.choose(0);  // Guitar
    EXPECT_EQ(scene.question.title(), QStringLiteral("Acoustic or electric?"));
    EXPECT_EQ(scene.titles(), (QStringList{"Acoustic", "Electric"}));
    scene.question.choose(1);  // Electric
    EXPECT_EQ(scene.question.title(), QStringLiteral("More rhythm or lead?"));
    scene.question.back();
    EXPECT_EQ(scene.question.title(), QStringLiteral("Acoustic or electric?"));
    EXPECT_EQ(scene.style(), QStringLiteral("acoustic"));
    scene.question.back();
    EXPECT_EQ(scene.question.page(), Page::instrument);
    // Unlike the style, the instrument is stored as soon as it is chosen, and going back keeps it.
    EXPECT_EQ(scene.instrument(), QStringLiteral("guitar"));
}

TEST(InstrumentQuestion, TheListeningAnswersAreReportedAndCloseTheQuestion) {
    {
        QuestionScene scene;
        scene.question.choose(2);
        // The spy is attached after the instrument is chosen, so it counts only what the listening
        // page causes.
        QSignalSpy dismissed(&scene.question, &InstrumentQuestionModel::dismissRequested);
        scene.question.choose(1);  // Somewhere else
        EXPECT_EQ(dismissed.count(), 1);
        EXPECT_EQ(scene.links, 0);
        // The whole list is compared, which also shows that choosing Drums reported no event.
        EXPECT_EQ(scene.analytics.events(), std::vector<std::string>{"listening_source_chosen"});
        EXPECT_EQ(std::get<std::string>(scene.analytics.lastProperties("listening_source_chosen")->at("source")),
                  "other");
    }
    {
        // The music library: closed only once the link attempt ended, whatever it said.
        QuestionScene scene;
        scene.question.choose(2);
        QSignalSpy dismissed(&scene.question, &InstrumentQuestionModel::dismissRequested);
        scene.question.choose(0);
        // The choice has called the link function synchronously, so the promise used below exists
        // by now.
        EXPECT_EQ(scene.links, 1);
        EXPECT_EQ(std::get<std::string>(scene.analytics.lastProperties("listening_source_chosen")->at("source")),
                  "apple_music");
        // Gives a premature close the chance to happen before it is ruled out.
        spinEvents(std::chrono::milliseconds(20));
        EXPECT_EQ(dismissed.count(), 0);
        // A refused link is the harder case: the question must close even though the answer is
        // false.
        scene.linking->addResult(false);
        scene.linking->finish();
        // The result may reach the model through the event loop, so the close is awaited and not
        // checked at once.
        ASSERT_TRUE(waitUntil([&] { return dismissed.count() == 1; }));
    }
}

TEST(InstrumentPicker, TheGuitarPartIsKeptUnderOtherInstruments) {
    TemporaryFolder folder;
    Settings settings(QString::fromStdString((folder / "Harmolade.conf").string()));
    InstrumentPickerModel picker(settings);
    // The index falls back to 0 for an empty setting only; an unknown text is treated differently
    // at the end of this test.
    EXPECT_EQ(picker.instrumentIndex(), 0);  // unanswered counts as guitar
    EXPECT_TRUE(picker.showsGuitarPart());
    EXPECT_EQ(picker.guitarParts(), (QStringList{"Not set", "Acoustic", "Electric rhythm", "Electric lead"}));

    // Rows follow guitarParts, so 3 is "Electric lead". The style can be chosen before the
    // instrument has been answered.
    picker.chooseGuitarPart(3);
    EXPECT_EQ(settings.value(keys::playerGuitarStyle), QStringLiteral("lead"));
    picker.chooseInstrument(2);  // Drums
    EXPECT_EQ(settings.value(keys::playerInstrument), QStringLiteral("drums"));
    // Switching to Drums hides the guitar part but must not erase it, otherwise the way back to
    // Guitar below could not find row 3 again.
    EXPECT_EQ(settings.value(keys::playerGuitarStyle), QStringLiteral("lead"));
    EXPECT_FALSE(picker.showsGuitarPart());

    picker.chooseInstrument(0);
    EXPECT_TRUE(picker.showsGuitarPart());
    EXPECT_EQ(picker.guitarPartIndex(), 3);
    // Row 0, "Not set", leaves the stored style reading as empty, and the picker maps empty back
    // to row 0.
    picker.chooseGuitarPart(0);
    EXPECT_EQ(settings.value(keys::playerGuitarStyle), QString());
    EXPECT_EQ(picker.guitarPartIndex(), 0);

    // Changes made elsewhere show; a stored text of another version names nothing.
    QSignalSpy changed(&picker, &InstrumentPickerModel::changed);
    settings.setValue(keys::playerInstrument, QStringLiteral("Banjo"));
    // At least one signal is asked for, so the picker may announce a single change more than once.
    EXPECT_GE(changed.count(), 1);
    // No row is selected for an unknown text. It must not pass for guitar as an empty setting
    // does, so the guitar part stays hidden too.
    EXPECT_EQ(picker.instrumentIndex(), -1);
    EXPECT_FALSE(picker.showsGuitarPart());
}
