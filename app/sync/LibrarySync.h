#pragma once
// The application's side of device sync: a sync pass, a wait of 30 seconds, and again, for as long
// as the application runs; a pass does nothing while nobody is signed in. Main thread.
//
// Stand-in until library sync arrives: the loop runs, its passes do nothing.

#include <chrono>

#include <QObject>

#include "app/shell/Scheduler.h"

namespace harmolade {

class AccountStore;
class SongLibrary;

class LibrarySync : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)

public:
    static constexpr std::chrono::seconds kPause{30};

    LibrarySync(SongLibrary& library, AccountStore& account, Scheduler& scheduler, QObject* parent = nullptr);

    // Starts the pass loop unless it runs already.
    void start();
    bool isRunning() const { return running_; }
    int passCount() const { return passes_; }

signals:
    void runningChanged();

private:
    void pass();

    [[maybe_unused]] SongLibrary& library_;
    [[maybe_unused]] AccountStore& account_;
    Scheduler& scheduler_;
    bool running_ = false;
    int passes_ = 0;
};

}  // namespace harmolade
