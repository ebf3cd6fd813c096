#pragma once
// The work that runs when the library window's content is first shown, strictly in order, each step
// finished before the next: the library sync starts, the tutorial songs are seeded, every song that
// still needs stems is queued, and missing song metadata is looked up. It belongs to the window's
// content: closing the window cancels it, showing it again runs it again, and every step tolerates
// that. Main thread.

#include <functional>

#include <QFuture>
#include <QObject>

namespace harmolade {

class StartupSequence : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)

public:
    struct Steps {
        std::function<void()> startSync;
        std::function<QFuture<void>()> seedTutorial;
        std::function<void()> resumePending;
        std::function<QFuture<void>()> backfill;
    };

    explicit StartupSequence(Steps steps, QObject* parent = nullptr);

    // Starts from the first step; a run still going is cancelled first.
    Q_INVOKABLE void run();
    // Stops before the next step and cancels the step that is waiting.
    Q_INVOKABLE void cancel();
    bool isRunning() const { return running_; }

signals:
    void runningChanged();
    void finished();

private:
    // Runs `next` once `future` has ended (finished or cancelled), unless this run was replaced.
    void after(QFuture<void> future, std::function<void()> next);
    void setRunning(bool running);

    Steps steps_;
    QFuture<void> waiting_;
    unsigned generation_ = 0;
    bool running_ = false;
};

}  // namespace harmolade
