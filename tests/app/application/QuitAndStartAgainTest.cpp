// Quitting while a long song is being prepared, and starting again at once: the real executable on a
// real X display, with the build's tiny networks, quit with Ctrl+Q while it separates and analyses a
// recording, and started again right after its window closed. The process that quit is gone within
// two seconds of its window closing, and the new start shows a window of its own and takes its file,
// whether the instance that was ending still listened or not. The user's keys come through xdotool.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/app/application/AppWalk.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WavFile.h"

using namespace harmolade::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// What the quitting process may take after its window closed.
constexpr auto kQuitBound = 2s;

// A home of its own for each run of the executable's two starts.
struct Home {
    TemporaryFolder folder;

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const auto at = [&](const char* relative) { return QString::fromStdString((folder / relative).string()); };
        env.insert(QStringLiteral("HOME"), at(""));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), at("config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), at("data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), at("cache"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), at("state"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), at("run"));
        return env;
    }
    fs::path songs() const { return folder / "data" / "Harmolade" / "Songs"; }

    // Past the sign-in and the question of what the user plays, straight to the library.
    void prepare() const {
        for (const char* name : {"config/Harmolade", "data", "cache", "state", "run"}) fs::create_directories(folder / name);
        fs::permissions(folder / "run", fs::perms::owner_all);
        writeFile(folder / "config" / "Harmolade" / "Harmolade.conf",
                  "[account]\nskippedSignIn=true\n[player]\ninstrument=guitar\n");
    }

    // The titles of the songs in the library, as their records on disk say.
    std::vector<std::string> titles() const {
        std::vector<std::string> found;
        std::error_code ec;
        for (fs::directory_iterator it(songs(), ec), end; !ec && it != end; it.increment(ec)) {
            // A song folder on its way in has no record yet.
            if (!fs::exists(it->path() / "song.json")) continue;
            const auto record = nlohmann::json::parse(readFile(it->path() / "song.json"), nullptr, false);
            if (record.is_object() && record.contains("title") && record["title"].is_string())
                found.push_back(record["title"].get<std::string>());
        }
        return found;
    }
    // A song of the library is being separated: its partial stems are being written.
    bool separating() const {
        std::error_code ec;
        for (fs::directory_iterator it(songs(), ec), end; !ec && it != end; it.increment(ec))
            if (fs::exists(it->path() / "stems.partial")) return true;
        return false;
    }
};

// xdotool's answer, or nothing when it failed.
std::optional<QString> xdotool(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// The shown library window of that process, or nothing (always, once it has ended).
std::optional<QString> shownWindow(const QProcess& process) {
    if (process.state() != QProcess::Running) return std::nullopt;
    auto found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                          QString::number(process.processId()), QStringLiteral("--name"), QStringLiteral("^Harmolade$")});
    if (!found || found->isEmpty()) return std::nullopt;
    return found->split(QLatin1Char('\n')).constFirst();
}

// A start of the executable, ended by force if the test leaves it running.
struct Start : QProcess {
    Start(const Home& home, const QStringList& arguments) {
        setProcessEnvironment(home.environment());
        setProcessChannelMode(QProcess::ForwardedErrorChannel);
        start(QStringLiteral(HARMOLADE_EXECUTABLE), arguments);
    }
    ~Start() override {
        if (state() == QProcess::NotRunning) return;
        kill();
        waitForFinished();
    }
};

bool ended(const QProcess& process) { return process.state() == QProcess::NotRunning; }

struct Case {
    const char* name;
    std::optional<std::string> secondFile;  // what the second start is given
};

}  // namespace

TEST(QuitAndStartAgain, TheQuittingProcessEndsAtOnceAndTheNextStartGetsAWindow) {
    ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
    ASSERT_TRUE(xdotool({QStringLiteral("version")})) << "xdotool is missing (scripts/setup installs it)";
    TemporaryFolder files;
    qputenv("HARMOLADE_RESOURCES",
            QByteArray::fromStdString(makeWalkResourceFolder(files / "resources", {"htdemucs.onnx", "beat_this.onnx",
                                                                                  "chordnet.onnx"}).string()));
    // Eight minutes: its separation and analysis run far longer than quitting may take.
    const fs::path longRecording = files / "Long Rehearsal.wav";
    {
        std::vector<float> samples(static_cast<std::size_t>(8 * 60 * 22050));
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.2F * static_cast<float>(((i / 50) % 2) * 2) - 0.2F + 0.01F * static_cast<float>(i % 7);
        ASSERT_TRUE(writePcm16Wav(longRecording, 22050, 1, samples));
    }
    const fs::path nextRecording = files / "Next Song.wav";
    ASSERT_TRUE(writeWalkRecording(nextRecording));

    const std::vector<Case> cases = {
        {"a second start with a file", nextRecording.string()},
        {"a second start without files", std::nullopt},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        Home home;
        home.prepare();

        Start first(home, {QString::fromStdString(longRecording.string())});
        std::optional<QString> window;
        ASSERT_TRUE(waitUntil([&] { return (window = shownWindow(first)).has_value() || ended(first); }, 60s) && window)
            << "the first start showed no window";
        ASSERT_TRUE(waitUntil([&] { return home.separating() || ended(first); }, 120s) && home.separating())
            << "the recording was not being separated";

        ASSERT_TRUE(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), *window}));
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+q")}));
        ASSERT_TRUE(waitUntil([&] { return !shownWindow(first).has_value(); }, 20s)) << "Ctrl+Q did not close the window";
        QElapsedTimer sinceClosed;
        sinceClosed.start();

        // Started again at once, while the first may still be ending.
        Start second(home, each.secondFile ? QStringList{QString::fromStdString(*each.secondFile)} : QStringList{});

        ASSERT_TRUE(waitUntil([&] { return ended(first); }, 120s)) << "the quitting process never ended";
        const auto took = std::chrono::milliseconds(sinceClosed.elapsed());
        EXPECT_LE(took, kQuitBound) << "the quitting process ended " << took.count() << " ms after its window closed";
        EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);

        std::optional<QString> secondWindow;
        EXPECT_TRUE(waitUntil([&] { return (secondWindow = shownWindow(second)).has_value() || ended(second); }, 60s) &&
                    secondWindow)
            << "the second start showed no window (it ended with " << second.exitCode() << ")";
        if (each.secondFile) {
            EXPECT_TRUE(waitUntil([&] {
                const auto titles = home.titles();
                return std::find(titles.begin(), titles.end(), "Next Song") != titles.end();
            }, 60s)) << "the second start's file was not added";
        }

        if (secondWindow) {
            (void)xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), *secondWindow});
            (void)xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+q")});
        }
        waitUntil([&] { return ended(second); }, 30s);
    }
}
