// A one-bar loop made in the assembled window as a user makes it, on a JACK sound server: a recording
// opened from the desktop, its stems made, its tab
// given to it, Space, then L (the bar being played loops), while the window
// thread is held for a second at a time, as a long layout or a busy machine holds it. The application's
// output, recorded from outside, repeats with the loop's length from the end of the first pass on: every
// pass is the same stretch of the song, nothing after the loop's end is heard, and no pass goes silent.
// Pictures of the looping window at the two sizes people use.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <optional>
#include <thread>

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/application/HarmoladeApplication.h"
#include "app/notation/TabController.h"
#include "app/application/SingleInstance.h"
#include "app/playback/StemPlayer.h"
#include "app/song/SongScreen.h"
#include "app/song/SongSettings.h"
#include "shared/AppPaths.h"
#include "tests/app/application/AppWalk.h"
#include "tests/support/DummySoundServer.h"
#include "tests/support/JackRecorder.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;

// 10-ms windows of a recording compared with the same place one pass earlier. A cycle the server
// skipped (the player's render was late) delays everything after it by that cycle: the later pass is
// then matched a little later, within what the server reported it skipped. Windows where either is
// silent (the skipped cycle itself) or unrecorded are left out and counted apart.
struct Periodicity {
    int compared = 0;
    int differing = 0;
    int silent = 0;
    int shifts = 0;
};

constexpr std::size_t kWindow = kRate / 100;

// Whether the window at `at` is like the one `lag` frames later: the energy of their difference is
// under a tenth of theirs.
bool alike(const std::vector<float>& samples, std::size_t at, std::size_t lag) {
    double a = 0, b = 0, diff = 0;
    for (std::size_t i = at; i < at + kWindow; ++i) {
        const double x = samples[i], y = samples[i + lag];
        a += x * x;
        b += y * y;
        diff += (x - y) * (x - y);
    }
    return diff <= 0.1 * (a + b);
}

bool silentOrMissing(const std::vector<float>& samples, std::size_t at) {
    double energy = 0;
    for (std::size_t i = at; i < at + kWindow; ++i) energy += double(samples[i]) * samples[i];
    return !(energy >= 1e-9 * kWindow);  // NaN where the recorder missed frames
}

Periodicity periodicity(const std::vector<float>& samples, std::size_t from, std::size_t period, std::size_t slack) {
    Periodicity found;
    std::size_t lag = period;
    for (std::size_t at = from; at + period + slack + kWindow <= samples.size(); at += kWindow) {
        if (silentOrMissing(samples, at)) {
            ++found.silent;
            continue;
        }
        if (silentOrMissing(samples, at + lag)) continue;  // counted when its turn comes
        ++found.compared;
        if (alike(samples, at, lag)) continue;
        bool shifted = false;
        for (std::size_t other = period - std::min(period, slack); other <= period + slack && !shifted; ++other) {
            if (other == lag || !alike(samples, at, other)) continue;
            lag = other;
            shifted = true;
        }
        if (shifted)
            ++found.shifts;
        else
            ++found.differing;
    }
    return found;
}

}  // namespace

TEST(LoopWalk, ALoopMadeInTheWindowRepeatsItsBarAndNothingElseWhileTheWindowIsHeld) {
    ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
    DummySoundServer sound(kRate);
    ASSERT_TRUE(sound.running()) << sound.output().toStdString();
    TemporaryFolder files;
    qputenv("HARMOLADE_RESOURCES", QByteArray::fromStdString(makeWalkResourceFolder(files / "resources", {"htdemucs.onnx", "beat_this.onnx", "chordnet.onnx"}).string()));
    const fs::path recording = files / "Evening Practice.wav";
    ASSERT_TRUE(writeWalkRecording(recording));

    AssembledApplication app;
    QQuickWindow* window = app.start();
    ASSERT_NE(window, nullptr);
    window->resize(1400, 900);
    ASSERT_TRUE(skipToLibrary());
    SongScreen* screen = openRecording(*window, recording);
    ASSERT_NE(screen, nullptr);
    // The stems and the bars, so that the loop is a bar of the stems and they are not swapped in under it.
    ASSERT_TRUE(waitUntil([&] { return screen->player()->stemNames().size() == 4; }, 180s));
    const fs::path songFolder = paths::songsRoot() / screen->song().id.toString();
    ASSERT_TRUE(waitUntil([&] { return fs::exists(songFolder / "analysis.json"); }, 180s));
    std::cout << "stems and analysis made" << std::endl;
    // Its tab, opened from the desktop and given to the song: the bars a loop is made of.
    ASSERT_TRUE(openFromDesktop(fixturesDir() / "guitar-pro" / "alphatab.gp"));
    QQuickItem* choose = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (choose = shownButton(QStringLiteral("Choose a song…"))) != nullptr; }, 30s));
    click(*choose);
    QQuickItem* songRow = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (songRow = shownButton(QStringLiteral("Evening Practice"))) != nullptr; }));
    click(*songRow);
    ASSERT_TRUE(waitUntil([&] {
        screen = window->findChild<SongScreen*>();
        return screen && !screen->tab()->tracks().empty() && screen->contentMode() == SongContentMode::tab &&
               screen->player()->stemNames().size() == 4;
    }, 60s));
    const QPointer<StemPlayer> player = screen->player();
    spinEvents(1s);
    // Passes follow one another without a count-in between them, so that they repeat end to end.
    if (screen->settings().countIn()) QTest::keyClick(window, Qt::Key_C);
    ASSERT_FALSE(screen->settings().countIn());
    ASSERT_FALSE(screen->settings().metronome());

    std::optional<JackRecorder> recorder;
    recorder.emplace(60);
    ASSERT_TRUE(recorder->ok());
    ASSERT_TRUE(recorder->connectFrom("^harmolade[^:]*:out_1$"));
    window->requestActivate();
    ASSERT_TRUE(waitUntil([&] { return window->isActive(); }, 5s));

    player->seek(0.3);
    QTest::keyClick(window, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return player->isPlaying() && player->currentTime() > 0.5; }, 10s));
    QTest::keyClick(window, Qt::Key_L);
    ASSERT_TRUE(waitUntil([&] { return player->loop().has_value(); }, 2s)) << "L made no loop";
    std::cout << "looping" << std::endl;
    const StemPlayer::LoopRange loop = *player->loop();
    const auto loopFrames = static_cast<std::size_t>(std::llround(loop.upper * kRate) - std::llround(loop.lower * kRate));
    ASSERT_GT(loop.upper - loop.lower, 0.5) << "a bar of the song";
    const auto began = recorder->frameNow();
    // The loop's first pass ends within the bar's length; from then on the passes follow.
    const double firstPass = loop.upper - player->currentTime();

    // A second of every one and a half the window thread does nothing else.
    QTimer holder;
    QObject::connect(&holder, &QTimer::timeout, [] { std::this_thread::sleep_for(1s); });
    holder.start(1500);
    // The window follows the passes: the clock goes back to the loop's start once for each.
    int restarts = 0;
    double lastTime = player->currentTime();
    QTimer follower;
    QObject::connect(&follower, &QTimer::timeout, [&] {
        if (player->currentTime() < lastTime - 0.5) ++restarts;
        lastTime = player->currentTime();
    });
    follower.start(20);
    spinEvents(std::chrono::milliseconds(static_cast<long>((firstPass + 6 * (loop.upper - loop.lower)) * 1000)));
    holder.stop();
    follower.stop();
    saveScreenshot(*window, QStringLiteral("loop-walk-1-looping-1400x900"));
    window->resize(900, 600);
    spinEvents(1s);
    saveScreenshot(*window, QStringLiteral("loop-walk-2-looping-900x600"));
    const auto ended = recorder->frameNow();
    ASSERT_TRUE(waitUntil([&] { return recorder->reached(ended); }, 10s));
    EXPECT_TRUE(player->isPlaying());
    EXPECT_GE(restarts, 5) << "the window heard of every pass";
    QTest::keyClick(window, Qt::Key_Space);

    const auto samples = recorder->samples(began, ended);
    // From the end of the first pass (and a little more: the recording begins where the key was pressed,
    // and the output is heard a little after it is made).
    const auto from = static_cast<std::size_t>((firstPass + 0.2) * kRate);
    ASSERT_GT(samples.size(), from + 3 * loopFrames);
    const auto late = recorder->lateFramesBetween(began, ended);
    const auto lateCycles = recorder->xrunsBetween(began, ended);
    // Never more than a quarter of a second: the next bar is further than that from anywhere in this one.
    const auto slack = std::min<std::size_t>(late + recorder->periodFrames(), kRate / 4);
    const Periodicity found = periodicity(samples, from, loopFrames, slack);
    std::cout << found.compared << " windows compared, " << found.silent << " silent, " << found.shifts
              << " shifts after skipped cycles, " << lateCycles << " late cycles reported" << std::endl;
    // A window astride a skipped cycle matches nowhere: a few for each.
    EXPECT_LE(found.differing, 4 * static_cast<int>(lateCycles))
        << "10-ms windows unlike the same place one pass earlier, of " << found.compared << " (loop " << loop.lower
        << "–" << loop.upper << " s)";
    EXPECT_LE(static_cast<double>(found.silent) * 0.01, 0.05 + static_cast<double>(late) / kRate)
        << "seconds silent; the server reported " << recorder->xrunsBetween(began, ended) << " late cycles";
}
