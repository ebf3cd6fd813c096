/*
 * Asks the file manager to show an item through an asynchronous D-Bus call, and opens the item's
 * folder when that fails. reveal does not wait for the answer: a watcher receives it later, and an
 * error leads to the same openFolder step as an unconnected bus. cannotShow travels along that
 * path and runs only if the folder does not open either, or the opener has gone.
 */
#include "app/library/FileRevealer.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "app/shell/UrlOpener.h"

namespace harmolade {

namespace {

QUrl fileUrl(const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

}  // namespace

FileManagerRevealer::FileManagerRevealer(UrlOpener& fallback)
    : FileManagerRevealer(fallback, QDBusConnection::sessionBus()) {}

FileManagerRevealer::FileManagerRevealer(UrlOpener& fallback, QDBusConnection bus)
    : fallback_(fallback), bus_(std::move(bus)) {}

void FileManagerRevealer::reveal(const std::filesystem::path& item, std::function<void()> cannotShow) {
    const QUrl folder = fileUrl(item.parent_path());
    // The closure for the reply holds the opener weakly and does not capture `this`, so the
    // revealer may end before the answer comes.
    QPointer<UrlOpener> fallback(&fallback_);
    // What opens the folder may start and still fail: the message waits for its outcome.
    const auto openFolder = [folder](UrlOpener& opener, std::function<void()> whenNotShown) {
        opener.openChecked(folder, [whenNotShown = std::move(whenNotShown)](bool opened) {
            if (!opened && whenNotShown) whenNotShown();
        });
    };
    if (!bus_.isConnected()) {
        openFolder(fallback_, std::move(cannotShow));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // Items travel as encoded URIs: a space in the path becomes %20.
    call << QStringList{fileUrl(item).toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, fallback, openFolder, cannotShow = std::move(cannotShow)] {
        // The watcher has no parent and owns the closure now running, so it is deleted from the
        // event loop instead of here.
        watcher->deleteLater();
        // No file manager on the bus (or it refused): the folder opens in whatever shows folders.
        if (!watcher->isError()) return;
        if (fallback)
            openFolder(*fallback, cannotShow);
        else if (cannotShow)
            cannotShow();
    });
}

}  // namespace harmolade
