#include "tests/support/CollectedWarnings.h"

namespace harmolade::test {

namespace {

QStringList gCollected;

// What Qt's web engine says whenever a view holding a web view (the video player) starts, about
// itself and not about our files.
bool isWebEngineStartup(const QString& message) {
    static const QStringList startup = {
        // Importing QtWebEngine registers three of its request types that QML cannot use.
        QStringLiteral("QWebEngineCertificateError is neither a QObject"),
        QStringLiteral("QWebEngineFullScreenRequest is neither a QObject"),
        QStringLiteral("QWebEngineLoadingInfo is neither a QObject"),
        // Chromium without OpenGL (offscreen, software rendering) draws in software instead.
        QStringLiteral("No suitable graphics backend found"),
    };
    for (const auto& known : startup)
        if (message.contains(known)) return true;
    return false;
}

void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg && !isWebEngineStartup(message)) gCollected << message;
}

}  // namespace

CollectedWarnings::CollectedWarnings() : previous_(qInstallMessageHandler(collect)) { gCollected.clear(); }

CollectedWarnings::~CollectedWarnings() { qInstallMessageHandler(previous_); }

const QStringList& CollectedWarnings::messages() const { return gCollected; }

void CollectedWarnings::clear() { gCollected.clear(); }

}  // namespace harmolade::test
