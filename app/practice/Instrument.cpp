#include "app/practice/Instrument.h"

#include <algorithm>

#include <QRegularExpression>

namespace harmolade {

namespace {

// Searched anywhere in a track's name, ignoring case.
bool nameMatches(const TrackInfo& track, const char* words) {
    const QRegularExpression pattern(QString::fromLatin1(words), QRegularExpression::CaseInsensitiveOption |
                                                                     QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(track.name).hasMatch();
}

constexpr const char* kGuitarWord = "guit|gtr";
constexpr const char* kAcousticWords = "acoustic|nylon|steel|classical";
constexpr const char* kElectricWords = "electric|dist|overdrive|clean";
constexpr const char* kLeadWords = "lead|solo";
constexpr const char* kRhythmWords = "rhythm|chord";
constexpr const char* kDrumWords = "drum|perc|kit";
constexpr const char* kBassWord = "bass";
constexpr const char* kKeysWords = "piano|key|organ|synth|rhodes|clav";
constexpr const char* kVoiceWords = "vocal|voice|vox|sing|lyric";

bool programIn(const TrackInfo& track, int first, int last) {
    return track.program && *track.program >= first && *track.program <= last;
}

int guitarScore(const TrackInfo& track, GuitarStyle style) {
    if (track.isPercussion) return 0;
    if (track.tuning.size() <= 5 && !nameMatches(track, kGuitarWord)) return 0;
    const bool acoustic = programIn(track, 24, 25) || nameMatches(track, kAcousticWords);
    const bool electric = programIn(track, 26, 31) || nameMatches(track, kElectricWords);
    switch (style) {
    case GuitarStyle::acoustic:
        if (acoustic) return 4;
        if (electric) return 1;
        return 2;
    case GuitarStyle::rhythm:
        if (nameMatches(track, kRhythmWords)) return 5;
        if (nameMatches(track, kLeadWords)) return 1;
        if (acoustic) return 1;
        if (electric) return 3;
        return 2;
    case GuitarStyle::lead:
        if (nameMatches(track, kLeadWords)) return 5;
        if (nameMatches(track, kRhythmWords)) return 1;
        if (acoustic) return 1;
        if (programIn(track, 29, 30)) return 3;
        return 2;
    }
    return 0;
}

}  // namespace

std::optional<Instrument> instrumentFromRaw(std::string_view raw) {
    if (raw == "guitar") return Instrument::guitar;
    if (raw == "bass") return Instrument::bass;
    if (raw == "drums") return Instrument::drums;
    if (raw == "keys") return Instrument::keys;
    if (raw == "vocals") return Instrument::vocals;
    return std::nullopt;
}

std::optional<GuitarStyle> guitarStyleFromRaw(std::string_view raw) {
    if (raw == "acoustic") return GuitarStyle::acoustic;
    if (raw == "rhythm") return GuitarStyle::rhythm;
    if (raw == "lead") return GuitarStyle::lead;
    return std::nullopt;
}

int score(Instrument instrument, const TrackInfo& track, std::optional<GuitarStyle> style) {
    switch (instrument) {
    case Instrument::guitar:
        return style ? guitarScore(track, *style) : 0;
    case Instrument::drums:
        if (track.isPercussion) return 3;
        return nameMatches(track, kDrumWords) ? 2 : 0;
    case Instrument::bass: {
        if (track.isPercussion) return 0;
        if (nameMatches(track, kBassWord)) return 3;
        const bool fourOrFive = track.tuning.size() == 4 || track.tuning.size() == 5;
        return fourOrFive && *std::min_element(track.tuning.begin(), track.tuning.end()) < 41 ? 1 : 0;
    }
    case Instrument::keys:
        return !track.isPercussion && nameMatches(track, kKeysWords) ? 3 : 0;
    case Instrument::vocals:
        return !track.isPercussion && nameMatches(track, kVoiceWords) ? 3 : 0;
    }
    return 0;
}

std::optional<int> pickTrack(Instrument instrument, const std::vector<TrackInfo>& tracks,
                             std::optional<GuitarStyle> style) {
    if (instrument == Instrument::guitar && !style) return std::nullopt;
    std::optional<int> best;
    int bestScore = 0;
    for (const auto& track : tracks) {
        const int s = score(instrument, track, style);
        if (s > bestScore) {
            bestScore = s;
            best = track.id;
        }
    }
    return best;
}

}  // namespace harmolade
