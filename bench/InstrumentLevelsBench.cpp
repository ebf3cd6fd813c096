// The instrument levels of a recording report: four stereo 5-minute stems, against one full read of the
// same files through the same stem reader. The levels read one second in every ten, so they should
// cost about a tenth of the full read. The stems are written once per run into the work folder (about
// 420 MB; run with TMPDIR=/dev/shm on a machine short of disk). With "cold" the files are dropped from
// the page cache before each pass (posix_fadvise), so the disk is read as well. Run by hand:
//   TMPDIR=/dev/shm build/bench/bench_instrument_levels

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/account/InstrumentLevels.h"
#include "bench/WorkFolder.h"
#include "core/audio/StemFile.h"

namespace {

namespace fs = std::filesystem;
using namespace harmolade;

constexpr double kRate = 44100;
constexpr int kSeconds = 5 * 60;

// Four stems of noisy tones at different levels.
const std::map<std::string, fs::path>& stems() {
    static const std::map<std::string, fs::path> made = [] {
        std::map<std::string, fs::path> files;
        std::mt19937 random(7);
        std::uniform_real_distribution<float> noise(-0.05F, 0.05F);
        const std::pair<const char*, float> kinds[] = {{"vocals", 0.3F}, {"guitar", 0.2F}, {"bass", 0.4F}, {"drums", 0.5F}};
        constexpr std::int64_t kBlock = 65536;
        std::vector<float> block(static_cast<std::size_t>(kBlock * 2));
        for (const auto& [name, level] : kinds) {
            const fs::path file = bench::workFolder() / (std::string(name) + ".caf");
            auto writer = StemFileWriter::create(file, StemFormat{kRate, 2});
            if (!writer) std::abort();
            const auto frames = static_cast<std::int64_t>(kSeconds * kRate);
            for (std::int64_t start = 0; start < frames; start += kBlock) {
                const std::int64_t count = std::min(kBlock, frames - start);
                for (std::int64_t i = 0; i < count; ++i) {
                    const float tone = level * std::sin(static_cast<float>((start + i) % 44100) * 0.0627F);
                    block[static_cast<std::size_t>(2 * i)] = tone + noise(random);
                    block[static_cast<std::size_t>(2 * i + 1)] = tone + noise(random);
                }
                if (!writer->appendInterleaved(std::span<const float>(block.data(), static_cast<std::size_t>(count * 2))))
                    std::abort();
            }
            if (!writer->finish()) std::abort();
            files[name] = file;
        }
        return files;
    }();
    return made;
}

void dropFromCache() {
    for (const auto& [name, file] : stems()) {
        const int fd = ::open(file.c_str(), O_RDONLY);
        if (fd < 0) continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// Every frame of every stem, one second at a time, as a full pass over the stems would read them.
double readAll() {
    double sum = 0;
    std::vector<float> buffer(static_cast<std::size_t>(kRate * 2));
    for (const auto& [name, file] : stems()) {
        auto reader = StemFileReader::open(file);
        if (!reader) std::abort();
        for (;;) {
            const auto read = reader->readInterleaved(buffer.data(), static_cast<std::int64_t>(kRate));
            if (!read || *read <= 0) break;
            sum += buffer[0];
        }
    }
    return sum;
}

void BM_FullRead(benchmark::State& state) {
    const bool cold = state.range(0) != 0;
    stems();
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            dropFromCache();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(readAll());
    }
}

void BM_InstrumentLevels(benchmark::State& state) {
    const bool cold = state.range(0) != 0;
    stems();
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            dropFromCache();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(instrumentLevels(stems()));
    }
}

BENCHMARK(BM_FullRead)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InstrumentLevels)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
