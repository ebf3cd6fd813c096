/*
 * Builds the speed trainer's plan from the stored settings, checking each value on its own so that
 * one bad entry falls back to its default and leaves the others as stored.
 */
#include "app/playback/TrainerSettings.h"

namespace harmolade {

namespace {

double readSpeed(const Settings& settings, const SettingKey<double>& key, const SpeedTrainer::Range& range) {
    const double value = settings.value(key);
    return range.contains(value) ? value : key.defaultValue;
}

}  // namespace

SpeedTrainer readSpeedTrainer(const Settings& settings) {
    SpeedTrainer plan;
    plan.start = readSpeed(settings, trainerStart, SpeedTrainer::kStartRange);
    plan.end = readSpeed(settings, trainerEnd, SpeedTrainer::kEndRange);
    plan.step = readSpeed(settings, trainerStep, SpeedTrainer::kStepRange);
    const int every = settings.value(trainerEvery);
    plan.every = every >= SpeedTrainer::kFewestEvery && every <= SpeedTrainer::kMostEvery ? every : trainerEvery.defaultValue;
    return plan;
}

// Matches by prefix, so trainer.on counts too, although readSpeedTrainer does not read it.
bool isTrainerSetting(const QString& key) { return key.startsWith(QLatin1String("trainer.")); }

}  // namespace harmolade
