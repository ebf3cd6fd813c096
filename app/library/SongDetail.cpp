#include "app/library/SongDetail.h"

#include <system_error>

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "app/account/Analytics.h"
#include "app/library/FileRevealer.h"
#include "app/shell/LongWork.h"
#include "app/shell/SongLibrary.h"
#include "shared/AppPaths.h"
#include "shared/BundledSong.h"
#include "shared/DocumentTypes.h"
#include "shared/GuitarProFile.h"
#include "shared/songfile/SongBundle.h"

namespace harmolade {

namespace fs = std::filesystem;

namespace {

fs::path localPath(const QUrl& url) { return fs::path(url.toLocalFile().toStdString()); }

// Runs on the main thread's next turn, for as long as the application lives.
template <class F>
void onMainThread(F work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

}  // namespace

SongDetail::SongDetail(Services services, Song song, QObject* parent)
    : QObject(parent), services_(std::move(services)), song_(std::move(song)) {}

SongDetail::Writer SongDetail::songBundleWriter() {
    // The creator text reads the application object, so it is taken here on the main thread.
    return [creator = SongBundle::createdBy()](const Song& song, const fs::path& folder, const fs::path& destination,
                                              const std::function<void(double)>& progress) {
        // A file still being written as the application quits is given up, as its pane may be gone.
        return SongBundle::write(BundledSongRecord(song), folder, destination, creator, progress, nullptr, quittingToken());
    };
}

Result<fs::path> SongDetail::privateOutbox() {
    auto temporary = paths::privateTemporaryFolder();
    if (!temporary) return temporary.error();
    const fs::path outbox = *temporary / "Outbox";
    std::error_code ec;
    fs::create_directories(outbox, ec);  // a failure shows as the writer's
    return outbox;
}

std::string SongDetail::songFileName(const Song& song) {
    std::string name = song.artist ? *song.artist + " - " + song.title : song.title;
    for (char& c : name)
        // A NUL would cut the name short where the file system reads it.
        if (c == '/' || c == '\0') c = '-';
    return name + "." + SongBundle::fileExtension;
}

QString SongDetail::songId() const { return QString::fromStdString(song_.id.toString()); }

void SongDetail::setSong(Song song) {
    if (song == song_) return;
    song_ = std::move(song);
    emit songChanged();
}

QStringList SongDetail::songFileNameFilters() const { return harmolade::songFileNameFilters(); }

QUrl SongDetail::saveFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    std::error_code ec;
    if (!documents.isEmpty() && fs::is_directory(fs::path(documents.toStdString()), ec)) return QUrl::fromLocalFile(documents);
    return QUrl::fromLocalFile(QDir::homePath());
}

QUrl SongDetail::suggestedSaveFile() const {
    const fs::path folder = localPath(saveFolder());
    return QUrl::fromLocalFile(QString::fromStdString((folder / songFileName(song_)).string()));
}

void SongDetail::sendToPhone() {
    const auto outbox = services_.outbox ? services_.outbox() : privateOutbox();
    if (!outbox) {
        setError(QString::fromStdString(outbox.error().message));
        return;
    }
    FileRevealer& revealer = services_.revealer;
    exportTo(*outbox / songFileName(song_), [&revealer, guard = QPointer<SongDetail>(this)](const fs::path& written) {
        revealWritten(guard, revealer, written);
    });
}

std::optional<fs::path> SongDetail::songFileDestination(const QUrl& chosen) {
    fs::path file;
    if (chosen.isLocalFile())
        file = localPath(chosen);
    else if (chosen.scheme().isEmpty() && chosen.path().startsWith(QLatin1Char('/')))
        // Qt Quick's own save dialog hands a typed name back as a bare path in its folder.
        file = fs::path(chosen.path().toStdString());
    else
        return std::nullopt;
    if (!file.has_filename()) return std::nullopt;
    // The dialog's only type is the song file: a name typed without its extension gets it.
    const std::string extension = std::string(".") + SongBundle::fileExtension;
    if (QString::fromStdString(file.extension().string()).compare(QString::fromStdString(extension), Qt::CaseInsensitive) != 0)
        file += extension;
    return file;
}

void SongDetail::saveSongFile(const QUrl& destination) {
    const auto file = songFileDestination(destination);
    if (!file) {
        setError(QStringLiteral("Song files can only be saved in a folder on this computer."));
        return;
    }
    FileRevealer& revealer = services_.revealer;
    exportTo(*file, [&revealer, guard = QPointer<SongDetail>(this)](const fs::path& written) {
        revealWritten(guard, revealer, written);
    });
}

void SongDetail::revealWritten(QPointer<SongDetail> pane, FileRevealer& revealer, const fs::path& file) {
    revealer.reveal(file, [pane, file] {
        // The file is written: only showing it failed, which the alert notes under the success.
        if (pane)
            pane->setAlert(QString::fromLatin1(kSavedTitle),
                          QStringLiteral("The song file is saved as “%1”, but no file manager could show it.")
                              .arg(QString::fromStdString(file.string())));
    });
}

void SongDetail::showInFileManager() {
    services_.revealer.reveal(services_.library.folder(song_.id), [guard = QPointer<SongDetail>(this)] {
        if (guard) guard->setError(QStringLiteral("No file manager could show the song's folder."));
    });
}

bool SongDetail::dropFiles(const QList<QUrl>& urls) {
    if (urls.isEmpty()) return false;
    const QUrl& first = urls.front();  // only the first item counts
    if (!first.isLocalFile()) return true;
    const fs::path file = localPath(first);
    const QString extension = QString::fromStdString(file.extension().string()).mid(1).toLower();
    if (!guitarProExtensions().contains(extension)) return true;
    QTimer::singleShot(0, this, [this, file] { replaceTab(file); });
    return true;
}

void SongDetail::clearError() { setError(QString()); }

QFuture<void> SongDetail::replaceTab(const fs::path& file) {
    // A zip is read whole to tell whether it is a tab: on a worker, as is the attachment's copy.
    return QtConcurrent::run(&longWorkPool(), [file] { return isGuitarPro(file); })
        .then(this,
              [this, file](bool isTab) -> QFuture<void> {
                  if (!isTab) {
                      setError(QStringLiteral("That isn't a Guitar Pro file."));
                      return QtFuture::makeReadyFuture();
                  }
                  const bool replaced = song_.tabFileName.has_value();
                  const Song current = services_.library.song(song_.id).value_or(song_);
                  return services_.library.attachTab(file, current).then(this, [this, replaced](const Result<Song>& attached) {
                      if (!attached) {
                          setError(QString::fromStdString(attached.error().message));
                          return;
                      }
                      // The song screen takes the new tab in place, as the library says it is attached.
                      services_.analytics.capture(AnalyticsEvent::tabAttached,
                                                  {{"source", std::string("file")}, {"replaced", replaced}});
                  });
              })
        .unwrap();
}

void SongDetail::exportTo(const fs::path& destination, std::function<void(const fs::path&)> then) {
    const Song song = services_.library.song(song_.id).value_or(song_);
    const fs::path folder = services_.library.folder(song.id);
    setSending(true);
    setSendProgress(0);

    QPointer<SongDetail> guard(this);
    const Writer writer = services_.writer ? services_.writer : songBundleWriter();
    (void)QtConcurrent::run(&longWorkPool(), [=, then = std::move(then)] {
        const auto progress = [guard](double fraction) {
            onMainThread([guard, fraction] {
                if (guard) guard->setSendProgress(fraction);
            });
        };
        const Result<void> written = writer(song, folder, destination, progress);
        onMainThread([guard, written, then, destination] {
            if (guard) {
                guard->setSending(false);
                if (!written) guard->setError(QString::fromStdString(written.error().message));
            }
            // The file manager shows a finished file even when its pane has closed meanwhile.
            if (written && then) then(destination);
        });
    });
}

void SongDetail::setSending(bool sending) {
    if (sending_ == sending) return;
    sending_ = sending;
    emit sendingChanged();
}

void SongDetail::setSendProgress(double fraction) {
    if (sendProgress_ == fraction) return;
    sendProgress_ = fraction;
    emit sendProgressChanged();
}

void SongDetail::setError(const QString& message) { setAlert(QString::fromLatin1(kFailureTitle), message); }

void SongDetail::setAlert(const QString& title, const QString& message) {
    if (errorMessage_ == message && errorTitle_ == title) return;
    errorMessage_ = message;
    // A cleared alert keeps its last title: the closing dialog still shows it.
    if (!message.isEmpty()) errorTitle_ = title;
    emit errorMessageChanged();
}

}  // namespace harmolade
