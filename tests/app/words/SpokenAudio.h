#pragma once
// Spoken test audio with known words and times: sentences spoken by espeak-ng (installed by setup)
// with its Klatt voice at 150 words a minute, which the US-English recogniser understands well, each
// followed by a pause.

#include <filesystem>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace harmolade::test {

struct SpokenSentence {
    std::string text;
    double start = 0;  // where its speech begins in the file, in seconds
    double end = 0;    // where the pause after it ends: the next sentence's start
};

struct SpokenFile {
    std::filesystem::path path;
    std::vector<SpokenSentence> sentences;
    double duration = 0;
    double pause = 0;  // seconds of silence after each sentence
};

enum class SpokenFormat {
    stem,     // 44,100 Hz stereo 32-bit float CAF, written like a vocals stem
    monoWav,  // 22,050 Hz mono 16-bit WAV
};

// Four short everyday sentences.
const std::vector<std::string>& everydaySentences();

// Speaks the sentences one after another into `path`, each followed by `pause` seconds of silence.
// Throws std::runtime_error when espeak-ng is missing or fails.
SpokenFile speak(const std::filesystem::path& path, const std::vector<std::string>& sentences,
                 SpokenFormat format = SpokenFormat::stem, double pause = 1.0);

// The lower-case words of the spoken sentences, in order.
std::vector<std::string> spokenWords(const SpokenFile& file);

// The index pairs (i, j) of one longest common subsequence of a and b: a[i] == b[j], both ascending.
std::vector<std::pair<std::size_t, std::size_t>> commonSubsequence(const std::vector<std::string>& a,
                                                                   const std::vector<std::string>& b);

}  // namespace harmolade::test
