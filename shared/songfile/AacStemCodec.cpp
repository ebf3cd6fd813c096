/*
 * Turns a PCM stem into an AAC file and back. Encoding reads interleaved blocks, splits them into
 * one queue per channel, sends frames of the encoder's size to the codec and writes each finished
 * packet to the container. The order is fixed: the codec is opened before the stream copies its
 * parameters, the header comes before the first packet, and the encoder is flushed before the
 * trailer. Decoding is left to the audio file decoder, except for a container without tracks.
 */
#include "shared/songfile/AacStemCodec.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "core/audio/AudioFileDecoder.h"
#include "core/audio/StemFile.h"

namespace harmolade::songfile {

namespace {

Error ffmpegError(const std::string& what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return makeError(kAacErrorDomain, what + ": " + text, code);
}

// Owns the container and its open file. The file is closed first because the context holds the
// pointer to it. On success `encodeAacStem` has closed it already, which nulls `pb`, so it is not
// closed twice.
struct FormatOutput {
    AVFormatContext* context = nullptr;
    ~FormatOutput() {
        if (!context) return;
        if (context->pb) avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// Feeds planar frames of the encoder's frame size, keeping what does not fill a frame for the next call.
class AacEncoder {
public:
    // The codec must be open already, since opening fixes its frame size. The three pointers are
    // borrowed and must outlive this object.
    AacEncoder(AVFormatContext* output, AVStream* stream, AVCodecContext* codec)
        : output_(output), stream_(stream), codec_(codec), frame_(av_frame_alloc()), packet_(av_packet_alloc()),
          pending_(static_cast<std::size_t>(codec->ch_layout.nb_channels)) {}

    // Splits the samples by channel, then sends every full frame. With a frame size of 1024, a
    // block of 44100 frames gives 43 full ones (44032) and leaves 68, which go ahead of the next
    // call's samples.
    Result<void> push(const float* interleaved, std::int64_t frames) {
        const auto channels = pending_.size();
        for (std::int64_t i = 0; i < frames; ++i)
            for (std::size_t c = 0; c < channels; ++c) pending_[c].push_back(interleaved[i * static_cast<std::int64_t>(channels) + static_cast<std::int64_t>(c)]);
        const auto frameSize = static_cast<std::size_t>(codec_->frame_size);
        std::size_t used = 0;
        while (pending_[0].size() - used >= frameSize) {
            if (auto r = sendFrame(used, frameSize); !r) return r;
            used += frameSize;
        }
        for (auto& p : pending_) p.erase(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(used));
        return {};
    }

    Result<void> finish() {
        // What is left is shorter than a full frame. The encoder takes a short frame only as the
        // last one, so nothing can be pushed after this.
        if (!pending_[0].empty()) {
            if (auto r = sendFrame(0, pending_[0].size()); !r) return r;
        }
        // A null frame tells the encoder that the input has ended; it then gives out the packets
        // it still holds.
        if (int rc = avcodec_send_frame(codec_, nullptr); rc < 0) return ffmpegError("Couldn't finish the AAC stem", rc);
        return drain();
    }

private:
    Result<void> sendFrame(std::size_t from, std::size_t count) {
        // The encoder may still hold a reference to the previous buffer, so each frame gets a new
        // one instead of writing over the old.
        av_frame_unref(frame_.get());
        frame_->nb_samples = static_cast<int>(count);
        frame_->format = codec_->sample_fmt;
        frame_->sample_rate = codec_->sample_rate;
        if (int rc = av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout); rc < 0)
            return ffmpegError("Couldn't encode the AAC stem", rc);
        if (int rc = av_frame_get_buffer(frame_.get(), 0); rc < 0) return ffmpegError("Couldn't encode the AAC stem", rc);
        for (std::size_t c = 0; c < pending_.size(); ++c)
            std::copy_n(pending_[c].begin() + static_cast<std::ptrdiff_t>(from), count, reinterpret_cast<float*>(frame_->extended_data[c]));
        // The time stamp counts samples per channel, matching the codec's time base of one over
        // the sample rate: frames of 1024 start at 0, 1024, 2048.
        frame_->pts = samples_;
        samples_ += static_cast<std::int64_t>(count);
        if (int rc = avcodec_send_frame(codec_, frame_.get()); rc < 0) return ffmpegError("Couldn't encode the AAC stem", rc);
        return drain();
    }

    Result<void> drain() {
        for (;;) {
            const int rc = avcodec_receive_packet(codec_, packet_.get());
            // Both are normal ends: EAGAIN asks for more input, and EOF follows the flush in
            // `finish`.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return {};
            if (rc < 0) return ffmpegError("Couldn't encode the AAC stem", rc);
            // Writing the header may change the stream's time base, so the packet's times are
            // converted from the codec's.
            av_packet_rescale_ts(packet_.get(), codec_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            // The muxer takes over the packet's data and leaves the packet blank, ready for the
            // next receive.
            if (int w = av_interleaved_write_frame(output_, packet_.get()); w < 0)
                return ffmpegError("Couldn't write the AAC stem", w);
        }
    }

    AVFormatContext* output_;
    AVStream* stream_;
    AVCodecContext* codec_;
    FramePtr frame_;
    PacketPtr packet_;
    // One queue per channel, all of equal length, so the size of the first stands for all.
    std::vector<std::vector<float>> pending_;
    std::int64_t samples_ = 0;
};

}  // namespace

Result<void> encodeAacStem(const std::filesystem::path& pcmStem, const std::filesystem::path& m4a, int bitRate,
                           const std::function<void(double)>& progress, std::stop_token stop) {
    auto reader = StemFileReader::open(pcmStem);
    if (!reader) return reader.error();
    const StemFormat format = reader->format();
    const auto sampleRate = static_cast<int>(format.sampleRate);

    FormatOutput output;
    if (int rc = avformat_alloc_output_context2(&output.context, nullptr, nullptr, m4a.c_str()); rc < 0 || !output.context)
        return ffmpegError("Couldn't create the AAC stem", rc);
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!encoder) return makeError(kAacErrorDomain, "No AAC encoder is available.");
    CodecPtr codec(avcodec_alloc_context3(encoder));
    codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codec->sample_rate = sampleRate;
    av_channel_layout_default(&codec->ch_layout, format.channels);
    codec->bit_rate = bitRate;
    codec->time_base = AVRational{1, sampleRate};
    // Some containers want the codec's setup data in the file header instead of in the stream; the
    // flag must be set before the encoder opens.
    if (output.context->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int rc = avcodec_open2(codec.get(), encoder, nullptr); rc < 0) return ffmpegError("Couldn't start the AAC encoder", rc);
    AVStream* stream = avformat_new_stream(output.context, nullptr);
    if (!stream) return makeError(kAacErrorDomain, "Couldn't create the AAC stem.");
    stream->time_base = codec->time_base;
    if (int rc = avcodec_parameters_from_context(stream->codecpar, codec.get()); rc < 0)
        return ffmpegError("Couldn't create the AAC stem", rc);
    if (int rc = avio_open(&output.context->pb, m4a.c_str(), AVIO_FLAG_WRITE); rc < 0)
        return ffmpegError("Couldn't create " + m4a.filename().string(), rc);
    // The edit list that trims priming and padding counts in the movie's time scale: in samples, not the
    // default milliseconds, it keeps the exact length.
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "movie_timescale", sampleRate, 0);
    const int headerResult = avformat_write_header(output.context, &options);
    // The header call leaves the options it did not use in the dictionary, so it is freed on
    // success and failure alike.
    av_dict_free(&options);
    if (headerResult < 0) return ffmpegError("Couldn't write the AAC stem", headerResult);

    // One second of audio at a time, so memory stays small whatever the song's length.
    AacEncoder aac(output.context, stream, codec.get());
    const std::int64_t length = reader->frameCount();
    std::vector<float> buffer(static_cast<std::size_t>(sampleRate) * static_cast<std::size_t>(format.channels));
    std::int64_t position = 0;
    while (position < length) {
        if (stop.stop_requested()) return makeError(kAacErrorDomain, "The encoding was stopped.");
        auto got = reader->readInterleaved(buffer.data(), sampleRate);
        if (!got) return got.error();
        // Ends the loop should the reader run out before the declared length, which would
        // otherwise never be reached.
        if (*got == 0) break;
        if (auto r = aac.push(buffer.data(), *got); !r) return r;
        position += *got;
        if (progress) progress(static_cast<double>(position) / static_cast<double>(length));
    }
    if (auto r = aac.finish(); !r) return r;
    if (int rc = av_write_trailer(output.context); rc < 0) return ffmpegError("Couldn't write the AAC stem", rc);
    // Closed here and not left to `FormatOutput`, whose destructor could not report a failed last
    // write.
    if (int rc = avio_closep(&output.context->pb); rc < 0) return ffmpegError("Couldn't write the AAC stem", rc);
    return {};
}

Result<void> decodeAacStem(const std::filesystem::path& m4a, const std::filesystem::path& pcmStem) {
    auto decoder = AudioFileDecoder::openAsStored(m4a);
    if (!decoder && decoder.error().code == AudioFileDecoder::kNoTracks) {
        // The container leaves out a track without samples: the stem of an empty stem is empty.
        auto empty = StemFileWriter::create(pcmStem, StemFormat{});
        if (!empty) return empty.error();
        return empty->finish();
    }
    if (!decoder) return decoder.error();
    if (auto frames = decodeToStemFile(*decoder, pcmStem); !frames) return frames.error();
    return {};
}

}  // namespace harmolade::songfile
