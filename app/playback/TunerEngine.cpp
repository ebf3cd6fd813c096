/*
 * Turns microphone blocks into a steady pitch reading. The capture callback runs the detector on
 * each block and posts the result to this object's thread, where update smooths it over a short
 * history and publishes the frequency. The history, the time of the last clear reading and the
 * published frequency are touched only there, so they need no lock. A clear reading feeds the
 * history; silence or an unclear one empties it only after a while.
 */
#include "app/playback/TunerEngine.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QLoggingCategory>

#include "app/playback/OptionalNumber.h"
#include "app/playback/DeviceCapture.h"
#include "app/shell/Scheduler.h"

namespace harmolade {

namespace {

Q_LOGGING_CATEGORY(logTuner, "org.harmolade.Harmolade.tuner")

// Rounding of the log and of wall-clock seconds (about 1e-7 s apart this century) must not decide
// the edge cases: exactly 80 cents keeps the history, exactly 0.8 s keeps the frequency.
constexpr double kCentsSlack = 1e-9;
constexpr double kClockSlack = 1e-6;

}  // namespace

// scheduler_ is bound to what ownScheduler_ holds, so ownScheduler_ has to be declared before it
// in the class: members are initialized in declaration order.
TunerEngine::TunerEngine(QObject* parent)
    : QObject(parent),
      ownScheduler_(std::make_unique<QtScheduler>()),
      scheduler_(*ownScheduler_),
      capture_(std::make_unique<DeviceCapture>()) {}

TunerEngine::TunerEngine(std::unique_ptr<AudioCapture> capture, Scheduler& scheduler, QObject* parent)
    : QObject(parent), scheduler_(scheduler), capture_(std::move(capture)) {}

TunerEngine::~TunerEngine() {
    // The capture thread posts to this object: it ends before the object does, and what it posted
    // and nobody ran yet goes with the object.
    capture_->stop();
}

void TunerEngine::start() {
    if (running_) return;
    const auto started = capture_->start(kBlockFrames, [this](std::span<const float> block, double sampleRate) {
        const auto reading = read(block, sampleRate);
        // Queued, so update never runs on the capture thread; the reading is captured by value
        // because the block is not needed past this call.
        QMetaObject::invokeMethod(this, [this, reading] { update(reading); }, Qt::QueuedConnection);
    });
    switch (started.outcome) {
    case AudioCapture::Outcome::started: setRunning(true); break;
    // Without a device the tuner just stays stopped, and since running_ is still false, a later
    // start tries again.
    case AudioCapture::Outcome::noDevice: break;
    case AudioCapture::Outcome::permissionDenied:
        if (!permissionDenied_) {
            permissionDenied_ = true;
            emit permissionDeniedChanged();
        }
        break;
    case AudioCapture::Outcome::failed:
        qCWarning(logTuner).noquote() << QString::fromStdString(started.message);
        break;
    }
}

void TunerEngine::stop() {
    if (!running_) return;
    capture_->stop();
    setRunning(false);
}

std::optional<PitchDetector::Reading> TunerEngine::read(std::span<const float> block, double sampleRate) {
    // Written as a negated comparison so that a NaN rate is refused too; infinity needs the second
    // check.
    if (block.empty() || !(sampleRate > 0) || !std::isfinite(sampleRate)) return std::nullopt;
    if (!std::all_of(block.begin(), block.end(), [](float x) { return std::isfinite(x); })) return std::nullopt;
    return PitchDetector::detect(block, static_cast<float>(sampleRate), static_cast<float>(kLowestFrequency),
                                 static_cast<float>(kHighestFrequency));
}

void TunerEngine::update(std::optional<PitchDetector::Reading> reading) {
    const Date now = scheduler_.now();
    if (reading && reading->clarity > kClarity && reading->frequency > 0 && std::isfinite(reading->frequency)) {
        const double f = reading->frequency;
        // Cents compare pitch by ratio: from 440 to 466.16 Hz is about 100 cents, past the limit
        // of 80, so the old note is dropped and the new one shows at once instead of being
        // outvoted in the median.
        if (!recent_.empty() && std::abs(1200 * std::log2(f / recent_.back())) > kJumpCents + kCentsSlack)
            recent_.clear();
        recent_.push_back(f);
        if (recent_.size() > kHistory) recent_.pop_front();
        std::vector<double> sorted(recent_.begin(), recent_.end());
        std::sort(sorted.begin(), sorted.end());
        // The median keeps a single stray reading from moving the display: 110.0, 110.9, 110.2
        // gives 110.2. The list holds at least the value just pushed, so the index is valid.
        setFrequency(sorted[sorted.size() / 2]);  // the upper middle one for an even count
        lastHeard_ = now;
        return;
    }
    // A short gap leaves the last frequency standing, so the display does not flicker between
    // plucks.
    if (!lastHeard_ || now.sinceReferenceDate - lastHeard_->sinceReferenceDate > kSilenceSeconds + kClockSlack) {
        recent_.clear();
        setFrequency(std::nullopt);
    }
}

QVariant TunerEngine::frequencyForViews() const { return toVariant(frequency_); }

void TunerEngine::setFrequency(std::optional<double> frequency) {
    if (frequency == frequency_) return;
    frequency_ = frequency;
    emit frequencyChanged();
}

void TunerEngine::setRunning(bool running) {
    if (running == running_) return;
    running_ = running;
    emit runningChanged();
}

}  // namespace harmolade
