/*
 * Waits by polling: each round handles pending Qt events, sleeps briefly, and checks the condition
 * or the deadline again.
 */
#include "tests/support/WaitUntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace harmolade::test {

namespace {

void runEventsOnce() {
    // Only the application's own thread may handle its events here; on another thread, or without
    // an application, a round is just the sleep.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Objects given to deleteLater() go too, as they would in the running event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QThread::msleep(1);
}

}  // namespace

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        // Checked after the condition, so a condition that already holds succeeds even with a zero
        // timeout.
        if (deadline.hasExpired()) return false;
        runEventsOnce();
    }
    return true;
}

void spinEvents(std::chrono::milliseconds duration) {
    QDeadlineTimer deadline(duration);
    // Runs at least one round, even for a zero duration.
    do runEventsOnce();
    while (!deadline.hasExpired());
}

}  // namespace harmolade::test
