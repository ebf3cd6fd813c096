#pragma once
// What reads the song screen's keys: implemented by a QObject that lists it in Q_INTERFACES, so
// that a SongKeyMonitor can hold it weakly.

#include <QObject>

#include "app/input/SongKey.h"

namespace harmolade {

class SongKeyHandler {
public:
    virtual ~SongKeyHandler() = default;
    // True when the key was handled: it then reaches no shortcut and no focused item.
    virtual bool handleKey(const SongKey& key) = 0;
};

}  // namespace harmolade

#define HarmoladeSongKeyHandler_iid "org.harmolade.Harmolade.SongKeyHandler"
Q_DECLARE_INTERFACE(harmolade::SongKeyHandler, HarmoladeSongKeyHandler_iid)
