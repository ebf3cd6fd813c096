#pragma once
// The sync editor among stand-ins for its neighbours: a host that records what the editor hands it
// and installs each committed map as the song screen does, a notation controller on a fake page
// whose bar and beat questions the test answers, and a real stem player on the offline output.

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <gtest/gtest.h>

#include "app/alignment/SyncEditor.h"
#include "app/notation/TabController.h"
#include "tests/app/notation/FakePageHost.h"
#include "tests/app/playback/PlaybackTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

namespace harmolade::test {

// What the song screen does with the editor's callbacks, recorded: a commit installs the map in the
// notation controller.
class RecordingSyncHost {
public:
    struct Commit {
        TabTimeMap map;
        bool refill = false;
    };

    explicit RecordingSyncHost(TabController& tab) : tab_(tab) {}

    SyncEditor::Inputs inputs(StemPlayer* player, SyncEditor::StemFiles stems, std::filesystem::path recording,
                              bool givesDone = true) {
        SyncEditor::Inputs in;
        in.player = player;
        in.tab = &tab_;
        in.stems = std::move(stems);
        in.recording = std::move(recording);
        // The song screen's clock text: whole minutes and whole seconds.
        in.format = [](double seconds) {
            const auto whole = static_cast<long long>(std::max(0.0, seconds));
            return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
        };
        in.commit = [this](const TabTimeMap& map, bool refill) {
            commits.push_back({map, refill});
            tab_.setTimeMap(map);
        };
        in.onAutoSync = [this] { ++autoSyncs; };
        if (givesDone) in.onDone = [this] { ++dones; };
        in.dismiss = [this] { ++dismissals; };
        return in;
    }

    std::vector<Commit> commits;
    int autoSyncs = 0;
    int dones = 0;
    int dismissals = 0;

private:
    TabController& tab_;
};

constexpr const char* kPageReady = R"({"type":"ready"})";
constexpr const char* kPageOneTrack = R"({"type":"loaded","title":"Song","barCount":4,"tracks":[{"index":0,"name":"Gtr"}]})";

// Bars 2 s long from tab 0, as the page lists them.
inline QString pageBars(int count, double length = 2) {
    QString list;
    for (int bar = 0; bar < count; ++bar)
        list += QStringLiteral("%1{\"time\":%2,\"end\":%3,\"bar\":%4}")
                    .arg(bar ? QStringLiteral(",") : QString())
                    .arg(bar * length)
                    .arg((bar + 1) * length)
                    .arg(bar);
    return QLatin1Char('[') + list + QLatin1Char(']');
}

inline QString pageBeats(int count, double step = 0.5) {
    QStringList beats;
    for (int beat = 0; beat < count; ++beat) beats << QString::number(beat * step);
    return QLatin1Char('[') + beats.join(QLatin1Char(',')) + QLatin1Char(']');
}

class SyncEditorFixture : public ::testing::Test {
protected:
    // A controller on a fake page that is ready and shows a tab of one track.
    std::unique_ptr<TabController> makeTab() {
        auto fake = std::make_unique<FakePageHost>();
        page = fake.get();
        auto controller = std::make_unique<TabController>(std::move(fake));
        page->post(kPageReady);
        page->post(kPageOneTrack);
        page->runs.clear();
        return controller;
    }
    ~SyncEditorFixture() override {
        editor.reset();
        // Loads still on the pool post to an editor that is gone.
        spinEvents();
    }

    // A 30 s recording loaded in the player, so that seeks land where they are asked to.
    void loadPlayer(double seconds = 30) {
        writeSine(folder / "player.caf", 220, seconds);
        auto loaded = player->load({{"original", folder / "player.caf"}});
        ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    }

    // The editor over `stems` and a recording file (named, never read: the loader stands in), with
    // waveforms from `loader` when given, counted in `loads`.
    void makeEditor(SyncEditor::StemFiles stems = {}, bool givesDone = true,
                    std::optional<Waveform> waveform = std::nullopt) {
        auto in = host.inputs(player.player.get(), std::move(stems), folder / "song.m4a", givesDone);
        in.loadWaveform = [loads = loads, waveform](const std::vector<std::filesystem::path>&) {
            ++*loads;
            return waveform;
        };
        editor = std::make_unique<SyncEditor>(std::move(in));
    }

    // Opens the editor and answers the page's bar and beat questions.
    void open(const QString& bars = QStringLiteral("[]"), const QString& beats = QStringLiteral("[]")) {
        editor->appear();
        ASSERT_EQ(page->questions.size(), 2u);
        page->answer(bars);
        page->answer(beats);
    }

    void setMap(std::vector<SyncPoint> points, double offset = 0) { tab->setTimeMap(TabTimeMap(std::move(points), offset)); }

    // The one handle with this tab time.
    Handle handleAt(double tabTime) const {
        for (const Handle& handle : editor->handles())
            if (std::abs(handle.tabTime - tabTime) < 1e-9) return handle;
        ADD_FAILURE() << "no handle at " << tabTime;
        return {};
    }

    static SongKey key(const char* name, bool shift = false, bool mod = false) {
        SongKey key;
        key.key = QString::fromUtf8(name);
        key.shift = shift;
        key.mod = mod;
        return key;
    }

    TemporaryFolder folder;
    FakePageHost* page = nullptr;
    std::unique_ptr<TabController> tab = makeTab();
    OfflinePlayer player;
    RecordingSyncHost host{*tab};
    std::shared_ptr<std::atomic<int>> loads = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<SyncEditor> editor;
};

}  // namespace harmolade::test
