#pragma once
// Starts work that may run for minutes (a separation, an analysis) on the global thread pool without
// keeping shorter work waiting behind it: while it runs, the pool may start one thread more.

#include <utility>

#include <QThreadPool>

namespace harmolade {

template <class Work>
void startLongWork(Work work) {
    QThreadPool::globalInstance()->start([work = std::move(work)]() mutable {
        QThreadPool::globalInstance()->releaseThread();
        work();
        QThreadPool::globalInstance()->reserveThread();
    });
}

}  // namespace harmolade
