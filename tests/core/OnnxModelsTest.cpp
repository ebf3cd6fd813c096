// The network wrappers on the tiny models of tools/make_tiny_model.py: model lookup, the runs, and
// model files that do not fit.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <onnxruntime_cxx_api.h>

#include "core/networks/OnnxAnalysisModels.h"
#include "core/networks/OnnxBeatModel.h"
#include "core/networks/OnnxChordModel.h"
#include "core/networks/OnnxHTDemucsModel.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;

namespace {

// Must stay above kModels, which is built from it: objects in one source file are initialised in
// the order of their definitions.
const std::filesystem::path kTinyModels = HARMOLADE_TINY_MODELS_DIR;
const std::filesystem::path kModels = kTinyModels / "Models";

// A models folder holding `files` (each a copy of a tiny model, or text when there is none by that name).
void fill(const test::TemporaryFolder& folder, const std::vector<std::pair<std::string, std::string>>& files) {
    // An empty second text asks for an empty file. Otherwise copy_file throws when the source does
    // not exist, so a misspelt model name stops the test instead of leaving the folder short.
    for (const auto& [name, from] : files) {
        if (from.empty())
            test::writeFile(folder / name, "");
        else
            std::filesystem::copy_file(kTinyModels / from, folder / name);
    }
}

// Cuts one frame out of a head stored frame after frame. With 73 classes, frame 1 covers the
// values 73 to 145.
std::vector<float> frameHeads(const std::vector<float>& head, std::size_t classes, std::size_t frame) {
    return {head.begin() + static_cast<std::ptrdiff_t>(frame * classes),
            head.begin() + static_cast<std::ptrdiff_t>((frame + 1) * classes)};
}

// The first of equal maxima wins, so a row of equal values gives class 0.
std::size_t argmax(const std::vector<float>& values) {
    return static_cast<std::size_t>(std::max_element(values.begin(), values.end()) - values.begin());
}

}  // namespace

// Looks up the separation model by file name in two folders and checks both the file and the
// configuration that comes with it. The files are empty, so the lookup must not depend on their
// content.
TEST(OnnxModels, SeparationModelLookup) {
    struct Case {
        const char* name;
        std::vector<std::string> userFiles;      // in the first folder
        std::vector<std::string> resourceFiles;  // in the second
        const char* chosen;  // "user/…" or "resources/…"; nullptr: not bundled
        std::size_t sources;
    };
    // Within one folder the six-source file goes before the four-source one, but the order of the
    // folders weighs more. Names must match exactly, including case and the full ending.
    const Case cases[] = {
        {"both", {}, {"htdemucs_6s.onnx", "htdemucs.onnx"}, "resources/htdemucs_6s.onnx", 6},
        {"only the four-source file", {}, {"htdemucs.onnx"}, "resources/htdemucs.onnx", 4},
        {"only the six-source file", {}, {"htdemucs_6s.onnx"}, "resources/htdemucs_6s.onnx", 6},
        {"neither", {"beat_this.onnx"}, {"chordnet.onnx"}, nullptr, 0},
        {"only the four names count", {"HTDEMUCS.onnx", "htdemucs.onnx.part"}, {"htdemucs_6s.ONNX", "htdemucs"}, nullptr, 0},
        {"the user's file before the resources'", {"htdemucs_6s.onnx"}, {"htdemucs_6s.onnx"}, "user/htdemucs_6s.onnx", 6},
        // The first folder holding either decides, so the user's choice of the smaller network stands.
        {"the user's four-source file before a bundled six-source one", {"htdemucs.onnx"}, {"htdemucs_6s.onnx"},
         "user/htdemucs.onnx", 4},
        {"both in the user's folder", {"htdemucs.onnx", "htdemucs_6s.onnx"}, {"htdemucs.onnx"}, "user/htdemucs_6s.onnx", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case keeps files of earlier cases out of the lookup.
        test::TemporaryFolder folder;
        std::filesystem::create_directories(folder / "user");
        std::filesystem::create_directories(folder / "resources");
        for (const auto& file : c.userFiles) test::writeFile(folder / "user" / file, "");
        for (const auto& file : c.resourceFiles) test::writeFile(folder / "resources" / file, "");
        // The order is the priority: the user's folder is searched first.
        const std::vector<std::filesystem::path> folders{folder / "user", folder / "resources"};
        const auto bundled = OnnxHTDemucsModel::bundledModel(folders);
        if (!c.chosen) {
            ASSERT_FALSE(bundled.ok());
            // Callers can recognise this error through the predicate or by comparing it with
            // modelNotBundled(), and both ways must agree.
            EXPECT_TRUE(OnnxHTDemucsModel::isModelNotBundled(bundled.error()));
            EXPECT_EQ(bundled.error(), OnnxHTDemucsModel::modelNotBundled());
            continue;
        }
        ASSERT_TRUE(bundled.ok());
        EXPECT_EQ(bundled->file, folder / c.chosen);
        EXPECT_EQ(bundled->configuration.sources.size(), c.sources);
        // The configuration must follow from the chosen name, as the file itself is not read at
        // this point.
        EXPECT_EQ(bundled->configuration,
                  c.sources == 6 ? HTDemucsConfiguration::sixStems() : HTDemucsConfiguration::fourStems());
    }
}

// A missing analysis model must be told apart from other failures, and its error must carry the
// model's name so that it can be shown.
TEST(OnnxModels, AnalysisModelsNotBundledNameTheModel) {
    test::TemporaryFolder folder;
    // The chord model is a working one. The beat model has its ending in capitals and therefore
    // counts as missing.
    fill(folder, {{"chordnet.onnx", "Models/chordnet.onnx"}, {"beat_this.ONNX", ""}, {"htdemucs.onnx", ""}});

    const auto beat = OnnxBeatModel::create(folder.path());
    ASSERT_FALSE(beat.ok());
    EXPECT_EQ(beat.error().domain, OnnxAnalysisModels::kLoadErrorDomain);
    EXPECT_EQ(beat.error().code, OnnxAnalysisModels::kModelNotBundled);
    EXPECT_EQ(OnnxAnalysisModels::notBundledModelName(beat.error()), "beat_this");
    EXPECT_EQ(beat.error(), OnnxAnalysisModels::modelNotBundled("beat_this"));

    EXPECT_TRUE(OnnxChordModel::create(folder.path()).ok());
    // This subfolder does not exist in the temporary folder, and that gives the same error as a
    // folder without the file.
    const auto chord = OnnxChordModel::create(folder / "Models");
    ASSERT_FALSE(chord.ok());
    EXPECT_EQ(OnnxAnalysisModels::notBundledModelName(chord.error()), "chordnet");

    // Each name from the first folder that holds it.
    test::TemporaryFolder user;
    test::writeFile(user / "beat_this.onnx", "");
    // The user's folder holds only an empty beat_this.onnx. It still wins for that name, while
    // chordnet falls through to the second folder, so each model is looked up on its own.
    const std::vector<std::filesystem::path> folders{user.path(), folder.path()};
    EXPECT_EQ(OnnxAnalysisModels::modelURL(folders, "chordnet").value(), folder / "chordnet.onnx");
    EXPECT_EQ(OnnxAnalysisModels::modelURL(folders, "beat_this").value(), user / "beat_this.onnx");
    EXPECT_EQ(OnnxAnalysisModels::modelURL(folders, "htdemucs_6s").error(), OnnxAnalysisModels::modelNotBundled("htdemucs_6s"));
    // An error from the same area with another meaning must give no name.
    EXPECT_FALSE(OnnxAnalysisModels::notBundledModelName(makeError("OnnxAnalysisModels", "missing model output")));
}

TEST(OnnxModels, AFileThatIsNoModelGivesTheRuntimesError) {
    test::TemporaryFolder folder;
    test::writeFile(folder / "beat_this.onnx", "this is not a model");
    test::writeFile(folder / "htdemucs.onnx", "");

    // What the runtime itself says about the file.
    Error expected;
    // The expected error is taken from the runtime itself instead of being written out, so the
    // test does not depend on the wording of its messages. The session opens the same path as the
    // wrapper, because a message may contain it.
    try {
        Ort::Env env(ORT_LOGGING_LEVEL_WARNING, "test");
        Ort::Session session(env, (folder / "beat_this.onnx").c_str(), Ort::SessionOptions{});
        FAIL() << "the runtime accepted a text file";
    } catch (const Ort::Exception& exception) {
        expected = Error{"onnxruntime", static_cast<int>(exception.GetOrtErrorCode()), exception.what()};
    }
    const auto beat = OnnxBeatModel::create(folder.path());
    ASSERT_FALSE(beat.ok());
    EXPECT_EQ(beat.error(), expected);

    // The lookup succeeds for an empty file since it goes by name; the failure comes when the
    // model is created from it.
    const auto bundled = OnnxHTDemucsModel::bundledModel(folder.path());
    ASSERT_TRUE(bundled.ok());
    const auto separation = OnnxHTDemucsModel::create(bundled->file, bundled->configuration);
    ASSERT_FALSE(separation.ok());
    EXPECT_EQ(separation.error().domain, "onnxruntime");
    EXPECT_FALSE(separation.error().message.empty());
}

TEST(OnnxModels, BeatModelGivesBothCurves) {
    auto model = OnnxBeatModel::create(kModels);
    ASSERT_TRUE(model.ok()) << model.error().message;
    // Every band rises by 4 at frame 100 and falls back at frame 110.
    std::vector<float> spectrogram(1500 * 128, 1.0F);
    // Values are stored frame after frame with 128 bands each, so frame 100 starts at index 12800.
    // Ten frames are raised from 1 to 5.
    for (std::size_t f = 100; f < 110; ++f) std::fill_n(spectrogram.begin() + static_cast<std::ptrdiff_t>(f * 128), 128, 5.0F);

    const auto activations = (*model)->run(spectrogram);
    ASSERT_TRUE(activations.ok()) << activations.error().message;
    ASSERT_EQ(activations->beat.size(), 1500u);
    ASSERT_EQ(activations->downbeat.size(), 1500u);
    EXPECT_FLOAT_EQ(activations->beat[100], 3.0F);  // rise 4 − beat threshold 1
    EXPECT_FLOAT_EQ(activations->downbeat[100], 1.5F);  // rise 4 − downbeat threshold 2.5
    // Without a change between frames the rise is 0 and only the threshold of 1 is left. At frame
    // 110 the fall gives -4 - 1 = -5.
    EXPECT_FLOAT_EQ(activations->beat[0], -1.0F);
    EXPECT_FLOAT_EQ(activations->beat[110], -5.0F);
}

// Each file opens in the runtime but breaks the contract of its wrapper. The refusal must come
// from create, before anything is run, and must name the file and the misfit.
TEST(OnnxModels, FilesThatDoNotFitAreRefusedWhenOpened) {
    struct Case {
        const char* tinyModel;  // copied under the name the wrapper looks for
        const char* file;
        std::string misfit;
    };
    const Case cases[] = {
        {"beat_this_no_downbeat.onnx", "beat_this.onnx", "it has no output \"downbeat\""},
        {"beat_this_64_bands.onnx", "beat_this.onnx", "input \"spect\" has shape [1, 1500, 64], not [1, 1500, 128]"},
        {"chordnet_features.onnx", "chordnet.onnx", "it has no input \"cqt\""},
        {"chordnet_double.onnx", "chordnet.onnx", "input \"cqt\" is not 32-bit float"},
        {"htdemucs_one_input.onnx", "htdemucs.onnx", "it has 1 input, not 2"},
        // A four-source file under the six-source name.
        {"Models/htdemucs.onnx", "htdemucs_6s.onnx",
         "first output \"frequency\" has shape [1, 4, 4, 2048, 336], not [1, 6, 4, 2048, 336]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tinyModel);
        test::TemporaryFolder folder;
        fill(folder, {{c.file, c.tinyModel}});
        const std::string file = c.file;
        // The file name decides which wrapper opens the folder, and the lambda gives the error or
        // nothing on success. For separation the lookup comes first, because the configuration to
        // check against follows from the name; that is how a four-source network is held against
        // the six-source shape.
        const auto openError = [&]() -> std::optional<Error> {
            if (file == "beat_this.onnx") {
                auto model = OnnxBeatModel::create(folder.path());
                return model ? std::nullopt : std::optional(model.error());
            }
            if (file == "chordnet.onnx") {
                auto model = OnnxChordModel::create(folder.path());
                return model ? std::nullopt : std::optional(model.error());
            }
            const auto bundled = OnnxHTDemucsModel::bundledModel(folder.path());
            auto model = OnnxHTDemucsModel::create(bundled.value().file, bundled.value().configuration);
            return model ? std::nullopt : std::optional(model.error());
        };
        const std::string domain = file.starts_with("htdemucs") ? OnnxHTDemucsModel::kErrorDomain
                                                                : OnnxAnalysisModels::kErrorDomain;
        // The whole error is compared: domain, code 2 and message. The extra parentheses keep the
        // macro from splitting the braces at their commas.
        EXPECT_EQ(openError(), (Error{domain, 2, "ill-fitting model " + file + ": " + c.misfit}));
    }
}

TEST(OnnxModels, ChordModelGivesSixHeadsPerFrame) {
    auto model = OnnxChordModel::create(kModels);
    ASSERT_TRUE(model.ok()) << model.error().message;
    // One frame and 5000 frames run through the same model, so the number of frames must be passed
    // on and not fixed.
    for (int frames : {1, 5000}) {
        SCOPED_TRACE(frames);
        // Frame 0: a C major triad over a C in the lowest octave (bins 36 per octave from C1, 3 per
        // semitone); frame 1 (when there is one): A minor over A; the rest silent.
        std::vector<float> cqt(static_cast<std::size_t>(frames) * 252, 0.0F);
        // With 3 bins per semitone, 36 + 12 is four semitones above C, an E, and 36 + 21 is seven
        // above, a G. Bin 0 is the low C that the bass head should find.
        for (int bin : {0, 36 + 0, 36 + 12, 36 + 21, 72 + 0}) cqt[static_cast<std::size_t>(bin)] = 1.0F;
        // The second frame starts at 252. Bin 27 is nine semitones above C, an A; 72 + 0 is a C
        // and 72 + 12 an E.
        if (frames > 1)
            for (int bin : {27, 36 + 27, 72 + 0, 72 + 12}) cqt[252 + static_cast<std::size_t>(bin)] = 1.0F;

        const auto heads = (*model)->run(cqt, frames);
        ASSERT_TRUE(heads.ok()) << heads.error().message;
        const auto f = static_cast<std::size_t>(frames);
        EXPECT_EQ(heads->frames, frames);
        // Each head is one flat array of frames times classes, so its size also shows that no
        // frame was lost.
        EXPECT_EQ(heads->triad.size(), f * 73);
        EXPECT_EQ(heads->bass.size(), f * 13);
        EXPECT_EQ(heads->seventh.size(), f * 4);
        EXPECT_EQ(heads->ninth.size(), f * 4);
        EXPECT_EQ(heads->eleventh.size(), f * 3);
        EXPECT_EQ(heads->thirteenth.size(), f * 3);

        // Class 0 stands for no chord and C major follows at 1.
        EXPECT_EQ(argmax(frameHeads(heads->triad, 73, 0)), 1u) << "C major";
        EXPECT_EQ(argmax(frameHeads(heads->bass, 13, 0)), 1u) << "bass C";
        EXPECT_EQ(argmax(frameHeads(heads->seventh, 4, 0)), 0u);
        const auto last = f - 1;
        if (frames > 1) {
            // C minor is at 13, so A minor, nine semitones higher, is at 22. The bass head also
            // keeps 0 for none, which puts A at 1 + 9.
            EXPECT_EQ(argmax(frameHeads(heads->triad, 73, 1)), 13u + 9) << "A minor";
            EXPECT_EQ(argmax(frameHeads(heads->bass, 13, 1)), 1u + 9) << "bass A";
            EXPECT_EQ(argmax(frameHeads(heads->triad, 73, last)), 0u) << "silence is no chord";
            EXPECT_EQ(argmax(frameHeads(heads->bass, 13, last)), 0u);
        }
        // With one frame this is frame 0, otherwise the silent last one; in both cases the triad
        // classes must add up to 1 like probabilities, within float rounding.
        const auto triad = frameHeads(heads->triad, 73, last);
        EXPECT_NEAR(std::accumulate(triad.begin(), triad.end(), 0.0), 1.0, 1e-5);
    }
    // No frames is a valid input and gives empty heads, not an error.
    const auto none = (*model)->run({}, 0);
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none->frames, 0);
    EXPECT_TRUE(none->triad.empty());
}

TEST(OnnxModels, SeparationModelRunsBothBranches) {
    // The folder holds the six-source model, so the configuration and the sizes below are those
    // for six sources.
    const auto bundled = OnnxHTDemucsModel::bundledModel(kModels);
    ASSERT_TRUE(bundled.ok());
    // The separation queue asks for CoreML on the CPU; nothing here offers it, and no cache is made.
    auto model = OnnxHTDemucsModel::create(bundled->file, bundled->configuration, true, "CPUOnly");
    ASSERT_TRUE(model.ok()) << model.error().message;
    EXPECT_EQ((*model)->configuration(), HTDemucsConfiguration::sixStems());
    // The names come from the file, whose tensors the contract knows by position only. Their order
    // therefore tells which one is the waveform and which the spectrogram.
    EXPECT_EQ((*model)->inputNames(), (std::vector<std::string>{"waveform", "spectrogram"}));
    EXPECT_EQ((*model)->outputNames(), (std::vector<std::string>{"frequency", "time"}));

    std::vector<float> waveform(2 * 343980);
    // A ramp that repeats every 1000 samples, so that a shifted or swapped output shows up in the
    // values checked below.
    for (std::size_t i = 0; i < waveform.size(); ++i) waveform[i] = static_cast<float>(i % 1000) / 1000.0F;
    const std::vector<float> spectrogram(4 * 2048 * 336, 0.5F);
    const auto segment = (*model)->run(waveform, spectrogram);
    ASSERT_TRUE(segment.ok()) << segment.error().message;
    ASSERT_EQ(segment->frequency.size(), 6u * 4 * 2048 * 336);
    ASSERT_EQ(segment->time.size(), 6u * 2 * 343980);
    // The output holds one block of both channels per source, so source s starts at s times the
    // length of the waveform. The tiny model gives each source a sixth of the input; the first
    // sample, the 1000th and the last are checked.
    for (std::size_t s = 0; s < 6; ++s)
        for (std::size_t i : {std::size_t{0}, std::size_t{999}, waveform.size() - 1})
            EXPECT_FLOAT_EQ(segment->time[s * waveform.size() + i], waveform[i] / 6) << "source " << s;
    // The spectrogram was filled with 0.5, so the zeros are the output of the tiny model and not a
    // copy of its input.
    EXPECT_TRUE(std::all_of(segment->frequency.begin(), segment->frequency.end(), [](float v) { return v == 0; }));

    // Searches the home folder used by the tests for anything with CoreML in its name, since
    // asking for it must not leave a cache behind.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(test::temporaryHome()))
        EXPECT_EQ(entry.path().filename().string().find("CoreML"), std::string::npos) << entry.path();
}

TEST(OnnxModels, SeparationOutputsOfTheWrongSizeAreErrors) {
    // The file leaves the length of its time output open, so only the run shows it 1,000 samples short.
    auto shortTime = OnnxHTDemucsModel::create(kTinyModels / "htdemucs_short_time.onnx", HTDemucsConfiguration::fourStems());
    ASSERT_TRUE(shortTime.ok()) << shortTime.error().message;
    // Both inputs have the right size, so the error can only concern the output.
    const auto segment = (*shortTime)->run(std::vector<float>(2 * 343980), std::vector<float>(4 * 2048 * 336));
    ASSERT_FALSE(segment.ok());
    // Code 1 marks a wrong size found during the run, while a misfit found on opening has code 2.
    EXPECT_EQ(segment.error(), (Error{"OnnxHTDemucsModel", 1, "model output of the wrong size"}));
}
