#pragma once
// The embedded video player of a song made from a video link. It owns the web view (made on first
// use), builds and loads the player page for a video id, runs the page functions (play, pause, seek,
// speed), turns the page's messages into published state and three callbacks, and keeps a playback
// clock moving at 60 Hz between the page's reports, which come every 100 ms. A page that stays silent
// for the load limit after it went into the view (an address that takes the connection and never
// answers) shows the same text as one that fails at once. One per song screen; main thread only.
//
// The page talks back over a web channel object, "youtube", that holds the controller weakly. Every
// value from outside (the video id, which comes from song files too, and the origin) enters the page
// only as an escaped JSON value, never as script text.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QWebEngineNavigationRequest>

#include "app/playback/PlaybackClock.h"
#include "app/shell/Scheduler.h"

class QQmlEngine;
class QQuickItem;
class QTimer;

namespace harmolade {

struct AppConfig;
class UrlOpener;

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
    // How long a page in the view may stay silent before it counts as not loaded.
    static constexpr std::chrono::milliseconds kLoadLimit{20'000};

    struct Setup {
        QUrl iframeAPI;                       // the script of the service's player interface
        QString applicationID;                // the host of the page's origin; blank: the desktop file name
        std::optional<QString> groundColour;  // the page's background; none: "#000"
        UrlOpener* opener = nullptr;          // where outside web pages go; none: they are dropped
        std::function<double()> now;          // a monotonic clock in seconds; none: the steady clock
        Scheduler* scheduler = nullptr;       // times the page's load; none: the event loop's timers
        std::chrono::milliseconds loadLimit = kLoadLimit;  // silence from a loading page until it failed

        // The configured interface, the theme's ground colour and the given opener.
        static Setup standard(const AppConfig& config, UrlOpener* opener);
    };

    // The application id used for the origin when the application names none.
    static constexpr char kFallbackApplicationID[] = "org.harmolade.Harmolade";
    static constexpr char kNotEmbeddable[] =
        "This video can't be played inside other apps. Find your own copy of the song to play it here.";
    static constexpr char kNotPlayable[] =
        "The video couldn't be played. Check your connection, or find your own copy of the song.";
    static constexpr char kLoadFailed[] = "Couldn't load the video. Check your connection.";
    // The page reports every 100 ms; the clock runs on from a report for at most this long.
    static constexpr double kMaxExtrapolation = 0.25;

    // The compiled configuration, no opener.
    explicit YouTubeVideoController(QObject* parent = nullptr);
    explicit YouTubeVideoController(Setup setup, QObject* parent = nullptr);
    ~YouTubeVideoController() override;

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
    // When currentTime was last taken over into the clock, on the monotonic clock.
    double reportedAt() const { return reportedAt_; }
    const std::optional<std::string>& videoID() const { return videoID_; }
    // Whether the 60 Hz tick runs (exactly while the last report said playing).
    bool hasTickTimer() const { return tickTimer_ != nullptr; }

    // ---- the page ----
    // The page the view shows: the player page with its base address, or blank (empty text, no base).
    const QString& pageText() const { return pageText_; }
    const QUrl& pageBaseURL() const { return pageBaseURL_; }
    // How many pages were put into the view (or would be, before the view exists).
    int pageLoads() const { return pageLoads_; }
    // "https://" + the application id.
    QString origin() const;
    // The player page for a video id.
    QString playerPage(const QString& videoID, const QString& origin) const;

    // The web view, made on first use; it shows the current page.
    QQuickItem* webView();
    bool hasWebView() const { return view_ != nullptr; }

    // Evaluates a script in the page at once; nothing waits for its value. Without a view, nothing runs.
    void run(const QString& script);
    // The page functions; a number that is not finite calls nothing. The controller learns the new
    // state from the page's reports.
    void play();
    void pause();
    void seek(double seconds);
    void setRate(float rate);
    // Loads the player page for the video unless it is loaded already.
    void load(const std::string& videoID);
    // Forgets the video, pauses the page and leaves it blank; the play state and the clock stay.
    void unload();
    // Takes currentTime over into the clock and starts or stops the tick; also after the song screen seeks.
    void syncClock();
    // Moves the clock on from the last report at the reported speed.
    void tick();

    // One message of the page, as JSON text. Anything malformed is ignored.
    void handleMessage(const QString& json);

    // ---- navigation ----
    enum class Navigation { allow, cancel, openOutside };
    // What a navigation of the view to `url` does. The page's own load is allowed whatever address
    // the engine reports for it: its base address, or a data: address holding the page's text.
    Navigation navigationChoice(const QUrl& url, bool mainFrame) const;

    // ---- callbacks, called on the main thread ----
    std::function<void(double seconds)> onTime;
    std::function<void(bool playing)> onPlayingChanged;
    std::function<void(double seconds)> onDuration;

    // ---- reports, as the page's messages give them (the song screen's tests use them directly) ----
    // A position together with a state change: currentTime, onTime, the clock.
    void pageReportedTime(double seconds);
    // The play state alone: onPlayingChanged when it changed, the clock.
    void pageReportedPlaying(bool playing);
    // onDuration for a positive, finite duration.
    void pageReportedDuration(double seconds);
    void pageReportedRate(float rate);
    // A non-empty list replaces the speeds.
    void pageReportedRates(std::vector<float> rates);
    void pageReportedError(std::optional<QString> message);

    // The scripts run so far (the latest 200), oldest first.
    const QStringList& scripts() const { return scripts_; }

signals:
    void isPlayingChanged();
    void rateChanged();
    void ratesChanged();
    void errorMessageChanged();

private slots:
    void decideNavigation(QWebEngineNavigationRequest* request);
    void newWindowAsked(const QUrl& url);

private:
    void makeView();
    void showPage(QString text, QUrl base);
    void putPageIntoView();
    void openOutside(const QUrl& url);
    bool isOwnPage(const QUrl& url) const;
    bool setPlaying(bool playing);
    void stopTick();
    QVariantList ratesForViews() const;
    QString errorMessageText() const { return errorMessage_.value_or(QString()); }
    void setReportedRate(float rate);
    void setRates(std::vector<float> rates);

    // The load limit starts when a player page goes into the view and ends with the page's first word.
    void startLoadLimit();
    void pageAnswered();

    Setup setup_;
    std::unique_ptr<Scheduler> ownScheduler_;  // when the setup gives none
    ScheduledWork loadLimit_;
    PlaybackClock* clock_;
    bool isPlaying_ = false;
    double currentTime_ = 0;
    float rate_ = 1.0F;
    std::vector<float> rates_{1.0F};
    std::optional<QString> errorMessage_;
    double reportedAt_ = 0;
    std::unique_ptr<QTimer> tickTimer_;
    std::optional<std::string> videoID_;

    QString pageText_;
    QUrl pageBaseURL_;
    int pageLoads_ = 0;
    std::unique_ptr<QQmlEngine> engine_;
    QQuickItem* view_ = nullptr;  // owned; deleted before the engine
    QStringList scripts_;
};

}  // namespace harmolade
