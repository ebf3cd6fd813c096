/*
 * Leads through a short series of questions, one page at a time. A chosen row is interpreted by
 * the current page, stores an answer or reports it, and moves on or asks to be dismissed. Guitar
 * leads to one or two more pages before the listening question; other instruments go straight
 * there. The way back is worked out from the stored answers instead of a history, so answers must
 * be stored before the page changes.
 */
#include "app/practice/InstrumentQuestionModel.h"

#include <QVariantMap>

#include "app/account/Analytics.h"
#include "app/account/WhenFinished.h"
#include "app/shell/Settings.h"

namespace harmolade {

namespace {

QVariantMap row(const QString& icon, const QString& title) {
    return {{QStringLiteral("icon"), icon}, {QStringLiteral("title"), title}};
}

const QString& partSubtitle() {
    // Static because the function hands out a reference, which must outlive the call.
    static const QString text =
        QStringLiteral("Harmolade features like Karaoke Mode will focus on this instrument by default");
    return text;
}

}  // namespace

InstrumentQuestionModel::InstrumentQuestionModel(Settings& settings, Analytics& analytics, LinkListening linkListening,
                                                 QObject* parent)
    : QObject(parent), settings_(settings), analytics_(analytics), linkListening_(std::move(linkListening)) {}

QString InstrumentQuestionModel::title() const {
    switch (page_) {
    case Page::instrument: return QStringLiteral("What do you play most?");
    case Page::guitarKind: return QStringLiteral("Acoustic or electric?");
    case Page::electricRole: return QStringLiteral("More rhythm or lead?");
    case Page::listening: return QStringLiteral("Where do you listen to music most?");
    }
    return {};
}

QString InstrumentQuestionModel::subtitle() const {
    if (page_ == Page::listening)
        return QStringLiteral("Harmolade can suggest songs you love that other players have already set up");
    return partSubtitle();
}

// The order of the rows is a contract with choose(), which receives only the row's index.
// Reordering or inserting a row here needs the same change there.
QVariantList InstrumentQuestionModel::choices() const {
    QVariantList rows;
    switch (page_) {
    case Page::instrument:
        for (Instrument instrument : allInstruments) rows << row(iconSymbol(instrument), displayName(instrument));
        break;
    case Page::guitarKind:
        rows << row(QStringLiteral("guitars"), QStringLiteral("Acoustic"))
             << row(QStringLiteral("bolt.fill"), QStringLiteral("Electric"));
        break;
    case Page::electricRole:
        rows << row(QStringLiteral("music.quarternote.3"), QStringLiteral("Rhythm"))
             << row(QStringLiteral("waveform.path"), QStringLiteral("Lead"));
        break;
    case Page::listening:
        rows << row(QStringLiteral("music.note"), QStringLiteral("My music library"))
             << row(QStringLiteral("headphones"), QStringLiteral("Somewhere else"));
        break;
    }
    return rows;
}

void InstrumentQuestionModel::choose(int index) {
    switch (page_) {
    case Page::instrument:
        // An index outside the list does nothing, on this page as on the others.
        if (index >= 0 && index < static_cast<int>(allInstruments.size())) chooseInstrument(allInstruments[index]);
        return;
    case Page::guitarKind:
        if (index == 0) chooseStyle(GuitarStyle::acoustic);
        if (index == 1) goTo(Page::electricRole);  // nothing stored until rhythm or lead
        return;
    case Page::electricRole:
        if (index == 0) chooseStyle(GuitarStyle::rhythm);
        if (index == 1) chooseStyle(GuitarStyle::lead);
        return;
    case Page::listening:
        if (index == 0) chooseMusicLibrary();
        if (index == 1) chooseSomewhereElse();
        return;
    }
}

// On the first page the previous page is the page itself, so this has no effect there.
void InstrumentQuestionModel::back() { goTo(previousPage()); }

// Undoes the route that the answers imply: bass returns to the instruments, acoustic guitar to the
// kind of guitar, and rhythm or lead to the role.
InstrumentQuestionModel::Page InstrumentQuestionModel::previousPage() const {
    switch (page_) {
    case Page::instrument:
    case Page::guitarKind: return Page::instrument;
    case Page::electricRole: return Page::guitarKind;
    case Page::listening:
        // Must come before the style test: choosing another instrument leaves an earlier guitar
        // style stored, so a bassist may still have "acoustic" there.
        if (settings_.value(keys::playerInstrument) != rawValue(Instrument::guitar)) return Page::instrument;
        if (settings_.value(keys::playerGuitarStyle) == rawValue(GuitarStyle::acoustic)) return Page::guitarKind;
        // Any style other than acoustic counts as electric.
        return Page::electricRole;
    }
    return Page::instrument;
}

void InstrumentQuestionModel::chooseInstrument(Instrument instrument) {
    // Leaves the stored guitar style alone, so it is still there if the user returns to guitar.
    settings_.setValue(keys::playerInstrument, rawValue(instrument));
    goTo(instrument == Instrument::guitar ? Page::guitarKind : Page::listening);
}

void InstrumentQuestionModel::chooseStyle(GuitarStyle style) {
    settings_.setValue(keys::playerGuitarStyle, rawValue(style));
    goTo(Page::listening);
}

// After construction the page changes only here, so the signal goes out once per real change, with
// the new page already in place for handlers that read title or rows.
void InstrumentQuestionModel::goTo(Page page) {
    if (page_ == page) return;
    page_ = page;
    emit pageChanged();
}

// The answer is reported before linking begins, so it counts even if the link attempt fails.
void InstrumentQuestionModel::chooseMusicLibrary() {
    // The value sent stays the one the service knows, whatever the row is called here.
    analytics_.capture(AnalyticsEvent::listeningSourceChosen, {{"source", std::string("apple_music")}});
    // Without a link function there is nothing to wait for, so the question closes at once.
    if (!linkListening_) {
        emit dismissRequested();
        return;
    }
    // Closes once the link attempt has ended, whatever its answer.
    whenFinished(linkListening_(), this, [this](const QFuture<bool>&) { emit dismissRequested(); });
}

// Nothing is written to the settings for this page; the choice only goes out as an event.
void InstrumentQuestionModel::chooseSomewhereElse() {
    analytics_.capture(AnalyticsEvent::listeningSourceChosen, {{"source", std::string("other")}});
    emit dismissRequested();
}

}  // namespace harmolade
