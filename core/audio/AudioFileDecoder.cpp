/*
 * Opens an audio file with FFmpeg and hands out its sound as interleaved floats, block by block.
 * open() builds the demuxer, decoder and resampler into one State; read() then empties the pending
 * frames and calls decodeMore() when they run out. A packet becomes a decoded frame, convert()
 * resamples it and append() adds it to the pending samples. A failure is kept in the State until
 * the frames before it have been handed out. The free functions at the end drive a decoder to its
 * end, to fill a stem file or to measure the length.
 */
#include "core/audio/AudioFileDecoder.h"

#include <cstring>

#include <fstream>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "core/audio/AudioFileTags.h"
#include "core/audio/CutAudioFile.h"
#include "core/audio/StemFile.h"

namespace harmolade {

namespace {

constexpr const char* kAudioFileDecoderDomain = AudioFileDecoder::kErrorDomain;

Error unsupported(int code = 1) { return makeError(kAudioFileDecoderDomain, AudioFileDecoder::kUnsupportedFormat, code); }

std::string errorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

// Separates a file that could not be reached, whose reason is worth telling the user, from one
// FFmpeg could not make sense of, which open() reports as an unsupported format.
bool isSystemError(int error) {
    return error == AVERROR(ENOENT) || error == AVERROR(EACCES) || error == AVERROR(EISDIR) ||
           error == AVERROR(EPERM) || error == AVERROR(EIO) || error == AVERROR(ENOTDIR);
}

}  // namespace

// Everything one decoder owns. Each FFmpeg object is stored here as soon as it exists, so an early
// return from open() releases whatever had been made by then.
struct AudioFileDecoder::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    int outChannels = 2;  // 1 for a mono source, copied to both channels on the way out
    int channels = 2;     // per frame handed out
    double sampleRate = 44100;
    std::string name;
    bool strict = false;       // a damaged file fails instead of being skipped
    std::int64_t limit = -1;   // frames the container states, when they are kept to
    std::int64_t atLeast = -1;  // frames a strict read must reach, from the stream's stated duration
    // Counted at the output rate and after the cut at `limit`, so it is compared with `limit` and
    // `atLeast` in the same unit.
    std::int64_t decoded = 0;  // frames kept so far
    // Set once the end of the input has been signalled to the decoder; no packet is read after
    // that.
    bool decoderDrained = false;
    // No more will be decoded, though `pending` may still hold frames that read() has to hand out.
    bool finished = false;
    // Never cleared, so a read that finds nothing pending after a failure gives the same error
    // again.
    std::optional<Error> failure;
    std::vector<float> converted;  // resampler output, outChannels per frame
    std::vector<float> pending;    // frames not yet handed out
    // Index of a sample, not of a frame: it moves on by channels for each frame taken.
    std::size_t pendingStart = 0;

    // The free functions accept null pointers, so a State that open() filled only in part can be
    // destroyed too.
    ~State() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    void append(int frames) {
        // Decoding goes on past the limit so that damage there still fails a strict read.
        std::int64_t keep = frames;
        // With a limit of 1000 and 900 frames kept, a block of 256 keeps 100; every later block
        // keeps 0.
        if (limit >= 0) keep = std::clamp<std::int64_t>(limit - decoded, 0, frames);
        decoded += keep;
        for (std::int64_t i = 0; i < keep; ++i) {
            const float* in = converted.data() + i * outChannels;
            // The counts differ only for a mono source opened for stereo: one converted sample
            // 0.25 becomes the frame 0.25, 0.25.
            if (outChannels == channels) {
                pending.insert(pending.end(), in, in + channels);
            } else {
                pending.push_back(in[0]);
                pending.push_back(in[0]);
            }
        }
    }

    // Ends the decoding as well as recording the error, so decodeMore() does not go on behind a
    // failure.
    void fail(const std::string& what, int error) {
        failure = makeError(kAudioFileDecoderDomain, "Couldn't " + what + " " + name + ": " + errorText(error), AudioFileDecoder::kDamaged);
        finished = true;
    }

    // The end of a strict read: audio well short of what the stream states has lost frames that the
    // demuxer dropped without an error (a damaged FLAC frame, a cut file).
    void checkLength() {
        if (!strict || atLeast < 0 || decoded >= atLeast) return;
        failure = makeError(kAudioFileDecoderDomain, "The audio of " + name + " ends before its stated length.", AudioFileDecoder::kDamaged);
    }

    bool convert(const std::uint8_t** input, int inputFrames) {
        // An upper bound that includes samples the resampler still holds from earlier input. The
        // buffer is sized for it, and only the `got` frames really written are passed on.
        const int capacity = swr_get_out_samples(resampler, inputFrames);
        if (capacity <= 0) return true;
        converted.resize(static_cast<std::size_t>(capacity * outChannels));
        auto* out = reinterpret_cast<std::uint8_t*>(converted.data());
        const int got = swr_convert(resampler, &out, capacity, input, inputFrames);
        if (got < 0) {
            // A lenient read records no error here: the caller sees false, stops decoding, and the
            // audio simply ends.
            if (strict) fail("convert", got);
            return false;
        }
        append(got);
        return true;
    }

    // Decodes until more frames are pending or the file has ended.
    void decodeMore() {
        // Frames are taken out of the decoder before it is fed: a packet is sent only after it has
        // answered EAGAIN, when it has room for one. One frame may hold many samples or, while the
        // resampler fills, none at all; read() calls again in that case.
        while (!finished) {
            const int received = avcodec_receive_frame(codec, frame);
            if (received == 0) {
                const bool ok = convert(const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
                av_frame_unref(frame);
                if (!ok) finished = true;
                return;
            }
            if (received != AVERROR(EAGAIN)) {
                // End of stream goes on to the flush below in either mode; another error does so
                // only in a lenient read.
                if (strict && received != AVERROR_EOF) return fail("decode", received);
                // The decoder is drained (or failed): what is left sits in the resampler.
                for (;;) {
                    // A null input asks the resampler for its remaining samples. The loop ends
                    // when a pass adds nothing to `pending`, which is also what happens once
                    // `limit` has been reached.
                    const std::size_t before = pending.size();
                    if (!convert(nullptr, 0) || pending.size() == before) break;
                }
                finished = true;
                // Has to follow the flush, because the samples that come out of the resampler last
                // count towards the length.
                checkLength();
                return;
            }
            // Nothing is left to send; the next receive gives another held frame or the end of the
            // stream.
            if (decoderDrained) continue;
            const int read = av_read_frame(format, packet);
            if (read < 0) {
                if (strict && read != AVERROR_EOF) return fail("read", read);
                // A lenient read treats a read error as the end of the file. The null packet makes
                // the decoder give up the frames it still holds back, which would otherwise be
                // lost from the end of the audio.
                decoderDrained = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            // Packets of other streams, such as cover art, fall through to the release below
            // without being decoded.
            if (packet->stream_index == stream) {
                // A damaged packet is dropped; decoding goes on with the next one.
                const int sent = avcodec_send_packet(codec, packet);
                if (strict && sent < 0) {
                    av_packet_unref(packet);
                    return fail("decode", sent);
                }
            }
            av_packet_unref(packet);
        }
    }
};

AudioFileDecoder::AudioFileDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
// The moves and the destructor are defined here because the unique_ptr needs the complete State to
// delete it. A decoder that has been moved from has no State, and must not be asked for anything
// until it is assigned again.
AudioFileDecoder::AudioFileDecoder(AudioFileDecoder&&) noexcept = default;
AudioFileDecoder& AudioFileDecoder::operator=(AudioFileDecoder&&) noexcept = default;
AudioFileDecoder::~AudioFileDecoder() = default;

double AudioFileDecoder::sampleRate() const { return state_->sampleRate; }
int AudioFileDecoder::channels() const { return state_->channels; }

namespace {

// kOwnRate is 0 and lies outside the range, so it is let through by name. NaN fails every
// comparison and is refused.
bool isValidRate(double sampleRate) {
    return sampleRate == AudioFileDecoder::kOwnRate || (sampleRate >= 1000 && sampleRate <= 768000);
}

// The stream's duration in seconds when the file states it; not one estimated from the bit rate.
std::optional<double> statedDuration(const AVFormatContext* format, const AVStream* stream) {
    if (format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) return std::nullopt;
    if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0) return std::nullopt;
    // A duration of 441000 in a time base of 1/44100 gives 10 seconds.
    return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
}

}  // namespace

Result<AudioFileDecoder> AudioFileDecoder::open(const std::filesystem::path& path, double sampleRate) {
    if (!isValidRate(sampleRate)) return makeError(kAudioFileDecoderDomain, "The sample rate is out of range.");
    return open(path, sampleRate, Mode::lenient);
}

Result<AudioFileDecoder> AudioFileDecoder::openStrict(const std::filesystem::path& path, double sampleRate) {
    if (!isValidRate(sampleRate)) return makeError(kAudioFileDecoderDomain, "The sample rate is out of range.");
    return open(path, sampleRate, Mode::strict);
}

Result<AudioFileDecoder> AudioFileDecoder::openAsStored(const std::filesystem::path& path) {
    // The 0 is only a placeholder: in this mode the decoder's own rate replaces it before it is
    // used.
    return open(path, 0, Mode::asStored);
}

Result<AudioFileDecoder> AudioFileDecoder::open(const std::filesystem::path& path, double sampleRate, Mode mode) {
    constexpr double kShortfallAllowed = 0.5;  // seconds
    const bool asStored = mode == Mode::asStored;
    // This level belongs to FFmpeg as a whole and applies to the entire process, not just to this
    // decoder.
    av_log_set_level(AV_LOG_ERROR);
    auto state = std::make_unique<State>();
    state->sampleRate = sampleRate;
    state->name = path.filename().string();
    state->strict = mode != Mode::lenient;
    if (const int opened = avformat_open_input(&state->format, path.c_str(), nullptr, nullptr); opened < 0) {
        if (isSystemError(opened)) return makeError(kAudioFileDecoderDomain, "Couldn't open " + path.filename().string() + ": " + errorText(opened));
        return unsupported();
    }
    if (avformat_find_stream_info(state->format, nullptr) < 0) return unsupported();
    // Asked before the search for an audio stream, whose failure could not tell an empty container
    // from one that holds only other kinds of track.
    if (state->format->nb_streams == 0) return unsupported(AudioFileDecoder::kNoTracks);
    const AVCodec* decoder = nullptr;
    state->stream = av_find_best_stream(state->format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (state->stream < 0 || !decoder) return unsupported();
    const AVStream* stream = state->format->streams[state->stream];
    state->codec = avcodec_alloc_context3(decoder);
    if (!state->codec || avcodec_parameters_to_context(state->codec, stream->codecpar) < 0) return unsupported();
    if (avcodec_open2(state->codec, decoder, nullptr) < 0) return unsupported();
    if (state->codec->sample_rate <= 0 || state->codec->ch_layout.nb_channels <= 0) return unsupported();
    // From here on the State holds a real rate instead of kOwnRate; the length limits and the
    // resampler below depend on that.
    if (asStored || sampleRate == kOwnRate) state->sampleRate = state->codec->sample_rate;
    if (asStored) {
        // The container's duration counts the audio without the encoder's priming and padding.
        if (stream->duration != AV_NOPTS_VALUE && stream->duration >= 0)
            state->limit = av_rescale_q(stream->duration, stream->time_base, AVRational{1, state->codec->sample_rate});
    } else if (mode == Mode::strict) {
        // The threshold is in output frames, like `decoded`: 10 seconds stated at 44,100 Hz ask
        // for at least 9.5 × 44100 = 418950 frames. A stated length under half a second gives a
        // negative number, which checkLength() takes as no check.
        if (const auto stated = statedDuration(state->format, stream))
            state->atLeast = static_cast<std::int64_t>(std::floor((*stated - kShortfallAllowed) * state->sampleRate));
    }

    AVChannelLayout inLayout{};
    // Some streams state only how many channels they have, not which. The default layout for that
    // count gives the resampler something it can mix down.
    if (state->codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&inLayout, state->codec->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&inLayout, &state->codec->ch_layout);
    AVChannelLayout outLayout{};
    if (asStored) {
        state->outChannels = state->channels = inLayout.nb_channels;
        av_channel_layout_copy(&outLayout, &inLayout);
    } else {
        // Mono stays mono through the resampler, and append() copies it to both channels at its
        // own level instead of leaving the gain to a mixing matrix. `channels` remains 2, so
        // callers still see stereo.
        state->outChannels = inLayout.nb_channels == 1 ? 1 : 2;
        av_channel_layout_default(&outLayout, state->outChannels);
    }
    // AV_SAMPLE_FMT_FLT is interleaved, which is why convert() passes a single output pointer for
    // any number of channels.
    const int made = swr_alloc_set_opts2(&state->resampler, &outLayout, AV_SAMPLE_FMT_FLT, static_cast<int>(state->sampleRate),
                                         &inLayout, state->codec->sample_fmt, state->codec->sample_rate, 0, nullptr);
    // The resampler keeps copies of the layouts, so both can be released before its result is
    // looked at.
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (made < 0 || swr_init(state->resampler) < 0) return unsupported();

    state->packet = av_packet_alloc();
    state->frame = av_frame_alloc();
    if (!state->packet || !state->frame) return makeError(kAudioFileDecoderDomain, "Out of memory.");
    return AudioFileDecoder(std::move(state));
}

// Fills `out` as far as it can, across as many decoded frames as that takes, so a count below
// `frames` means that the audio has ended.
Result<std::int64_t> AudioFileDecoder::read(float* out, std::int64_t frames) {
    State& s = *state_;
    const std::int64_t channels = s.channels;
    std::int64_t done = 0;
    while (done < frames) {
        // Whole frames not yet handed out: 2048 stereo samples with pendingStart at 1024 leave
        // 512.
        const auto ready = static_cast<std::int64_t>(s.pending.size() - s.pendingStart) / channels;
        if (ready == 0) {
            // Looked at only when nothing is pending, so good frames before the damage come out
            // first. It has to stand before the test of `finished`, which fail() sets too, or the
            // damage would pass for a normal end. The error takes the place of the count even when
            // this call has already copied some frames.
            if (s.failure) return *s.failure;
            if (s.finished) break;
            // Everything in the buffer has been handed out at this point, so it can be emptied
            // without moving samples, and its memory is used again for the next frame.
            s.pending.clear();
            s.pendingStart = 0;
            s.decodeMore();
            continue;
        }
        const auto take = std::min(ready, frames - done);
        std::copy_n(s.pending.begin() + static_cast<std::ptrdiff_t>(s.pendingStart), channels * take, out + channels * done);
        s.pendingStart += static_cast<std::size_t>(channels * take);
        done += take;
    }
    return done;
}

Result<std::int64_t> decodeToStemFile(const std::filesystem::path& source, const std::filesystem::path& destination,
                                      double sampleRate) {
    // Opened leniently, so damage in the source is skipped. A caller that needs damage to fail
    // opens the decoder strictly and passes it to the overload below.
    auto decoder = AudioFileDecoder::open(source, sampleRate);
    if (!decoder) return decoder.error();
    return decodeToStemFile(*decoder, destination);
}

Result<std::int64_t> decodeToStemFile(AudioFileDecoder& decoder, const std::filesystem::path& destination,
                                      std::stop_token stop) {
    const int channels = decoder.channels();
    auto writer = StemFileWriter::create(destination, StemFormat{decoder.sampleRate(), channels});
    if (!writer) return writer.error();
    // In frames, about 1.5 seconds at 44,100 Hz; this is also how much is decoded between two
    // looks at the stop token.
    constexpr std::int64_t kBlock = 65536;
    std::vector<float> block(static_cast<std::size_t>(channels * kBlock));
    for (;;) {
        if (stop.stop_requested())
            return makeError(AudioFileDecoder::kErrorDomain, "The decoding was stopped.", AudioFileDecoder::kStopped);
        auto got = decoder.read(block.data(), kBlock);
        if (!got) return got.error();
        // A read gives 0 only at the end. A source without any frames comes here at once, and an
        // empty result is not treated as an error by this loop.
        if (*got == 0) break;
        if (auto written = writer->appendInterleaved({block.data(), static_cast<std::size_t>(channels * *got)}); !written)
            return written.error();
    }
    const auto frames = writer->framesWritten();
    if (auto finished = writer->finish(); !finished) return finished.error();
    return frames;
}

// Takes the length from the file's tags: nothing comes back when the tags cannot be read or when
// they hold no duration.
std::optional<double> audioDuration(const std::filesystem::path& file) {
    const std::optional<AudioFileTags> tags = readAudioFileTags(file);
    return tags ? tags->duration : std::nullopt;
}

Result<double> decodedAudioDuration(const std::filesystem::path& file, std::stop_token stop) {
    const auto stopped = [&file] {
        return makeError(AudioFileDecoder::kErrorDomain, "The reading of " + file.filename().string() + " was stopped.",
                         AudioFileDecoder::kStopped);
    };
    auto decoder = AudioFileDecoder::openStrict(file, AudioFileDecoder::kOwnRate);
    if (!decoder) return decoder.error();
    if (stop.stop_requested()) return stopped();
    // Asked before the decoding, so a file whose structure already shows the cut fails without
    // being decoded from start to end.
    if (isCutAudioFile(file))
        return makeError(AudioFileDecoder::kErrorDomain, "The audio of " + file.filename().string() + " ends before its stated length.",
                         AudioFileDecoder::kDamaged);
    constexpr std::int64_t kBlock = 8192;
    std::vector<float> block(static_cast<std::size_t>(kBlock * decoder->channels()));
    std::int64_t frames = 0;
    for (;;) {
        if (stop.stop_requested()) return stopped();
        const auto read = decoder->read(block.data(), kBlock);
        if (!read) return read.error();
        if (*read == 0) break;
        frames += *read;
    }
    // Without this a file that decodes to nothing would pass as a recording 0 seconds long.
    if (frames == 0) return makeError(AudioFileDecoder::kErrorDomain, AudioFileDecoder::kUnsupportedFormat);
    // The decoder's rate is the file's real one here, not kOwnRate: 441000 frames at 44,100 Hz
    // give 10 seconds.
    return static_cast<double>(frames) / decoder->sampleRate();
}

}  // namespace harmolade
