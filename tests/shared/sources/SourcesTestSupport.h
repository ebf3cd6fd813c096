#pragma once
// What the media-server source tests share: a MusicSources on a network manager of the test's thread,
// with settings in a temporary file, a fixed device name and short time-outs, and a way to wait for
// an operation's result.

#include <chrono>
#include <memory>
#include <ostream>

#include <QFuture>
#include <QNetworkAccessManager>
#include <QSettings>
#include <gtest/gtest.h>

#include "shared/sources/MusicSources.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QUrl& url, std::ostream* out) { *out << url.toString().toStdString(); }

namespace harmolade {
inline void PrintTo(const SourceError& error, std::ostream* out) { *out << error.text().toStdString(); }
}  // namespace harmolade

namespace harmolade::test {

// The operation's SourceError; nothing for a value, a cancellation or a file-system failure.
template <class T>
std::optional<SourceError> errorOf(const SourceResult<T>& result) {
    if (const SourceError* error = result.sourceError()) return *error;
    return std::nullopt;
}

inline MusicSources::Setup testSetup() {
    MusicSources::Setup setup;
    setup.appVersion = QStringLiteral("2.3.1");
    setup.directConnectionDomain = QStringLiteral(".plex.direct");
    setup.deviceName = QStringLiteral("Studio");
    setup.timeouts.request = std::chrono::milliseconds(3000);
    setup.timeouts.download = std::chrono::milliseconds(3000);
    return setup;
}

class SourcesTest : public ::testing::Test {
protected:
    explicit SourcesTest(MusicSources::Setup setup = testSetup())
        : settings(QString::fromStdString((folder / "settings.conf").string()), QSettings::IniFormat),
          sources(network, settings, std::move(setup)) {}

    // The operation's result once it finished; fails the test when it takes too long.
    template <class T>
    SourceResult<T> await(QFuture<SourceResult<T>> future, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, timeout)) << "the operation never finished";
        if (!future.isFinished() || future.resultCount() == 0) return SourceError::server(-1);
        return future.result();
    }

    TemporaryFolder folder;
    QNetworkAccessManager network;
    QSettings settings;
    MusicSources sources;
};

}  // namespace harmolade::test
