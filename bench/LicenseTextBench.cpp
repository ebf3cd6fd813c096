// Reflowing the largest licence text the application ships (ONNX Runtime's third-party notices)
// into paragraphs, as its acknowledgements page does off the main thread.

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>

#include <benchmark/benchmark.h>

#include "app/shell/LicenseText.h"

namespace {

using namespace harmolade;

const QString kLargest = QStringLiteral("NOTICES-onnxruntime.txt");

QString largestText() {
    QFile file(QString::fromLatin1(LicenseText::resourceFolder) + kLargest);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringDecoder decoder(QStringDecoder::Utf8);
    return decoder.decode(file.readAll());
}

// The reflow alone, on text already decoded.
void reflow(benchmark::State& state) {
    const QString text = largestText();
    if (text.isEmpty()) {
        state.SkipWithError("the notices are not among the resources");
        return;
    }
    qsizetype paragraphs = 0;
    for (auto _ : state) {
        const QStringList result = LicenseText::paragraphsOfText(text);
        paragraphs = result.size();
        benchmark::DoNotOptimize(result.constData());
    }
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(QChar)));
    state.counters["paragraphs"] = static_cast<double>(paragraphs);
    state.counters["characters"] = static_cast<double>(text.size());
}
BENCHMARK(reflow)->Unit(benchmark::kMillisecond);

// What the page waits for: reading the resource, decoding it and reflowing it.
void readAndReflow(benchmark::State& state) {
    for (auto _ : state) {
        const QStringList result = LicenseText::paragraphs(kLargest);
        benchmark::DoNotOptimize(result.constData());
    }
}
BENCHMARK(readAndReflow)->Unit(benchmark::kMillisecond);

}  // namespace
