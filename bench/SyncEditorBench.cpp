// Cost of one held-arrow nudge in the sync editor, against the 33 ms between key repeats.
//
// A 1,000 s tab of 500 bars (2 s each) whose map holds a user point on every 4th bar (125) and an
// automatic point on every other bar (375), over a loaded waveform of the same length with an attack
// every 0.25 s. Bar 251 (unpinned) is selected; each step is one arrow key through the editor's key
// handler: the handles derived afresh, the selected handle found, the attack searched, the pin built
// and committed to a host that installs the map in the notation controller (whose change signal the
// editor passes on), as the song screen does. Right and left alternate, so the handle moves between
// the same two attacks and the map keeps its size.
//
// Also: deriving the handles alone; the panel's texts for the selection (each derives them again);
// and the nudge with the panel loaded in an offscreen window (software Qt Quick), first with only its
// bindings following (the strip's handles, map and selection, the handle row's texts), then with one
// frame of the whole window rendered after each key, as the screen would show it.

#include <memory>
#include <vector>

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QQuickWindow>
#include <benchmark/benchmark.h>

#include "HarmoladeQmlModules.h"

#include "app/alignment/SyncEditor.h"
#include "app/notation/TabController.h"
#include "tests/app/notation/FakePageHost.h"

using namespace harmolade;

namespace {

constexpr int kBars = 500;
constexpr double kBarLength = 2;

struct Setup {
    test::FakePageHost* page = nullptr;
    std::unique_ptr<TabController> tab;
    std::unique_ptr<SyncEditor> editor;
    int commits = 0;
    int changes = 0;

    explicit Setup(int userEvery) {
        auto host = std::make_unique<test::FakePageHost>();
        page = host.get();
        tab = std::make_unique<TabController>(std::move(host));
        page->post(R"({"type":"ready"})");
        page->post(R"({"type":"loaded","title":"Song","barCount":500,"tracks":[{"index":0,"name":"Gtr"}]})");

        std::vector<SyncPoint> points;
        for (int bar = 0; bar < kBars; ++bar) {
            const double tabTime = bar * kBarLength;
            points.push_back(SyncPoint::make(tabTime + 3, tabTime, bar, bar % userEvery != 0));
        }
        tab->setTimeMap(TabTimeMap(points, -3));

        SyncEditor::Inputs in;
        in.tab = tab.get();
        in.recording = "song.m4a";
        in.commit = [this](const TabTimeMap& map, bool) {
            ++commits;
            tab->setTimeMap(map);
        };
        in.loadWaveform = [](const std::vector<std::filesystem::path>&) {
            Waveform waveform;
            waveform.levels.assign(static_cast<std::size_t>(kBars * kBarLength * 100 + 300), 0.4F);
            for (double t = 0.125; t < kBars * kBarLength + 3; t += 0.25) waveform.attacks.push_back(t);
            return std::optional<Waveform>(std::move(waveform));
        };
        editor = std::make_unique<SyncEditor>(std::move(in));
        QObject::connect(editor.get(), &SyncEditor::changed, [this] { ++changes; });

        editor->appear();
        QStringList bars;
        for (int bar = 0; bar < kBars; ++bar)
            bars << QStringLiteral("{\"time\":%1,\"end\":%2,\"bar\":%3}").arg(bar * kBarLength).arg((bar + 1) * kBarLength).arg(bar);
        page->answer(QLatin1Char('[') + bars.join(QLatin1Char(',')) + QLatin1Char(']'));
        page->answer(QStringLiteral("[]"));
        while (!editor->hasWaveform()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        editor->select(Handle{251 * kBarLength, 251, false});
    }
};

SongKey arrow(bool right) {
    SongKey key;
    key.key = right ? QStringLiteral("ArrowRight") : QStringLiteral("ArrowLeft");
    key.isRepeat = true;
    return key;
}

void nudge(benchmark::State& state) {
    Setup setup(4);
    const SongKey right = arrow(true), left = arrow(false);
    bool toRight = true;
    for (auto _ : state) {
        setup.editor->handleKey(toRight ? right : left);
        toRight = !toRight;
    }
    state.counters["points"] = static_cast<double>(setup.tab->timeMap().points().size());
    state.counters["handles"] = static_cast<double>(setup.editor->handles().size());
    if (setup.commits != static_cast<int>(state.iterations())) state.SkipWithError("a nudge did not commit");
}

void handles(benchmark::State& state) {
    Setup setup(4);
    for (auto _ : state) benchmark::DoNotOptimize(setup.editor->handles());
}

void selectionTexts(benchmark::State& state) {
    Setup setup(4);
    for (auto _ : state) {
        benchmark::DoNotOptimize(setup.editor->handleTitle());
        benchmark::DoNotOptimize(setup.editor->handleSubtitle());
        benchmark::DoNotOptimize(setup.editor->selectedHandlePinned());
    }
}

// The panel over the editor, 900 × 360, in an offscreen window.
void nudgeWithPanel(benchmark::State& state) {
    const bool render = state.range(0) != 0;
    Setup setup(4);
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(900, 360);
    view.setSource(QUrl(QStringLiteral("qrc:/Harmolade/Alignment/SyncEditorView.qml")));
    if (view.status() != QQuickView::Ready) return state.SkipWithError("the panel did not load");
    // The panel opens the editor it is given: answer its questions again and wait for the waveform.
    view.rootObject()->setProperty("editor", QVariant::fromValue(setup.editor.get()));
    setup.editor->appear();
    QStringList bars;
    for (int bar = 0; bar < kBars; ++bar)
        bars << QStringLiteral("{\"time\":%1,\"end\":%2,\"bar\":%3}").arg(bar * kBarLength).arg((bar + 1) * kBarLength).arg(bar);
    while (!setup.page->questions.empty()) {
        setup.page->answer(setup.page->questions.front().script.contains(QStringLiteral("barTimes"))
                               ? QLatin1Char('[') + bars.join(QLatin1Char(',')) + QLatin1Char(']')
                               : QStringLiteral("[]"));
    }
    while (!setup.editor->hasWaveform()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    setup.editor->select(Handle{251 * kBarLength, 251, false});
    view.show();
    QCoreApplication::processEvents();

    const SongKey right = arrow(true), left = arrow(false);
    bool toRight = true;
    for (auto _ : state) {
        setup.editor->handleKey(toRight ? right : left);
        toRight = !toRight;
        if (render) benchmark::DoNotOptimize(view.grabWindow());
    }
}

BENCHMARK(nudge)->Unit(benchmark::kMicrosecond);
BENCHMARK(handles)->Unit(benchmark::kMicrosecond);
BENCHMARK(selectionTexts)->Unit(benchmark::kMicrosecond);
BENCHMARK(nudgeWithPanel)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
