#pragma once
// The transcription queue and the words of every song.
//
// Stand-in until the words store arrives: it holds its library and does nothing.

#include <QObject>

namespace harmolade {

class SongLibrary;

class SongWordsStore : public QObject {
    Q_OBJECT

public:
    explicit SongWordsStore(SongLibrary& library, QObject* parent = nullptr) : QObject(parent), library_(library) {}

private:
    [[maybe_unused]] SongLibrary& library_;
};

}  // namespace harmolade
