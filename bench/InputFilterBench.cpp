// What the window's input filter costs for a key it passes on, and that it allocates nothing
// for one. The filter runs for every key press of the window.

#include <atomic>
#include <cstddef>
#include <memory>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include "HarmoladeQmlModules.h"
#include "app/input/SongKeyMonitor.h"
#include "app/input/WindowInputFilter.h"

namespace {

std::atomic<bool> gCounting = false;
std::atomic<long> gAllocations = 0;

void countAllocation() {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

// Counts the allocations made while gCounting is set, Qt's own (which call malloc directly)
// and operator new's alike: these stand in for glibc's, which they call.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void* malloc(std::size_t size) {
    countAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    countAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* memory, std::size_t size) {
    countAllocation();
    return __libc_realloc(memory, size);
}
}

namespace {

using namespace harmolade;

class Refuses : public QObject, public SongKeyHandler {
    Q_OBJECT
    Q_INTERFACES(harmolade::SongKeyHandler)
public:
    bool handleKey(const SongKey&) override { return false; }
};

// A song screen with its key monitor, a text field, and the window focused.
struct Screen {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    Refuses handler;

    Screen() {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
import QtQuick.Controls
import Harmolade.Input
Window {
    width: 400; height: 300
    SongKeyMonitor { objectName: "monitor" }
    SongKeyMonitor { objectName: "second" }
    TextField { objectName: "field" }
    Item { objectName: "plain"; focus: true }
}
)",
                          QUrl(QStringLiteral("qrc:/bench/Window.qml")));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        window->findChild<SongKeyMonitor*>(QStringLiteral("monitor"))->setHandler(&handler);
        window->show();
        window->requestActivate();
        while (QGuiApplication::focusWindow() != window.get()) QCoreApplication::processEvents();
    }

    QObject& filter() { return WindowInputFilter::of(*window); }
};

// Offers the pair that one key press makes (the override, then the press) to the filter.
void offerPair(benchmark::State& state, Screen& screen, const QString& focus, int key, Qt::KeyboardModifiers modifiers,
               const QString& text) {
    screen.window->findChild<QQuickItem*>(focus)->forceActiveFocus();
    QKeyEvent override(QEvent::ShortcutOverride, key, modifiers, text);
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QObject& filter = screen.filter();
    long passed = 0;
    gAllocations = 0;
    gCounting = true;
    for (auto _ : state) {
        const bool taken = filter.eventFilter(screen.window.get(), &override) ||
                           filter.eventFilter(screen.window.get(), &press);
        passed += taken ? 0 : 1;
    }
    gCounting = false;
    state.counters["allocations/key"] =
        benchmark::Counter(static_cast<double>(gAllocations.load()), benchmark::Counter::kAvgIterations);
    state.counters["passed"] = benchmark::Counter(static_cast<double>(passed), benchmark::Counter::kAvgIterations);
}

std::unique_ptr<Screen> gScreen;  // made in main, gone before the application object

Screen& screen() { return *gScreen; }

// A letter typed into a text field: every monitor passes it before it makes a key.
void letterInATextField(benchmark::State& state) {
    offerPair(state, screen(), QStringLiteral("field"), Qt::Key_K, Qt::NoModifier, QStringLiteral("k"));
}
BENCHMARK(letterInATextField);

// A modifier key pressed alone with the screen focused: no key comes of it.
void modifierAlone(benchmark::State& state) {
    offerPair(state, screen(), QStringLiteral("plain"), Qt::Key_Shift, Qt::ShiftModifier, QString());
}
BENCHMARK(modifierAlone);

// A letter that the handler is offered and refuses.
void letterRefusedByTheHandler(benchmark::State& state) {
    offerPair(state, screen(), QStringLiteral("plain"), Qt::Key_K, Qt::NoModifier, QStringLiteral("k"));
}
BENCHMARK(letterRefusedByTheHandler);

// Ctrl and a letter, refused: the key's name comes from its key code.
void ctrlLetterRefusedByTheHandler(benchmark::State& state) {
    offerPair(state, screen(), QStringLiteral("plain"), Qt::Key_K, Qt::ControlModifier, QStringLiteral("\x0b"));
}
BENCHMARK(ctrlLetterRefusedByTheHandler);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication application(argc, argv);
    gScreen = std::make_unique<Screen>();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gScreen.reset();
    return 0;
}

#include "InputFilterBench.moc"
