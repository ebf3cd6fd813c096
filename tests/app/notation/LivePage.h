#pragma once
// The real notation page in a window, driven through its controller, for tests that need the page itself.

#include <chrono>
#include <memory>
#include <string>

#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QQuickWindow>
#include <QSignalSpy>

#include "app/notation/TabController.h"
#include "app/notation/TabWebView.h"
#include "app/notation/WebPageHost.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

namespace harmolade::test {

// Starting Chromium and a page without a script snapshot (Debian's build) takes seconds.
constexpr std::chrono::seconds kPageTimeout(30);

inline QString fixtureBase64(const std::string& name) {
    const std::string bytes = readFile(fixturesDir() / "guitar-pro" / name);
    return QString::fromLatin1(QByteArray::fromStdString(bytes).toBase64());
}

inline QString loadScript(const QString& base64) { return QStringLiteral("Melodrasco.loadBase64('%1')").arg(base64); }

class LivePage {
public:
    explicit LivePage(const WebPageHost::Options& options = {}) : controller(std::make_unique<WebPageHost>(options)) {
        window.resize(1000, 700);
        show();
        window.show();
    }

    // A new TabWebView takes the page into the window.
    void show() {
        view = std::make_unique<TabWebView>(window.contentItem());
        view->setSize({1000, 700});
        view->setController(&controller);
    }

    bool waitReady() { return waitUntil([this] { return controller.isReady(); }, kPageTimeout); }

    // Loads a tab and waits until it is drawn.
    bool load(const QString& base64) {
        QSignalSpy rendered(&controller, &TabController::shownTracksChanged);
        controller.run(loadScript(base64));
        return waitUntil([&] { return rendered.count() > 0; }, kPageTimeout);
    }

    template <class T>
    T await(QFuture<T> future) {
        return waitUntil([&] { return future.isFinished(); }, kPageTimeout) ? future.result() : T{};
    }

    QVariant eval(const QString& script) { return await(controller.evaluate(script)); }

    // The window point at the middle of the first note head of a beat of the first track.
    QPoint noteHead(int bar, int beat) {
        const QString script = QStringLiteral(R"JS((function () {
            const api = Melodrasco.forEditor.api;
            const b = api.score.tracks[0].staves[0].bars[%1].voices[0].beats[%2];
            const head = api.boundsLookup.findBeat(b).notes[0].noteHeadBounds;
            const tab = document.getElementById('tab').getBoundingClientRect();
            return JSON.stringify({ x: tab.left + head.x + head.w / 2, y: tab.top + head.y + head.h / 2 });
        })())JS").arg(bar).arg(beat);
        const QJsonObject at = QJsonDocument::fromJson(eval(script).toString().toUtf8()).object();
        return QPoint(qRound(at.value("x").toDouble()), qRound(at.value("y").toDouble()));
    }

    QQuickWindow window;
    TabController controller;
    std::unique_ptr<TabWebView> view;
};

}  // namespace harmolade::test
