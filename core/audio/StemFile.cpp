/*
 * Wraps libsndfile handles for reading and writing float CAF files. A writer fills a temporary
 * file through the append calls, and finish() closes it and renames it to its destination. Its
 * non-null file_ means that the writer still owns a temporary file; discard(), the moves and
 * finish() all keep to that rule.
 */
#include "core/audio/StemFile.h"

#include <atomic>
#include <random>
#include <string>
#include <system_error>

#include <sndfile.h>

namespace harmolade {

namespace {

constexpr const char* kStemFileDomain = "StemFile";

Error sndError(SNDFILE* file, const std::string& what) {
    return makeError(kStemFileDomain, what + ": " + sf_strerror(file));
}

// Atomic, so opens on several threads are all counted.
std::atomic<std::uint64_t> gOpenCount{0};

std::string randomSuffix() {
    // One engine per thread, each seeded on its own, so no lock is needed.
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    return std::to_string(engine());
}

}  // namespace

void StemFileReader::Closer::operator()(sf_private_tag* file) const {
    if (file) sf_close(file);
}

std::uint64_t StemFileReader::openCount() { return gOpenCount.load(); }

Result<StemFileReader> StemFileReader::open(const std::filesystem::path& path) {
    // Counted before the attempt, so a failed open counts too.
    ++gOpenCount;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // There is no handle to ask after a failed open; a null one gives libsndfile's last open
    // error.
    if (!file) return makeError(kStemFileDomain, "Couldn't open " + path.filename().string() + ": " + sf_strerror(nullptr));
    StemFileReader reader;
    reader.file_.reset(file);
    reader.frames_ = info.frames;
    reader.format_ = StemFormat{static_cast<double>(info.samplerate), info.channels};
    return reader;
}

Result<void> StemFileReader::seek(std::int64_t frame) {
    if (frame < 0) frame = 0;
    if (frame > frames_) frame = frames_;
    if (sf_seek(file_.get(), frame, SEEK_SET) < 0) return sndError(file_.get(), "Couldn't seek in the stem");
    return {};
}

Result<std::int64_t> StemFileReader::readInterleaved(float* out, std::int64_t frames) {
    const sf_count_t got = sf_readf_float(file_.get(), out, frames);
    // A short read is either the end of the file or an error, and sf_error tells them apart: 1,000
    // frames out of 4,096 asked for is a normal result when no error is set.
    if (got < 0 || (got < frames && sf_error(file_.get()) != SF_ERR_NO_ERROR))
        return sndError(file_.get(), "Couldn't read the stem");
    return static_cast<std::int64_t>(got);
}

Result<StemFileWriter> StemFileWriter::create(const std::filesystem::path& path, StemFormat format) {
    StemFileWriter writer;
    writer.destination_ = path;
    writer.temporary_ = path;
    // Staying in the destination's folder keeps the later rename within one file system, where it
    // replaces the name in one step.
    writer.temporary_ += ".tmp-" + randomSuffix();
    writer.format_ = format;
    SF_INFO info{};
    // libsndfile takes whole rates, so a fraction is cut off here, while format() still returns
    // the rate as passed.
    info.samplerate = static_cast<int>(format.sampleRate);
    info.channels = format.channels;
    info.format = SF_FORMAT_CAF | SF_FORMAT_FLOAT;
    writer.file_ = sf_open(writer.temporary_.c_str(), SFM_WRITE, &info);
    if (!writer.file_)
        return makeError(kStemFileDomain, "Couldn't create " + path.filename().string() + ": " + sf_strerror(nullptr));
    return writer;
}

// The default member values leave file_ null, so the discard() inside the assignment has nothing
// to remove.
StemFileWriter::StemFileWriter(StemFileWriter&& other) noexcept { *this = std::move(other); }

StemFileWriter& StemFileWriter::operator=(StemFileWriter&& other) noexcept {
    if (this != &other) {
        // An unfinished file of the target is dropped first, before its handle and path are
        // overwritten.
        discard();
        // Nulling the source's handle keeps its destructor from closing the file and deleting the
        // temporary that now belongs here.
        file_ = std::exchange(other.file_, nullptr);
        destination_ = std::move(other.destination_);
        temporary_ = std::move(other.temporary_);
        format_ = other.format_;
        written_ = other.written_;
        interleaveBuffer_ = std::move(other.interleaveBuffer_);
        interleaveCapacity_ = std::exchange(other.interleaveCapacity_, 0);
    }
    return *this;
}

StemFileWriter::~StemFileWriter() { discard(); }

void StemFileWriter::discard() {
    // Null after finish() or a move, so the destructor then leaves the files alone.
    if (!file_) return;
    sf_close(file_);
    file_ = nullptr;
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
}

Result<void> StemFileWriter::appendInterleaved(std::span<const float> samples) {
    if (!file_) return makeError(kStemFileDomain, "The stem writer is closed.");
    const auto frames = static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(format_.channels));
    if (sf_writef_float(file_, samples.data(), frames) != frames) return sndError(file_, "Couldn't write the stem");
    written_ += frames;
    return {};
}

Result<void> StemFileWriter::appendPlanar(std::span<const float> samples, std::int64_t frames) {
    const std::int64_t channels = format_.channels;
    if (frames <= 0) return {};
    if (static_cast<std::int64_t>(samples.size()) < frames * channels)
        return makeError(kStemFileDomain, "Too few samples for the frame count.");
    // The buffer grows but does not shrink, so blocks of equal size allocate once.
    if (interleaveCapacity_ < frames * channels) {
        interleaveBuffer_ = std::make_unique<float[]>(static_cast<std::size_t>(frames * channels));
        interleaveCapacity_ = frames * channels;
    }
    float* out = interleaveBuffer_.get();
    // With 2 channels and 3 frames, the right channel's first sample goes from index 3 to index 1.
    for (std::int64_t i = 0; i < frames; ++i)
        for (std::int64_t c = 0; c < channels; ++c) out[i * channels + c] = samples[static_cast<std::size_t>(c * frames + i)];
    return appendInterleaved({out, static_cast<std::size_t>(frames * channels)});
}

Result<void> StemFileWriter::finish() {
    if (!file_) return makeError(kStemFileDomain, "The stem writer is closed.");
    // Flushes the data to disk before the rename can give the file its final name.
    sf_write_sync(file_);
    const int closed = sf_close(file_);
    // The handle is gone even if closing failed. As discard() does nothing from here on, both
    // error paths below delete the temporary file themselves.
    file_ = nullptr;
    std::error_code ec;
    if (closed != 0) {
        std::filesystem::remove(temporary_, ec);
        return makeError(kStemFileDomain, "Couldn't finish " + destination_.filename().string() + ".");
    }
    std::filesystem::rename(temporary_, destination_, ec);
    if (ec) {
        std::filesystem::remove(temporary_, ec);
        return makeError(kStemFileDomain, "Couldn't move " + destination_.filename().string() + " into place.");
    }
    return {};
}

}  // namespace harmolade
