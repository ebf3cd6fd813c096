#include "app/web/YouTubeVideoController.h"

namespace harmolade {

YouTubeVideoController::YouTubeVideoController(QObject* parent) : QObject(parent), clock_(new PlaybackClock(this)) {}

void YouTubeVideoController::run(const QString& script) { scripts_.append(script); }

void YouTubeVideoController::load(const std::string& videoID) {
    videoID_ = videoID;  // the page would load only when the video differs
    setRate(1.0F);
    setRates({1.0F});
}

void YouTubeVideoController::unload() {
    videoID_.reset();
    run(QStringLiteral("pause()"));
}

void YouTubeVideoController::syncClock() { clock_->setTime(currentTime_); }

void YouTubeVideoController::pageReportedTime(double seconds) {
    currentTime_ = seconds;
    syncClock();
    if (onTime) onTime(seconds);
}

void YouTubeVideoController::pageReportedPlaying(bool playing) {
    if (playing != isPlaying_) {
        isPlaying_ = playing;
        emit isPlayingChanged();
    }
    syncClock();
    if (onPlayingChanged) onPlayingChanged(playing);
}

void YouTubeVideoController::pageReportedDuration(double seconds) {
    if (onDuration) onDuration(seconds);
}

void YouTubeVideoController::pageReportedRate(float rate) { setRate(rate); }

void YouTubeVideoController::pageReportedRates(std::vector<float> rates) { setRates(std::move(rates)); }

void YouTubeVideoController::pageReportedError(std::optional<QString> message) {
    if (message == errorMessage_) return;
    errorMessage_ = std::move(message);
    emit errorMessageChanged();
}

QVariantList YouTubeVideoController::ratesForViews() const {
    QVariantList list;
    for (const float rate : rates_) list.append(rate);
    return list;
}

void YouTubeVideoController::setRate(float rate) {
    if (rate == rate_) return;
    rate_ = rate;
    emit rateChanged();
}

void YouTubeVideoController::setRates(std::vector<float> rates) {
    if (rates == rates_) return;
    rates_ = std::move(rates);
    emit ratesChanged();
}

}  // namespace harmolade
