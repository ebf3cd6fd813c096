// Harmolade: learn songs from recordings.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QtWebEngineQuick/QtWebEngineQuick>

#include "HarmoladeQmlModules.h"
#include "app/application/HarmoladeApplication.h"
#include "app/application/OpenedFiles.h"
#include "app/application/SingleInstance.h"
#include "app/playback/engine/AudioControlThread.h"
#include "app/shell/LongWork.h"

namespace {

// How long long work may take to stop once quitting begins. The process ends within two seconds of
// its window closing: the window's content goes meanwhile, and a large process takes a while to end.
constexpr std::chrono::milliseconds kLongWorkStopWait{1000};

int runHarmolade(int argc, char* argv[]) {
    // Chromium, behind the notation page, refuses its sandbox when run as root; a normal user keeps it.
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    // Web views need this before the application object exists.
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Harmolade"));
    QGuiApplication::setApplicationName(QStringLiteral("Harmolade"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Harmolade"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.harmolade.Harmolade"));

    const auto config = harmolade::AppConfig::fromEnvironment();
    config.applyTo(app);

    // A second start hands its files to the running instance and ends; one that meets an instance
    // that is ending waits for it to go and runs in its place.
    const QList<QUrl> opened =
        harmolade::openedFiles::urlsFromArguments(QGuiApplication::arguments().mid(1), QDir::currentPath());
    harmolade::SingleInstance instance;
    switch (instance.start(opened)) {
    case harmolade::SingleInstance::Start::handedOver:
        return 0;
    case harmolade::SingleInstance::Start::refused:
        // Starting a second instance would take the running one's socket from it.
        std::fputs(opened.isEmpty() ? "Harmolade is already running, and refused this start.\n"
                                    : "Harmolade is already running, and did not take the files given to this start.\n",
                   stderr);
        return 1;
    case harmolade::SingleInstance::Start::running:
        break;
    }
    // Connected before anything else: from the moment quitting begins, later starts no longer hand
    // their files to this instance, which would never open them, but wait for it to end; and long
    // work is asked to stop while the window's content goes.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &instance, [&instance] {
        instance.stopListening();
        harmolade::beginQuitting(std::chrono::steady_clock::now() + kLongWorkStopWait);
    });

    harmolade::HarmoladeApplication::Setup setup;
    setup.config = config;
    harmolade::HarmoladeApplication harmolade(std::move(setup));
    instance.listen([&harmolade](const QList<QUrl>& urls) { harmolade.receiveFromAnotherStart(urls); });

    QQmlApplicationEngine engine;
    if (!harmolade.loadLibraryWindow(engine)) return 1;
    harmolade.openUrls(opened);
    return QGuiApplication::exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    const int status = runHarmolade(argc, argv);
    // Everything is saved by now. A sound server that went away while one of our clients was closing
    // can leave that close stuck in libjack for good, holding a C library lock that the exit handlers
    // need: the process then ends without them rather than never.
    if (!harmolade::audio::AudioControlThread::settleShared(std::chrono::seconds(2))) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
