/*
 * Checks the audio decoder against tones whose frequency, level and length are known. Tones are
 * written with libsndfile or taken from the fixtures, decoded in blocks to the end, and measured
 * by correlating the middle of the result with a sine. The tests cover stereo output at a
 * requested rate, output as stored, stem files and durations. Others feed in text, empty, missing,
 * damaged and shortened files and expect an error, or for lenient playback, the samples that can
 * still be had.
 */
#include <cmath>
#include <filesystem>
#include <numbers>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "core/audio/AudioFileDecoder.h"
#include "core/audio/StemFile.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;

namespace {

// Writes `seconds` of a sine per channel (frequencies[c]) with libsndfile in the given major format.
void writeTone(const std::filesystem::path& path, int format, int sampleRate, const std::vector<double>& frequencies,
               double seconds) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = static_cast<int>(frequencies.size());
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // ASSERT leaves only this function, not the calling test, and needs a void return type. With a
    // null handle sf_strerror tells why the last open failed.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // Zero seconds gives zero frames, and so a valid file with a header but no audio.
    const auto frames = static_cast<sf_count_t>(seconds * sampleRate);
    std::vector<float> samples(static_cast<std::size_t>(frames * info.channels));
    // Samples are interleaved: with two channels, frame 3 fills indexes 6 and 7. The peak of 0.5
    // is the level the tests look for after decoding.
    for (sf_count_t i = 0; i < frames; ++i)
        for (int c = 0; c < info.channels; ++c)
            samples[static_cast<std::size_t>(i * info.channels + c)] = static_cast<float>(
                0.5 * std::sin(2 * std::numbers::pi * frequencies[static_cast<std::size_t>(c)] * static_cast<double>(i) / sampleRate));
    ASSERT_EQ(sf_writef_float(file, samples.data(), frames), frames);
    // Closing completes the file's header and flushes its data, so it has to come before anything
    // decodes the file.
    sf_close(file);
}

// Expects a decoder with stereo output, since the block has room for 1000 frames of two samples. A
// read error is recorded as a test failure and ends the loop, and what was decoded until then is
// returned.
std::vector<float> decodeAll(AudioFileDecoder& decoder) {
    std::vector<float> all;
    std::vector<float> block(2 * 1000);
    for (;;) {
        auto got = decoder.read(block.data(), 1000);
        EXPECT_TRUE(got.ok());
        if (!got.ok() || *got == 0) break;
        // A read may return fewer frames than asked for, so only the part of the block it filled
        // is appended.
        all.insert(all.end(), block.begin(), block.begin() + 2 * *got);
    }
    return all;
}

// Amplitude of a sine at `frequency` in channel `channel` (a single DFT bin over whole periods).
double amplitude(const std::vector<float>& interleaved, int channel, double frequency, double sampleRate) {
    const std::size_t frames = interleaved.size() / 2;
    // Rounds half the length down to whole periods, because a partial one would distort the sum.
    // For 44112 frames at 44100 Hz and 440 Hz, 22056 frames hold 220.06 periods; 220 are kept,
    // which makes n 22050. At least one period must fit, or n is 0 and the result is not a number.
    const auto n = static_cast<std::size_t>(std::floor(static_cast<double>(frames / 2) * frequency / sampleRate) * sampleRate / frequency);
    double re = 0, im = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double phase = 2 * std::numbers::pi * frequency * static_cast<double>(i) / sampleRate;
        // Starts a quarter of the way in, so the measured part lies in the middle half, clear of
        // codec padding and resampler edges at both ends.
        const double x = interleaved[2 * (i + frames / 4) + static_cast<std::size_t>(channel)];
        re += x * std::cos(phase);
        im += x * std::sin(phase);
    }
    // Over whole periods a sine of amplitude A sums to A * n / 2, hence the factor 2 / n.
    // Combining the cosine and sine sums makes the result independent of where in its period the
    // tone starts.
    return 2 * std::sqrt(re * re + im * im) / static_cast<double>(n);
}

}  // namespace

TEST(AudioFileDecoder, DecodesToStereoFloatAtTheRequestedRate) {
    test::TemporaryFolder folder;
    struct Case {
        const char* name;
        int format;
        int rate;
        std::vector<double> frequencies;
        double left, right;  // frequency expected in each output channel
        double frameSlack;      // lossy codecs may pad their last block
    };
    const Case cases[] = {
        {"mono wav at 48 kHz feeds both channels", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, {440}, 440, 440, 2},
        {"stereo flac keeps its channels", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, {440, 660}, 440, 660, 0},
        {"stereo ogg at 22.05 kHz", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050, {330, 550}, 330, 550, 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The name has no extension, so the format has to be recognised from the content. Each
        // case overwrites the file of the one before.
        const auto path = folder / "tone";
        writeTone(path, c.format, c.rate, c.frequencies, 1.0);
        auto decoder = AudioFileDecoder::open(path, 44100);
        ASSERT_TRUE(decoder.ok()) << decoder.error().message;
        const auto samples = decodeAll(*decoder);
        EXPECT_NEAR(static_cast<double>(samples.size() / 2), 44100, c.frameSlack);
        // A mono source must arrive at its full 0.5 in both channels, not split between them.
        EXPECT_NEAR(amplitude(samples, 0, c.left, 44100), 0.5, 0.02);
        EXPECT_NEAR(amplitude(samples, 1, c.right, 44100), 0.5, 0.02);
        if (c.left != c.right) {
            // The left channel must hold next to nothing of the right one's tone, which a mix of
            // the two channels would show.
            EXPECT_LT(amplitude(samples, 0, c.right, 44100), 0.01);
        }
    }
}

TEST(AudioFileDecoder, ReadsCompressedRecordings) {
    auto decoder = AudioFileDecoder::open(test::fixturesDir() / "audio" / "sine-440-mono-48k.m4a", 44100);
    ASSERT_TRUE(decoder.ok()) << decoder.error().message;
    const auto samples = decodeAll(*decoder);
    // One second of audio is 44100 frames at the requested rate.
    EXPECT_NEAR(static_cast<double>(samples.size() / 2), 44100, 2048);  // plus the encoder's priming
    // The fixture's sine has an amplitude of 1/16.
    EXPECT_NEAR(amplitude(samples, 0, 440, 44100), 0.0625, 0.005);
    // The recording is mono, so its tone has to appear in the second output channel as well.
    EXPECT_NEAR(amplitude(samples, 1, 440, 44100), 0.0625, 0.005);

    // At its own rate: 48 kHz, still stereo.
    auto own = AudioFileDecoder::open(test::fixturesDir() / "audio" / "sine-440-mono-48k.m4a", AudioFileDecoder::kOwnRate);
    ASSERT_TRUE(own.ok()) << own.error().message;
    EXPECT_EQ(own->sampleRate(), 48000);
    EXPECT_EQ(own->channels(), 2);
    const auto ownSamples = decodeAll(*own);
    EXPECT_NEAR(static_cast<double>(ownSamples.size() / 2), 48000, 2048);
    // Measured with 48000, the rate of these samples; with 44100 the sum would look for a
    // different pitch.
    EXPECT_NEAR(amplitude(ownSamples, 0, 440, 48000), 0.0625, 0.005);
}

TEST(AudioFileDecoder, RefusesWhatIsNotAudioWithAClearError) {
    test::TemporaryFolder folder;
    test::writeFile(folder / "notes.txt", "These are not the notes you are looking for.\n");
    test::writeFile(folder / "empty.mp3", "");
    // An empty file is refused just like a text file, even though its name ends in .mp3.
    for (const char* name : {"notes.txt", "empty.mp3"}) {
        SCOPED_TRACE(name);
        auto decoder = AudioFileDecoder::open(folder / name, 44100);
        ASSERT_FALSE(decoder.ok());
        EXPECT_EQ(decoder.error().domain, "AudioFileDecoder");
        EXPECT_EQ(decoder.error().message, "unsupported audio format");
    }
    auto missing = AudioFileDecoder::open(folder / "missing.wav", 44100);
    ASSERT_FALSE(missing.ok());
    // A missing file reports the system's reason, so it can be told apart from a file in an
    // unsupported format.
    EXPECT_NE(missing.error().message.find("No such file"), std::string::npos) << missing.error().message;
}

TEST(AudioFileDecoder, DecodesIntoAStemFileOrLeavesNothing) {
    test::TemporaryFolder folder;
    writeTone(folder / "tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, {440}, 0.5);
    auto frames = decodeToStemFile(folder / "tone.wav", folder / "tone.caf", 44100);
    ASSERT_TRUE(frames.ok()) << frames.error().message;
    // Half a second at 44.1 kHz, give or take the resampler's edge.
    EXPECT_NEAR(static_cast<double>(*frames), 22050, 2);
    auto reader = StemFileReader::open(folder / "tone.caf");
    ASSERT_TRUE(reader.ok());
    // The count returned by the conversion must match what the finished stem file says of itself.
    EXPECT_EQ(reader->frameCount(), *frames);
    EXPECT_EQ(reader->format().channels, 2);
    EXPECT_EQ(reader->format().sampleRate, 44100);
    std::vector<float> stem(static_cast<std::size_t>(2 * reader->frameCount()));
    auto read = reader->readInterleaved(stem.data(), reader->frameCount());
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read, reader->frameCount());
    EXPECT_NEAR(amplitude(stem, 0, 440, 44100), 0.5, 0.02);
    EXPECT_NEAR(amplitude(stem, 1, 440, 44100), 0.5, 0.02);

    test::writeFile(folder / "notes.txt", "text");
    EXPECT_FALSE(decodeToStemFile(folder / "notes.txt", folder / "notes.caf", 44100).ok());
    // A refused input must not leave an empty or partial stem file behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "notes.caf"));
}

TEST(AudioFileDecoder, DecodesAsStoredWithTheFilesOwnFormatAndStatedLength) {
    // The fixture states 48,000 frames; its decoded stream is longer by the encoder's padding.
    auto decoder = AudioFileDecoder::openAsStored(test::fixturesDir() / "audio" / "sine-440-mono-48k.m4a");
    ASSERT_TRUE(decoder.ok()) << decoder.error().message;
    EXPECT_EQ(decoder->sampleRate(), 48000);
    ASSERT_EQ(decoder->channels(), 1);
    std::vector<float> samples;
    // The decoder gives one channel here, so 1000 samples hold 1000 frames and the count read is
    // also the number of samples to append.
    std::vector<float> block(1000);
    for (;;) {
        auto got = decoder->read(block.data(), 1000);
        ASSERT_TRUE(got.ok()) << got.error().message;
        if (*got == 0) break;
        samples.insert(samples.end(), block.begin(), block.begin() + *got);
    }
    // The length must match exactly, where the tests through open allow 2048 frames more or less.
    ASSERT_EQ(samples.size(), 48000u);
    // amplitude expects two interleaved channels, so each mono sample is doubled.
    std::vector<float> stereo;
    for (float s : samples) stereo.insert(stereo.end(), {s, s});
    EXPECT_NEAR(amplitude(stereo, 0, 440, 48000), 0.0625, 0.005);
}

TEST(AudioFileDecoder, DecodingAsStoredFailsOnDamageThatPlaybackSkips) {
    test::TemporaryFolder folder;
    std::string bytes = test::readFile(test::fixturesDir() / "audio" / "sine-440-mono-48k.m4a");
    // The size stays the same and only bytes 2000 to 2999 change, so both decoders still open the
    // file and the damage shows only while reading.
    for (std::size_t i = 2000; i < 3000; ++i) bytes[i] = static_cast<char>(i * 7);  // inside the audio data
    test::writeFile(folder / "damaged.m4a", bytes);

    auto forPlayback = AudioFileDecoder::open(folder / "damaged.m4a", 44100);
    ASSERT_TRUE(forPlayback.ok()) << forPlayback.error().message;
    EXPECT_GT(decodeAll(*forPlayback).size(), 0u);

    auto asStored = AudioFileDecoder::openAsStored(folder / "damaged.m4a");
    ASSERT_TRUE(asStored.ok()) << asStored.error().message;
    std::vector<float> block(1000);
    // Declared outside the loop so that the failed result can be examined after it.
    Result<std::int64_t> got = std::int64_t{0};
    // Ends at the first error or at the end of the audio; reaching the end would mean the damage
    // went unnoticed, and the check below fails.
    do got = asStored->read(block.data(), 1000);
    while (got.ok() && *got > 0);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().domain, "AudioFileDecoder");
    EXPECT_NE(got.error().message.find("damaged.m4a"), std::string::npos) << got.error().message;
}

TEST(AudioFileDecoder, AudioDurationIsTheFramesAtTheFilesOwnRate) {
    test::TemporaryFolder folder;
    writeTone(folder / "tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, {440}, 1.5);
    writeTone(folder / "tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, {440, 660}, 0.75);
    // No frames still make a known duration of 0.0, which differs from having none.
    writeTone(folder / "empty.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, {440}, 0);
    {
        // 11025 frames at 22050 Hz last 0.5 s; taking the rate for 44100 would give 0.25. The
        // block destroys the writer before the duration is read.
        auto stem = StemFileWriter::create(folder / "stem.caf", StemFormat{22050, 2});
        ASSERT_TRUE(stem.ok());
        const std::vector<float> frames(2 * 11025, 0.25F);
        ASSERT_TRUE(stem->appendInterleaved(frames).ok());
        ASSERT_TRUE(stem->finish().ok());
    }
    test::writeFile(folder / "notes.txt", "These are not the notes you are looking for.\n");
    test::writeFile(folder / "empty.mp3", "");

    struct Case {
        const char* name;
        std::optional<double> seconds;
    };
    const Case cases[] = {
        {"tone.wav", 1.5}, {"tone.flac", 0.75}, {"stem.caf", 0.5}, {"empty.wav", 0.0},
        {"notes.txt", std::nullopt}, {"empty.mp3", std::nullopt}, {"missing.wav", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto duration = audioDuration(folder / c.name);
        // Stops the test on a mismatch, so the duration is dereferenced below only when there is
        // one.
        ASSERT_EQ(duration.has_value(), c.seconds.has_value());
        if (c.seconds) {
            EXPECT_DOUBLE_EQ(*duration, *c.seconds);
        }
    }
    // A compressed file states its own length, without the decoder's priming.
    const auto m4a = audioDuration(test::fixturesDir() / "audio" / "sine-440-mono-48k.m4a");
    ASSERT_TRUE(m4a.has_value());
    EXPECT_NEAR(*m4a, 1.0, 1e-9);
}

// The check an import makes before a file becomes a song: a file cut short is refused whatever its
// container, wherever the cut falls (at the start of its last Ogg page or MP3 frame too, where the
// rest still reads as whole); the whole file passes with its length, one written to a pipe too.
TEST(AudioFileDecoder, TheWholeFileCheckRefusesFilesCutShortInEveryContainer) {
    test::TemporaryFolder folder;
    writeTone(folder / "tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, {440, 660}, 2.0);
    writeTone(folder / "tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, {440, 660}, 2.0);
    writeTone(folder / "tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, {440, 660}, 2.0);
    const std::filesystem::path audio = test::fixturesDir() / "audio";
    // Every Ogg page begins with "OggS", so its last occurrence marks the start of the last page.
    const auto lastPageAt = [](const std::filesystem::path& ogg) { return test::readFile(ogg).rfind("OggS"); };
    struct WholeFile {
        const char* kind;
        std::filesystem::path path;
        bool cutShows = true;        // false: the file states no length, so a cut one is a shorter whole one
        std::size_t lastPartAt = 0;  // where its last Ogg page or MP3 frame begins, if it is cut there too
    };
    const WholeFile files[] = {
        {"WAV", folder / "tone.wav"},
        {"WAV written to a pipe, its sizes left at 0xFFFFFFFF", audio / "sine-440-2s-streamed.wav", false},
        {"FLAC", folder / "tone.flac"},
        {"OGG Vorbis", folder / "tone.ogg", true, lastPageAt(folder / "tone.ogg")},
        {"OGG Vorbis written by FFmpeg", audio / "sine-440-2s.ogg", true, lastPageAt(audio / "sine-440-2s.ogg")},
        // Its last frame's place, as ffprobe -show_entries packet=pos gives it.
        {"MP3 with its length in an Info frame", audio / "sine-440-2s.mp3", true, 8273},
        {"MP3 without one", audio / "sine-440-2s-noxing.mp3"},
        {"m4a with its header first", audio / "sine-440-2s-faststart.m4a"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.kind);
        const auto whole = decodedAudioDuration(file.path);
        EXPECT_TRUE(whole.ok()) << whole.error().message;
        // Moves on to the next kind, so one failing container doesn't hide the results of the
        // others.
        if (!whole.ok()) continue;
        EXPECT_NEAR(*whole, 2.0, 0.1);
        if (!file.cutShows) continue;
        const std::string bytes = test::readFile(file.path);
        // For a file of 10000 bytes the cuts keep 3000, 5000, 9000 and 9900. Files must be longer
        // than 3000 bytes, or the first cut would keep them whole.
        std::vector<std::size_t> cuts = {3000, bytes.size() / 2, bytes.size() * 9 / 10, bytes.size() - 100};
        if (file.lastPartAt != 0) {
            ASSERT_LT(file.lastPartAt + 4, bytes.size());
            // Read as unsigned, because a plain char may be negative and would then never equal
            // 0xFF.
            const auto* at = reinterpret_cast<const unsigned char*>(bytes.data() + file.lastPartAt);
            // Makes sure the stated place really starts an Ogg page or an MP3 frame, whose first
            // eleven bits are all set. If a fixture is replaced and its offset is not, the test
            // stops here instead of cutting at an arbitrary place.
            ASSERT_TRUE(bytes.compare(file.lastPartAt, 4, "OggS") == 0 || (at[0] == 0xFF && (at[1] & 0xE0) == 0xE0))
                << "no page or frame begins at " << file.lastPartAt;
            cuts.push_back(file.lastPartAt);
        }
        for (const std::size_t kept : cuts) {
            SCOPED_TRACE("cut to " + std::to_string(kept) + " of " + std::to_string(bytes.size()) + " bytes");
            // Keeps the extension, so the cut file differs from the whole one only in its length.
            const auto cut = folder / ("cut" + file.path.extension().string());
            test::writeFile(cut, bytes.substr(0, kept));
            const auto checked = decodedAudioDuration(cut);
            // The message is evaluated only when the check fails, that is, when there is a
            // duration to print.
            EXPECT_FALSE(checked.ok()) << "taken as " << *checked << " s";
        }
    }
}
