#pragma once
// A song screen on a temporary library, for the song screen's tests (and each part's):
//
//   - the fixture song: a 2 s "original.wav", the GP5 fixture as its tab "tab.gp5", four 2 s stems
//     (bass, drums, other, vocals), tabOffset 0.5, stems ready, and an analysis with beats;
//   - the real preparer (its separation fails at once: no network), analyzer (analysis jobs wait for
//     `releaseAnalysis()` and then fail) and words store, the manual scheduler, recording analytics;
//   - each screen gets a player on the offline output, a ready fake notation page, the video
//     controller, the keyboard below and tuner engines without an input device; `parts` swaps in
//     parts of the test's own.

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <QNetworkAccessManager>

#include "app/account/AccountStore.h"
#include "app/input/KeyboardPresence.h"
#include "app/playback/StemPlayer.h"
#include "app/preparation/SongAnalyzer.h"
#include "app/preparation/SongPreparer.h"
#include "app/shell/AppConfig.h"
#include "app/shell/Settings.h"
#include "app/shell/SongLibrary.h"
#include "app/song/SongScreen.h"
#include "app/web/YouTubeVideoController.h"
#include "app/words/SongWordsStore.h"
#include "core/analysis/SongAnalysis.h"
#include "tests/app/account/RecordingAnalytics.h"
#include "tests/app/notation/FakePageHost.h"
#include "tests/app/shell/ManualScheduler.h"
#include "tests/support/TestEnvironment.h"

namespace harmolade::test {

// A keyboard the test plugs in and out.
class FakeKeyboard final : public KeyboardPresence {
public:
    bool isConnected() const override { return connected; }
    void plugIn() {
        connected = true;
        emit keyboardConnected();
    }
    void unplug() {
        connected = false;
        emit keyboardDisconnected();
    }

    bool connected = true;
};

class SongScreenScene {
public:
    static constexpr double kSeconds = 2.0;
    static constexpr double kRate = 44100;

    SongScreenScene();
    ~SongScreenScene();

    // The fixture song, changed by `adjust` before it is stored; its folder holds the files its record
    // names (the recording, the tab, the stems listed) and, for a song with a recording, fourBeats().
    Song addSong(const std::function<void(Song&)>& adjust = {},
                 const std::vector<std::string>& stems = {"bass", "drums", "other", "vocals"});
    // Writes the song's analysis.json; the analyzer picks it up on its next pass.
    void writeAnalysis(const Song& song, const SongAnalysis& analysis) const;
    // The beats 0.5, 1.0 … 2.0 with a C major chord over them.
    static SongAnalysis fourBeats();
    // The song as the library holds it now.
    Song stored(const Uuid& id) const;
    void save(const Song& song) const;
    std::filesystem::path folderOf(const Song& song) const { return library->folder(song.id); }

    // The screens' services and makers, as described above.
    SongScreenEnv env();
    // A new screen on the library's copy of the song, its page ready; not yet opened.
    std::unique_ptr<SongScreen> makeScreen(const Uuid& id) { return makeScreen(stored(id)); }
    // A new screen on this copy of a song.
    std::unique_ptr<SongScreen> makeScreen(const Song& song);
    // The same, opened.
    std::unique_ptr<SongScreen> open(const Uuid& id) { return opened(makeScreen(id)); }
    std::unique_ptr<SongScreen> open(const Song& song) { return opened(makeScreen(song)); }
    // The page of the last screen made.
    FakePageHost& page() const { return *lastPage; }

    // Lets waiting analysis jobs go on (they fail).
    void releaseAnalysis();
    // Lets queued calls and the analyzer's passes run.
    static void settle();
    // Waits for the opening's last change, the recording's length read on a worker, so that a test that
    // clears a log after the opening starts from the opened screen, not from one that changes under its
    // next step; true at once for a song without a recording file. Openings do not wait by themselves:
    // the opening's own tests see what comes meanwhile. False when the length never came.
    bool waitForOpening(const SongScreen& screen) const;

    TemporaryFolder folder;
    Settings settings;
    ManualScheduler scheduler;
    RecordingAnalytics analytics{settings};
    QNetworkAccessManager network;
    AppConfig config;
    std::unique_ptr<AccountStore> account;
    std::unique_ptr<SongLibrary> library;
    std::unique_ptr<SongPreparer> preparer;
    std::unique_ptr<SongAnalyzer> analyzer;
    std::unique_ptr<SongWordsStore> words;
    FakeKeyboard keyboard;
    SongScreenParts parts;
    // Changes each screen's services before the screen is made (a test's own alignment, say).
    std::function<void(SongScreenEnv&)> adjustEnv;
    FakePageHost* lastPage = nullptr;
    // Tuner engines made so far; each listens to an input that finds no device.
    int tunerEnginesMade = 0;

private:
    static std::unique_ptr<SongScreen> opened(std::unique_ptr<SongScreen> screen) {
        screen->songAppeared();
        return screen;
    }

    std::promise<void> analysisRelease_;
    std::shared_future<void> analysisReleased_;
    bool released_ = false;
};

// A 16-bit mono WAV of a quiet sine.
void writeWav(const std::filesystem::path& file, double seconds, double sampleRate = 44100);
// A float stem of a quiet sine.
void writeSineStem(const std::filesystem::path& file, double seconds, double sampleRate = 44100);

}  // namespace harmolade::test
