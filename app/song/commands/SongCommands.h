#pragma once
// What a song screen can do right now, for the "Song" menu: flags to show and actions to run. The
// screen rebuilds it whenever what it reflects changes; it is never stored. An absent optional action
// is an operation the screen does not offer at the moment, and its menu item is disabled.

#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include <QString>

#include "app/input/SongKey.h"

namespace harmolade {

struct SongCommands {
    using Action = std::function<void()>;
    using OptionalAction = std::optional<Action>;

    bool isPlaying = false;
    Action playPause;
    std::function<void(const SongKey&)> press;
    QString part;
    bool isPartMuted = false;
    Action toggleMutePart;
    bool isLooping = false;
    Action toggleLoop;
    Action markTricky;
    int speed = 100;
    std::function<void(int)> setSpeed;
    int semitones = 0;
    std::function<void(int)> setSemitones;
    OptionalAction showSections;
    OptionalAction showPractice;
    Action showSpeedTrainer;
    Action showTuner;
    OptionalAction startSync;
    OptionalAction lineUpOnWaveform;
    OptionalAction fixNotes;
    bool isFixingNotes = false;
    OptionalAction changeTab;
    OptionalAction showTab;
    OptionalAction showChords;
    OptionalAction showWords;
    OptionalAction toggleFullScreen;
    bool isFullScreen = false;

    // A rate in percent: times 100, to the nearest whole number, halves away from zero.
    static int speedPercent(float rate) { return static_cast<int>(std::lround(static_cast<double>(rate) * 100.0)); }
    // The display name of the instrument a "player.instrument" value names; "Guitar" for any other.
    static QString partName(const std::string& instrument);
};

}  // namespace harmolade
