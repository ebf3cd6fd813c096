/*
 * Makes audio files in which the words and the times of the sentences are known. Each distinct
 * sentence is spoken once by espeak-ng into a scratch file and decoded at the target rate; the
 * sentences are then joined in one mono buffer, each followed by silence, and written as a stereo
 * stem or a mono WAV. Sentence times are sample counts divided by the rate, so they agree with the
 * audio. The two word helpers let a test compare what was spoken with another list of words.
 */
#include "tests/app/words/SpokenAudio.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <stdexcept>

#include <sndfile.h>

#include "core/audio/AudioFileDecoder.h"
#include "core/audio/StemFile.h"
#include "tests/support/RunProgram.h"

namespace harmolade::test {

namespace {

// The sentence spoken at `rate`, mono.
std::vector<float> spokenSamples(const std::string& text, double rate, const std::filesystem::path& scratch) {
    runProgram({"espeak-ng", "-v", "en-us+klatt", "-s", "150", "-w", scratch.string(), text});
    // The decoder is opened at the wanted rate, so the samples can be joined and counted at that
    // rate whatever rate espeak-ng wrote.
    auto decoder = AudioFileDecoder::open(scratch, rate);
    if (!decoder) throw std::runtime_error("cannot read espeak-ng's audio: " + decoder.error().message);
    const int channels = decoder->channels();
    std::vector<float> mono;
    std::vector<float> block(static_cast<std::size_t>(4096 * channels));
    while (true) {
        const auto read = decoder->read(block.data(), 4096);
        if (!read) throw std::runtime_error(read.error().message);
        if (*read == 0) break;
        // Keeps the first channel of each frame: with two channels, frame 3 is read from index 6.
        for (std::int64_t frame = 0; frame < *read; ++frame) mono.push_back(block[static_cast<std::size_t>(frame * channels)]);
    }
    std::filesystem::remove(scratch);
    return mono;
}

void writeStem(const std::filesystem::path& path, const std::vector<float>& mono, double rate) {
    auto writer = StemFileWriter::create(path, StemFormat{rate, 2});
    if (!writer) throw std::runtime_error(writer.error().message);
    std::vector<float> stereo;
    stereo.reserve(2 * mono.size());
    // Each sample goes to both channels, so 1,000 mono samples become 2,000 interleaved ones.
    for (const float sample : mono) stereo.insert(stereo.end(), {sample, sample});
    if (!writer->appendInterleaved(stereo) || !writer->finish()) throw std::runtime_error("cannot write the stem");
}

void writeMonoWav(const std::filesystem::path& path, const std::vector<float>& mono, double rate) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) throw std::runtime_error("cannot create the WAV file");
    // Counts frames, not bytes; a mono frame is one float, so the result can be compared with the
    // size of the buffer.
    const auto written = sf_writef_float(file, mono.data(), static_cast<sf_count_t>(mono.size()));
    // Closed before the count is checked, so the handle is released even when the check throws.
    sf_close(file);
    if (written != static_cast<sf_count_t>(mono.size())) throw std::runtime_error("cannot write the WAV file");
}

}  // namespace

const std::vector<std::string>& everydaySentences() {
    static const std::vector<std::string> sentences = {
        "my brother lives in a small town",
        "it is going to rain this afternoon",
        "i lost my phone on the train",
        "we need to buy some bread and milk",
    };
    return sentences;
}

SpokenFile speak(const std::filesystem::path& path, const std::vector<std::string>& sentences, SpokenFormat format,
                 double pause) {
    const double rate = format == SpokenFormat::stem ? 44100 : 22050;
    // Lies beside the target and carries its name: "vocals.caf" gives "vocals.caf.espeak.wav".
    const auto scratch = path.parent_path() / (path.filename().string() + ".espeak.wav");
    std::map<std::string, std::vector<float>> spoken;  // each distinct sentence is spoken once
    SpokenFile file{path, {}, 0, pause};
    std::vector<float> samples;
    for (const std::string& text : sentences) {
        auto found = spoken.find(text);
        if (found == spoken.end()) found = spoken.emplace(text, spokenSamples(text, rate, scratch)).first;
        // Taken before the speech is appended, so the buffer's length so far is where this
        // sentence starts.
        const double start = static_cast<double>(samples.size()) / rate;
        samples.insert(samples.end(), found->second.begin(), found->second.end());
        // Growing the buffer with zeros makes the pause: one second at 44,100 Hz adds 44,100
        // samples, and a fraction of a sample is dropped.
        samples.resize(samples.size() + static_cast<std::size_t>(pause * rate), 0.0F);
        // The end is read after the pause was added, so it equals the start of the next sentence
        // exactly.
        file.sentences.push_back({text, start, static_cast<double>(samples.size()) / rate});
    }
    file.duration = static_cast<double>(samples.size()) / rate;
    if (format == SpokenFormat::stem) {
        writeStem(path, samples, rate);
    } else {
        writeMonoWav(path, samples, rate);
    }
    return file;
}

std::vector<std::string> spokenWords(const SpokenFile& file) {
    std::vector<std::string> words;
    for (const auto& sentence : file.sentences) {
        std::istringstream in(sentence.text);
        for (std::string word; in >> word;) words.push_back(word);
    }
    return words;
}

std::vector<std::pair<std::size_t, std::size_t>> commonSubsequence(const std::vector<std::string>& a,
                                                                   const std::vector<std::string>& b) {
    // length[i][j]: the longest common subsequence of a[i…] and b[j…].
    std::vector<std::vector<std::size_t>> length(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
    // Filled from the ends backwards, because a cell needs the ones after it; the extra row and
    // column of zeros stand for an empty rest.
    for (std::size_t i = a.size(); i-- > 0;) {
        for (std::size_t j = b.size(); j-- > 0;) {
            length[i][j] = a[i] == b[j] ? length[i + 1][j + 1] + 1 : std::max(length[i + 1][j], length[i][j + 1]);
        }
    }
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    // Follows the table from the front, taking a pair where the words match and otherwise skipping
    // the side that loses nothing. On a tie it moves on in a: for {x, y} and {y, x} both ways give
    // 1, so x is skipped and the pair is (1, 0).
    for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
        if (a[i] == b[j]) {
            pairs.emplace_back(i++, j++);
        } else if (length[i + 1][j] >= length[i][j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
    return pairs;
}

}  // namespace harmolade::test
