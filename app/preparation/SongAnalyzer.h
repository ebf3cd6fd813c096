#pragma once
// The analysis queue: beats, downbeats and chords of every song with a recording, one at a time.
//
// Stand-in until the analysis queue arrives: it holds its library and preparer and does nothing.

#include <QObject>

namespace harmolade {

class SongLibrary;
class SongPreparer;

class SongAnalyzer : public QObject {
    Q_OBJECT

public:
    SongAnalyzer(SongLibrary& library, SongPreparer& preparer, QObject* parent = nullptr)
        : QObject(parent), library_(library), preparer_(preparer) {}

private:
    [[maybe_unused]] SongLibrary& library_;
    [[maybe_unused]] SongPreparer& preparer_;
};

}  // namespace harmolade
