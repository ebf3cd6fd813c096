/*
 * Turns an audio file into timed words by streaming it through a PocketSphinx decoder. transcribe
 * checks the locale and the model files, opens the audio, builds the configuration and the
 * decoder, and hands the decoder to a Pass. The pass reads blocks, converts them to mono 16-bit
 * samples and feeds them in; when speech gives way to silence it ends the utterance, collects its
 * words and starts the next. Starts and ends of utterances must alternate. A stop request or an
 * error ends the run with that error, and the results gathered so far are dropped.
 */
#include "app/words/PocketSphinxEngine.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/feat.h>

#include "app/words/SwearWordMask.h"
#include "core/audio/AudioFileDecoder.h"

namespace harmolade {

namespace {

constexpr double kSampleRate = 16000;  // the rate the acoustic model was trained at
// 4096 frames are 0.256 s at 16 kHz; this also bounds how much audio is decoded between two checks
// for a stop.
constexpr std::int64_t kBlockFrames = 4096;

const char* const kAcousticModel = "en-us";
const char* const kLanguageModel = "en-us.lm.bin";
const char* const kDictionary = "cmudict-en-us.dict";

struct ConfigFree {
    void operator()(cmd_ln_t* config) const { cmd_ln_free_r(config); }
};
struct DecoderFree {
    void operator()(ps_decoder_t* decoder) const { ps_free(decoder); }
};
using Config = std::unique_ptr<cmd_ln_t, ConfigFree>;
using Decoder = std::unique_ptr<ps_decoder_t, DecoderFree>;

bool isFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// The library logs every setting and step to stderr unless told otherwise; the switch is global.
void silenceRecogniserLog() {
    static std::once_flag once;
    std::call_once(once, [] { err_set_logfp(nullptr); });
}

Error recogniserError(const std::string& message) { return makeError(PocketSphinxEngine::kErrorDomain, message); }

// The spoken word of a segment: none for the decoder's own tokens ("<s>", "</s>", "<sil>",
// "[NOISE]", "++NOISE++"); a pronunciation variant's suffix ("the(2)") is dropped.
std::optional<std::string_view> spokenWord(const char* token) {
    if (token == nullptr) return std::nullopt;
    std::string_view word(token);
    if (word.empty() || word.front() == '<' || word.front() == '[' || word.front() == '+') return std::nullopt;
    const auto open = word.rfind('(');
    // For "the(2)", open is 3 and digits is "2", so "the" remains. A bracket with anything but
    // digits inside is kept, and open > 0 keeps the word from becoming empty.
    if (word.back() == ')' && open != std::string_view::npos && open > 0) {
        const auto digits = word.substr(open + 1, word.size() - open - 2);
        if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            word = word.substr(0, open);
        }
    }
    return word;
}

// The average of the channels as 16-bit samples.
void toMonoSamples(const float* interleaved, std::int64_t frames, int channels, std::vector<int16>& out) {
    // resize also shrinks the buffer for a short last block, so its size tells the decoder exactly
    // how many samples are new.
    out.resize(static_cast<std::size_t>(frames));
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        float sum = 0;
        for (int channel = 0; channel < channels; ++channel) sum += interleaved[frame * channels + channel];
        float value = sum / static_cast<float>(channels);
        // NaN would pass through clamp and has no integer value for lrint, so it becomes silence.
        // Full scale maps 1.0 to 32767 and -1.0 to -32767.
        value = std::isnan(value) ? 0.0F : std::clamp(value, -1.0F, 1.0F);
        out[static_cast<std::size_t>(frame)] = static_cast<int16>(std::lrint(value * 32767.0F));
    }
}

// One pass: a decoder of its own over one file.
class Pass {
public:
    Pass(Decoder decoder, double frameRate, bool masked)
        : decoder_(std::move(decoder)), frameRate_(frameRate), masked_(masked) {
        feat_t* const features = ps_get_feat(decoder_.get());
        cepstralMean_ = features != nullptr ? features->cmn_struct : nullptr;
        // Copied before any audio is fed, while the mean is still the one the model starts with;
        // startUtterance puts this copy back.
        if (cepstralMean_ != nullptr) {
            startingMean_.resize(static_cast<std::size_t>(cepstralMean_->veclen));
            cmn_live_get(cepstralMean_, startingMean_.data());
        }
    }

    Result<std::vector<SpeechResult>> run(AudioFileDecoder& audio, const std::stop_token& stop) {
        ps_decoder_t* const ps = decoder_.get();
        if (ps_start_stream(ps) < 0 || !startUtterance()) return recogniserError("the recogniser did not start");
        const int channels = audio.channels();
        std::vector<float> block(static_cast<std::size_t>(kBlockFrames * channels));
        std::vector<int16> samples;
        bool inUtterance = false;
        while (true) {
            if (stop.stop_requested()) return SpeechEngine::stoppedError();
            const auto read = audio.read(block.data(), kBlockFrames);
            if (!read) return read.error();
            if (*read == 0) break;
            toMonoSamples(block.data(), *read, channels, samples);
            if (ps_process_raw(ps, samples.data(), samples.size(), FALSE, FALSE) < 0) {
                return recogniserError("the recogniser failed on the audio");
            }
            // Counted before an utterance can end in this block, since endUtterance cuts word
            // times at the total fed.
            fedSamples_ += *read;
            // The voice detector keeps half a second of silence in an utterance, far longer than a
            // block, so checking once per block finds every pause.
            const bool inSpeech = ps_get_in_speech(ps) != 0;
            // inUtterance remembers that speech has been heard, so leading silence does not end an
            // empty utterance and a long pause ends just one.
            if (inSpeech) {
                inUtterance = true;
            } else if (inUtterance) {
                if (auto ended = endUtterance(); !ended) return ended.error();
                if (!startUtterance()) return recogniserError("the recogniser did not start");
                inUtterance = false;
            }
        }
        // The file may end in the middle of speech; an utterance is open here in either case, and
        // one without words adds no result.
        if (auto ended = endUtterance(); !ended) return ended.error();
        return std::move(results_);
    }

private:
    // The decoder carries its estimate of the cepstral mean from one utterance into the next, which
    // lets the words of a phrase depend on the phrase before it (and recognises fewer of them). Each
    // utterance starts from the model's own estimate instead.
    bool startUtterance() {
        if (cepstralMean_ != nullptr) cmn_live_set(cepstralMean_, startingMean_.data());
        return ps_start_utt(decoder_.get()) >= 0;
    }

    Result<void> endUtterance() {
        ps_decoder_t* const ps = decoder_.get();
        if (ps_end_utt(ps) < 0) return recogniserError("the recogniser failed at the end of an utterance");
        std::int32_t score = 0;
        // The hypothesis runs the best-path search, which also gives each word its posterior.
        if (ps_get_hyp(ps, &score) == nullptr) return {};
        SpeechResult result;
        logmath_t* const logMath = ps_get_logmath(ps);
        const double fedSeconds = static_cast<double>(fedSamples_) / kSampleRate;
        // ps_seg_next frees the iterator when it returns null; leaving the loop early would need
        // ps_seg_free.
        for (ps_seg_t* segment = ps_seg_iter(ps); segment != nullptr; segment = ps_seg_next(segment)) {
            const auto word = spokenWord(ps_seg_word(segment));
            if (!word) continue;
            int firstFrame = 0;
            int lastFrame = 0;
            ps_seg_frames(segment, &firstFrame, &lastFrame);  // inclusive, counted from the stream's start
            const double start = firstFrame / frameRate_;
            // At 100 frames a second, frames 50 to 99 give 0.5 to 1.0 s: the last frame is
            // inclusive, hence the + 1. The cap keeps a word from ending after the audio fed so
            // far.
            const double end = std::min((lastFrame + 1) / frameRate_, fedSeconds);
            if (!(start < end)) continue;
            std::int32_t acoustic = 0;
            std::int32_t language = 0;
            std::int32_t backoff = 0;
            // The posterior comes as an integer in the decoder's own log base, so the decoder's
            // logmath must do the conversion.
            const double posterior = logmath_exp(logMath, ps_seg_prob(segment, &acoustic, &language, &backoff));
            SpeechRun run;
            run.text = masked_ ? maskingSwearWord(*word) : std::string(*word);
            run.timeRange = SpeechRun::TimeRange{start, end};
            if (std::isfinite(posterior)) run.confidence = std::clamp(posterior, 0.0, 1.0);
            result.runs.push_back(std::move(run));
        }
        if (!result.runs.empty()) results_.push_back(std::move(result));
        return {};
    }

    Decoder decoder_;
    double frameRate_;
    bool masked_;
    // Points into the decoder and is not owned; valid as long as decoder_ lives. Null turns the
    // resetting of the mean off.
    cmn_t* cepstralMean_ = nullptr;
    std::vector<mfcc_t> startingMean_;
    std::int64_t fedSamples_ = 0;
    std::vector<SpeechResult> results_;
};

}  // namespace

std::filesystem::path PocketSphinxEngine::packageModelFolder() {
    return std::filesystem::path(HARMOLADE_POCKETSPHINX_MODELDIR) / "en-us";
}

PocketSphinxEngine::PocketSphinxEngine(std::filesystem::path modelFolder) : modelFolder_(std::move(modelFolder)) {}

// Looks at the disk on each call, so a model installed or removed while the application runs is
// noticed.
bool PocketSphinxEngine::isAvailable() const {
    const auto acoustic = modelFolder_ / kAcousticModel;
    return isFile(acoustic / "mdef") && isFile(acoustic / "means") && isFile(acoustic / "variances") &&
           isFile(acoustic / "transition_matrices") && isFile(acoustic / "noisedict") &&
           isFile(modelFolder_ / kLanguageModel) && isFile(modelFolder_ / kDictionary);
}

std::optional<std::string> PocketSphinxEngine::supportedLocale(const std::string& bcp47) const {
    // "en-GB" and "EN_us" are cut to two letters, and setting bit 0x20 lowers their case; "eng"
    // fails on its length. Without a separator substr takes the whole tag.
    const auto language = std::string_view(bcp47).substr(0, bcp47.find_first_of("-_"));
    const bool english = language.size() == 2 && (language[0] | 0x20) == 'e' && (language[1] | 0x20) == 'n';
    if (!english || !isAvailable()) return std::nullopt;
    return std::string(kLocale);
}

Result<std::vector<SpeechResult>> PocketSphinxEngine::transcribe(const std::filesystem::path& file,
                                                                 const std::string& locale, bool masked,
                                                                 std::stop_token stop) const {
    if (locale != kLocale || !isAvailable()) return recogniserError("no speech model for " + locale);
    auto audio = AudioFileDecoder::openStrict(file, kSampleRate);
    if (!audio) return audio.error();

    // Comes before the first PocketSphinx call, which could already log.
    silenceRecogniserLog();
    const auto acoustic = (modelFolder_ / kAcousticModel).string();
    const auto languageModel = (modelFolder_ / kLanguageModel).string();
    const auto dictionary = (modelFolder_ / kDictionary).string();
    // The argument list ends at the final nullptr, and TRUE makes an unknown setting fail.
    // "-samprate" must agree with kSampleRate, and "-bestpath" gives the posteriors that
    // endUtterance reads.
    Config config(cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic.c_str(), "-lm", languageModel.c_str(),
                              "-dict", dictionary.c_str(), "-samprate", "16000", "-bestpath", "yes", nullptr));
    if (!config) return recogniserError("the speech model's settings were refused");
    Decoder decoder(ps_init(config.get()));
    if (!decoder) return recogniserError("the speech model could not be loaded");
    const double frameRate = static_cast<double>(cmd_ln_int_r(config.get(), "-frate"));
    if (!(frameRate > 0)) return recogniserError("the speech model's frame rate is not usable");

    // config is declared before pass and so is released after the decoder the pass owns.
    Pass pass(std::move(decoder), frameRate, masked);
    return pass.run(*audio, stop);
}

}  // namespace harmolade
