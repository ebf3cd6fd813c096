#include "app/alignment/AlignmentPool.h"

#include <algorithm>

#include <QThread>
#include <QThreadPool>

namespace harmolade {

namespace {

QThreadPool* makePool() {
    auto* pool = new QThreadPool;
    // Two songs' files at a time at most: each load is one sequential read of a file.
    pool->setMaxThreadCount(std::max(1, std::min(2, QThread::idealThreadCount())));
    pool->setObjectName(QStringLiteral("alignment"));
    return pool;
}

}  // namespace

QThreadPool& alignmentPool() {
    // Never destroyed: its jobs may still be reading when the application quits, and nothing waits
    // for them.
    static QThreadPool* const pool = makePool();
    return *pool;
}

}  // namespace harmolade
