#include "app/shell/LongWork.h"

#include <algorithm>

#include <QCoreApplication>
#include <QThread>

namespace harmolade {

namespace {

void waitForLongWork() { longWorkPool().waitForDone(); }

QThreadPool* makeLongWorkPool() {
    auto* pool = new QThreadPool;
    pool->setObjectName(QStringLiteral("long work"));
    // At least two, so that one job waiting on a disk or a lock never holds every other.
    pool->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    // Jobs report to objects of the main thread: they end while the application object still exists.
    qAddPostRoutine(&waitForLongWork);
    return pool;
}

}  // namespace

QThreadPool& longWorkPool() {
    // Never destroyed: a job may still be finishing while static objects go at the process's end.
    static QThreadPool* const pool = makeLongWorkPool();
    return *pool;
}

LongWorkDrain::~LongWorkDrain() { waitForLongWork(); }

}  // namespace harmolade
