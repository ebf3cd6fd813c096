/*
 * Builds song files for tests, from the manifest and record text to the audio bytes and the
 * finished archive. songFileOf gathers the pieces in memory as a SongFileParts, which a caller can
 * alter before writeSongFile lays them out in a staging folder and has SongBundle archive it.
 * Errors reported by the stem, archive and recording writers are rethrown as std::runtime_error.
 */
#include "tests/app/shell/SongFileMaker.h"

#include <cmath>
#include <stdexcept>

#include "core/JsonCoding.h"
#include "core/audio/StemFile.h"
#include "shared/songfile/SongBundle.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WavFile.h"

namespace harmolade::test {

namespace fs = std::filesystem;

const std::string& compressedStem() {
    // The static runs the lambda once, so later calls share the same bytes. If the lambda throws,
    // the static stays uninitialised and the next call tries again.
    static const std::string bytes = [] {
        TemporaryFolder folder;
        auto writer = StemFileWriter::create(folder / "stem.caf", StemFormat{44100, 2});
        if (!writer) throw std::runtime_error(writer.error().message);
        // 4410 frames of two interleaved channels, which is 0.1 s at 44100 Hz.
        std::vector<float> samples(2 * 4410);
        for (std::size_t i = 0; i < 4410; ++i)
            samples[2 * i] = samples[2 * i + 1] = static_cast<float>(0.3 * std::sin(0.05 * static_cast<double>(i)));
        if (!writer->appendInterleaved(samples) || !writer->finish()) throw std::runtime_error("cannot write a stem");
        if (!SongBundle::compressStem(folder / "stem.caf", folder / "stem.m4a", {}))
            throw std::runtime_error("cannot compress a stem");
        return readFile(folder / "stem.m4a");
    }();
    return bytes;
}

std::string manifestText(const Uuid& songID, const std::map<std::string, std::string>& stems, int format) {
    json::OrderedJson manifest = json::OrderedJson::object();
    manifest["format"] = format;
    manifest["songID"] = songID.toString();
    // Set before the loop so that an empty map still gives an empty object under "stems".
    manifest["stems"] = json::OrderedJson::object();
    for (const auto& [name, path] : stems) manifest["stems"][name] = path;
    manifest["sampleRate"] = 44100;
    manifest["createdBy"] = "Harmolade tests";
    manifest["createdAt"] = 787654321.5;
    return manifest.dump();
}

std::string manifestText(const Uuid& songID, const std::vector<std::string>& stems, int format) {
    std::map<std::string, std::string> paths;
    // "drums" becomes "stems/drums.m4a", the same path songFileOf stores the bytes under; the two
    // must stay in step. A repeated name collapses into one entry.
    for (const auto& name : stems) paths[name] = "stems/" + name + ".m4a";
    return manifestText(songID, paths, format);
}

SongFileParts songFileOf(const Song& song, const std::vector<std::string>& stems, const std::string& recording,
                         const std::string& tab) {
    SongFileParts parts;
    parts.manifest = manifestText(song.id, stems);
    parts.record = toJson(song).dump();
    parts.files[song.audioFileName] = recording;
    // Without a tab file name in the song, the tab argument is ignored.
    if (song.tabFileName) parts.files[*song.tabFileName] = tab;
    for (const auto& name : stems) parts.files["stems/" + name + ".m4a"] = compressedStem();
    return parts;
}

void writeSongFile(const fs::path& file, const SongFileParts& parts) {
    TemporaryFolder staging;
    fs::create_directories(staging.path() / "stems");
    // An unset manifest or record is left out of the archive, so incomplete song files can be made
    // too.
    if (parts.manifest) writeFile(staging / "manifest.json", *parts.manifest);
    if (parts.record) writeFile(staging / "song.json", *parts.record);
    for (const auto& [path, bytes] : parts.files) writeFile(staging.path() / path, bytes);
    fs::create_directories(file.parent_path());
    if (auto archived = SongBundle::archive(staging.path(), file); !archived)
        throw std::runtime_error(archived.error().message);
}

std::string playableRecording(int tone, double seconds) {
    constexpr int kRecordingRate = 22050;
    // The cast drops any fraction: 0.5 s gives 11025 samples. The length must not be negative.
    std::vector<float> samples(static_cast<std::size_t>(seconds * kRecordingRate));
    // The tone scales the phase step: 10 gives 0.1 radians per sample, about 351 Hz, and 0 gives
    // silence.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(0.4 * std::sin(0.01 * tone * static_cast<double>(i)));
    TemporaryFolder folder;
    if (!writePcm16Wav(folder / "recording.wav", kRecordingRate, 1, samples))
        throw std::runtime_error("cannot write a recording");
    return readFile(folder / "recording.wav");
}

std::string guitarProBytes(const std::string& body) {
    // The first byte, 0x18, is 24, the length of the text after it; six spaces pad the header to
    // 31 bytes before the body. It is kept apart from the text because in one literal the F would
    // be read as another hex digit.
    return std::string(1, '\x18') + "FICHIER GUITAR PRO v5.00" + std::string(6, ' ') + body;
}

}  // namespace harmolade::test
