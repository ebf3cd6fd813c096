#pragma once
// The transcription queue and the words of every song.
//
// Stand-in until the words store arrives: it keeps a queue that only requests fill, transcribes
// nothing, holds no words, and says that speech transcription is unavailable.

#include <deque>

#include <QFuture>
#include <QList>
#include <QLocale>
#include <QObject>

#include "core/Uuid.h"

namespace harmolade {

class SongLibrary;
struct Song;

class SongWordsStore : public QObject {
    Q_OBJECT

public:
    explicit SongWordsStore(SongLibrary& library, QObject* parent = nullptr);

    // Whether this computer can transcribe speech at all.
    bool isSpeechAvailable() const { return false; }
    // The languages the words can be transcribed in; none while speech is unavailable.
    QFuture<QList<QLocale>> languages() const;

    // The songs waiting for a transcription, next first.
    const std::deque<Uuid>& queue() const { return queue_; }
    // Queues the song first, in the chosen language.
    void transcribe(const Song& song, const QLocale& locale);
    // Moves a waiting song to the front; starts nothing.
    void moveToFront(const Uuid& id);

signals:
    void queueChanged();
    // The words held for the songs changed.
    void wordsChanged();

private:
    [[maybe_unused]] SongLibrary& library_;
    std::deque<Uuid> queue_;
};

}  // namespace harmolade
