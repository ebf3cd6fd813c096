#pragma once
// The intake of the files handed to the application that are not audio files. Song files are
// installed strictly one after another, each shown as a row while it waits and runs; a Guitar Pro
// file becomes the arriving tab, which waits until the user names its song. Also holds the last
// failure for the user and the song the library window is to open next. Main thread.

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QFuture>
#include <QPromise>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "app/preparation/ArrivingTab.h"
#include "app/preparation/IncomingSongFiles.h"
#include "core/Result.h"
#include "core/Uuid.h"
#include "shared/Song.h"

namespace harmolade {

class Analytics;
class Catalog;
class Scheduler;
class Settings;
class SongLibrary;

class SongImporter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the one importer.")
    Q_PROPERTY(harmolade::IncomingSongFiles* incoming READ incomingRows CONSTANT)
    Q_PROPERTY(QString failure READ failureText NOTIFY failureChanged)
    Q_PROPERTY(QString failureTitle READ failureTitle NOTIFY failureChanged)
    Q_PROPERTY(QString songToOpenID READ songToOpenID NOTIFY songToOpenChanged)
    Q_PROPERTY(bool hasArrivingTab READ hasArrivingTab NOTIFY arrivingTabChanged)

public:
    // A song file being installed: one row of the library list while it lasts.
    using Incoming = IncomingSongFiles::Incoming;

    static constexpr const char* kNewerFormat =
        "This song needs a newer Harmolade. Update the app, then open the file again.";
    static constexpr const char* kNotOpened = "This song file couldn't be opened. Try sending it from your computer again.";
    static constexpr const char* kNotATab = "That isn't a Guitar Pro file. Pick a version marked Guitar Pro.";

    // A file refused since the alert was last closed: its name (empty where the user gave none, as for
    // the waiting tab's copy), why, and whether it came as a tab.
    struct Refusal {
        std::string file;
        std::string reason;
        bool tab = false;
        bool operator==(const Refusal&) const = default;
    };

    // Without a catalogue, installed recordings are not reported.
    SongImporter(SongLibrary& library, Settings& settings, Scheduler& scheduler, Analytics& analytics,
                 Catalog* catalog = nullptr, QObject* parent = nullptr);

    // A Guitar Pro file (by its extension, in any case) arrives as a tab; a song file joins the
    // installations; any other address is ignored.
    void handle(const QUrl& url);

    // Keeps a private copy of a Guitar Pro file as the arriving tab, suggesting the song a tab is
    // expected for; a file that is not a tab sets `failure` and leaves a waiting tab as it is. The file
    // is checked and copied on a worker, after the tabs handed over before it; the future ends once
    // the outcome is in.
    QFuture<void> receiveTab(const std::filesystem::path& file);
    // Attaches the waiting tab to the song and asks for the song to be opened; `source` is reported
    // with the event ("safari_download" for the suggested song, "file" for a picked one). The future
    // ends once the tab is attached or the failure is set.
    QFuture<void> acceptArrivingTab(const Song& song, const std::string& source);
    // Drops the waiting tab and its copy; the expectation stays.
    void dismissArrivingTab();

    const std::vector<Incoming>& incoming() const { return incoming_.rows(); }
    IncomingSongFiles* incomingRows() { return &incoming_; }
    // True while installations are waiting or running.
    bool isBusy() const { return running_ || !waiting_.empty(); }

    // The alert's text: one line for each refused file, naming it; nothing while none was refused.
    std::optional<std::string> failure() const;
    QString failureText() const;
    // The alert's title: "Couldn't add the tab" for tabs, "Couldn't add the song" for song files.
    QString failureTitle() const;
    // The window's alert closed.
    Q_INVOKABLE void clearFailure();

    // The song the window should show. When it shows it already, it opens it afresh, unless the song
    // only got a new tab, which its open screen takes in place (keeping its speed, pitch, loop and mix).
    const std::optional<Song>& songToOpen() const { return songToOpen_; }
    void setSongToOpen(std::optional<Song> song, bool afreshWhenShown = true);
    bool songToOpenAfreshWhenShown() const { return songToOpenAfresh_; }
    QString songToOpenID() const;

    const std::optional<ArrivingTab>& arrivingTab() const { return arrivingTab_; }
    bool hasArrivingTab() const { return arrivingTab_.has_value(); }

signals:
    void failureChanged();
    void songToOpenChanged();
    void arrivingTabChanged();

private:
    struct Waiting {
        Uuid row;
        std::filesystem::path file;
    };

    // Joins the refusals the alert shows (or shows once it opens).
    void refuse(Refusal refusal);
    void startNext();
    void importEnded(const Waiting& file, const std::set<Uuid>& before, const Result<Song>& result);
    void reportRecording(const Song& song);
    void tabReceived(const std::filesystem::path& file, const Result<std::filesystem::path>& copy,
                     const std::optional<Uuid>& expected);
    void receiveNextTab();

    SongLibrary& library_;
    Settings& settings_;
    Scheduler& scheduler_;
    Analytics& analytics_;
    Catalog* catalog_;

    IncomingSongFiles incoming_;
    std::deque<Waiting> waiting_;
    bool running_ = false;
    std::vector<Refusal> refusals_;
    std::optional<Song> songToOpen_;
    bool songToOpenAfresh_ = true;
    std::optional<ArrivingTab> arrivingTab_;
    // Tabs handed over and not yet checked and copied, one at a time in the order they came. A queue,
    // not a chain of futures: Qt 6.4 starts a continuation early once the last handle to its parent
    // (a continuation run on this object) goes, and the copies overtook one another.
    struct ArrivingFile {
        std::filesystem::path file;
        std::optional<Uuid> expected;
        std::shared_ptr<QPromise<void>> received;
    };
    std::deque<ArrivingFile> arrivingFiles_;
    bool receivingTab_ = false;
};

}  // namespace harmolade
