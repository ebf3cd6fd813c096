#include "shared/sources/SourcePause.h"

#include <functional>
#include <memory>
#include <optional>

#include <QPromise>
#include <QTimer>

namespace harmolade::sourcing {

namespace {

struct Pause {
    QPromise<bool> promise;
    QTimer* timer = nullptr;  // deleted once the pause ended
    std::optional<std::stop_callback<std::function<void()>>> onStop;
    bool ended = false;

    // On the timer's thread.
    void end(bool slept) {
        if (ended) return;
        ended = true;
        onStop.reset();  // waits for a stop in progress on another thread, which still sees the timer
        timer->stop();
        timer->deleteLater();
        promise.addResult(slept);
        promise.finish();
    }
};

}  // namespace

QFuture<bool> pause(std::chrono::milliseconds duration, std::stop_token stop) {
    auto state = std::make_shared<Pause>();
    state->promise.start();
    QFuture<bool> future = state->promise.future();
    if (stop.stop_requested()) {
        state->promise.addResult(false);
        state->promise.finish();
        return future;
    }
    state->timer = new QTimer;
    state->timer->setSingleShot(true);
    QObject::connect(state->timer, &QTimer::timeout, state->timer, [state] { state->end(true); });
    const std::weak_ptr<Pause> weak = state;
    QTimer* timer = state->timer;
    state->onStop.emplace(std::move(stop), std::function<void()>([timer, weak] {
                              // Queued: the stop may come from another thread.
                              QMetaObject::invokeMethod(
                                  timer, [weak] {
                                      if (auto pausing = weak.lock()) pausing->end(false);
                                  },
                                  Qt::QueuedConnection);
                          }));
    if (!state->ended) state->timer->start(duration);
    return future;
}

}  // namespace harmolade::sourcing
