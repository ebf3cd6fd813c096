/*
 * Carries an analysis record between memory, JSON text and its file. Writing goes from toJson()
 * through the encoder to an atomic file write; reading goes from the file's text through the
 * parser to songAnalysisFromJson(). The helpers that take JSON apart throw, and
 * decodeSongAnalysis() is where those exceptions turn into a Result, so callers of the text and
 * file functions get errors in one domain and wording.
 */
#include "core/analysis/SongAnalysis.h"

#include <utility>

#include "core/WholeFile.h"

namespace harmolade {

namespace {

constexpr const char* kSongAnalysisDomain = "SongAnalysis";

// Checks only that the value is an array of numbers: the order of the times is taken as stored,
// and an empty array gives an empty list. A bad element is reported under the key, without its
// index.
std::vector<double> timesFromJson(const json::Json& object, std::string_view key) {
    const json::Json& array = json::required(object, key);
    if (!array.is_array()) throw json::JsonDecodeError("\"" + std::string(key) + "\": expected an array");
    std::vector<double> times;
    times.reserve(array.size());
    for (const json::Json& value : array) times.push_back(json::toDouble(value, key));
    return times;
}

std::vector<ChordDecoder::Segment> chordsFromJson(const json::Json& object) {
    const json::Json& array = json::required(object, "chords");
    if (!array.is_array()) throw json::JsonDecodeError("\"chords\": expected an array");
    std::vector<ChordDecoder::Segment> chords;
    chords.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) {
        // Rethrown with the index in front, so a fault in the third segment reads "chords[2]: ..."
        // and can be found in a long list.
        try {
            chords.push_back(ChordDecoder::segmentFromJson(array[i]));
        } catch (const json::JsonDecodeError& e) {
            throw json::JsonDecodeError("chords[" + std::to_string(i) + "]: " + e.what());
        }
    }
    return chords;
}

Error readError(const std::string& why) { return makeError(kSongAnalysisDomain, "The analysis record could not be read: " + why); }

}  // namespace

SongAnalysis::SongAnalysis(std::vector<double> beats_, std::vector<double> downbeats_,
                           std::vector<ChordDecoder::Segment> chords_, double tuning_)
    : beats(std::move(beats_)), downbeats(std::move(downbeats_)), chords(std::move(chords_)), tuning(tuning_) {}

json::OrderedJson toJson(const SongAnalysis& analysis) {
    json::OrderedJson object = json::OrderedJson::object();
    object["version"] = analysis.version;
    object["beats"] = analysis.beats;
    object["downbeats"] = analysis.downbeats;
    json::OrderedJson chords = json::OrderedJson::array();
    for (const ChordDecoder::Segment& segment : analysis.chords) chords.push_back(ChordDecoder::toJson(segment));
    object["chords"] = std::move(chords);
    object["tuning"] = analysis.tuning;
    return object;
}

SongAnalysis songAnalysisFromJson(const json::Json& object) {
    json::requireObject(object, "analysis");
    SongAnalysis analysis;
    // Read but not compared with currentVersion: a record of another version decodes as long as
    // its keys fit, and the caller has to ask isCurrent().
    analysis.version = json::toInt(json::required(object, "version"), "version");
    analysis.beats = timesFromJson(object, "beats");
    analysis.downbeats = timesFromJson(object, "downbeats");
    analysis.chords = chordsFromJson(object);
    analysis.tuning = json::toDouble(json::required(object, "tuning"), "tuning");
    return analysis;
}

Result<std::string> encodeSongAnalysis(const SongAnalysis& analysis) {
    Result<std::string> text = json::encodeJson(toJson(analysis));
    if (!text) return makeError(kSongAnalysisDomain, "The analysis record could not be written: " + text.error().message);
    return text;
}

Result<SongAnalysis> decodeSongAnalysis(std::string_view text) {
    // Parsing and taking the object apart can throw different types, so both are caught here.
    try {
        return songAnalysisFromJson(json::parse(text));
    } catch (const json::JsonDecodeError& e) {
        return readError(e.what());
    } catch (const nlohmann::json::exception& e) {
        return readError(e.what());
    }
}

Result<void> writeSongAnalysis(const std::filesystem::path& file, const SongAnalysis& analysis) {
    const Result<std::string> text = encodeSongAnalysis(analysis);
    // Returned as it is, since encodeSongAnalysis() has already put its own wording around the
    // reason; the file error below has not been through that.
    if (!text) return text.error();
    if (auto written = writeFileAtomically(file, *text); !written)
        return makeError(kSongAnalysisDomain, "The analysis record could not be written: " + written.error().message);
    return {};
}

Result<SongAnalysis> readSongAnalysis(const std::filesystem::path& file) {
    const Result<std::string> text = readWholeFile(file);
    if (!text) return readError(text.error().message);
    return decodeSongAnalysis(*text);
}

}  // namespace harmolade
