#pragma once
// Listens to the input and publishes a steady estimate of the frequency the user plays. The
// capture's own thread runs the pitch detector on each 4,096-frame block and posts the reading to
// the main thread, which smooths it: weak readings are ignored, a jump of more than 80 cents starts
// afresh, the published frequency is the median of the last five readings, and 0.8 s without a
// usable reading clears it. Linux asks no permission first: start() captures at once.

#include <deque>
#include <memory>
#include <optional>
#include <span>

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "app/playback/AudioCapture.h"
#include "core/Date.h"
#include "core/dsp/PitchDetector.h"

namespace harmolade {

class Scheduler;

class TunerEngine : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The tuner sheet owns its engine.")
    Q_PROPERTY(QVariant frequency READ frequencyForViews NOTIFY frequencyChanged)
    Q_PROPERTY(bool permissionDenied READ permissionDenied NOTIFY permissionDeniedChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    static constexpr int kBlockFrames = 4096;
    static constexpr double kLowestFrequency = 60;
    static constexpr double kHighestFrequency = 1200;
    static constexpr double kClarity = 0.85;        // a reading must be clearer than this
    static constexpr double kJumpCents = 80;        // further from the last reading starts afresh
    static constexpr std::size_t kHistory = 5;
    static constexpr double kSilenceSeconds = 0.8;

    // The default input device, with timers of the main thread's event loop.
    explicit TunerEngine(QObject* parent = nullptr);
    TunerEngine(std::unique_ptr<AudioCapture> capture, Scheduler& scheduler, QObject* parent = nullptr);
    ~TunerEngine() override;

    // Starts listening; nothing while listening. No input device leaves the engine idle; a refused
    // device sets permissionDenied.
    Q_INVOKABLE void start();
    // Stops listening; nothing while idle. The frequency keeps its value.
    Q_INVOKABLE void stop();

    // Smooths one reading (or its absence) into the frequency. Main thread.
    void update(std::optional<PitchDetector::Reading> reading);

    // The reading of one captured block; none for silence, no clear period, or samples that are not
    // finite numbers. Any thread.
    static std::optional<PitchDetector::Reading> read(std::span<const float> block, double sampleRate);

    std::optional<double> frequency() const { return frequency_; }
    bool permissionDenied() const { return permissionDenied_; }
    bool running() const { return running_; }
    const std::deque<double>& recent() const { return recent_; }

signals:
    void frequencyChanged();
    void permissionDeniedChanged();
    void runningChanged();

private:
    QVariant frequencyForViews() const;
    void setFrequency(std::optional<double> frequency);
    void setRunning(bool running);

    std::unique_ptr<Scheduler> ownScheduler_;
    Scheduler& scheduler_;
    std::unique_ptr<AudioCapture> capture_;
    std::optional<double> frequency_;
    bool permissionDenied_ = false;
    std::deque<double> recent_;
    std::optional<Date> lastHeard_;  // none: the distant past
    bool running_ = false;
};

}  // namespace harmolade
