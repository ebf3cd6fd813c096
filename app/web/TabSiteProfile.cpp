/*
 * Keeps an on-disk web profile and a list of its cookies, so that cookies can be deleted by
 * domain. The store's added and removed signals maintain the list; deleteCookies hands matching
 * entries to the store and waits for their removal signals. The last awaited signal and the time
 * limit both lead to finishRemovalIfDone, which runs the pending callback.
 */
#include "app/web/TabSiteProfile.h"

#include <QCoreApplication>
#include <QQuickWebEngineProfile>
#include <QWebEngineCookieStore>

#include "app/shell/Scheduler.h"
#include "shared/AppPaths.h"

namespace harmolade {

namespace {

constexpr std::chrono::seconds kRemovalWait{3};

}  // namespace

TabSiteProfile& TabSiteProfile::shared() {
    static TabSiteProfile* instance = new TabSiteProfile(QCoreApplication::instance());
    return *instance;
}

TabSiteProfile::TabSiteProfile(QObject* parent) : QObject(parent), profile_(new QQuickWebEngineProfile(this)) {
    profile_->setStorageName(QStringLiteral("tab-site"));
    profile_->setOffTheRecord(false);
    profile_->setPersistentStoragePath(QString::fromStdString((paths::dataRoot() / "TabSite").string()));
    profile_->setCachePath(QString::fromStdString((paths::cacheRoot() / "TabSite").string()));
    QWebEngineCookieStore* store = profile_->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this, &TabSiteProfile::added);
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, &TabSiteProfile::removed);
    // Asked for after both connections, because the cookies already on disk arrive through
    // cookieAdded.
    store->loadAllCookies();
}

void TabSiteProfile::added(const QNetworkCookie& cookie) {
    removed(cookie);  // a changed cookie replaces the one it had
    cookies_.append(cookie);
}

void TabSiteProfile::removed(const QNetworkCookie& cookie) {
    cookies_.removeIf([&](const QNetworkCookie& kept) { return kept.hasSameIdentifier(cookie); });
    // Cookies match by name, domain and path, so a changed value still counts as the same cookie.
    if (awaitedRemovals_.removeIf([&](const QNetworkCookie& awaited) { return awaited.hasSameIdentifier(cookie); }))
        finishRemovalIfDone();
}

void TabSiteProfile::deleteCookies(const QString& label, Scheduler& scheduler, std::function<void()> done) {
    if (afterRemoval_) {
        // A removal is running: this one ends with it.
        afterRemoval_ = [first = std::move(afterRemoval_), then = std::move(done)] {
            first();
            then();
        };
    } else {
        afterRemoval_ = std::move(done);
    }
    const QString wanted = label.toLower();
    for (const QNetworkCookie& cookie : std::as_const(cookies_)) {
        // A string contains the empty string, so without the first test a blank label would match
        // every cookie.
        if (wanted.isEmpty() || !cookie.domain().toLower().contains(wanted)) continue;
        awaitedRemovals_.append(cookie);
        profile_->cookieStore()->deleteCookie(cookie);
    }
    if (awaitedRemovals_.isEmpty()) {
        // Queued, so that done never runs inside the caller's own call, even with nothing to
        // delete.
        QMetaObject::invokeMethod(this, &TabSiteProfile::finishRemovalIfDone, Qt::QueuedConnection);
        return;
    }
    scheduler.singleShot(kRemovalWait, this, [this] {
        awaitedRemovals_.clear();
        finishRemovalIfDone();
    });
}

void TabSiteProfile::finishRemovalIfDone() {
    if (!awaitedRemovals_.isEmpty() || !afterRemoval_) return;
    // Emptied before the call, so done may itself start another removal.
    auto done = std::move(afterRemoval_);
    afterRemoval_ = nullptr;
    done();
}

}  // namespace harmolade
