#pragma once
// The embedded video player of a song made from a video link: loads the video's player page, runs
// scripts in it (play, pause, seek, speed), and turns what the page reports (position, play state,
// duration, speeds) into state, a playback clock and three callbacks. One per song screen; main
// thread only.
//
// Stand-in until the video player arrives: there is no page yet. Scripts handed to run() are kept in
// order, and the page's reports come in through the pageReported… calls.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/playback/PlaybackClock.h"

namespace harmolade {

class YouTubeVideoController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A song screen makes its video controller.")
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(float rate READ rate NOTIFY rateChanged)
    Q_PROPERTY(QVariantList rates READ ratesForViews NOTIFY ratesChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(harmolade::PlaybackClock* clock READ clock CONSTANT)

public:
    explicit YouTubeVideoController(QObject* parent = nullptr);

    // ---- state ----
    bool isPlaying() const { return isPlaying_; }
    // The video's last reported position, seconds (not published).
    double currentTime() const { return currentTime_; }
    void setCurrentTime(double seconds) { currentTime_ = seconds; }
    float rate() const { return rate_; }
    // The speeds the video offers, as the page reported them; [1.0] after loading until it does.
    const std::vector<float>& rates() const { return rates_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    PlaybackClock* clock() const { return clock_; }
    const std::optional<std::string>& videoID() const { return videoID_; }

    // ---- the page ----
    // Evaluates a script in the video page at once; nothing waits for its value.
    void run(const QString& script);
    // The player's calls; a number that is not finite calls nothing. The controller learns the new
    // state from the page's reports.
    void play();
    void pause();
    void seek(double seconds);
    void setRate(float rate);
    // Loads the player page for the video unless it is loaded already; the speed goes back to 1.0.
    void load(const std::string& videoID);
    // Forgets the video, pauses the page and leaves it empty.
    void unload();
    // Pushes currentTime to the clock.
    void syncClock();

    // ---- callbacks, called on the main thread ----
    std::function<void(double seconds)> onTime;
    std::function<void(bool playing)> onPlayingChanged;
    std::function<void(double seconds)> onDuration;

    // ---- what the page reports ----
    void pageReportedTime(double seconds);
    void pageReportedPlaying(bool playing);
    void pageReportedDuration(double seconds);
    void pageReportedRate(float rate);
    void pageReportedRates(std::vector<float> rates);
    void pageReportedError(std::optional<QString> message);

    // The scripts run so far, oldest first.
    const QStringList& scripts() const { return scripts_; }

signals:
    void isPlayingChanged();
    void rateChanged();
    void ratesChanged();
    void errorMessageChanged();

private:
    QVariantList ratesForViews() const;
    QString errorMessageText() const { return errorMessage_.value_or(QString()); }
    void setReportedRate(float rate);
    void setRates(std::vector<float> rates);

    PlaybackClock* clock_;
    bool isPlaying_ = false;
    double currentTime_ = 0;
    float rate_ = 1.0F;
    std::vector<float> rates_{1.0F};
    std::optional<QString> errorMessage_;
    std::optional<std::string> videoID_;
    QStringList scripts_;
};

}  // namespace harmolade
