#include "app/sync/LibrarySync.h"

namespace harmolade {

LibrarySync::LibrarySync(SongLibrary& library, AccountStore& account, Scheduler& scheduler, QObject* parent)
    : QObject(parent), library_(library), account_(account), scheduler_(scheduler) {}

void LibrarySync::start() {
    if (running_) return;
    running_ = true;
    emit runningChanged();
    pass();
}

void LibrarySync::pass() {
    ++passes_;  // nothing to exchange yet, signed in or not
    scheduler_.singleShot(kPause, this, [this] { pass(); });
}

}  // namespace harmolade
