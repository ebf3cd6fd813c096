/*
 * Tries the file as a stem first and decodes it only when that does not work out. Either way the
 * reader is moved into the stream it returns, and a failure travels back as the Result's error.
 */
#include "app/playback/StemStreamOpener.h"

#include <system_error>

#include "core/Uuid.h"
#include "core/audio/AudioFileDecoder.h"
#include "core/audio/StemFile.h"
#include "shared/AppPaths.h"

namespace harmolade {

Result<std::unique_ptr<audio::StemStream>> openStemStream(const std::filesystem::path& file, double sampleRate) {
    if (auto reader = StemFileReader::open(file); reader.ok()) {
        const auto& format = reader->format();
        // In a set at 44100 Hz, a 48000 Hz stem falls through to decoding. A failed open is not
        // reported here, because the decoder still gets its turn.
        if ((sampleRate == 0 || format.sampleRate == sampleRate) && format.channels >= 1)
            return std::make_unique<audio::StemStream>(std::move(reader).value());
    }
    auto folder = paths::privateTemporaryFolder();
    if (!folder) return folder.error();
    const auto temporary = *folder / (Uuid::random().toString() + ".caf");
    // The first stem sets the rate of the set, so it keeps its own.
    auto decoded = decodeToStemFile(file, temporary, sampleRate == 0 ? AudioFileDecoder::kOwnRate : sampleRate);
    if (!decoded) return decoded.error();
    auto reader = StemFileReader::open(temporary);
    // No stream exists yet to take the temporary file along, so it is removed here; a failed
    // removal must not hide the reader's error.
    if (!reader) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return reader.error();
    }
    return std::make_unique<audio::StemStream>(std::move(reader).value(), temporary);
}

}  // namespace harmolade
