/*
 * Checks the source that decodes a whole recording into a temporary file and then serves ranges of
 * frames from it, all of the left channel before the right. Inputs come from the sox and ffmpeg
 * command line tools, which must be installed, or from libsndfile where exact samples matter.
 * Besides the audio, the tests watch the temporary folder: it holds one file while a source lives
 * and none after a failure or the source's end.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <stop_token>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "core/audio/AudioFileDecoder.h"
#include "core/audio/AudioFilePCMSource.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;

namespace {

// Runs a shell command of sox or ffmpeg; paths are quoted by the callers.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Single quotes keep the shell from splitting or expanding the path, which must not contain one
// itself.
std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

bool ffmpeg(const std::filesystem::path& from, const std::string& options, const std::filesystem::path& to) {
    // The options stand after the input and so apply to the output, whose container follows from
    // its extension. -nostdin stops ffmpeg from reading the test's own input, and -y overwrites
    // without asking.
    return run("ffmpeg -nostdin -v error -y -i " + quoted(from) + " " + options + " " + quoted(to));
}

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
    return files;
}

// Overwrites the middle third of a file with bytes that are not audio.
void damage(const std::filesystem::path& path) {
    std::string bytes = test::readFile(path);
    // Of 9000 bytes, 3000 to 5999 are replaced. The start and the size stay as they were, and the
    // pattern is the same on each run.
    for (std::size_t i = bytes.size() / 3; i < 2 * bytes.size() / 3; ++i) bytes[i] = static_cast<char>(i * 37 + 11);
    test::writeFile(path, bytes);
}

void cutInHalf(const std::filesystem::path& path) {
    const std::string bytes = test::readFile(path);
    test::writeFile(path, bytes.substr(0, bytes.size() / 2));
}

// Returns twice frameCount samples, the left channel first. A failed read is recorded and gives an
// empty vector.
std::vector<float> readAll(AudioFilePCMSource& source) {
    auto all = source.read(0, source.frameCount());
    EXPECT_TRUE(all.ok());
    return all.ok() ? *all : std::vector<float>{};
}

}  // namespace

class AudioFilePCMSourceTest : public ::testing::Test {
protected:
    // A folder apart from the inputs, so that listing it shows only what the source itself made.
    // It can be called repeatedly, since creating an existing folder is no error.
    std::filesystem::path temporary() {
        std::filesystem::create_directories(folder / "tmp");
        return folder / "tmp";
    }

    test::TemporaryFolder folder;
};

TEST_F(AudioFilePCMSourceTest, DecodesEveryImportFormatToStereoAtTheRequestedRate) {
    const auto wav = folder / "tone.wav";
    // One second with 440 Hz on the left and 660 Hz on the right, both at half of full scale.
    ASSERT_TRUE(run("sox -n -r 44100 -c 2 -b 16 " + quoted(wav) + " synth 1 sine 440 sine 660 vol 0.5"));
    struct Case {
        const char* extension;
        std::string options;
        std::int64_t slack;  // lossy codecs may add priming or padding
    };
    const Case cases[] = {
        {"wav", "", 0},          {"aiff", "", 0},
        {"flac", "", 0},         {"caf", "", 0},
        {"mp3", "-c:a libmp3lame -b:a 128k", 1152},
        {"m4a", "-c:a aac -b:a 128k", 2048},
        {"ogg", "-c:a libvorbis", 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        const auto file = folder / (std::string("tone.") + c.extension);
        // The wav case uses the sox file as it is; converting it would make ffmpeg read and write
        // the same path.
        ASSERT_TRUE(std::string(c.extension) == "wav" || ffmpeg(wav, c.options, file));
        {
            // The inner block ends the source's life, so that the check after it can see its
            // temporary file gone.
            auto source = AudioFilePCMSource::open(file, 44100, temporary());
            ASSERT_TRUE(source.ok()) << source.error().message;
            EXPECT_EQ(source->channelCount(), 2);
            EXPECT_EQ(source->sampleRate(), 44100);
            EXPECT_NEAR(static_cast<double>(source->frameCount()), 44100, static_cast<double>(c.slack));
            // Both sines, each at its own amplitude: RMS 0.5 / √2 over the middle of either channel.
            const auto samples = readAll(*source);
            for (std::int64_t channel = 0; channel < 2; ++channel) {
                double sum = 0;
                // The second channel starts at frameCount. The 22050 samples from 11025 on hold
                // 220 periods of 440 Hz or 330 of 660 Hz, whole numbers, so the RMS isn't skewed
                // by a partial one.
                const std::int64_t from = channel * source->frameCount() + 11025;
                for (std::int64_t i = from; i < from + 22050; ++i) sum += samples[static_cast<std::size_t>(i)] * samples[static_cast<std::size_t>(i)];
                EXPECT_NEAR(std::sqrt(sum / 22050), 0.3536, 0.03) << channel;
            }
            // The temporary conversion is "<UUID>.caf" in the folder given, and nothing else.
            const auto files = filesIn(temporary());
            // Must stop the test on a mismatch, because files[0] is used next.
            ASSERT_EQ(files.size(), 1u);
            EXPECT_EQ(files[0], source->temporaryFile());
            EXPECT_EQ(files[0].extension(), ".caf");
            // A UUID in text form has 32 hex digits and 4 hyphens.
            EXPECT_EQ(files[0].stem().string().size(), 36u);
        }
        EXPECT_TRUE(filesIn(temporary()).empty()) << "the temporary file goes with the source";
    }
}

TEST_F(AudioFilePCMSourceTest, MonoFeedsBothChannelsAndOtherRatesAreResampled) {
    ASSERT_TRUE(run("sox -n -r 44100 -c 1 " + quoted(folder / "mono.wav") + " synth 2 sine 300 vol 0.5"));
    ASSERT_TRUE(ffmpeg(folder / "mono.wav", "-c:a libmp3lame", folder / "mono.mp3"));
    auto mono = AudioFilePCMSource::open(folder / "mono.mp3", 44100, temporary());
    ASSERT_TRUE(mono.ok()) << mono.error().message;
    const auto samples = readAll(*mono);
    const auto frames = static_cast<std::size_t>(mono->frameCount());
    // Compares the first half of the samples, the left channel, with the second half, the right,
    // and allows no difference.
    EXPECT_TRUE(std::equal(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(frames),
                           samples.begin() + static_cast<std::ptrdiff_t>(frames)));
    // Two silent channels would be equal too, so the tone must also be there at about its level of
    // 0.5.
    EXPECT_GT(*std::max_element(samples.begin(), samples.end()), 0.4F);

    ASSERT_TRUE(run("sox -n -r 48000 -c 2 " + quoted(folder / "48k.wav") + " synth 1.5 sine 300"));
    auto resampled = AudioFilePCMSource::open(folder / "48k.wav", 44100, temporary());
    ASSERT_TRUE(resampled.ok()) << resampled.error().message;
    // 1.5 s at 48000 Hz are 72000 frames, which become 66150 at 44100 Hz.
    EXPECT_NEAR(static_cast<double>(resampled->frameCount()), 66150, 1);
}

TEST_F(AudioFilePCMSourceTest, ReadsFrameRangesPlanarWithZerosOutside) {
    // Five frames: left 0.1 … 0.5, right −0.1 … −0.5.
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    // Float samples at the requested rate need neither rounding nor resampling, so the reads below
    // can be compared exactly.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open((folder / "five.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    const float frames[] = {0.1F, -0.1F, 0.2F, -0.2F, 0.3F, -0.3F, 0.4F, -0.4F, 0.5F, -0.5F};
    ASSERT_EQ(sf_writef_float(file, frames, 5), 5);
    sf_close(file);

    auto source = AudioFilePCMSource::open(folder / "five.wav", 44100, temporary());
    ASSERT_TRUE(source.ok()) << source.error().message;
    ASSERT_EQ(source->frameCount(), 5);
    // Covers frames -10 to 9, so frame 0 lands at index 10 of the left half. The right half begins
    // at 20, which puts its frame 0 at index 30.
    auto read = source->read(-10, 20);
    ASSERT_TRUE(read.ok());
    std::vector<float> expected(40, 0.0F);
    for (int i = 0; i < 5; ++i) {
        expected[static_cast<std::size_t>(10 + i)] = frames[2 * i];
        expected[static_cast<std::size_t>(30 + i)] = frames[2 * i + 1];
    }
    EXPECT_EQ(*read, expected);
    // Frames 3 and 4 exist, 5 and 6 don't: each channel gets two samples and then two zeros.
    EXPECT_EQ(*source->read(3, 4), (std::vector<float>{0.4F, 0.5F, 0, 0, -0.4F, -0.5F, 0, 0}));
    // A range starting right after the last frame still succeeds, with zeros for both channels.
    EXPECT_EQ(*source->read(5, 3), std::vector<float>(6, 0.0F));
    EXPECT_TRUE(source->read(2, 0)->empty());
}

TEST_F(AudioFilePCMSourceTest, RefusesWhatIsNotAudioAndLeavesNoTemporaryFile) {
    test::writeFile(folder / "notes.txt", "These are not the notes you are looking for.\n");
    auto text = AudioFilePCMSource::open(folder / "notes.txt", 44100, temporary());
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error(), (Error{"AudioFilePCMSource", 1, "unsupported audio format"}));

    auto missing = AudioFilePCMSource::open(folder / "missing.mp3", 44100, temporary());
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().message.find("No such file"), std::string::npos) << missing.error().message;
    // Looked at after both refusals, so it covers the text file and the missing one.
    EXPECT_TRUE(filesIn(temporary()).empty());
}

// The application quitting while a recording is decoded for its separation or analysis.
TEST_F(AudioFilePCMSourceTest, ADecodeAskedToStopFailsAndLeavesNoTemporaryFile) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open((folder / "hum.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    const std::vector<float> hum(44100, 0.25F);
    ASSERT_EQ(sf_writef_float(file, hum.data(), 44100), 44100);
    sf_close(file);

    std::stop_source stop;
    // Stop is requested before the decode begins, so the outcome doesn't depend on timing.
    stop.request_stop();
    auto source = AudioFilePCMSource::open(folder / "hum.wav", 44100, temporary(), stop.get_token());
    ASSERT_FALSE(source.ok());
    EXPECT_EQ(source.error().code, AudioFileDecoder::kStopped);
    EXPECT_TRUE(filesIn(temporary()).empty());
    // Without the stop token the same file opens, which shows that the request caused the failure.
    EXPECT_TRUE(AudioFilePCMSource::open(folder / "hum.wav", 44100, temporary()).ok()) << "the file itself is fine";
}

TEST_F(AudioFilePCMSourceTest, DamagedRecordingsFailInsteadOfComingOutShort) {
    // Four seconds of noise mixed with a tone, the common origin of the three broken files.
    ASSERT_TRUE(run("sox -n -r 44100 -c 2 -b 16 " + quoted(folder / "noise.wav") +
                    " synth 4 whitenoise synth 4 sine mix 440 vol 0.5"));
    ASSERT_TRUE(ffmpeg(folder / "noise.wav", "", folder / "damaged.flac"));
    ASSERT_TRUE(ffmpeg(folder / "noise.wav", "-c:a libmp3lame -b:a 128k", folder / "damaged.mp3"));
    ASSERT_TRUE(ffmpeg(folder / "noise.wav", "-c:a libmp3lame -b:a 128k", folder / "half.mp3"));
    damage(folder / "damaged.flac");  // FFmpeg drops the broken frames without an error
    damage(folder / "damaged.mp3");
    // The start of the recording stays intact and about two of its four seconds are left.
    cutInHalf(folder / "half.mp3");
    for (const char* name : {"damaged.flac", "damaged.mp3", "half.mp3"}) {
        SCOPED_TRACE(name);
        auto source = AudioFilePCMSource::open(folder / name, 44100, temporary());
        ASSERT_FALSE(source.ok());
        // All three kinds of damage must give the same error, whether the data is garbled or
        // missing.
        EXPECT_EQ(source.error(), (Error{"AudioFilePCMSource", 1, "the audio file is damaged"}));
        EXPECT_TRUE(filesIn(temporary()).empty());

        // Playback still takes what it can of the file.
        auto lenient = AudioFileDecoder::open(folder / name, 44100);
        ASSERT_TRUE(lenient.ok());
        std::vector<float> block(2 * 4096);
        std::int64_t frames = 0;
        for (;;) {
            auto got = lenient->read(block.data(), 4096);
            ASSERT_TRUE(got.ok()) << got.error().message;
            if (*got == 0) break;
            frames += *got;
        }
        // More than one of the four seconds has to come through, so giving up near the start would
        // fail here.
        EXPECT_GT(frames, 44100);
    }
}
