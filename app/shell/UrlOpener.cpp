/*
 * Opens addresses through QDesktopServices, or through xdg-open as a child process when the caller
 * wants to know whether a local item really opened. That process reports through finished or
 * errorOccurred, and both lead to one callback that runs once.
 */
#include "app/shell/UrlOpener.h"

#include <memory>
#include <utility>

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace harmolade {

void DesktopUrlOpener::open(const QUrl& url) { (void)tryOpen(url); }

bool DesktopUrlOpener::tryOpen(const QUrl& url) { return url.isValid() && QDesktopServices::openUrl(url); }

void DesktopUrlOpener::openChecked(const QUrl& url, std::function<void(bool opened)> done) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!url.isLocalFile() || opener.isEmpty()) {
        done(tryOpen(url));
        return;
    }
    // No parent: the opener may outlive whoever asked (it may even wait for what it opened).
    auto* process = new QProcess;
    process->setProgram(opener);
    process->setArguments({url.toLocalFile()});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(done));
    const auto tell = [answer](bool opened) {
        if (!*answer) return;
        // Emptied before the call, so a second report, even one made from inside the callback,
        // finds nothing left to run.
        const auto once = std::exchange(*answer, nullptr);
        once(opened);
    };
    QObject::connect(process, &QProcess::finished, process, [process, tell](int code, QProcess::ExitStatus status) {
        tell(status == QProcess::NormalExit && code == 0);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, tell](QProcess::ProcessError error) {
        // Other errors, such as a crash, are followed by finished, which answers and deletes the
        // process; a failed start never gets there.
        if (error != QProcess::FailedToStart) return;
        tell(false);
        process->deleteLater();
    });
    process->start();
}

}  // namespace harmolade
