// The main thread's cost of the note editor's busiest paths: a caret message from the page read into
// the editor's caret (the page posts one after every edit and caret move), and one drawing of the
// fix panel's guitar neck, which follows every caret change and pointer move over it.

#include <memory>
#include <string>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "app/notation/Fretboard.h"
#include "app/notation/TabController.h"
#include "app/notation/TabEditor.h"
#include "app/shell/Scheduler.h"

namespace {

using namespace harmolade;
using Json = json::Json;

class SilentHost : public PageHost {
public:
    void attach(TabController* controller) override { controller_ = controller; }
    void run(const QString&) override {}
    void evaluate(const QString&, Answer) override {}
    bool isInWindow() const override { return true; }
    void post(const std::string& text) { controller_->receivePageMessage(QByteArrayView(text.data(), qsizetype(text.size()))); }

private:
    TabController* controller_ = nullptr;
};

Json note(int string, int fret, int pitch) { return {{"string", string}, {"fret", fret}, {"pitch", pitch}}; }

// A G chord between a C and a D chord, caret on the G string, a technique on.
Json chordCaret(int bar) {
    return {{"bar", bar},
            {"beat", 1},
            {"beats", 4},
            {"string", 4},
            {"strings", 6},
            {"tuning", {64, 59, 55, 50, 45, 40}},
            {"fret", 0},
            {"pitch", 55},
            {"notes", {note(1, 3, 43), note(2, 2, 47), note(3, 0, 50), note(4, 0, 55), note(5, 0, 59), note(6, 3, 67)}},
            {"before", {note(2, 3, 48), note(3, 2, 52), note(4, 0, 55), note(5, 1, 60), note(6, 0, 64)}},
            {"after", {note(3, 0, 50), note(4, 2, 57), note(5, 3, 62), note(6, 2, 66)}},
            {"duration", 8},
            {"dots", 1},
            {"rest", false},
            {"techniques", {{"ring", true}, {"hammer", false}, {"slide", false}}},
            {"time", 4.5},
            {"range", 0},
            {"barFill", 0}};
}

void caretMessage(benchmark::State& state) {
    auto host = std::make_unique<SilentHost>();
    SilentHost& page = *host;
    TabController controller(std::move(host));
    QtScheduler scheduler;
    TabEditor editor(scheduler);
    controller.onEditorMessage = [&editor](const Json& message) { editor.handle(message); };
    page.post(R"({"type":"ready"})");
    // Two messages that differ, so every one is published.
    const std::string messages[2] = {
        Json{{"type", "caret"}, {"canUndo", true}, {"canRedo", false}, {"caret", chordCaret(2)}}.dump(),
        Json{{"type", "caret"}, {"canUndo", true}, {"canRedo", false}, {"caret", chordCaret(3)}}.dump()};
    int i = 0;
    for (auto _ : state) {
        page.post(messages[i]);
        i ^= 1;
        benchmark::DoNotOptimize(editor.caret());
    }
}
BENCHMARK(caretMessage);

void neckDrawing(benchmark::State& state) {
    QtScheduler scheduler;
    TabEditor editor(scheduler);
    editor.handle(Json{{"type", "caret"}, {"caret", chordCaret(2)}});
    Fretboard neck;
    neck.setEditor(&editor);
    const int width = static_cast<int>(state.range(0));
    neck.setSize(QSizeF(width, 170));
    QImage image(width, 170, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        neck.paint(&painter);
    }
}
BENCHMARK(neckDrawing)->Arg(521)->Arg(732)->ArgName("width")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
