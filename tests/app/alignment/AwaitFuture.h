#pragma once
// Waits for a future while the main thread's events run, as continuations on it need.

#include <QFuture>

#include <chrono>

#include <gtest/gtest.h>

#include "tests/support/WaitUntil.h"

namespace harmolade::test {

template <class T>
bool awaitFinished(const QFuture<T>& future) {
    return waitUntil([&] { return future.isFinished(); }, std::chrono::seconds(60));
}

// For a future without a result: it ended, and was not canceled.
inline void awaitDone(const QFuture<void>& future) {
    EXPECT_TRUE(awaitFinished(future)) << "the future never finished";
    EXPECT_FALSE(future.isCanceled());
}

template <class T>
T awaitResult(QFuture<T> future) {
    EXPECT_TRUE(awaitFinished(future)) << "the future never finished";
    EXPECT_FALSE(future.isCanceled());
    return future.result();
}

}  // namespace harmolade::test
