/*
 * Picks the one status text of a song by the first rule that matches: the queue's entry, then a
 * song that is only a video, then missing stems, then a missing tab.
 */
#include "app/library/StatusLine.h"

#include <algorithm>
#include <cmath>

namespace harmolade {

namespace {

const QString kGettingReady = QStringLiteral("Getting ready…");

}  // namespace

QString gettingReadyText(double fraction) {
    // Not a number is caught first because std::clamp would let it through, and converting it to
    // int is undefined.
    const double done = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    return kGettingReady + QLatin1Char(' ') + QString::number(static_cast<int>(std::trunc(done * 100))) +
           QLatin1Char('%');
}

std::optional<QString> statusLine(const Song& song, const std::map<Uuid, SongPreparer::Status>& status) {
    if (const auto entry = status.find(song.id); entry != status.end()) {
        switch (entry->second.kind) {
        case SongPreparer::Status::Kind::running: return gettingReadyText(entry->second.fraction);
        case SongPreparer::Status::Kind::failed: return QStringLiteral("Couldn't get ready");
        case SongPreparer::Status::Kind::queued: return kGettingReady;
        }
    }
    // Tested before the stems, so that a video without an audio file doesn't read as getting
    // ready.
    const bool videoOnly = song.audioFileName.empty() && song.youtubeID.has_value();
    if (videoOnly) return song.tabFileName ? QStringLiteral("YouTube video") : QStringLiteral("YouTube video · No tab yet");
    if (!song.stemsReady) return kGettingReady;
    if (!song.tabFileName) return QStringLiteral("No tab yet");
    return std::nullopt;
}

}  // namespace harmolade
