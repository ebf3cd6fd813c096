// Times the notation page in a real web view: how long the page takes to become ready, to load and draw
// a generated tab, 300 play positions set inside the page, and each query through the controller. With
// --editor, the note editor too: each command to its caret message and to the redraw, and the edited file.
//
//   build/tools/notation-timing [--bars N] [--tracks N] [--runs N] [--editor] [--screenshot file.png]
//
// Runs on a screen, under xvfb-run, or offscreen (QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software).

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFuture>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QtWebEngineQuick/QtWebEngineQuick>

#include "HarmoladeQmlModules.h"
#include "core/JsonCoding.h"
#include "app/notation/TabController.h"
#include "app/notation/TabWebView.h"

using namespace harmolade;

namespace {

constexpr int kTimeoutMs = 120000;

// alphaTex for `bars` bars of eighth notes on each of `tracks` guitar tracks, a tempo change every
// 50 bars and a repeated section every 20, so the played bars and the clock have work to do.
QString generatedTab(int bars, int tracks) {
    QString tex = QStringLiteral("\\title \"Timing\" \\tempo 120 .\n");
    for (int t = 0; t < tracks; ++t) {
        tex += QStringLiteral("\\track \"Guitar %1\" \\staff {tabs} \\tuning (E4 B3 G3 D3 A2 E2)\n").arg(t + 1);
        for (int b = 0; b < bars; ++b) {
            if (t == 0 && b % 50 == 0 && b > 0) tex += QStringLiteral("\\tempo %1 ").arg(b % 100 == 0 ? 120 : 96);
            if (b % 20 == 0) tex += QStringLiteral("\\section \"Part %1\" \\ro ").arg(b / 20 + 1);
            if (b % 20 == 3) tex += QStringLiteral("\\rc 2 ");
            for (int n = 0; n < 8; ++n)
                tex += QStringLiteral("%1.%2.8 ").arg((b + n + t) % 12).arg(1 + (n + t) % 6);
            tex += QStringLiteral("| ");
        }
        tex += QLatin1Char('\n');
    }
    return tex;
}

// Runs the application's events, as its own event loop would, until `condition` holds.
bool waitFor(const std::function<bool()>& condition) {
    if (condition()) return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition()) loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return condition();
}

// Waits in an event loop of its own, so the time is the answer's and not a polling interval's.
template <class T>
bool await(QFuture<T>& future) {
    if (future.isFinished()) return true;
    QEventLoop loop;
    QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
    auto done = future.then(&loop, [&loop](const T&) { loop.quit(); });
    loop.exec();
    return future.isFinished();
}

template <class T>
double awaitMs(QFuture<T> future) {
    QElapsedTimer clock;
    clock.start();
    if (!await(future)) return -1;
    return clock.nsecsElapsed() / 1e6;
}

QVariant evaluate(TabController& controller, const QString& script) {
    QFuture<QVariant> future = controller.evaluate(script);
    return await(future) ? future.result() : QVariant();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The note editor on the loaded tab: each command from the controller to its "caret" message and to the
// redraw that follows, and the Guitar Pro 7 export behind "edited" (inside the page and end to end).
bool timeEditor(TabController& controller, int runs) {
    QElapsedTimer clock;
    int carets = 0;
    int rendered = 0;
    double caretMs = 0;
    QByteArray edited;
    controller.onEditorMessage = [&](const json::Json& message) {
        if (message.value("type", "") != "caret") return;
        ++carets;
        caretMs = clock.nsecsElapsed() / 1e6;
    };
    controller.onEdited = [&](const QByteArray& file) { edited = file; };
    QObject::connect(&controller, &TabController::shownTracksChanged, [&] { ++rendered; });

    controller.setEditing(true);
    // Each command answers with one caret, then the tab is drawn again when it changed the score.
    const auto timeCommand = [&](const QString& command, bool changes, double& toCaret, double& toRedraw) {
        carets = 0;
        rendered = 0;
        clock.restart();
        controller.run(QStringLiteral("HarmoladeEditor.") + command);
        if (!waitFor([&] { return carets > 0; })) return false;
        toCaret = caretMs;
        toRedraw = 0;
        if (changes) {
            if (!waitFor([&] { return rendered > 0; })) return false;
            toRedraw = clock.nsecsElapsed() / 1e6;
        }
        return true;
    };
    double ignored = 0;
    if (!timeCommand(QStringLiteral("setMode(true, 30.0)"), false, ignored, ignored)) return false;

    // Each command runs twice a run: timed from the application, then inside the page up to the caret
    // message it posts. %1 and %2 change from run to run so that every run of a changing command changes
    // the tab again.
    const struct {
        const char* command;
        const char* again;
        bool changes;
    } commands[] = {
        {"setFret(1, %1)", "setFret(1, %2)", true},
        {"toggle('palm')", "toggle('palm')", true},
        {"setDuration(%3)", "setDuration(8)", true},
        {"insertBeat()", "insertBeat()", true},
        {"deleteBeat()", "deleteBeat()", true},
        {"undo()", "undo()", true},
        {"redo()", "redo()", true},
        {"moveToString(3)", "moveToString(4)", false},
        {"key('ArrowRight', false, false, false, false)", "key('ArrowLeft', false, false, false, false)", false},
    };
    std::printf("note editor (median of %d)              command to caret  command to redraw  inside the page\n", runs);
    for (const auto& entry : commands) {
        std::vector<double> toCaret, toRedraw, inside;
        const auto text = [&](const char* form, int i) {
            return QString::fromLatin1(form)
                .replace(QStringLiteral("%1"), QString::number(10 + i))
                .replace(QStringLiteral("%2"), QString::number(18 + i))
                .replace(QStringLiteral("%3"), QString::number(i % 2 ? 32 : 16));
        };
        for (int i = 0; i < runs; ++i) {
            double caret = 0, redraw = 0;
            if (!timeCommand(text(entry.command, i), entry.changes, caret, redraw)) return false;
            toCaret.push_back(caret);
            toRedraw.push_back(redraw);
            carets = 0;
            rendered = 0;
            inside.push_back(evaluate(controller, QStringLiteral("(function () { const t0 = performance.now(); "
                                                                 "HarmoladeEditor.%1; return performance.now() - t0; })()")
                                                      .arg(text(entry.again, i)))
                                 .toDouble());
            if (!waitFor([&] { return carets > 0 && (!entry.changes || rendered > 0); })) return false;
        }
        const QString redraw = entry.changes ? QStringLiteral("%1 ms").arg(median(toRedraw), 0, 'f', 1) : QStringLiteral("-");
        std::printf("  %-46s %7.2f ms %18s %13.2f ms\n", entry.command, median(toCaret), qPrintable(redraw), median(inside));
    }

    std::vector<double> inside;
    for (int i = 0; i < runs; ++i) {
        inside.push_back(evaluate(controller, QStringLiteral(R"JS((function () {
            const t0 = performance.now();
            const api = Melodrasco.forEditor.api;
            const bytes = new alphaTab.exporter.Gp7Exporter().export(api.score, api.settings);
            HarmoladeEditorCore.toBase64(bytes);
            return performance.now() - t0;
        })())JS")).toDouble());
    }
    std::printf("Guitar Pro 7 export and Base64 inside the page  %8.1f ms (median of %d)\n", median(inside), runs);
    // The file after a change: at once when fixing ends, else after the quiet time.
    edited.clear();
    if (!timeCommand(QStringLiteral("setFret(1, 12)"), true, ignored, ignored)) return false;
    clock.restart();
    controller.run(QStringLiteral("HarmoladeEditor.setMode(false, null)"));
    if (!waitFor([&] { return !edited.isEmpty(); })) return false;
    std::printf("setMode(false, null) to \"edited\" in the application  %8.1f ms (%d KB)\n",
                clock.nsecsElapsed() / 1e6, int(edited.size() / 1024));
    edited.clear();
    if (!timeCommand(QStringLiteral("setMode(true, 30.0)"), false, ignored, ignored)) return false;
    if (!timeCommand(QStringLiteral("setFret(1, 11)"), true, ignored, ignored)) return false;
    if (!waitFor([&] { return !edited.isEmpty(); })) return false;
    std::printf("a change to \"edited\" after the quiet time             %8.1f ms\n", clock.nsecsElapsed() / 1e6);
    controller.setEditing(false);
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);

    QCommandLineParser options;
    options.addHelpOption();
    options.addOption({"bars", "Bars of the generated tab.", "N", "200"});
    options.addOption({"tracks", "Tracks of the generated tab.", "N", "3"});
    options.addOption({"runs", "Times each query is asked.", "N", "5"});
    options.addOption({"editor", "Times the note editor's commands and the edited file."});
    options.addOption({"screenshot", "Saves the drawn tab.", "file"});
    options.process(app);
    const int bars = options.value("bars").toInt();
    const int tracks = options.value("tracks").toInt();
    const int runs = std::max(1, options.value("runs").toInt());

    QQuickWindow window;
    window.resize(1200, 800);
    QElapsedTimer clock;
    clock.start();
    TabController controller;
    TabWebView view(window.contentItem());
    view.setSize({1200, 800});
    view.setController(&controller);
    window.show();
    if (!waitFor([&] { return controller.isReady(); })) {
        std::fprintf(stderr, "the page never became ready\n");
        return 1;
    }
    std::printf("page ready                    %8.1f ms\n", clock.nsecsElapsed() / 1e6);

    // The tab is written by alphaTab inside the page, then loaded as the application loads a tab file.
    QString tex = generatedTab(bars, tracks);
    tex.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    const QString base64 = evaluate(controller, QStringLiteral(R"JS((function () {
        const settings = new alphaTab.Settings();
        const score = alphaTab.importer.ScoreLoader.loadAlphaTex('%1', settings);
        const bytes = new alphaTab.exporter.Gp7Exporter().export(score, settings);
        let text = '';
        for (const b of bytes) text += String.fromCharCode(b);
        return btoa(text);
    })())JS").arg(tex)).toString();
    if (base64.isEmpty()) {
        std::fprintf(stderr, "the generated tab could not be written\n");
        return 1;
    }

    int loaded = 0;
    int rendered = 0;
    QObject::connect(&controller, &TabController::tracksChanged, [&] { ++loaded; });
    QObject::connect(&controller, &TabController::shownTracksChanged, [&] { ++rendered; });
    clock.restart();
    controller.run(QStringLiteral("Melodrasco.loadBase64('%1')").arg(base64));
    if (!waitFor([&] { return loaded > 0; })) return 1;
    const double loadedMs = clock.nsecsElapsed() / 1e6;
    if (!waitFor([&] { return rendered > 0; })) return 1;
    const double renderedMs = clock.nsecsElapsed() / 1e6;
    std::printf("tab of %d bars x %d tracks: %d KB of Guitar Pro 7\n", bars, tracks, int(base64.size() * 3 / 4 / 1024));
    std::printf("  loaded                      %8.1f ms\n", loadedMs);
    std::printf("  loaded and drawn            %8.1f ms (its first track)\n", renderedMs);
    if (tracks > 1) {
        QStringList all;
        for (int t = 0; t < tracks; ++t) all << QString::number(t);
        rendered = 0;
        clock.restart();
        controller.run(QStringLiteral("Melodrasco.showTracks([%1])").arg(all.join(QStringLiteral(", "))));
        if (!waitFor([&] { return rendered > 0; })) return 1;
        std::printf("  all %d tracks drawn          %8.1f ms\n", tracks, clock.nsecsElapsed() / 1e6);
    }

    const QVariant setTimes = evaluate(controller, QStringLiteral(R"JS((function () {
        const end = Melodrasco.barTimes().at(-1).end * 1000;
        const t0 = performance.now();
        for (let i = 0; i < 300; i++) Melodrasco.setTime(end * i / 300);
        return (performance.now() - t0) / 300;
    })())JS"));
    std::printf("setTime inside the page        %8.3f ms a call (300 calls across the tab)\n", setTimes.toDouble());
    clock.restart();
    for (int i = 0; i < 300; ++i) controller.setTime(i / 60.0);
    std::printf("setTime on the main thread     %8.3f ms a call (300 calls handed to the web view)\n",
                clock.nsecsElapsed() / 1e6 / 300);

    const struct {
        const char* name;
        std::function<double()> ask;
        const char* inPage;
    } queries[] = {
        {"beatTimes", [&] { return awaitMs(controller.beatTimes()); }, "Melodrasco.beatTimes()"},
        {"noteOnsets(100000)", [&] { return awaitMs(controller.noteOnsets(100000.0)); }, "Melodrasco.noteOnsets(100000)"},
        {"noteOnsets(60)", [&] { return awaitMs(controller.noteOnsets(60.0)); }, "Melodrasco.noteOnsets(60)"},
        {"barTimes", [&] { return awaitMs(controller.barTimes()); }, "Melodrasco.barTimes()"},
        {"sections", [&] { return awaitMs(controller.sections()); }, "Melodrasco.sections()"},
    };
    std::printf("queries (median of %d)           through the controller   inside the page\n", runs);
    for (const auto& query : queries) {
        std::vector<double> through, inside;
        for (int i = 0; i < runs; ++i) {
            through.push_back(query.ask());
            inside.push_back(evaluate(controller, QStringLiteral("(function () { const t0 = performance.now(); "
                                                                 "JSON.stringify(%1); return performance.now() - t0; })()")
                                                      .arg(query.inPage))
                                 .toDouble());
        }
        std::printf("  %-28s %10.2f ms %15.2f ms\n", query.name, median(through), median(inside));
    }

    if (options.isSet("editor") && !timeEditor(controller, runs)) return 1;

    if (options.isSet("screenshot")) {
        controller.setTime(9.0);
        QEventLoop settle;
        QTimer::singleShot(300, &settle, &QEventLoop::quit);
        settle.exec();
        window.grabWindow().save(options.value("screenshot"));
    }
    return 0;
}
