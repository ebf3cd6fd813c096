#pragma once
// Which files are audio files, by the desktop's MIME database: a file whose extension's type is, or
// inherits, an "audio/" type. The file itself is never read.

#include <QString>
#include <QStringList>
#include <QUrl>

namespace harmolade {

// A local file (by address) whose extension names an audio type.
bool isAudioFile(const QUrl& url);

// One name filter for a file dialog with the extensions of every audio type the database knows, in
// small and capital letters: "Audio files (*.aac *.flac … *.AAC *.FLAC …)".
QStringList audioNameFilters();

}  // namespace harmolade
