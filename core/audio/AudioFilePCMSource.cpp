/*
 * Gives random access to the sound of an audio file by decoding all of it once, on opening, into a
 * temporary stereo stem file. read() then seeks in that file and splits its interleaved frames
 * into a left and a right half. The object owns the temporary file: it is deleted on destruction
 * or when another source is assigned over it, and a move hands that duty on.
 */
#include "core/audio/AudioFilePCMSource.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "core/Precondition.h"
#include "core/Uuid.h"
#include "core/audio/AudioFileDecoder.h"

namespace harmolade {

namespace {

constexpr std::int64_t kReadBlock = 65536;  // frames per read of the temporary file

// The decoder's own reasons for refusing or failing a file, in this source's words; anything else
// (a file that cannot be opened, a full disk) keeps its reason.
Error sourceError(Error error) {
    // An error of a stopped decoding matches neither case below and passes unchanged, so callers
    // can still tell it by its domain and code.
    if (error.domain != AudioFileDecoder::kErrorDomain) return error;
    if (error.code == AudioFileDecoder::kDamaged)
        return makeError(AudioFilePCMSource::kErrorDomain, "the audio file is damaged");
    if (error.message == AudioFileDecoder::kUnsupportedFormat)
        return makeError(AudioFilePCMSource::kErrorDomain, AudioFileDecoder::kUnsupportedFormat);
    return error;
}

}  // namespace

Result<AudioFilePCMSource> AudioFilePCMSource::open(const std::filesystem::path& file, double sampleRate,
                                                    const std::filesystem::path& temporaryFolder, std::stop_token stop) {
    auto decoder = AudioFileDecoder::openStrict(file, sampleRate);
    if (!decoder) return sourceError(decoder.error());
    // The stem writer works under a temporary name and renames on success, so a failed decode
    // leaves nothing behind.
    auto temporary = temporaryFolder / (Uuid::random().toString() + ".caf");
    // The decoder is passed rather than the path, because the overload that takes a path opens it
    // leniently and would skip damage.
    if (auto decoded = decodeToStemFile(*decoder, temporary, std::move(stop)); !decoded) return sourceError(decoded.error());
    auto reader = StemFileReader::open(temporary);
    if (!reader) {
        std::error_code ignored;
        // No object owns the file yet, so it has to be deleted here. The error code keeps a failed
        // removal from throwing in place of the reader's error.
        std::filesystem::remove(temporary, ignored);
        return reader.error();
    }
    // read() counts on two samples per frame; a decoder opened strictly gives two channels
    // whatever the source has.
    HARMOLADE_PRECONDITION(reader->format().channels == 2);
    return AudioFilePCMSource(std::move(reader).value(), std::move(temporary));
}

// The frame count comes from the member, since the parameter has been moved from by then. This
// needs reader_ to be declared before frameCount_.
AudioFilePCMSource::AudioFilePCMSource(StemFileReader reader, std::filesystem::path temporary)
    : reader_(std::move(reader)), temporary_(std::move(temporary)), frameCount_(reader_.frameCount()) {}

// The exchange leaves the other path empty for certain, which a plain move does not promise;
// otherwise the other object's destructor could delete the file this one reads.
AudioFilePCMSource::AudioFilePCMSource(AudioFilePCMSource&& other) noexcept
    : PCMSource(std::move(other)),
      reader_(std::move(other.reader_)),
      temporary_(std::exchange(other.temporary_, {})),
      frameCount_(other.frameCount_),
      interleaved_(std::move(other.interleaved_)) {}

AudioFilePCMSource& AudioFilePCMSource::operator=(AudioFilePCMSource&& other) noexcept {
    if (this != &other) {
        // Has to come before temporary_ is overwritten, or the path of the old file would be lost
        // and the file left behind.
        removeTemporaryFile();
        reader_ = std::move(other.reader_);
        temporary_ = std::exchange(other.temporary_, {});
        frameCount_ = other.frameCount_;
        interleaved_ = std::move(other.interleaved_);
    }
    return *this;
}

AudioFilePCMSource::~AudioFilePCMSource() { removeTemporaryFile(); }

void AudioFilePCMSource::removeTemporaryFile() {
    if (temporary_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
    temporary_.clear();
}

// Gives `count` left samples followed by `count` right ones. Any part of the range before the
// start or past the end of the audio is silence, not an error.
Result<std::vector<float>> AudioFilePCMSource::read(std::int64_t start, std::int64_t count) {
    HARMOLADE_PRECONDITION(count >= 0);
    std::vector<float> out(static_cast<std::size_t>(2 * count), 0.0F);
    const std::int64_t from = std::max<std::int64_t>(start, 0);
    const std::int64_t to = std::min(frameCount_, start + count);
    if (from >= to) return out;
    if (auto moved = reader_.seek(from); !moved) return moved.error();
    interleaved_.resize(static_cast<std::size_t>(2 * std::min(kReadBlock, to - from)));
    // For start -3 and count 10 in a long file, `from` is 0 and `to` is 7: the left samples begin
    // at index 3, the right ones at 13, and the first three of each half stay 0.
    float* left = out.data() + (from - start);
    float* right = left + count;
    for (std::int64_t position = from; position < to;) {
        auto got = reader_.readInterleaved(interleaved_.data(), std::min(kReadBlock, to - position));
        if (!got) return got.error();
        if (*got == 0) break;  // frames the file did not deliver stay 0
        for (std::int64_t i = 0; i < *got; ++i) {
            *left++ = interleaved_[static_cast<std::size_t>(2 * i)];
            *right++ = interleaved_[static_cast<std::size_t>(2 * i + 1)];
        }
        position += *got;
    }
    return out;
}

}  // namespace harmolade
