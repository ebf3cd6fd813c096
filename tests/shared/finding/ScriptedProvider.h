/*
 * Lets a test decide when a search ends and with what. find() notes the request, then either
 * returns the fixed answer at once or leaves a promise open, which answer() fulfils and breakOff()
 * abandons. One mutex guards all that find() changes, so a test can look on from another thread.
 */
#pragma once
// A song search provider whose answers the test gives, when and in what order it likes.

#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include <QCoreApplication>
#include <QPromise>
#include <QThread>

#include "shared/finding/SongSearchProvider.h"

namespace harmolade::test {

class ScriptedProvider final : public SongSearchProvider {
public:
    explicit ScriptedProvider(QString id, std::optional<SearchAnswer> immediate = std::nullopt)
        : id_(std::move(id)), immediate_(std::move(immediate)) {}

    QString id() const override { return id_; }
    QString name() const override { return QStringLiteral("Provider ") + id_; }
    QString symbol() const override { return QStringLiteral("music.note"); }

    // Only the latest open search is kept: asking again replaces the promise that was pending.
    QFuture<SearchAnswer> find(const QString& text, std::stop_token stop) const override {
        std::lock_guard lock(mutex_);
        texts_.push_back(text);
        onMainThread_ = QThread::currentThread() == QCoreApplication::instance()->thread();
        stop_ = stop;
        if (immediate_) return QtFuture::makeReadyFuture(*immediate_);
        pending_ = std::make_shared<QPromise<SearchAnswer>>();
        pending_->start();
        return pending_->future();
    }

    // The texts it was asked for.
    std::vector<QString> texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
    }
    // With no fixed answer, the promise is already in place once this is true, because find()
    // holds the lock until it has stored it.
    bool asked() const { return !texts().empty(); }
    bool askedOnMainThread() const {
        std::lock_guard lock(mutex_);
        return onMainThread_;
    }
    bool stopRequested() const {
        std::lock_guard lock(mutex_);
        return stop_.stop_requested();
    }

    // Answers the search it was asked for last (call once asked() holds).
    void answer(SearchAnswer answer) const {
        // The promise is taken out first so that the lock is free while it finishes: continuations
        // may run right here and call back into this provider. It also means one answer per
        // search.
        std::shared_ptr<QPromise<SearchAnswer>> promise = take();
        promise->addResult(std::move(answer));
        promise->finish();
    }
    // Ends the search without an answer.
    void breakOff() const { take().reset(); }

private:
    std::shared_ptr<QPromise<SearchAnswer>> take() const {
        std::lock_guard lock(mutex_);
        return std::exchange(pending_, nullptr);
    }

    QString id_;
    std::optional<SearchAnswer> immediate_;
    mutable std::mutex mutex_;
    mutable std::vector<QString> texts_;
    mutable bool onMainThread_ = false;
    mutable std::stop_token stop_;
    mutable std::shared_ptr<QPromise<SearchAnswer>> pending_;
};

inline FoundSong fileHit(const QString& name) {
    FoundSong song;
    song.id = QStringLiteral("file//music/") + name;
    song.title = name;
    song.origin = FoundSong::File{QUrl::fromLocalFile(QStringLiteral("/music/") + name)};
    return song;
}

inline FoundSong unavailableHit(const QString& name) {
    FoundSong song;
    song.id = QStringLiteral("music/") + name;
    song.title = name;
    song.origin = FoundSong::Unavailable{QStringLiteral("Only in the cloud.")};
    return song;
}

}  // namespace harmolade::test
