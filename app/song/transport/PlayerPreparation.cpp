/*
 * Answers what the song screen shows while a song has no stems yet or a load has failed. The
 * preparer's status and the song record are looked up afresh on each read; only the player's own
 * load failure is kept here. playerLoaded sets or clears that failure, and the retry and
 * play-original actions read it to choose what to do. Changes in the preparer, the song or its tab
 * file all come out as one signal, so the shown values are read again together.
 */
#include "app/song/transport/PlayerPreparation.h"

#include "app/preparation/SongPreparer.h"
#include "app/song/SongScreen.h"
#include "app/song/transport/PreparationTexts.h"
#include "app/song/transport/SongTransport.h"

namespace harmolade {

namespace {

using Kind = SongPreparer::Status::Kind;

}  // namespace

PlayerPreparation::PlayerPreparation(SongScreen& screen, QObject* parent) : QObject(parent), screen_(screen) {
    connect(&screen.env().preparer, &SongPreparer::statusChanged, this, &PlayerPreparation::changed);
    connect(&screen, &SongScreen::songChanged, this, &PlayerPreparation::changed);
    connect(&screen, &SongScreen::hasTabFileChanged, this, &PlayerPreparation::changed);
}

bool PlayerPreparation::stemsReady() const { return screen_.song().stemsReady; }

double PlayerPreparation::fraction() const {
    const auto status = screen_.env().preparer.status(screen_.song().id);
    return status && status->kind == Kind::running ? status->fraction : 0;
}

QString PlayerPreparation::valueText() const {
    return preparationTexts::valueText(fraction(), screen_.hasTabFile());
}

std::optional<QString> PlayerPreparation::preparerFailure() const {
    const auto status = screen_.env().preparer.status(screen_.song().id);
    if (!status || status->kind != Kind::failed) return std::nullopt;
    return QString::fromStdString(status->message);
}

QString PlayerPreparation::failureMessage() const {
    // The player's own failure is the one that keeps the song from playing now.
    if (loadError_) return *loadError_;
    return preparerFailure().value_or(QString());
}

bool PlayerPreparation::canPlayOriginal() const {
    // A failed load of the recording alone gives false here, since playing the original would
    // repeat the load that just failed.
    return loadError_ && loadErrorWasStems_ && !screen_.song().audioFileName.empty();
}

QString PlayerPreparation::noteText() const {
    if (const auto failure = preparerFailure()) return preparationTexts::stemsFailure(*failure);
    return preparationTexts::stemsProgressNote(fraction());
}

QVariantMap PlayerPreparation::texts() {
    return {
        {QStringLiteral("gettingReady"), preparationTexts::kGettingReady},
        {QStringLiteral("couldNotGetReady"), preparationTexts::kCouldNotGetReady},
        {QStringLiteral("tryAgain"), preparationTexts::kTryAgain},
        {QStringLiteral("playOriginal"), QStringLiteral("Play the original recording")},
    };
}

void PlayerPreparation::playerLoaded(const Result<void>& result, bool stems) {
    std::optional<QString> error;
    if (!result.ok()) error = QString::fromStdString(result.error().message);
    // Two empty errors compare equal, so repeated successes of one kind emit nothing. The kind is
    // compared too because canPlayOriginal depends on it.
    if (error == loadError_ && loadErrorWasStems_ == stems) return;
    loadError_ = std::move(error);
    loadErrorWasStems_ = stems;
    emit changed();
}

void PlayerPreparation::retryPreparation() {
    // loadError_ is read again after this call, so a load that reports success before returning
    // skips the reset of the stems below.
    if (loadError_) screen_.loadPlayer();
    // Stems the record calls ready that still don't load are made again from the recording: the
    // record says they are not ready (or the preparer would leave the song alone), and the recording
    // plays meanwhile.
    if (loadError_ && loadErrorWasStems_ && screen_.song().stemsReady &&
        screen_.updateLibrarySong([](Song& song) { song.stemsReady = false; })) {
        // The screen's own copy must change along with the library's, because the load and the
        // prepare call below both work from it.
        Song song = screen_.song();
        song.stemsReady = false;
        screen_.replaceSong(std::move(song));
        screen_.loadPlayer();
    }
    screen_.env().preparer.prepare(screen_.song());
}

void PlayerPreparation::playOriginal() {
    if (canPlayOriginal()) screen_.transport()->setPreferOriginal(true);
}

}  // namespace harmolade
