// Peak memory of writing and of unpacking a song file, for a 1-minute and a 10-minute song with four stems.
// Each measurement runs in a child process, so its peak resident size is its own. Run by hand:
//   build/bench/bench_song_file

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include <unistd.h>

#include "bench/PeakMemory.h"
#include "bench/WorkFolder.h"
#include "core/audio/StemFile.h"
#include "shared/songfile/SongBundle.h"

namespace {

namespace fs = std::filesystem;
using namespace harmolade;
using bench::peakMiBOf;
using bench::workFolder;

// A song folder with four one-second-at-a-time written stems of noisy tones and a recording file.
fs::path songFolder(int minutes, Song& song) {
    const fs::path folder = workFolder() / ("song-" + std::to_string(minutes));
    // The record is filled in before the check for an existing folder, so a caller that reuses the
    // audio still gets a complete song, though with a new id.
    song.id = Uuid::random();
    song.title = "Benchmark";
    song.audioFileName = "original.mp3";
    song.stemsReady = true;
    if (fs::exists(folder)) return folder;
    fs::create_directories(folder / "stems");
    // The fixed seed repeats the same noise from run to run. Without noise the pure tones would
    // compress unusually well.
    std::mt19937 engine(1);
    std::normal_distribution<float> noise(0, 0.05f);
    const std::int64_t seconds = 60 * minutes;
    int index = 0;
    for (const char* name : {"drums", "bass", "other", "vocals"}) {
        auto writer = StemFileWriter::create(folder / "stems" / (std::string(name) + ".caf"));
        // One second of interleaved stereo, 88,200 floats, is reused for the whole stem, so a
        // longer song needs no larger buffer here.
        std::vector<float> second(44100 * 2);
        for (std::int64_t s = 0; s < seconds; ++s) {
            for (std::size_t i = 0; i < 44100; ++i) {
                // The time counts from the start of the stem, so the tone runs on across buffers.
                // index sets the pitch: 110 Hz for drums, 220 for bass, 330 for other and 440 for
                // vocals.
                const float tone = 0.3f * static_cast<float>(std::sin(2 * M_PI * (110.0 * (index + 1)) * (static_cast<double>(s) + i / 44100.0)));
                second[2 * i] = tone + noise(engine);
                second[2 * i + 1] = tone + noise(engine);
            }
            (void)writer->appendInterleaved(second);
        }
        (void)writer->finish();
        ++index;
    }
    std::ofstream recording(folder / "original.mp3", std::ios::binary);
    std::vector<char> block(1 << 20);
    // The recording is random bytes, not audio: the same 1 MiB block once per minute of song, so
    // 10 MiB for ten minutes.
    for (auto& c : block) c = static_cast<char>(engine());
    for (int i = 0; i < minutes; ++i) recording.write(block.data(), static_cast<std::streamsize>(block.size()));
    return folder;
}

void SongFilePeakMemory(benchmark::State& state) {
    const int minutes = static_cast<int>(state.range(0));
    Song song;
    const fs::path folder = songFolder(minutes, song);
    const fs::path file = workFolder() / ("song-" + std::to_string(minutes) + ".harmolade");
    double writing = 0, unpacking = 0;
    for (auto _ : state) {
        // Writing has to come first: the unpacking below and the file size at the end both read
        // the file it leaves.
        writing = peakMiBOf([&] { return SongBundle::write(BundledSongRecord(song), folder, file, "bench", {}).ok(); });
        unpacking = peakMiBOf([&] {
            auto unpacked = SongBundle::unpack(file, workFolder() / "imports");
            if (!unpacked.ok()) return false;
            // The stems come out of the bundle still compressed, so each is turned back into a
            // .caf here and the peak covers both steps.
            for (const auto& [name, inside] : unpacked->second.stems)
                if (!SongBundle::decompressStem(unpacked->first / inside, unpacked->first / (name + ".caf")).ok()) return false;
            fs::remove_all(unpacked->first);
            return true;
        });
    }
    state.counters["write_peak_MiB"] = writing;
    state.counters["unpack_peak_MiB"] = unpacking;
    state.counters["song_file_MiB"] = static_cast<double>(fs::file_size(file)) / (1 << 20);
}

BENCHMARK(SongFilePeakMemory)->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
