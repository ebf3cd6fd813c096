/*
 * Links a video-only song's control row to the screen's video controller and to the notation page.
 * Commands go out to the controller, and the row's play state, speed and error text are read back
 * from it on demand, never cached here; the controller's signals are passed on as this object's
 * own so the views read again. Only the popover flags and the view measurements are stored here. A
 * duration reported by the page takes another way, through checks into the song library.
 */
#include "app/song/video/SongVideo.h"

#include <algorithm>
#include <cmath>

#include "app/finding/FindSongSheets.h"
#include "app/shell/SongLibrary.h"
#include "app/song/SongScreen.h"
#include "app/web/YouTubeVideoController.h"

namespace harmolade {

// The screen becomes the QObject parent and is also kept by reference, so this object must not
// outlive it. The controller is fetched here to be connected, so the screen must have it before
// making this part.
SongVideo::SongVideo(SongScreen& screen) : QObject(&screen), screen_(screen) {
    YouTubeVideoController* controller = screen_.video();
    connect(controller, &YouTubeVideoController::isPlayingChanged, this, &SongVideo::playStateChanged);
    connect(controller, &YouTubeVideoController::rateChanged, this, &SongVideo::speedChanged);
    // A new list of rates shares the speed signal because showsSpeedButton depends on it.
    connect(controller, &YouTubeVideoController::ratesChanged, this, &SongVideo::speedChanged);
    connect(controller, &YouTubeVideoController::errorMessageChanged, this, &SongVideo::errorMessageChanged);
    connect(&screen_, &SongScreen::hasTabFileChanged, this, &SongVideo::showsSyncButtonChanged);
}

YouTubeVideoController& SongVideo::video() const { return *screen_.video(); }

// ---- seams ----

void SongVideo::videoDurationKnown(double seconds) {
    // The page runs code from outside: whatever it reports is checked before it is stored.
    if (!std::isfinite(seconds) || seconds <= 0) return;
    // Looks the song up by id in the library, so that the save below builds on the library's
    // current entry. A song no longer there, or one that isn't video-only, is left alone.
    const auto& songs = screen_.env().library.songs();
    const auto found = std::find_if(songs.begin(), songs.end(), [&id = screen_.song().id](const Song& s) { return s.id == id; });
    if (found == songs.end() || !SongScreen::isVideoOnly(*found)) return;
    // Keeps repeated reports from causing repeated saves: with 215.0 stored, 215.004 is ignored
    // and 215.02 is saved.
    if (found->videoDuration && std::abs(*found->videoDuration - seconds) <= kDurationTolerance) return;
    // The library's list is only read, so the change is made on a copy and handed to save. Its
    // result is dropped: a failed save goes unreported here.
    Song changed = *found;
    changed.videoDuration = seconds;
    (void)screen_.env().library.save(changed);
}

void SongVideo::videoRateChanged(float rate) { sendVideoSpeedToTab(rate); }

// ---- actions ----

void SongVideo::videoPlayButtonTapped() {
    if (video().isPlaying()) video().pause();
    else video().play();
}

void SongVideo::setVideoRate(float rate) {
    video().setRate(rate);
    setShowingVideoSpeeds(false);
}

// The rate may come straight from the video page, so NaN and infinity are dropped and the notation
// page keeps the speed it had.
void SongVideo::sendVideoSpeedToTab(float rate) {
    if (std::isfinite(rate)) screen_.sendSpeedToPage(rate);
}

QObject* SongVideo::makeFindCopyModel(QObject* owner) {
    FindSongSheets* sheets = screen_.env().findSongs;
    if (!sheets) return nullptr;
    return sheets->makeModel(owner, QString::fromStdString(screen_.song().id.toString()), {});
}

// ---- state ----

void SongVideo::setExplainingVideo(bool explaining) {
    // Signals only on a real change, as do the two setters below, so a view that writes back the
    // value it was just told doesn't set off another round.
    if (explaining == explainingVideo_) return;
    explainingVideo_ = explaining;
    emit explainingVideoChanged();
}

void SongVideo::setFindingCopy(bool finding) {
    if (finding == findingCopy_) return;
    findingCopy_ = finding;
    emit findingCopyChanged();
}

void SongVideo::setShowingVideoSpeeds(bool showing) {
    if (showing == showingVideoSpeeds_) return;
    showingVideoSpeeds_ = showing;
    emit showingVideoSpeedsChanged();
}

// Shared by the three measurement setters; its one signal also makes the views read
// speedListHeight again. NaN has to be refused outright: it never equals the stored value, so it
// would signal on each call and spoil the height's arithmetic.
void SongVideo::setMeasurement(double& field, double value) {
    if (!std::isfinite(value) || value == field) return;
    field = value;
    emit measurementsChanged();
}

void SongVideo::setVideoBottom(double bottom) { setMeasurement(videoBottom_, bottom); }
void SongVideo::setVideoSpeedTop(double top) { setMeasurement(videoSpeedTop_, top); }
void SongVideo::setVideoSpeedsHeight(double height) { setMeasurement(videoSpeedsHeight_, height); }

// ---- what the row shows ----

QString SongVideo::playSymbol() const {
    return video().isPlaying() ? QStringLiteral("pause.circle.fill") : QStringLiteral("play.circle.fill");
}

QString SongVideo::playAccessibleName() const {
    return video().isPlaying() ? QStringLiteral("Pause") : QStringLiteral("Play");
}

// With fewer than two rates there is nothing to choose between.
bool SongVideo::showsSpeedButton() const { return video().rates().size() >= 2; }

bool SongVideo::showsSyncButton() const { return screen_.hasTabFile(); }

// The trainer flag is fixed to false, so the button shows the gauge and lights only when the
// percent is off 100.
ControlLook SongVideo::speedLook() const { return transportLabels::speed(video().rate(), false); }

QVariantList SongVideo::speedRows() const {
    QVariantList rows;
    const auto& choices = SongScreen::speedChoices();
    // Compared for exact equality with the choices, so a video playing at a rate outside them
    // leaves the rows unchecked.
    const float current = video().rate();
    // Walks the choices backwards: the last of speedChoices() heads the list.
    for (auto rate = choices.rbegin(); rate != choices.rend(); ++rate)
        rows.append(QVariantMap{{QStringLiteral("rate"), *rate},
                                {QStringLiteral("text"), transportLabels::percentText(transportLabels::percent(*rate))},
                                {QStringLiteral("checked"), *rate == current}});
    return rows;
}

// An empty text stands for no error.
QString SongVideo::errorMessage() const { return video().errorMessage().value_or(QString()); }

QVariantMap SongVideo::texts() {
    return {
        {QStringLiteral("playHelp"), QStringLiteral("Play or pause  Space")},
        {QStringLiteral("speedHelp"), QStringLiteral("Speed  [  ]")},
        {QStringLiteral("featuresTitle"), QStringLiteral("Want all the features?")},
        {QStringLiteral("featuresDetail"), QStringLiteral("Bring your own audio to unlock everything")},
        {QStringLiteral("helpSymbol"), QStringLiteral("questionmark.circle")},
        {QStringLiteral("helpName"), QStringLiteral("Why some features are missing")},
        {QStringLiteral("limitsHelp"),
         QStringLiteral("YouTube's terms of service don't allow downloading and working directly with audio. If you "
                        "acquire your own copy from another source, you'll gain access to stem-splitting, pitch shifting, and "
                        "more!")},
        {QStringLiteral("findYourCopy"), QStringLiteral("Find your copy")},
        {QStringLiteral("findYourCopySymbol"), QStringLiteral("music.note.house")},
    };
}

double SongVideo::speedListHeight(double videoBottom, double videoSpeedTop, double measuredHeight) {
    // With the video ending at 400 and the button at 700, the room is 700 - 400 - 24 = 276: a list
    // of 500 is cut to 276, one of 180 keeps its 180. With the button at 500 only 76 would be
    // left, so 120 applies. Before the views have measured anything, the initial values also give
    // 120.
    const double room = std::max(kSmallestListHeight, videoSpeedTop - videoBottom - kListMargin);
    return std::min(measuredHeight, room);
}

}  // namespace harmolade
