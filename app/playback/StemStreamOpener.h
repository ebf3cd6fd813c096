#pragma once
// Opens a stem for playback. Float stem files (and anything libsndfile reads) stream as they are;
// other audio files, such as an imported recording played as the single stem "original", and files
// at another sample rate than the rest of the set are first decoded into a temporary stem file in
// the private temporary folder, which goes away with the stream.

#include <filesystem>
#include <memory>

#include "app/playback/engine/StemStream.h"
#include "core/Result.h"

namespace harmolade {

// `sampleRate` 0 accepts the file's own rate, also for a file that has to be decoded.
Result<std::unique_ptr<audio::StemStream>> openStemStream(const std::filesystem::path& file, double sampleRate = 0);

}  // namespace harmolade
