// The whole-file steps a user starts in a library of 1,000 songs, and how long each holds the main
// thread: a save, replacing a song's recording with a 60-minute one, a multi-megabyte tab arriving and
// being attached. The time of each step is the longest single stretch the main thread spent on it (the
// call, then each turn of the event loop until the step ended); "whole_ms" is the step from the call
// to its end, most of it on the long-work pool. The reads the song screen still makes when it opens
// are timed as they run, on the calling thread.

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QThreadPool>
#include <benchmark/benchmark.h>

#include "app/account/Analytics.h"
#include "app/preparation/ImportQueue.h"
#include "app/preparation/SongImporter.h"
#include "app/preparation/SongPreparer.h"
#include "app/shell/AppConfig.h"
#include "app/shell/LongWork.h"
#include "app/shell/Scheduler.h"
#include "app/shell/Settings.h"
#include "app/shell/SongLibrary.h"
#include "app/shell/SongMetadata.h"
#include "bench/WorkFolder.h"
#include "core/WholeFile.h"
#include "core/audio/AudioFileDecoder.h"
#include "shared/Song.h"

namespace {

using namespace harmolade;
namespace fs = std::filesystem;

constexpr int kSongs = 1000;

// A song record with the practice work a used library holds.
Song generatedSong(int index) {
    Song song;
    song.id = Uuid::random();
    song.title = "Song number " + std::to_string(index * 7919 % kSongs);
    song.artist = "Band " + std::to_string(index % 37);
    song.audioFileName = "original.mp3";
    song.tabFileName = "tab.gp";
    song.stemsReady = true;
    song.addedAt = Date{700000000.0 + index};
    song.syncPoints = std::vector<SyncPoint>{};
    for (int i = 0; i < 24; ++i) song.syncPoints->push_back(SyncPoint::make(i * 4.0, i * 4.1, i * 2, i % 2 == 0));
    song.playedBars = std::set<std::int64_t>{};
    for (int bar = 1; bar <= 60; ++bar) song.playedBars->insert(bar);
    song.barCount = 96;
    return song;
}

std::string randomBytes(std::size_t size) {
    std::mt19937_64 random(7);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t value = random();
        std::copy_n(reinterpret_cast<const char*>(&value), 8, bytes.data() + i);
    }
    return bytes;
}

void append16(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}
void append32(std::string& out, std::uint32_t value) {
    append16(out, value & 0xFFFF);
    append16(out, value >> 16);
}

// A Guitar Pro 7 file of `audioBytes` and more: a stored zip whose embedded recording comes before the
// score, so a search for the score's entry reads the whole file.
std::string guitarProWithAudio(std::size_t audioBytes) {
    struct Entry {
        std::string name;
        std::string data;
    };
    const Entry entries[] = {{"Content/Assets/recording.mp3", randomBytes(audioBytes)},
                             {"Content/score.gpif", "<GPIF></GPIF>"}};
    std::string file;
    std::string directory;
    for (const Entry& entry : entries) {
        const auto offset = static_cast<std::uint32_t>(file.size());
        const auto size = static_cast<std::uint32_t>(entry.data.size());
        const auto nameLength = static_cast<std::uint32_t>(entry.name.size());
        append32(file, 0x04034b50);
        for (std::uint32_t field : {20u, 0u, 0u, 0u, 0u}) append16(file, field);  // version, flags, stored, time, date
        append32(file, 0);                                                      // crc, not checked on the way in
        append32(file, size);
        append32(file, size);
        append16(file, nameLength);
        append16(file, 0);
        file += entry.name + entry.data;

        append32(directory, 0x02014b50);
        for (std::uint32_t field : {20u, 20u, 0u, 0u, 0u, 0u}) append16(directory, field);
        append32(directory, 0);
        append32(directory, size);
        append32(directory, size);
        append16(directory, nameLength);
        for (std::uint32_t field : {0u, 0u, 0u, 0u}) append16(directory, field);
        append32(directory, 0);
        append32(directory, offset);
        directory += entry.name;
    }
    const auto directoryOffset = static_cast<std::uint32_t>(file.size());
    file += directory;
    append32(file, 0x06054b50);
    for (std::uint32_t field : {0u, 0u, 2u, 2u}) append16(file, field);
    append32(file, static_cast<std::uint32_t>(directory.size()));
    append32(file, directoryOffset);
    append16(file, 0);
    return file;
}

// A 60-minute recording as a CD-quality WAV: 44.1 kHz, 16-bit stereo, 635 MB. Written once.
const fs::path& hourLongRecording() {
    static const fs::path file = [] {
        const fs::path path = bench::workFolder() / "hour.wav";
        constexpr std::uint32_t rate = 44100;
        constexpr std::uint32_t frames = rate * 60 * 60;
        constexpr std::uint32_t dataBytes = frames * 4;
        std::string header = "RIFF";
        append32(header, 36 + dataBytes);
        header += "WAVEfmt ";
        append32(header, 16);
        append16(header, 1);
        append16(header, 2);
        append32(header, rate);
        append32(header, rate * 4);
        append16(header, 4);
        append16(header, 16);
        header += "data";
        append32(header, dataBytes);
        std::ofstream out(path, std::ios::binary);
        out << header;
        const std::string block = randomBytes(std::size_t{1} << 22);
        for (std::uint64_t written = 0; written < dataBytes;) {
            const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), dataBytes - written));
            out.write(block.data(), static_cast<std::streamsize>(take));
            written += take;
        }
        return path;
    }();
    return file;
}

const fs::path& multiMegabyteTab() {
    static const fs::path file = [] {
        const fs::path path = bench::workFolder() / "with recording.gp";
        std::ofstream(path, std::ios::binary) << guitarProWithAudio(std::size_t{6} << 20);
        return path;
    }();
    return file;
}

// The library of 1,000 songs, each folder with its record and a small tab.
SongLibrary& library() {
    static SongLibrary* const made = [] {
        const fs::path root = bench::workFolder() / "Songs";
        for (int i = 0; i < kSongs; ++i) {
            const Song song = generatedSong(i);
            fs::create_directories(root / song.id.toString());
            std::ofstream(root / song.id.toString() / "song.json") << *encodeSong(song);
            std::ofstream(root / song.id.toString() / "tab.gp") << "a small tab";
        }
        return new SongLibrary(root);
    }();
    return *made;
}

struct Stretches {
    double longest = 0;  // seconds
    double whole = 0;
};

// Starts a step on the main thread and runs its events until `ended`.
Stretches mainThreadStretches(const std::function<void()>& start, const std::function<bool()>& ended) {
    QElapsedTimer whole;
    whole.start();
    QElapsedTimer stretch;
    stretch.start();
    start();
    Stretches result{static_cast<double>(stretch.nsecsElapsed()) / 1e9, 0};
    while (!ended()) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        stretch.restart();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        result.longest = std::max(result.longest, static_cast<double>(stretch.nsecsElapsed()) / 1e9);
    }
    result.whole = static_cast<double>(whole.nsecsElapsed()) / 1e9;
    return result;
}

// What the long-work pool still does for the last step (removing set-aside files) ends between rounds.
void settle() {
    longWorkPool().waitForDone();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void report(benchmark::State& state, const Stretches& stretches, double& wholeSum) {
    state.SetIterationTime(stretches.longest);
    wholeSum += stretches.whole;
}

void BM_SaveOneSongIn1000(benchmark::State& state) {
    SongLibrary& songs = library();
    Song song = songs.songs()[kSongs / 2];
    double whole = 0;
    for (auto _ : state) {
        song.tabOffset += 0.01;
        report(state, mainThreadStretches([&] {
                   if (!songs.save(song).ok()) state.SkipWithError("save failed");
               }, [] { return true; }),
               whole);
    }
    state.counters["whole_ms"] = 1000 * whole / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SaveOneSongIn1000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReplaceRecordingWithA60MinuteOneIn1000(benchmark::State& state) {
    SongLibrary& songs = library();
    const Uuid id = songs.songs()[kSongs / 3].id;
    const fs::path recording = hourLongRecording();
    double whole = 0;
    for (auto _ : state) {
        settle();
        QFuture<Result<Song>> replacing;
        report(state, mainThreadStretches([&] { replacing = songs.replaceAudio(recording, *songs.song(id)); },
                                          [&] { return replacing.isFinished(); }),
               whole);
        if (!replacing.result().ok()) state.SkipWithError("the replacement failed");
    }
    state.counters["whole_ms"] = 1000 * whole / static_cast<double>(state.iterations());
    state.counters["MB"] = static_cast<double>(fs::file_size(recording)) / 1e6;
}
BENCHMARK(BM_ReplaceRecordingWithA60MinuteOneIn1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AttachA6MegabyteTabIn1000(benchmark::State& state) {
    SongLibrary& songs = library();
    const Uuid id = songs.songs()[kSongs / 4].id;
    const fs::path tab = multiMegabyteTab();
    double whole = 0;
    for (auto _ : state) {
        settle();
        QFuture<Result<Song>> attaching;
        report(state, mainThreadStretches([&] { attaching = songs.attachTab(tab, *songs.song(id)); },
                                          [&] { return attaching.isFinished(); }),
               whole);
        if (!attaching.result().ok()) state.SkipWithError("the attachment failed");
    }
    state.counters["whole_ms"] = 1000 * whole / static_cast<double>(state.iterations());
    state.counters["MB"] = static_cast<double>(fs::file_size(tab)) / 1e6;
}
BENCHMARK(BM_AttachA6MegabyteTabIn1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ReceiveA6MegabyteTab(benchmark::State& state) {
    Settings settings(QString::fromStdString((bench::workFolder() / "settings.conf").string()));
    QtScheduler scheduler;
    const AppConfig config = AppConfig::fromEnvironment();
    Analytics analytics(settings, config);
    SongImporter importer(library(), settings, scheduler, analytics);
    const fs::path tab = multiMegabyteTab();
    double whole = 0;
    for (auto _ : state) {
        settle();
        QFuture<void> receiving;
        report(state, mainThreadStretches([&] { receiving = importer.receiveTab(tab); },
                                          [&] { return receiving.isFinished(); }),
               whole);
        if (!importer.arrivingTab()) state.SkipWithError("the tab did not arrive");
        importer.dismissArrivingTab();
    }
    state.counters["whole_ms"] = 1000 * whole / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ReceiveA6MegabyteTab)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A song of its own in the library of 1,000, with the 6 MB tab as its tab.
Uuid songWithA6MegabyteTab() {
    SongLibrary& songs = library();
    Song song = generatedSong(kSongs);
    song.title = "Tab fixes";
    const fs::path folder = songs.folder(song.id);
    fs::create_directories(folder);
    fs::copy_file(multiMegabyteTab(), folder / "tab.gp");
    std::ofstream(folder / "song.json") << *encodeSong(song);
    songs.load();
    return song.id;
}

template <class T>
bool ended(const T&) {
    return true;
}
template <class T>
bool ended(const std::optional<T>& step) {
    return !step || ended(*step);
}
template <class T>
bool ended(const QFuture<T>& future) {
    return future.isFinished();
}
// Runs the main thread's events until a step that sets up the next one has ended.
template <class T>
void finish(const T& step) {
    while (!ended(step)) QCoreApplication::processEvents(QEventLoop::AllEvents);
}
template <class T>
T resultOf(const T& result) {
    return result;
}
template <class T>
T resultOf(const QFuture<T>& future) {
    return future.result();
}

// The first fix of a tab keeps a copy of it for "Undo all fixes", then the fixed bytes come in.
void BM_SaveTheFirstFixOfA6MegabyteTabIn1000(benchmark::State& state) {
    SongLibrary& songs = library();
    static const Uuid id = songWithA6MegabyteTab();
    const std::string fixed = readWholeFile(multiMegabyteTab()).value();
    double whole = 0;
    for (auto _ : state) {
        settle();
        if (songs.song(id)->originalTabFileName) {
            finish(songs.restoreOriginalTab(*songs.song(id)));
        }
        settle();
        std::optional<decltype(songs.saveFixedTab(fixed, *songs.song(id)))> saving;
        report(state, mainThreadStretches([&] { saving = songs.saveFixedTab(fixed, *songs.song(id)); },
                                          [&] { return ended(*saving); }),
               whole);
        if (!resultOf(*saving).ok()) state.SkipWithError("the fix was not saved");
    }
    state.counters["whole_ms"] = 1000 * whole / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SaveTheFirstFixOfA6MegabyteTabIn1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_UndoAllFixesOfA6MegabyteTabIn1000(benchmark::State& state) {
    SongLibrary& songs = library();
    static const Uuid id = songWithA6MegabyteTab();
    const std::string fixed = readWholeFile(multiMegabyteTab()).value();
    double whole = 0;
    for (auto _ : state) {
        settle();
        finish(songs.saveFixedTab(fixed, *songs.song(id)));
        settle();
        std::optional<decltype(songs.restoreOriginalTab(*songs.song(id)))> restoring;
        report(state, mainThreadStretches([&] { restoring = songs.restoreOriginalTab(*songs.song(id)); },
                                          [&] { return ended(*restoring); }),
               whole);
        if (!resultOf(*restoring).ok()) state.SkipWithError("the tab was not restored");
    }
    state.counters["whole_ms"] = 1000 * whole / static_cast<double>(state.iterations());
}
BENCHMARK(BM_UndoAllFixesOfA6MegabyteTabIn1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A tab the page cannot read replaced the 6 MB one: the 6 MB tab is put back.
void BM_PutBackA6MegabyteTabAfterAnUnreadableOneIn1000(benchmark::State& state) {
    SongLibrary& songs = library();
    static const Uuid id = songWithA6MegabyteTab();
    const fs::path cut = bench::workFolder() / "cut.gp";
    std::ofstream(cut) << "a tab the page cannot read";
    double whole = 0;
    for (auto _ : state) {
        settle();
        finish(songs.attachTab(cut, *songs.song(id)));
        settle();
        std::optional<decltype(songs.tabChecked(id, 0, false))> checked;
        report(state, mainThreadStretches([&] { checked = songs.tabChecked(id, songs.tabChange(id), false); },
                                          [&] { return ended(*checked); }),
               whole);
        if (!resultOf(*checked)) state.SkipWithError("the tab was not put back");
    }
    state.counters["whole_ms"] = 1000 * whole / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PutBackA6MegabyteTabAfterAnUnreadableOneIn1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The record cannot be written, so the swap fails after the copy: the 635 MB copy goes again.
void BM_FailedSwapToA60MinuteRecordingIn1000(benchmark::State& state) {
    SongLibrary& songs = library();
    static const Uuid id = [&songs] {
        Song song = generatedSong(kSongs + 1);
        song.title = "Failed swap";
        const fs::path folder = songs.folder(song.id);
        fs::create_directories(folder);
        std::ofstream(folder / "original.mp3") << "an old recording";
        std::ofstream(folder / "song.json") << *encodeSong(song);
        songs.load();
        // A folder in the record's place: every save of the song fails.
        fs::remove(folder / "song.json");
        fs::create_directories(folder / "song.json" / "blocker");
        return song.id;
    }();
    const fs::path recording = hourLongRecording();
    double whole = 0;
    for (auto _ : state) {
        settle();
        QFuture<Result<Song>> replacing;
        report(state, mainThreadStretches([&] { replacing = songs.replaceAudio(recording, *songs.song(id)); },
                                          [&] { return replacing.isFinished(); }),
               whole);
        if (replacing.result().ok()) state.SkipWithError("the swap did not fail");
    }
    state.counters["whole_ms"] = 1000 * whole / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FailedSwapToA60MinuteRecordingIn1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A 60-minute mp3, 128 kbit/s stereo, made once with ffmpeg.
const fs::path& hourLongMp3() {
    static const fs::path file = [] {
        const fs::path path = bench::workFolder() / "hour.mp3";
        const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i 'sine=frequency=220:duration=3600' -ac 2 "
                                 "-c:a libmp3lame -b:a 128k '" + path.string() + "'";
        if (std::system(make.c_str()) != 0) std::abort();
        return path;
    }();
    return file;
}

// Quitting while an add checks a 60-minute mp3: the queue goes, and the application's end waits for
// the long-work pool. The time is the whole of that wait, on the main thread.
void BM_QuitDuringTheCheckOfA60MinuteMp3(benchmark::State& state) {
    SongLibrary& songs = library();
    const fs::path recording = hourLongMp3();
    SongPreparer preparer(songs, [] { return Result<std::shared_ptr<StemSeparationModel>>(makeError("bench", "no model")); });
    Settings settings(QString::fromStdString((bench::workFolder() / "settings.conf").string()));
    const AppConfig config = AppConfig::fromEnvironment();
    Analytics analytics(settings, config);
    QNetworkAccessManager network;
    QtScheduler scheduler;
    SongMetadata metadata(network, config, scheduler);
    for (auto _ : state) {
        settle();
        auto queue = std::make_unique<ImportQueue>(songs, preparer, analytics, metadata);
        (void)queue->add(recording, std::nullopt, std::nullopt, "file");
        // The check is well under way.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        QElapsedTimer quitting;
        quitting.start();
        queue.reset();
        longWorkPool().waitForDone();
        state.SetIterationTime(static_cast<double>(quitting.nsecsElapsed()) / 1e9);
    }
    if (std::any_of(songs.songs().begin(), songs.songs().end(), [](const Song& s) { return s.title == "hour"; }))
        state.SkipWithError("the song was added");
}
BENCHMARK(BM_QuitDuringTheCheckOfA60MinuteMp3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The library's first read, as the application's start makes it: 1,000 song folders.
void BM_FirstReadOfALibraryOf1000(benchmark::State& state) {
    const fs::path root = library().root();
    for (auto _ : state) {
        SongLibrary opened(root);
        benchmark::DoNotOptimize(opened.songs().size());
    }
}
BENCHMARK(BM_FirstReadOfALibraryOf1000)->Unit(benchmark::kMillisecond);

// Still on the main thread when the song screen opens: the recording's length, and the tab's bytes.
void BM_SongScreenReadsTheRecordingsLength(benchmark::State& state) {
    const fs::path recording = hourLongRecording();
    for (auto _ : state) benchmark::DoNotOptimize(audioDuration(recording));
}
BENCHMARK(BM_SongScreenReadsTheRecordingsLength)->Unit(benchmark::kMillisecond);

void BM_SongScreenReadsA6MegabyteTab(benchmark::State& state) {
    const fs::path tab = multiMegabyteTab();
    for (auto _ : state) benchmark::DoNotOptimize(readWholeFile(tab));
}
BENCHMARK(BM_SongScreenReadsA6MegabyteTab)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    (void)harmolade::bench::workFolder();  // the cache and data folders point into it first
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
