#pragma once
// Waits for a future while the main thread's events run, as continuations on it need.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>

#include <gtest/gtest.h>

namespace harmolade::test {

template <class T>
bool awaitFinished(const QFuture<T>& future, int milliseconds = 60000) {
    QDeadlineTimer deadline(milliseconds);
    while (!future.isFinished() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.isFinished();
}

template <class T>
T awaitResult(QFuture<T> future) {
    EXPECT_TRUE(awaitFinished(future)) << "the future never finished";
    EXPECT_FALSE(future.isCanceled());
    return future.result();
}

}  // namespace harmolade::test
