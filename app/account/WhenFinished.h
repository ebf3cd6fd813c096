#pragma once
// Runs a handler on `context`'s thread once a future has finished (with a result or cancelled), for as
// long as `context` lives: the watcher is its child, so a closed screen or a deleted store never hears
// back from work it started.

#include <utility>

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>

namespace harmolade {

// `handler(const QFuture<T>&)`; the future may be cancelled, so check resultCount() or isCanceled().
template <class T, class Handler>
void whenFinished(const QFuture<T>& future, QObject* context, Handler handler) {
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, guard = QPointer<QObject>(context), handler = std::move(handler)]() mutable {
                         watcher->deleteLater();
                         if (guard) handler(watcher->future());
                     });
    watcher->setFuture(future);
}

// Cancels `inner` when `outer` is cancelled, so a caller who gives up on a call also stops the request
// underneath it.
template <class Outer, class Inner>
void cancelWith(const QFuture<Outer>& outer, QFuture<Inner> inner, QObject* context) {
    auto* watcher = new QFutureWatcher<Outer>(context);
    QObject::connect(watcher, &QFutureWatcherBase::canceled, context, [inner]() mutable { inner.cancel(); });
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
    watcher->setFuture(outer);
}

}  // namespace harmolade
