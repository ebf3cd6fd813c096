#pragma once
// How long the main thread was kept from its event loop: a 50 ms timer notes by how much each of its
// ticks came late. For tests that must never block the main thread (a sound device going away).

#include <algorithm>

#include <QElapsedTimer>
#include <QTimer>

namespace harmolade::test {

class MainThreadLateness {
public:
    static constexpr int kIntervalMs = 50;
    // What the tests hold the main thread to: no hang. How promptly it answers is a figure the tests
    // print, not a bound, since a busy test machine stretches every wait.
    static constexpr int kHangMs = 1500;

    MainThreadLateness() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kIntervalMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 late = clock_.restart() - kIntervalMs;
            if (late > worst_) worst_ = late;
        });
        clock_.start();
        timer_.start();
    }
    // The longest delay of a tick, in milliseconds, including what is pending now.
    qint64 worstMs() const { return std::max(worst_, clock_.elapsed() - kIntervalMs); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 worst_ = 0;
};

}  // namespace harmolade::test
