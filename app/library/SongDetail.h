#pragma once
// The state of the library window's detail pane while a song is selected: around the song screen,
// what belongs to the song as a file on this computer. It writes the prepared song as a song file,
// either into the outbox to carry to a phone or where the user saves it, and shows the result in the
// file manager; it reveals the song's folder; and it takes a dropped Guitar Pro file as the song's new
// tab, which the open song screen takes in place. One pane per selected song; a new selection makes
// a new pane. Main thread; the song file is written on the thread pool.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "core/Result.h"
#include "shared/Song.h"

namespace harmolade {

class Analytics;
class FileRevealer;
class SongLibrary;

class SongDetail : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The library window makes the pane of the selected song.")
    Q_PROPERTY(QString songId READ songId CONSTANT)
    Q_PROPERTY(bool canExport READ canExport NOTIFY songChanged)
    Q_PROPERTY(QString songFileName READ songFileNameText NOTIFY songChanged)
    Q_PROPERTY(QStringList songFileNameFilters READ songFileNameFilters CONSTANT)
    // Where the save dialog starts: the song's file name in the user's documents folder, or in the
    // home folder when there is no documents folder.
    Q_PROPERTY(QUrl suggestedSaveFile READ suggestedSaveFile NOTIFY songChanged)
    Q_PROPERTY(QUrl saveFolder READ saveFolder CONSTANT)
    Q_PROPERTY(QString saveButtonText READ saveButtonText CONSTANT)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(double sendProgress READ sendProgress NOTIFY sendProgressChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorMessageChanged)
    Q_PROPERTY(QString sendText READ sendText CONSTANT)
    Q_PROPERTY(QString progressTip READ progressTip CONSTANT)
    Q_PROPERTY(QString songFileMenuText READ songFileMenuText CONSTANT)
    Q_PROPERTY(QString saveText READ saveText CONSTANT)
    Q_PROPERTY(QString showText READ showText CONSTANT)
    // The alert's title: "Something went wrong" for a failure, or the success it reports with a note
    // (a song file saved that no file manager could show).
    Q_PROPERTY(QString errorTitle READ errorTitle NOTIFY errorMessageChanged)

public:
    static constexpr char kFailureTitle[] = "Something went wrong";
    static constexpr char kSavedTitle[] = "Song file saved";

    // Writes the song's folder as a song file at the destination, reporting the part done (0 to 1) on
    // its own thread. SongBundle::write in the application.
    using Writer = std::function<Result<void>(const Song& song, const std::filesystem::path& folder,
                                              const std::filesystem::path& destination,
                                              const std::function<void(double)>& progress)>;

    struct Services {
        SongLibrary& library;
        Analytics& analytics;
        FileRevealer& revealer;  // outlives every pane: a reveal may run after its pane is gone
        Writer writer;
        // The folder sent songs are written to; made when missing.
        std::function<Result<std::filesystem::path>()> outbox;
    };

    SongDetail(Services services, Song song, QObject* parent = nullptr);

    // The writer of the application: SongBundle::write with this application's creator text.
    static Writer songBundleWriter();
    // "Outbox" in the private temporary folder: other users can neither read nor replace what is put
    // there before the file manager shows it.
    static Result<std::filesystem::path> privateOutbox();

    // The default name of the song's file: "<artist> - <title>.harmolade" (the artist left out when
    // absent), every "/" made "-" so the name stays one file in its folder.
    static std::string songFileName(const Song& song);

    QString songId() const;
    const Song& song() const { return song_; }
    // The library's newest value of the same song; the pane's own state stays.
    void setSong(Song song);

    bool canExport() const { return song_.stemsReady; }
    QString songFileNameText() const { return QString::fromStdString(songFileName(song_)); }
    QStringList songFileNameFilters() const;
    QUrl suggestedSaveFile() const;
    static QUrl saveFolder();
    bool sending() const { return sending_; }
    double sendProgress() const { return sendProgress_; }
    QString errorMessage() const { return errorMessage_; }
    bool hasError() const { return !errorMessage_.isEmpty(); }

    QString sendText() const { return QStringLiteral("Send to phone"); }
    QString progressTip() const { return QStringLiteral("Preparing for phone…"); }
    QString songFileMenuText() const { return QStringLiteral("Song File"); }
    QString saveText() const { return QStringLiteral("Save Song File…"); }
    QString showText() const { return QStringLiteral("Show in file manager"); }
    QString saveButtonText() const { return QStringLiteral("Save"); }
    QString errorTitle() const { return errorTitle_; }

    // Writes the song file into the outbox (replacing one of the same name) and shows it in the file
    // manager: there is no wireless hand-over here, so the user carries the file.
    Q_INVOKABLE void sendToPhone();
    // Writes the song file where the save dialog said and shows it.
    Q_INVOKABLE void saveSongFile(const QUrl& destination);
    // The file a save dialog's choice names on this computer, with the song file's extension added
    // when the name lacks it; nothing for an address elsewhere.
    static std::optional<std::filesystem::path> songFileDestination(const QUrl& chosen);
    Q_INVOKABLE void showInFileManager();
    // Files dropped on the pane: the first one, when it is named like a Guitar Pro file, becomes the
    // song's tab on the next turn. False (refused) only for an empty drop.
    Q_INVOKABLE bool dropFiles(const QList<QUrl>& urls);
    // The failure alert closed.
    Q_INVOKABLE void clearError();

    // Checks the file's content and attaches it as the song's tab, replacing any it had.
    // The file's check and copy run on a worker; the future ends once the tab is in or refused.
    QFuture<void> replaceTab(const std::filesystem::path& file);

    // Writes the song file to `destination` on the thread pool, then calls `then` with it on the main
    // thread, even when the pane has gone by then; a failure shows its message instead.
    void exportTo(const std::filesystem::path& destination, std::function<void(const std::filesystem::path&)> then);

signals:
    void songChanged();
    void sendingChanged();
    void sendProgressChanged();
    void errorMessageChanged();

private:
    void setSending(bool sending);
    void setSendProgress(double fraction);
    void setError(const QString& message);
    // An alert with its own title: a failure's, or a success's with a note of what did not work.
    void setAlert(const QString& title, const QString& message);
    // Shows a written song file; says so on the pane, while it lives, when nothing can show it.
    static void revealWritten(QPointer<SongDetail> pane, FileRevealer& revealer, const std::filesystem::path& file);

    Services services_;
    Song song_;
    bool sending_ = false;
    double sendProgress_ = 0;
    QString errorMessage_;
    QString errorTitle_ = QString::fromLatin1(kFailureTitle);
};

}  // namespace harmolade
