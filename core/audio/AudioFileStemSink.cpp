/*
 * Spreads blocks of planar stereo samples over one CAF file per stem. create() opens a writer per
 * name, write() passes entry i to writer i, and finish() moves the files into place one after the
 * other. paths_ and files_ share their index, which lets finish() delete the files it has already
 * completed.
 */
#include "core/audio/AudioFileStemSink.h"

#include <system_error>

#include "core/Precondition.h"

namespace harmolade {

Result<AudioFileStemSink> AudioFileStemSink::create(const std::filesystem::path& directory,
                                                    const std::vector<std::string>& stems, double sampleRate) {
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec) return makeError("AudioFileStemSink", "Couldn't create the folder " + directory.filename().string() + ": " + ec.message());
    std::vector<std::filesystem::path> paths;
    std::vector<StemFileWriter> files;
    for (const auto& stem : stems) {
        auto path = directory / (stem + ".caf");
        auto writer = StemFileWriter::create(path, StemFormat{sampleRate, 2});
        // Returning here destroys the writers opened so far, and each deletes its temporary file;
        // the folder itself stays.
        if (!writer) return writer.error();
        paths.push_back(std::move(path));
        files.push_back(std::move(writer).value());
    }
    return AudioFileStemSink(directory, std::move(paths), std::move(files));
}

AudioFileStemSink::AudioFileStemSink(std::filesystem::path directory, std::vector<std::filesystem::path> paths,
                                     std::vector<StemFileWriter> files)
    : directory_(std::move(directory)), paths_(std::move(paths)), files_(std::move(files)) {}

Result<void> AudioFileStemSink::write(const std::vector<std::vector<float>>& stems, std::int64_t count) {
    if (count <= 0) return {};
    HARMOLADE_PRECONDITION(stems.size() <= files_.size());
    for (std::size_t i = 0; i < stems.size(); ++i) {
        HARMOLADE_PRECONDITION(static_cast<std::int64_t>(stems[i].size()) >= 2 * count);
        // Channel c is read from c · count, so the right channel starts at count even in a longer
        // entry: with count 3, left is 0 … 2 and right 3 … 5.
        if (auto written = files_[i].appendPlanar({stems[i].data(), static_cast<std::size_t>(2 * count)}, count); !written)
            return written.error();
    }
    return {};
}

Result<void> AudioFileStemSink::finish() {
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (auto finished = files_[i].finish(); !finished) {
            std::error_code ignored;
            // Writers before i have renamed their files and no longer own them, so these are
            // removed by path; writer i has cleaned up after itself.
            for (std::size_t done = 0; done < i; ++done) std::filesystem::remove(paths_[done], ignored);
            files_.clear();  // the unfinished writers remove their temporary files
            return finished.error();
        }
    }
    return {};
}

}  // namespace harmolade
