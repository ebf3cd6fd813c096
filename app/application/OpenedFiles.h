#pragma once
// Files and addresses opened with the application: from the command line, from a second start of
// the application, from the desktop. An audio file becomes a new song that the library window opens,
// or the window says why it could not; everything else goes to the song-file and tab intake, which
// takes what it knows and ignores the rest.
// An opened address is only ever routed; nothing here opens or runs it.

#include <filesystem>
#include <functional>
#include <optional>

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "core/Result.h"
#include "shared/AudioFileTypes.h"
#include "shared/Song.h"

namespace harmolade::openedFiles {

struct Routes {
    // Adds an audio file as a new song ("file" as its source); the future ends with the song or why not.
    std::function<QFuture<Result<Song>>(const std::filesystem::path&)> addAudioFile;
    // Asks the library window to open a song.
    std::function<void(const Song&)> open;
    // Everything that is not an audio file.
    std::function<void(const QUrl&)> handOver;
    // Shows why an audio file could not be added, as adding one in the window does.
    std::function<void(const QString& message)> refused;
};

// A local file whose extension's type is, or inherits, an audio type. The file itself is not read.
using harmolade::isAudioFile;

// An added song is opened on `context`'s thread once it is added, unless `context` has gone.
void route(const QUrl& url, const Routes& routes, QObject* context);
// The addresses of one opening, in order. Of the audio files among them only the last one added
// opens, once every one of them has ended: the window shows one new song, and builds no screens
// for songs it would replace at once.
void route(const QList<QUrl>& urls, const Routes& routes, QObject* context);

// Command-line arguments as addresses: "file:" and "scheme://" arguments as they are, anything else
// a path made absolute against the working folder.
QList<QUrl> urlsFromArguments(const QStringList& arguments, const QString& workingFolder);

}  // namespace harmolade::openedFiles
