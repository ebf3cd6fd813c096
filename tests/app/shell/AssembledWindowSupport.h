#pragma once
// For tests that go through the whole application as `main` puts it together, on a real X display:
// a recording a user might open, the resources with the build's tiny networks, finding what the
// window shows and clicking it, and opening files as the desktop does.

#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/support/WaitUntil.h"
#include "tests/support/WavFile.h"

namespace harmolade::test {

inline constexpr double kRecordingSeconds = 20;
inline constexpr int kRecordingSampleRate = 44100;

// Twenty seconds at 120 beats per minute: a low thump on every beat and a plucked chord of
// decaying partials on each bar, C, A minor, F and G in turn. Stereo.
inline void writeRecording(const std::filesystem::path& file) {
    const auto frames = static_cast<std::size_t>(kRecordingSeconds * kRecordingSampleRate);
    const std::vector<std::vector<double>> chords = {
        {130.81, 164.81, 196.00}, {110.00, 130.81, 164.81}, {87.31, 110.00, 130.81}, {98.00, 123.47, 146.83}};
    constexpr double beat = 0.5;
    std::vector<float> samples(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRecordingSampleRate;
        const double sinceBeat = std::fmod(t, beat);
        const double bar = std::floor(t / (4 * beat));
        const double sinceBar = t - bar * 4 * beat;
        double value = 0.35 * std::exp(-sinceBeat * 30) * std::sin(2 * std::numbers::pi * 60 * sinceBeat);
        for (double pitch : chords[static_cast<std::size_t>(bar) % chords.size()])
            for (int partial = 1; partial <= 3; ++partial)
                value += 0.08 / partial * std::exp(-sinceBar * 1.5 * partial) *
                         std::sin(2 * std::numbers::pi * pitch * partial * sinceBar);
        samples[2 * i] = samples[2 * i + 1] = static_cast<float>(value);
    }
    ASSERT_TRUE(writePcm16Wav(file, kRecordingSampleRate, 2, samples));
}

// The source tree's resources with the build's tiny networks as the bundled ones: the four-stem
// separation model and the two analysis models.
inline std::filesystem::path makeResourceFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder / "Models");
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(HARMOLADE_SOURCE_DIR) / "resources"))
        if (entry.path().filename() != "Models") std::filesystem::create_symlink(entry.path(), folder / entry.path().filename());
    for (const char* model : {"htdemucs.onnx", "beat_this.onnx", "chordnet.onnx"})
        std::filesystem::create_symlink(std::filesystem::path(HARMOLADE_TINY_MODELS) / model, folder / "Models" / model);
    return folder;
}

// Every item under `root`, depth first, popups' content included (it lives in the window's overlay).
inline void collectItems(QQuickItem* root, std::vector<QQuickItem*>& items) {
    items.push_back(root);
    for (QQuickItem* child : root->childItems()) collectItems(child, items);
}

inline bool reallyVisible(QQuickItem* item) {
    if (!item->isVisible() || item->opacity() <= 0 || item->width() <= 0 || item->height() <= 0) return false;
    for (QQuickItem* parent = item->parentItem(); parent; parent = parent->parentItem())
        if (parent->opacity() <= 0) return false;
    return true;
}

// The visible item showing this text in any shown window (sheets are windows of their own), or null;
// with `buttonsOnly`, only a button.
inline QQuickItem* shownItem(const QString& text, bool buttonsOnly) {
    for (QWindow* shown : QGuiApplication::topLevelWindows()) {
        auto* window = qobject_cast<QQuickWindow*>(shown);
        if (!window || !window->isVisible()) continue;
        std::vector<QQuickItem*> items;
        collectItems(window->contentItem(), items);
        for (QQuickItem* item : items)
            if ((!buttonsOnly || item->inherits("QQuickAbstractButton")) && reallyVisible(item) &&
                item->property("text").toString() == text)
                return item;
    }
    return nullptr;
}

inline QQuickItem* shownButton(const QString& text) { return shownItem(text, true); }
inline QQuickItem* shownText(const QString& text) { return shownItem(text, false); }

inline void click(QQuickItem& item) {
    const QPointF middle = item.mapToScene(QPointF(item.width() / 2, item.height() / 2));
    QTest::mouseClick(item.window(), Qt::LeftButton, {}, middle.toPoint());
    spinEvents(std::chrono::milliseconds(50));
}

// Opens files as the desktop does: a start of the application with the files as arguments, which
// hands them to the running one.
inline bool openFromDesktop(const std::filesystem::path& file) {
    QProcess start;
    start.setProcessChannelMode(QProcess::ForwardedChannels);
    start.start(QStringLiteral(HARMOLADE_EXECUTABLE), {QString::fromStdString(file.string())});
    return waitUntil([&] { return start.state() == QProcess::NotRunning; }, std::chrono::seconds(60)) &&
           start.exitStatus() == QProcess::NormalExit && start.exitCode() == 0;
}

}  // namespace harmolade::test
