#pragma once
// The speed trainer's settings, "trainer.*": the sheet writes them, the song screen reads them.

#include "app/playback/SpeedTrainer.h"
#include "app/shell/Settings.h"

namespace harmolade {

inline const SettingKey<bool> trainerOn{"trainer.on", false};
inline const SettingKey<double> trainerStart{"trainer.start", 0.6};
inline const SettingKey<double> trainerEnd{"trainer.end", 1.0};
inline const SettingKey<double> trainerStep{"trainer.step", 0.05};
inline const SettingKey<int> trainerEvery{"trainer.every", 2};

// The stored plan; a value of another type or outside its stepper's range reads as its default.
SpeedTrainer readSpeedTrainer(const Settings& settings);
// True for the keys above.
bool isTrainerSetting(const QString& key);

}  // namespace harmolade
