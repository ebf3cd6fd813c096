#pragma once
// The sync editor: the panel of the song screen in which the user lines the tab's bars up with the
// recording on a waveform. It shows the tab's bar starts as handles over the waveform of the whole
// recording or of one stem group, and lets the user pin a bar to a moment of the recording, move it
// earlier or later, remove a pin, undo, clear every sync point and ask for an automatic line-up.
//
// The editor stores nothing itself: every edit builds a new map and hands it to the host through
// `commit`; the host installs it in the notation controller, from which the editor reads it back. Its
// own state (undo, the waveforms, the view of the strip) lives for one showing: `appear()` starts a
// fresh one. Every text and enabled state of SyncEditorView.qml is here, and so is its key table.
// Main thread only; waveforms are computed on the alignment pool.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "app/alignment/Handle.h"
#include "app/alignment/SyncEditorSource.h"
#include "app/alignment/SyncHandles.h"
#include "app/alignment/SyncStripItem.h"
#include "app/input/SongKeyHandler.h"
#include "app/notation/TabController.h"
#include "app/playback/PlaybackClock.h"
#include "app/playback/StemPlayer.h"
#include "core/alignment/Waveform.h"
#include "core/sync/TabTimeMap.h"

namespace harmolade {

class SyncEditor : public QObject, public SongKeyHandler {
    Q_OBJECT
    Q_INTERFACES(harmolade::SongKeyHandler)
    QML_ELEMENT

    // The player's clock and play state, for the strip, the play button and the clock text.
    Q_PROPERTY(harmolade::PlaybackClock* clock READ clock CONSTANT)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)

    // The strip's inputs.
    Q_PROPERTY(harmolade::SharedWaveform waveform READ shownWaveform NOTIFY waveformChanged)
    Q_PROPERTY(bool hasWaveform READ hasWaveform NOTIFY waveformChanged)
    // While the shown source's waveform is on its way: a progress indicator stands in for the strip.
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY waveformChanged)
    Q_PROPERTY(QColor stripColor READ stripColor NOTIFY sourceChanged)
    Q_PROPERTY(harmolade::TabTimeMap map READ map NOTIFY changed)
    Q_PROPERTY(QList<harmolade::Handle> handles READ handleList NOTIFY changed)
    Q_PROPERTY(QList<double> beats READ beatList NOTIFY beatsChanged)
    // Tab time of the selected handle; undefined for none.
    Q_PROPERTY(QVariant selected READ selectedValue NOTIFY changed)
    Q_PROPERTY(double viewStart READ viewStart WRITE setViewStart NOTIFY viewStartChanged)
    Q_PROPERTY(double pointsPerSecond READ pointsPerSecond WRITE setPointsPerSecond NOTIFY pointsPerSecondChanged)

    // The source menu: the shown source's raw value, its title and label, and every source offered
    // ({value, title} in menu order).
    Q_PROPERTY(QString source READ sourceValue WRITE setSourceValue NOTIFY sourceChanged)
    Q_PROPERTY(QString sourceTitle READ sourceTitle NOTIFY sourceChanged)
    Q_PROPERTY(QString sourceAccessibleName READ sourceAccessibleName NOTIFY sourceChanged)
    Q_PROPERTY(QVariantList sources READ sourceEntries CONSTANT)

    // The detail row: the selected handle (a handle, or undefined) with its title and subtitle.
    Q_PROPERTY(QVariant selectedHandle READ selectedHandleValue NOTIFY changed)
    Q_PROPERTY(bool hasSelectedHandle READ hasSelectedHandle NOTIFY changed)
    Q_PROPERTY(bool selectedHandlePinned READ selectedHandlePinned NOTIFY changed)
    Q_PROPERTY(QString handleTitle READ handleTitle NOTIFY changed)
    Q_PROPERTY(QString handleSubtitle READ handleSubtitle NOTIFY changed)

    // The control row.
    Q_PROPERTY(QString playSymbol READ playSymbol NOTIFY isPlayingChanged)
    Q_PROPERTY(QString playName READ playName NOTIFY isPlayingChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY changed)
    Q_PROPERTY(bool canClearAll READ canClearAll NOTIFY changed)

    // Fixed texts by key: "title", "done", "waveformMenu", "help", "moveEarlier", "moveLater",
    // "removePin", "pinHere", "undo", "more", "autoSync", "clearAll".
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    using Source = SyncEditorSource;
    using TabBar = harmolade::TabBar;
    using StemFiles = std::map<std::string, std::filesystem::path>;
    using WaveformLoader = std::function<std::optional<Waveform>(const std::vector<std::filesystem::path>&)>;

    // What the host gives when it shows the editor.
    struct Inputs {
        QPointer<StemPlayer> player;  // play, pause, seek; its clock and play position
        QPointer<TabController> tab;  // the current map, the tab's bar and beat times
        StemFiles stems;              // stem name → file
        std::filesystem::path recording;
        // The running clock's text.
        std::function<QString(double seconds)> format;
        // Hands a new map to the host; refill asks it to place automatic points again around the
        // user's points.
        std::function<void(const TabTimeMap& map, bool refill)> commit;
        std::function<void()> onAutoSync;
        // Closes the editor; when empty, Escape and Enter do nothing and Done calls `dismiss`.
        std::function<void()> onDone;
        std::function<void()> dismiss;
        // Computes a waveform off the main thread; Waveform::load unless a test counts the loads.
        WaveformLoader loadWaveform;
    };

    static constexpr std::size_t kUndoLimit = 50;
    static constexpr double kInitialZoom = 120;        // points per second
    static constexpr double kOpensBefore = 2;          // seconds of recording left of the play position
    static constexpr double kPlaysBefore = 1.5;        // seconds played before a selected bar
    static constexpr double kPinGap = 0.2;             // seconds a new pin clears around itself
    static constexpr double kAttackNearest = 0.015;    // a nudge skips attacks nearer than this…
    static constexpr double kAttackFarthest = 0.6;     // …and looks no farther
    static constexpr double kStep = 0.01;              // a nudge without an attack, and a Shift-arrow

    // An editor with no player, no tab and no files: nothing to show (QML's default).
    explicit SyncEditor(QObject* parent = nullptr);
    explicit SyncEditor(Inputs inputs, QObject* parent = nullptr);
    ~SyncEditor() override;

    // ---- lifecycle ----
    // The panel appeared: a fresh showing (empty undo, the whole song, no waveforms), then the tab's
    // bars and beats are fetched together; once both are in, the strip opens just before the play
    // position and the whole song's waveform loads.
    Q_INVOKABLE void appear();

    // ---- state ----
    const std::vector<TabBar>& bars() const { return bars_; }
    const std::vector<double>& beats() const { return beats_; }
    Source source() const { return source_; }
    // Shows another source and loads its waveform the first time it is chosen.
    void setSource(Source source);
    const std::map<Source, SharedWaveform>& waveforms() const { return waveforms_; }
    double viewStart() const { return viewStart_; }
    void setViewStart(double start);
    double pointsPerSecond() const { return pointsPerSecond_; }
    void setPointsPerSecond(double zoom);
    std::optional<double> selected() const { return selected_; }
    const std::vector<TabTimeMap>& undo() const { return undo_; }

    // ---- derived ----
    const TabTimeMap& map() const;
    std::vector<Handle> handles() const;
    // The handle within 0.001 s of the selection.
    std::optional<Handle> selectedHandle() const;
    std::vector<std::filesystem::path> files(Source source) const;
    // The mix always, and each other source that has a file, in menu order.
    std::vector<Source> availableSources() const;
    static QColor color(Source source);
    SharedWaveform shownWaveform() const;
    bool hasWaveform() const { return shownWaveform() != nullptr; }
    bool showsProgress() const;
    // Whether a waveform is being computed for the source.
    bool isLoading(Source source) const { return loading_.contains(source); }

    // ---- commands ----
    // Computes the source's waveform on the alignment pool, unless it is there, on its way, or the
    // source has no file.
    void loadWaveform(Source source);
    // A click on the waveform: clears the selection and moves the player there.
    Q_INVOKABLE void seek(double time);
    // Selects a handle and plays from 1.5 s before it.
    Q_INVOKABLE void select(const harmolade::Handle& handle);
    // Pins a handle's tab time at a recording time (0 at the earliest), replacing the user point on it.
    Q_INVOKABLE void pin(const harmolade::Handle& handle, double time);
    // Pins a handle where the current map puts it.
    Q_INVOKABLE void pinHere(const harmolade::Handle& handle);
    // Removes the user point on a handle, if any.
    Q_INVOKABLE void unpin(const harmolade::Handle& handle);
    // Moves a handle to the nearest attack 15–600 ms away in the direction (−1 or +1) on the shown
    // waveform, else by 10 ms.
    Q_INVOKABLE void nudge(const harmolade::Handle& handle, int direction);
    Q_INVOKABLE void undoLast();
    Q_INVOKABLE void clearAll();
    Q_INVOKABLE void autoSync();
    Q_INVOKABLE void playPause();
    Q_INVOKABLE void done();
    // The one way edits leave the editor: the map before goes on the undo list (50 at most), the new
    // one to the host.
    void apply(std::vector<SyncPoint> points, bool refill, double offset);

    // The editor's keys; true when the key is the editor's (consumed).
    bool handleKey(const SongKey& key) override;

    // The clock's text, through the host's format.
    Q_INVOKABLE QString formatTime(double seconds) const;

    // ---- rules, for tests ----
    // The target of a nudge from recording time `a` over ascending attack times.
    static double nudgeTarget(double a, int direction, const std::vector<double>& attacks);
    // "Bar 12" for bar index 11; "Your sync point" for a handle on no bar.
    static QString titleOf(const Handle& handle);
    // "m:ss.ss" of a recording time, minutes unbounded, "-" before a negative time; never through an
    // integer, so times from other people's files read as they are.
    static QString recordingTimeText(double seconds);

    // ---- for the view ----
    bool isPlaying() const;
    PlaybackClock* clock() const;
    QColor stripColor() const { return color(source_); }
    QList<Handle> handleList() const;
    QList<double> beatList() const;
    QVariant selectedValue() const;
    QString sourceValue() const;
    void setSourceValue(const QString& raw);
    QString sourceTitle() const;
    QString sourceAccessibleName() const;
    QVariantList sourceEntries() const;
    QVariant selectedHandleValue() const;
    bool hasSelectedHandle() const { return selectedHandle().has_value(); }
    bool selectedHandlePinned() const;
    QString handleTitle() const;
    QString handleSubtitle() const;
    QString playSymbol() const;
    QString playName() const;
    bool canUndo() const { return !undo_.empty(); }
    bool canClearAll() const { return !map().points().empty(); }
    QVariantMap texts() const;

signals:
    // The map, the handles, the selection or the undo list changed.
    void changed();
    void isPlayingChanged();
    void waveformChanged();
    void sourceChanged();
    void beatsChanged();
    void viewStartChanged();
    void pointsPerSecondChanged();

private:
    void tabFetched(int showing, std::vector<PlayedBar> bars, std::vector<double> beats);
    void waveformLoaded(int showing, Source source, std::optional<Waveform> waveform);
    void setSelected(std::optional<double> selected);
    double recordingTime(double tabTime) const;

    Inputs inputs_;
    std::vector<TabBar> bars_;
    std::vector<double> beats_;
    Source source_ = Source::mix;
    std::map<Source, SharedWaveform> waveforms_;
    std::set<Source> loading_;
    // Sources whose last load ended without a waveform: the strip area stays empty, not waiting.
    std::set<Source> withoutWaveform_;
    double viewStart_ = 0;
    double pointsPerSecond_ = kInitialZoom;
    std::optional<double> selected_;
    std::vector<TabTimeMap> undo_;
    int showing_ = 0;  // counts appearances; answers for an earlier one are dropped
};

}  // namespace harmolade
