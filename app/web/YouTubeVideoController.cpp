#include "app/web/YouTubeVideoController.h"

#include <cmath>

#include <QStringBuilder>

#include "core/NumberText.h"

namespace harmolade {

YouTubeVideoController::YouTubeVideoController(QObject* parent) : QObject(parent), clock_(new PlaybackClock(this)) {}

void YouTubeVideoController::run(const QString& script) { scripts_.append(script); }

void YouTubeVideoController::play() { run(QStringLiteral("if (player && player.playVideo) player.playVideo();")); }

void YouTubeVideoController::pause() { run(QStringLiteral("pause()")); }

void YouTubeVideoController::seek(double seconds) {
    if (!std::isfinite(seconds)) return;
    run(QStringLiteral("seek(") % QString::fromStdString(numberText(seconds)) % QLatin1Char(')'));
}

void YouTubeVideoController::setRate(float rate) {
    if (!std::isfinite(rate)) return;
    run(QStringLiteral("setRate(") % QString::fromStdString(numberText(rate)) % QLatin1Char(')'));
}

void YouTubeVideoController::load(const std::string& videoID) {
    videoID_ = videoID;  // the page would load only when the video differs
    setReportedRate(1.0F);
    setRates({1.0F});
}

void YouTubeVideoController::unload() {
    videoID_.reset();
    pause();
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

void YouTubeVideoController::pageReportedRate(float rate) { setReportedRate(rate); }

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

void YouTubeVideoController::setReportedRate(float rate) {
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
