#pragma once
// Runs one piece of work after a quiet period; starting again drops the waiting work and restarts
// the period. Tests drive a hand-held clock instead of waiting.

#include <chrono>
#include <functional>

#include <QTimer>

namespace harmolade {

class DebounceTimer {
public:
    virtual ~DebounceTimer() = default;
    virtual void restart(std::chrono::milliseconds delay, std::function<void()> work) = 0;
};

// On the main thread's event loop.
class QtDebounceTimer final : public DebounceTimer {
public:
    QtDebounceTimer();
    void restart(std::chrono::milliseconds delay, std::function<void()> work) override;

private:
    QTimer timer_;
    std::function<void()> work_;
};

}  // namespace harmolade
