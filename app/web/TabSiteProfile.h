#pragma once
// The tab browser's one web profile, shared by every tab browser of the process and kept on disk
// between runs, so a sign-in on the tab site lasts. It mirrors the cookies of its store as the store
// reports them, because the store can only delete cookies it is handed.

#include <functional>

#include <QList>
#include <QNetworkCookie>
#include <QObject>

class QQuickWebEngineProfile;

namespace harmolade {

class Scheduler;

class TabSiteProfile : public QObject {
    Q_OBJECT

public:
    // Made on first use, after the application object; lives as long as it.
    static TabSiteProfile& shared();

    QQuickWebEngineProfile* profile() const { return profile_; }
    QList<QNetworkCookie> cookies() const { return cookies_; }

    // Deletes every cookie whose domain contains `label` (any letter case), and calls `done` once the
    // store has reported them gone, or after a few seconds if it never does.
    void deleteCookies(const QString& label, Scheduler& scheduler, std::function<void()> done);

private:
    explicit TabSiteProfile(QObject* parent);
    void added(const QNetworkCookie& cookie);
    void removed(const QNetworkCookie& cookie);

    QQuickWebEngineProfile* profile_;
    QList<QNetworkCookie> cookies_;
    std::function<void()> afterRemoval_;
    QList<QNetworkCookie> awaitedRemovals_;
    void finishRemovalIfDone();
};

}  // namespace harmolade
