// Loads every QML file compiled into the application and fails on any QML error or warning.

#include <QCoreApplication>
#include <QDirIterator>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStringList>
#include <QWindow>
#include <memory>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"

namespace {

// Qt takes its message handler as a plain function, which can carry no state of its own, so the
// messages are gathered in a global.
QStringList gMessages;

// Start-up messages of Qt 6.4 itself that say nothing about our files.
bool isAllowed(const QString& message) {
    static const QStringList allowed = {
        QStringLiteral("This plugin does not support propagateSizeHints()"),
        QStringLiteral("This plugin does not support raise()"),
        QStringLiteral("This plugin does not support grabbing the keyboard"),
        // Importing QtWebEngine registers three of its request types that QML cannot use.
        QStringLiteral("QWebEngineCertificateError is neither a QObject"),
        QStringLiteral("QWebEngineFullScreenRequest is neither a QObject"),
        QStringLiteral("QWebEngineLoadingInfo is neither a QObject"),
        // Chromium without OpenGL (offscreen, software rendering) draws in software instead.
        QStringLiteral("No suitable graphics backend found"),
    };
    // A part of the message is enough for a match, so an object name or path around the listed
    // text does no harm.
    for (const auto& a : allowed)
        if (message.contains(a)) return true;
    return false;
}

// Warnings and anything graver are kept unless allowed. While this handler is installed nothing is
// passed on to the previous one, so a message shows up only through the check at the end of each
// file's round.
void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg && !isAllowed(message)) gMessages << message;
}

QStringList qmlFiles() {
    QStringList files;
    // The files are looked up in the resources at run time, so a newly compiled-in one is tested
    // without being listed here.
    QDirIterator it(QStringLiteral(":/Harmolade"), {QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    files.sort();
    return files;
}

}  // namespace

TEST(QmlFiles, EveryFileLoadsWithoutWarnings) {
    const QStringList files = qmlFiles();
    // With no files the loop below would not run and the test would pass without having checked
    // anything.
    ASSERT_FALSE(files.isEmpty()) << "no QML files found in the resources";
    QtMessageHandler previous = qInstallMessageHandler(collect);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        gMessages.clear();
        // A new engine for each file keeps types and components loaded for one file from hiding a
        // fault in the next.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        // The paths start with ":/", so putting "qrc" in front makes a URL: ":/Harmolade/A.qml"
        // becomes "qrc:/Harmolade/A.qml".
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc") + file));
        std::unique_ptr<QObject> object(component.create());
        EXPECT_FALSE(component.isError()) << component.errorString().toStdString();
        EXPECT_NE(object, nullptr);
        // Some warnings come only when queued work runs, both after creation and after
        // destruction, so events are processed on each side of the reset before the messages are
        // checked.
        QCoreApplication::processEvents();
        object.reset();
        QCoreApplication::processEvents();
        EXPECT_TRUE(gMessages.isEmpty()) << gMessages.join(QLatin1Char('\n')).toStdString();
    }
    qInstallMessageHandler(previous);
}

TEST(QmlFiles, LibraryWindowIsTitledAndLargeEnough) {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Harmolade/Application/LibraryWindow.qml")));
    std::unique_ptr<QObject> object(component.create());
    // Gives null both when creation failed and when the root is no window, so the one assertion
    // covers both.
    auto* window = qobject_cast<QWindow*>(object.get());
    ASSERT_NE(window, nullptr) << component.errorString().toStdString();
    EXPECT_EQ(window->title(), QStringLiteral("Harmolade"));
    EXPECT_GE(window->minimumWidth(), 900);
    EXPECT_GE(window->minimumHeight(), 600);
}
