/*
 * Runs the steps as a chain in which each wait is a QFutureWatcher tied to the generation it was
 * started in. cancel() raises generation_, so a wait that ends later finds a different number and
 * starts nothing more. steps_ is kept, so run() can go through the same steps again.
 */
#include "app/application/StartupSequence.h"

#include <QFutureWatcher>

namespace harmolade {

StartupSequence::StartupSequence(Steps steps, QObject* parent) : QObject(parent), steps_(std::move(steps)) {}

void StartupSequence::run() {
    cancel();
    setRunning(true);
    steps_.startSync();
    after(steps_.seedTutorial(), [this] {
        steps_.resumePending();
        after(steps_.backfill(), [this] {
            setRunning(false);
            emit finished();
        });
    });
}

void StartupSequence::cancel() {
    ++generation_;
    if (waiting_.isValid() && !waiting_.isFinished()) waiting_.cancel();
    waiting_ = QFuture<void>();
    setRunning(false);
}

void StartupSequence::after(QFuture<void> future, std::function<void()> next) {
    waiting_ = future;
    const unsigned generation = generation_;
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, generation, next = std::move(next)] {
        watcher->deleteLater();
        // A cancelled future also reports finished, so this comparison, not the future's state, is
        // what stops a replaced run.
        if (generation == generation_) next();
    });
    watcher->setFuture(future);
}

void StartupSequence::setRunning(bool running) {
    if (running_ == running) return;
    running_ = running;
    emit runningChanged();
}

}  // namespace harmolade
