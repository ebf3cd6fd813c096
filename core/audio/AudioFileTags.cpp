/*
 * Reads title, artist, album and length through libavformat, taking the cheapest source of the
 * length that works: the stream's duration, then the container's, then a full decode through
 * AudioFileDecoder. The format context belongs to a unique_ptr, so every return after a successful
 * open closes it.
 */
#include "core/audio/AudioFileTags.h"

#include <cstdint>
#include <memory>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "core/audio/AudioFileDecoder.h"

namespace harmolade {

namespace {

bool isBlank(const char* text) {
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') return false;
    return true;
}

// Containers keep their tags in different places: Ogg on the stream, most others on the file.
std::optional<std::string> tag(const AVFormatContext* format, const AVStream* stream, const char* key) {
    // The file's dictionary is asked first and wins when both hold the key; a blank entry there
    // falls through to the stream's.
    for (const AVDictionary* dictionary : {format->metadata, stream ? stream->metadata : nullptr}) {
        const AVDictionaryEntry* entry = av_dict_get(dictionary, key, nullptr, 0);
        if (entry && entry->value && !isBlank(entry->value)) return std::string(entry->value);
    }
    return std::nullopt;
}

// A raw stream that states no length: count what decodes.
std::optional<double> countedDuration(const std::filesystem::path& file) {
    auto decoded = AudioFileDecoder::open(file, AudioFileDecoder::kOwnRate);
    if (!decoded) return std::nullopt;
    constexpr std::int64_t kBlock = 65536;
    // kBlock counts frames, so the buffer needs that many floats per channel.
    std::vector<float> block(static_cast<std::size_t>(decoded->channels() * kBlock));
    std::int64_t frames = 0;
    for (;;) {
        auto got = decoded->read(block.data(), kBlock);
        // A decode error drops the count, so a partial length is not reported as the whole.
        if (!got) return std::nullopt;
        if (*got == 0) break;
        frames += *got;
    }
    return static_cast<double>(frames) / decoded->sampleRate();
}

}  // namespace

std::optional<AudioFileTags> readAudioFileTags(const std::filesystem::path& file) {
    av_log_set_level(AV_LOG_ERROR);
    // Local files only: a playlist, or a file that claims to be one, names nothing to fetch.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* opened = nullptr;
    const int result = avformat_open_input(&opened, file.c_str(), nullptr, &options);
    // The open leaves the options it did not use in the dictionary, so it is freed on success and
    // failure alike.
    av_dict_free(&options);
    // A failed avformat_open_input frees the context itself, so there is nothing to close yet.
    if (result < 0) return std::nullopt;
    const std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> format(
        opened, [](AVFormatContext* context) { avformat_close_input(&context); });
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return std::nullopt;

    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    const AVStream* stream = index >= 0 ? format->streams[index] : nullptr;

    AudioFileTags tags;
    tags.title = tag(format.get(), stream, "title");
    tags.artist = tag(format.get(), stream, "artist");
    tags.album = tag(format.get(), stream, "album");
    // The tags are still returned without decodable audio; the duration stays empty.
    if (!stream || !decoder || stream->codecpar->sample_rate <= 0) return tags;
    // Stream durations count in time_base units: 441,000 units of 1/44,100 s are 10 s. The
    // container's count in units of 1/AV_TIME_BASE s.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration >= 0)
        tags.duration = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    else if (format->duration != AV_NOPTS_VALUE && format->duration >= 0)
        tags.duration = static_cast<double>(format->duration) / AV_TIME_BASE;
    else
        tags.duration = countedDuration(file);
    return tags;
}

}  // namespace harmolade
