#pragma once
// The application's one way to the notation page: holds the page's state (tracks, selection, editing,
// the picked note, the time map), sends it scripts that call the page's object Melodrasco (held back
// until the page is ready and shown), asks it for bar, beat, onset and section times, and turns the
// messages it posts into state and callbacks. One per open song screen; main thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "app/notation/BarSelection.h"
#include "app/notation/PageHost.h"
#include "app/notation/PickedNote.h"
#include "app/notation/PlayedBar.h"
#include "app/notation/TabSection.h"
#include "app/notation/TrackInfo.h"
#include "core/JsonCoding.h"
#include "core/sync/TabTimeMap.h"

namespace harmolade {

class TabController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A song screen makes its notation controller.")
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString album READ album NOTIFY albumChanged)
    Q_PROPERTY(int barCount READ barCount NOTIFY barCountChanged)
    Q_PROPERTY(bool isEditingNotes READ isEditingNotes WRITE setEditingNotes NOTIFY isEditingNotesChanged)

public:
    using TrackInfo = harmolade::TrackInfo;
    using OnsetsByPart = std::map<QString, std::vector<double>>;

    // A controller on the notation page in a web view, which starts loading at once.
    explicit TabController(QObject* parent = nullptr);
    // A controller on another host (tests).
    explicit TabController(std::unique_ptr<PageHost> host, QObject* parent = nullptr);
    ~TabController() override;

    // ---- published state ----
    const std::vector<TrackInfo>& tracks() const { return tracks_; }
    const std::vector<int>& shownTracks() const { return shownTracks_; }
    const QString& title() const { return title_; }
    const QString& album() const { return album_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    int barCount() const { return barCount_; }
    const std::optional<BarSelection>& selection() const { return selection_; }
    bool isEditingNotes() const { return isEditingNotes_; }
    const std::optional<PickedNote>& pickedNote() const { return pickedNote_; }
    const TabTimeMap& timeMap() const { return timeMap_; }
    std::optional<double> syncAudioTime() const { return syncAudioTime_; }

    // The song screen may mark editing itself before it runs "Melodrasco.setEditing(true)".
    void setEditingNotes(bool editing);
    // Installed whenever the song's sync points or offset change.
    void setTimeMap(TabTimeMap map);
    // Arms a sync tap for this recording time (seconds): the next position the page reports is taken
    // as the tab time heard there. None disarms it.
    void setSyncAudioTime(std::optional<double> audioTime);

    bool isReady() const { return isReady_; }
    const QStringList& pendingScripts() const { return pendingScripts_; }
    PageHost& host() const { return *host_; }

    // ---- callbacks, set by the song screen ----
    std::function<void(const QByteArray& tabFile)> onEdited;
    std::function<void(const QString& action)> onPedal;
    std::function<void(double audioTime)> onSeekRequest;
    std::function<void(double audioTime, double tabTime, std::optional<int> bar)> onSyncTap;
    // Every message of a type the controller does not handle (the note editor's), "type" included.
    std::function<void(const json::Json& message)> onEditorMessage;

    // ---- scripts ----
    // Evaluates at once when the page is ready and shown, else queues in call order.
    void run(const QString& script);
    // The play position as a recording time (seconds); dropped, never queued, unless ready and shown.
    void setTime(double audioTime);
    void setPlaying(bool playing);
    // Sets isEditingNotes (turning it off clears the picked note first), then runs the script.
    void setEditing(bool editing);
    void select(std::optional<BarSelection> bars);
    void setTricky(const std::vector<BarSelection>& ranges);
    // A count-in beat, true on the first; dropped unless ready and shown.
    void pulse(bool firstBeat);

    // ---- queries: empty results when the page is not ready, not shown, has no tracks or answers wrongly ----
    QFuture<std::vector<double>> beatTimes();
    // Note onsets per part ("guitar", "bass", "drums", "keys", "vocals") up to `limit` tab seconds.
    QFuture<OnsetsByPart> noteOnsets(double limit);
    QFuture<std::vector<PlayedBar>> barTimes();
    QFuture<std::vector<TabSection>> sections();
    // The value of a script, or an invalid QVariant when the page is not ready or shown, or the script fails.
    QFuture<QVariant> evaluate(const QString& script);

    // ---- from the host ----
    // One message the page posted, as JSON text.
    void receivePageMessage(QByteArrayView text);
    // The page's view entered a window: queued scripts go out if the page is ready.
    void pageEnteredWindow();

signals:
    void tracksChanged();
    void shownTracksChanged();
    void titleChanged();
    void albumChanged();
    void errorMessageChanged();
    // The page drew a tab it was given.
    void tabLoaded();
    // The page could not read or draw the tab it was given (errorMessage says why); sent for every
    // failure, also one whose message is already shown.
    void tabFailed();
    void barCountChanged();
    void selectionChanged();
    void isEditingNotesChanged();
    void pickedNoteChanged();
    void timeMapChanged();
    void syncAudioTimeChanged();

private:
    bool canDeliver() const;
    void deliverPendingScripts();
    // Evaluates "JSON.stringify(" + expression + ")" and hands `read` the parsed answer, or nothing.
    template <class T>
    QFuture<T> query(const QString& expression, std::function<T(const json::Json&)> read);

    void handleLoaded(const json::Json& message);
    void handleRendered(const json::Json& message);
    void handleSeek(const json::Json& message);

    void setTracks(std::vector<TrackInfo> tracks);
    void setTitle(QString title);
    void setAlbum(QString album);
    void setErrorMessage(std::optional<QString> message);
    void setBarCount(int count);
    void setSelection(std::optional<BarSelection> selection);
    void setPickedNote(std::optional<PickedNote> note);

    std::unique_ptr<PageHost> host_;
    std::vector<TrackInfo> tracks_;
    std::vector<int> shownTracks_;
    QString title_;
    QString album_;
    std::optional<QString> errorMessage_;
    int barCount_ = 0;
    std::optional<BarSelection> selection_;
    bool isEditingNotes_ = false;
    std::optional<PickedNote> pickedNote_;
    TabTimeMap timeMap_;
    std::optional<double> syncAudioTime_;
    bool isReady_ = false;
    QStringList pendingScripts_;
};

}  // namespace harmolade
