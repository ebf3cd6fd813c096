#pragma once
// A video-only song on the song screen: the state and texts of its control row (play, the video's
// speed, the note on missing features with its explanation, finding an own copy of the song), the
// video's speed list and its height, the speed handed to the notation page, and the video's duration
// kept in the song. Everything the video page reports (rates, rate, duration, error text) is only
// shown, compared, or checked before it is saved. Main thread only.

#include <limits>
#include <optional>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "app/song/transport/TransportLabels.h"

namespace harmolade {

class FindSongModel;
class SongScreen;
class YouTubeVideoController;

class SongVideo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A song screen makes its video part.")

    // The screen's state for the video row and its popovers.
    Q_PROPERTY(bool explainingVideo READ explainingVideo WRITE setExplainingVideo NOTIFY explainingVideoChanged)
    Q_PROPERTY(bool findingCopy READ findingCopy WRITE setFindingCopy NOTIFY findingCopyChanged)
    Q_PROPERTY(bool showingVideoSpeeds READ showingVideoSpeeds WRITE setShowingVideoSpeeds NOTIFY showingVideoSpeedsChanged)
    // Measured by the views, in window coordinates: the video's bottom edge, the speed button's top
    // edge, the speed list's content height; and the height the list gets from them.
    Q_PROPERTY(double videoBottom READ videoBottom WRITE setVideoBottom NOTIFY measurementsChanged)
    Q_PROPERTY(double videoSpeedTop READ videoSpeedTop WRITE setVideoSpeedTop NOTIFY measurementsChanged)
    Q_PROPERTY(double videoSpeedsHeight READ videoSpeedsHeight WRITE setVideoSpeedsHeight NOTIFY measurementsChanged)
    Q_PROPERTY(double speedListHeight READ speedListHeight NOTIFY measurementsChanged)

    // What the row shows.
    Q_PROPERTY(QString playSymbol READ playSymbol NOTIFY playStateChanged)
    Q_PROPERTY(QString playAccessibleName READ playAccessibleName NOTIFY playStateChanged)
    Q_PROPERTY(bool showsSpeedButton READ showsSpeedButton NOTIFY speedChanged)
    Q_PROPERTY(bool showsSyncButton READ showsSyncButton NOTIFY showsSyncButtonChanged)
    // The speed button: see ControlLook::forViews for the keys.
    Q_PROPERTY(QVariantMap speed READ speedForViews NOTIFY speedChanged)
    // The speed list, 100 % first: {"rate", "text", "checked"}.
    Q_PROPERTY(QVariantList speedRows READ speedRows NOTIFY speedChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    // Fixed texts and symbols of the row, by name (see texts()).
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    // The speed list is never lower than this, however little room there is above the button.
    static constexpr double kSmallestListHeight = 120;
    // Kept free between the video's bottom and the list.
    static constexpr double kListMargin = 24;
    // Two reported durations this close are the same.
    static constexpr double kDurationTolerance = 0.01;

    explicit SongVideo(SongScreen& screen);

    // ---- seams the screen calls ----
    // The video page reported the video's duration: the library's copy of a video-only song keeps it
    // when it has none or one more than 0.01 s off. Only a finite duration above 0 is kept.
    virtual void videoDurationKnown(double seconds);
    // The video plays at another speed (not called for the first speed): the notation page follows.
    virtual void videoRateChanged(float rate);

    // ---- actions ----
    // Pauses a playing video, else starts it; the play state follows the page's own report.
    Q_INVOKABLE void videoPlayButtonTapped();
    Q_INVOKABLE void explainVideoLimits() { setExplainingVideo(true); }
    Q_INVOKABLE void findYourCopy() { setFindingCopy(true); }
    Q_INVOKABLE void videoSpeedButtonTapped() { setShowingVideoSpeeds(true); }
    // Asks the page for the speed and closes the list; the speed shown changes when the page reports it.
    Q_INVOKABLE void setVideoRate(float rate);
    // The notation page's cursor moves at the video's speed.
    void sendVideoSpeedToTab(float rate);
    // The model of a find-your-copy sheet for this song, owned by `owner`; none when the application
    // gave the screen no find-a-song sheets.
    Q_INVOKABLE QObject* makeFindCopyModel(QObject* owner);

    // ---- state ----
    bool explainingVideo() const { return explainingVideo_; }
    void setExplainingVideo(bool explaining);
    bool findingCopy() const { return findingCopy_; }
    void setFindingCopy(bool finding);
    bool showingVideoSpeeds() const { return showingVideoSpeeds_; }
    void setShowingVideoSpeeds(bool showing);
    double videoBottom() const { return videoBottom_; }
    void setVideoBottom(double bottom);
    double videoSpeedTop() const { return videoSpeedTop_; }
    void setVideoSpeedTop(double top);
    double videoSpeedsHeight() const { return videoSpeedsHeight_; }
    void setVideoSpeedsHeight(double height);

    // ---- what the row shows ----
    QString playSymbol() const;
    QString playAccessibleName() const;
    bool showsSpeedButton() const;
    bool showsSyncButton() const;
    ControlLook speedLook() const;
    QVariantList speedRows() const;
    QString errorMessage() const;
    static QVariantMap texts();

    // The list's height: its content's, but no more than the room between the video and the button
    // (less a margin), and that room never below 120.
    static double speedListHeight(double videoBottom, double videoSpeedTop, double measuredHeight);
    double speedListHeight() const { return speedListHeight(videoBottom_, videoSpeedTop_, videoSpeedsHeight_); }

signals:
    void explainingVideoChanged();
    void findingCopyChanged();
    void showingVideoSpeedsChanged();
    void measurementsChanged();
    void playStateChanged();
    void speedChanged();
    void showsSyncButtonChanged();
    void errorMessageChanged();

protected:
    SongScreen& screen_;

private:
    YouTubeVideoController& video() const;
    QVariantMap speedForViews() const { return speedLook().forViews(); }
    void setMeasurement(double& field, double value);

    bool explainingVideo_ = false;
    bool findingCopy_ = false;
    bool showingVideoSpeeds_ = false;
    double videoBottom_ = 0;
    double videoSpeedTop_ = 0;
    double videoSpeedsHeight_ = std::numeric_limits<double>::max();
};

}  // namespace harmolade
