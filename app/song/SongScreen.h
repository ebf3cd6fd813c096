#pragma once
// The practice screen of one song. It owns, for as long as the song is open, the song's stem player,
// notation controller, video controller, note editor, practice tracker and tour targets; it keeps its
// copy of the song in step with the library; it wires the owned objects to each other so that every
// tick of the playback clock moves the tab and feeds the tracker; and it runs the opening and closing
// of the song.
//
// What the screen does beyond that lives in its parts, one object per concern (transport, practice,
// sync, tabs, layout, chords and words, video, tour, commands), each a child of the screen in its own
// folder. The screen calls their seams when the values they follow change (wire()); they reach each
// other only through the screen's accessors, and change the song only through updateLibrarySong().
// Main thread only.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/song/CurrentTrack.h"
#include "app/song/SongScreenEnv.h"
#include "core/chords/ChordChart.h"
#include "shared/Song.h"
#include "shared/SongContentMode.h"

namespace harmolade {

class CoachTargets;
class PlaybackClock;
class PracticeTracker;
class SongSettings;
class TabController;
class TabEditor;

class SongScreen : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("app/playback/StemPlayer.h")
    Q_MOC_INCLUDE("app/playback/PlaybackClock.h")
    Q_MOC_INCLUDE("app/notation/TabController.h")
    Q_MOC_INCLUDE("app/notation/TabEditor.h")
    Q_MOC_INCLUDE("app/web/YouTubeVideoController.h")
    Q_MOC_INCLUDE("app/practice/CoachTargets.h")
    Q_MOC_INCLUDE("app/song/SongSettings.h")
    Q_MOC_INCLUDE("app/song/transport/SongTransport.h")
    Q_MOC_INCLUDE("app/song/practice/SongPractice.h")
    Q_MOC_INCLUDE("app/song/sync/SongSync.h")
    Q_MOC_INCLUDE("app/song/tabs/SongTabs.h")
    Q_MOC_INCLUDE("app/song/layout/SongLayout.h")
    Q_MOC_INCLUDE("app/song/chordswords/SongChordsWords.h")
    Q_MOC_INCLUDE("app/song/video/SongVideo.h")
    Q_MOC_INCLUDE("app/song/tour/SongTour.h")
    Q_MOC_INCLUDE("app/song/commands/SongCommandsModel.h")
    QML_ELEMENT
    QML_UNCREATABLE("The application's song screen factory makes song screens.")

    // The owned objects and the parts.
    Q_PROPERTY(harmolade::StemPlayer* player READ player CONSTANT)
    Q_PROPERTY(harmolade::TabController* tab READ tab CONSTANT)
    Q_PROPERTY(harmolade::YouTubeVideoController* video READ video CONSTANT)
    Q_PROPERTY(harmolade::TabEditor* editor READ editor CONSTANT)
    Q_PROPERTY(harmolade::CoachTargets* coachTargets READ coachTargets CONSTANT)
    Q_PROPERTY(harmolade::SongSettings* settings READ settingsObject CONSTANT)
    Q_PROPERTY(harmolade::SongTransport* transport READ transport CONSTANT)
    Q_PROPERTY(harmolade::SongPractice* songPractice READ songPractice CONSTANT)
    Q_PROPERTY(harmolade::SongSync* sync READ sync CONSTANT)
    Q_PROPERTY(harmolade::SongTabs* tabs READ tabs CONSTANT)
    Q_PROPERTY(harmolade::SongLayout* layout READ layout CONSTANT)
    Q_PROPERTY(harmolade::SongChordsWords* chordsWords READ chordsWords CONSTANT)
    Q_PROPERTY(harmolade::SongVideo* songVideo READ songVideo CONSTANT)
    Q_PROPERTY(harmolade::SongTour* tour READ tour CONSTANT)
    Q_PROPERTY(harmolade::SongCommandsModel* commands READ commands CONSTANT)

    // The song and the screen's own state.
    Q_PROPERTY(QString title READ title NOTIFY songChanged)
    Q_PROPERTY(bool hasTabFile READ hasTabFile NOTIFY hasTabFileChanged)
    Q_PROPERTY(QVariant songDuration READ songDurationForViews NOTIFY songDurationChanged)
    Q_PROPERTY(QString note READ noteText NOTIFY noteChanged)
    Q_PROPERTY(QString contentMode READ contentModeText WRITE setContentModeText NOTIFY contentModeChanged)

    // Derived values.
    Q_PROPERTY(bool isVideoOnly READ isVideoOnly NOTIFY isVideoOnlyChanged)
    Q_PROPERTY(harmolade::PlaybackClock* clock READ clock NOTIFY isVideoOnlyChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(bool hasChords READ hasChords NOTIFY hasChordsChanged)
    Q_PROPERTY(bool hasChordChart READ hasChordChart NOTIFY chordChartChanged)
    Q_PROPERTY(bool playerControlsCollapsed READ playerControlsCollapsed WRITE setPlayerControlsCollapsed
                   NOTIFY playerControlsCollapsedChanged)
    Q_PROPERTY(QString partStemName READ partStemNameText NOTIFY stemsChanged)
    Q_PROPERTY(QStringList mixStemNames READ mixStemNamesForViews NOTIFY stemsChanged)
    Q_PROPERTY(bool hasGuitarStem READ hasGuitarStem NOTIFY stemsChanged)
    Q_PROPERTY(bool playsOriginalOnly READ playsOriginalOnly NOTIFY stemsChanged)
    Q_PROPERTY(int shownTrack READ shownTrack WRITE setShownTrack NOTIFY trackChanged)
    Q_PROPERTY(QVariant standardTuningShift READ standardTuningShiftForViews NOTIFY trackChanged)
    Q_PROPERTY(QVariantList tunerNotes READ tunerNotesForViews NOTIFY trackChanged)
    Q_PROPERTY(QString tunerTuningName READ tunerTuningName NOTIFY trackChanged)

public:
    // How long a notice stays when no newer one replaces it.
    static constexpr std::chrono::milliseconds kNoticeLifetime{4000};

    // Makes the owned objects and the parts and wires them; nothing is loaded until songAppeared().
    SongScreen(SongScreenEnv env, Song song, QObject* parent = nullptr);
    // Closes the song first when it is still open.
    ~SongScreen() override;

    // ---- owned objects ----
    StemPlayer* player() const { return player_; }
    TabController* tab() const { return tab_; }
    YouTubeVideoController* video() const { return video_; }
    TabEditor* editor() const { return editor_; }
    PracticeTracker& practice() const { return *practice_; }
    CoachTargets* coachTargets() const { return coachTargets_; }

    // ---- parts ----
    SongTransport* transport() const { return transport_; }
    SongPractice* songPractice() const { return songPractice_; }
    SongSync* sync() const { return sync_; }
    SongTabs* tabs() const { return tabs_; }
    SongLayout* layout() const { return layout_; }
    SongChordsWords* chordsWords() const { return chordsWords_; }
    SongVideo* songVideo() const { return songVideo_; }
    SongTour* tour() const { return tour_; }
    SongCommandsModel* commands() const { return commands_; }

    // ---- services for the parts ----
    const Song& song() const { return song_; }
    // Takes a newer copy of the song; its change signals follow.
    void replaceSong(Song song);
    // Changes the library's copy of the song (the first with its id) and saves it; false when the
    // library no longer has the song or the save failed. The screen's copy follows on the library's
    // next publication, never inside the save.
    bool updateLibrarySong(const std::function<void(Song&)>& change);
    // The same for any library and song id: what work that outlives its screen still writes.
    static bool updateLibrarySong(SongLibrary& library, const Uuid& id, const std::function<void(Song&)>& change);
    // The recording time being played: the video's for a video-only song, else the player's.
    double playPosition() const;
    // Recording time → tab time and back, through the notation controller's time map.
    double tabTime(double audioTime) const;
    double audioTime(double tabTime) const;
    SongSettings& settings() const { return *settings_; }
    Analytics& analytics() const { return env_.analytics; }
    Scheduler& scheduler() const { return env_.scheduler; }
    const SongScreenEnv& env() const { return env_; }
    // The screen while it exists; what async work holds instead of the screen itself.
    QPointer<SongScreen> guard() { return QPointer<SongScreen>(this); }

    // ---- state ----
    QString title() const { return QString::fromStdString(song_.title); }
    bool hasTabFile() const { return song_.tabFileName.has_value(); }
    std::optional<double> songDuration() const { return songDuration_; }
    const std::optional<QString>& note() const { return note_; }
    SongContentMode contentMode() const { return contentMode_; }
    // True while opening sets the mode that follows from the song alone (it has no `lastView`).
    bool showingFallbackMode() const { return showingFallbackMode_; }
    void setContentMode(SongContentMode mode);

    // ---- derived values ----
    // No recording, and a video id (any, also an empty one).
    static bool isVideoOnly(const Song& song) { return song.audioFileName.empty() && song.youtubeID.has_value(); }
    bool isVideoOnly() const { return isVideoOnly(song_); }
    // The clock every position view follows: the video's for a video-only song, else the player's.
    PlaybackClock* clock() const;
    bool isPlaying() const;
    bool hasChords() const;
    // From the song's analysis with the community fixes, then the song's own; none without beats.
    const std::optional<ChordChart>& chordChart() const { return chordChart_; }
    bool hasChordChart() const { return chordChart_.has_value(); }
    bool playerControlsCollapsed() const;
    void setPlayerControlsCollapsed(bool collapsed);
    // The stem that carries the user's part (SongStems.h).
    std::string partStemName() const;
    std::vector<std::string> mixStemNames() const;
    bool hasGuitarStem() const;
    bool playsOriginalOnly() const;
    Q_INVOKABLE QString stemLabel(const QString& name) const;
    // The current tab track's index (-1 for none), and the track itself (CurrentTrack.h).
    int currentTrackIndex() const;
    const TrackInfo* currentTrack() const;
    std::optional<int> standardTuningShift() const;
    TunerTuning tunerTuning() const;
    // Reads the current track's index; writing one makes it the song's one shown track (saved in the
    // library when the song is still there) and shows it in the page in any case.
    int shownTrack() const { return currentTrackIndex(); }
    void setShownTrack(int index);
    // The speeds the speed menus offer: 0.50, 0.55 … 1.00.
    static const std::vector<float>& speedChoices();

    // ---- opening and closing ----
    // The song is shown: what the song screen does, in order, each time it opens a song.
    Q_INVOKABLE void songAppeared();
    // The song goes away: practice saved, playback stopped, the video unloaded.
    Q_INVOKABLE void songDisappeared();
    // The window left or regained the foreground.
    void scenePhaseChanged(Qt::ApplicationState state);

    // ---- members the parts share ----
    // The one-line notice; a newer one replaces it at once, and each goes 4 s after it was shown.
    Q_INVOKABLE void showNote(const QString& text);
    Q_INVOKABLE static QString timeText(double seconds);
    // The stems when they are ready and the user does not prefer the recording, else the recording
    // alone as the stem "original". A failure is shown in the preparation status.
    void loadPlayer();
    // A new publication of the library's songs.
    void librarySongsDidChange(const std::vector<Song>& songs);
    // The library attached a new tab to a song: this screen's takes it in place while open.
    void libraryAttachedTab(const QString& songId);
    void applyTabScale(double tabSize);
    void sendSpeedToPage(float rate);
    // Sends the song's tab file to the page, then the song's chosen tracks.
    void loadTabIntoView();
    // Sends these tab bytes to the page, then the tracks it showed.
    void showTab(const QByteArray& tabFile);

signals:
    void songChanged();
    void trickySectionsChanged();
    // The song gained or lost its tab file.
    void hasTabFileChanged();
    // The song's own chord or word fixes changed.
    void fixesChanged();
    void songDurationChanged();
    void noteChanged();
    void contentModeChanged();
    void isVideoOnlyChanged();
    void isPlayingChanged();
    void hasChordsChanged();
    void chordChartChanged();
    void playerControlsCollapsedChanged();
    void stemsChanged();
    void trackChanged();

private:
    // The derived values as last announced, to tell which change signals a new state calls for.
    struct Derived {
        bool isVideoOnly = false;
        bool isPlaying = false;
        bool hasChords = false;
        std::vector<std::string> stems;
        std::string partStemName;
        int trackIndex = -1;
        std::optional<int> standardTuningShift;
        TunerTuning tunerTuning;
    };
    struct ChartInputs {
        std::optional<SongAnalysis> analysis;
        std::vector<ChordFix> fixes;
        bool operator==(const ChartInputs&) const = default;
    };

    template <class T>
    T* adopt(std::unique_ptr<T> object);
    void makeParts();
    // Keeps the derived values' change signals and the chord chart current (SongScreenWiring.cpp).
    void followDerivedInputs();
    // Connects every change handler, in their fixed order (SongScreenWiring.cpp).
    void wire();
    // Fills the owned objects' callbacks (SongScreenWiring.cpp).
    void installHooks();
    // Calls `handler(screen)` after each emission of `signal`, for as long as the screen lives.
    template <class Sender, class Signal, class Handler>
    void when(Sender* sender, Signal signal, Handler handler, Qt::ConnectionType type = Qt::AutoConnection);

    void setSongDuration(std::optional<double> duration);
    void setNote(std::optional<QString> note);
    Derived derivedNow() const;
    void refreshDerived();
    void refreshChordChart();
    const SongAnalysis* analysis() const;
    // The recording's file, when its name may be used as one.
    std::optional<std::filesystem::path> recordingFile() const;

    QString noteText() const { return note_.value_or(QString()); }
    QString contentModeText() const;
    void setContentModeText(const QString& mode);
    QVariant songDurationForViews() const;
    SongSettings* settingsObject() const { return settings_; }
    QString partStemNameText() const { return QString::fromStdString(partStemName()); }
    QStringList mixStemNamesForViews() const;
    QVariant standardTuningShiftForViews() const;
    QVariantList tunerNotesForViews() const;
    QString tunerTuningName() const { return tunerTuning().name; }

    SongScreenEnv env_;
    Song song_;
    SongSettings* settings_;
    StemPlayer* player_;
    TabController* tab_;
    YouTubeVideoController* video_;
    TabEditor* editor_;
    std::shared_ptr<PracticeTracker> practice_;  // held strongly by the player's hooks as well
    CoachTargets* coachTargets_;

    SongTransport* transport_ = nullptr;
    SongPractice* songPractice_ = nullptr;
    SongSync* sync_ = nullptr;
    SongTabs* tabs_ = nullptr;
    SongLayout* layout_ = nullptr;
    SongChordsWords* chordsWords_ = nullptr;
    SongVideo* songVideo_ = nullptr;
    SongTour* tour_ = nullptr;
    SongCommandsModel* commands_ = nullptr;

    std::optional<double> songDuration_;
    std::optional<QString> note_;
    SongContentMode contentMode_ = SongContentMode::tab;
    bool showingFallbackMode_ = false;
    Derived derived_;
    ChartInputs chartInputs_;
    std::optional<ChordChart> chordChart_;
    bool open_ = false;
};

}  // namespace harmolade
