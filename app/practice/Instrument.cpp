/*
 * Maps instruments and guitar styles to and from their stored and shown texts, and rates tab
 * tracks by how well they fit a player's part. A rating draws on the percussion flag, words in the
 * track's name, the program number and the tuning. Scores are compared only between tracks for the
 * same instrument and style, so the scales of different instruments need not match. The track
 * picker runs the rating over the list and keeps the best id.
 */
#include "app/practice/Instrument.h"

#include <algorithm>

#include <QRegularExpression>

namespace harmolade {

namespace {

// The words searched anywhere in a track's name, case ignored; compiled once.
QRegularExpression words(const char* pattern) {
    // The patterns carry no anchors or word boundaries, so "perc" is found inside "Percussion" and
    // "key" inside "Keyboard". A new short fragment can therefore match in unexpected names.
    return QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption |
                                                              QRegularExpression::UseUnicodePropertiesOption);
}

struct NameWords {
    QRegularExpression guitar = words("guit|gtr");
    QRegularExpression acoustic = words("acoustic|nylon|steel|classical");
    QRegularExpression electric = words("electric|dist|overdrive|clean");
    QRegularExpression lead = words("lead|solo");
    QRegularExpression rhythm = words("rhythm|chord");
    QRegularExpression drum = words("drum|perc|kit");
    QRegularExpression bass = words("bass");
    QRegularExpression keys = words("piano|key|organ|synth|rhodes|clav");
    QRegularExpression voice = words("vocal|voice|vox|sing|lyric");
};

const NameWords& nameWords() {
    // Built on the first call and shared from then on, so rating many tracks does not compile the
    // patterns again.
    static const NameWords instance;
    return instance;
}

bool matches(const QString& name, const QRegularExpression& pattern) { return pattern.match(name).hasMatch(); }

bool programIn(const std::optional<int>& program, int low, int high) {
    // Both ends count; a track without a program lies in no range.
    return program && *program >= low && *program <= high;
}

// Two gates give 0, and every track past them gets at least 1, so an ill-fitting guitar is still
// picked when there is nothing better. Within a style the order of the tests decides: the first
// that holds sets the score, and later ones are not looked at.
int guitarScore(const TrackInfo& track, GuitarStyle style) {
    const NameWords& w = nameWords();
    if (track.isPercussion) return 0;
    // Six or more strings pass under any name; with fewer, or with no tuning at all, the name must
    // say guitar. A four-string "Bass" stops here.
    if (track.tuning.size() <= 5 && !matches(track.name, w.guitar)) return 0;
    const bool acousticLike = programIn(track.program, 24, 25) || matches(track.name, w.acoustic);
    const bool electricLike = programIn(track.program, 26, 31) || matches(track.name, w.electric);
    switch (style) {
    case GuitarStyle::acoustic:
        // Acoustic signs win over electric ones: a track named "Acoustic Guitar" with program 27
        // scores 4, not 1.
        if (acousticLike) return 4;
        if (electricLike) return 1;
        return 2;
    case GuitarStyle::rhythm:
        // The part named in the title outweighs the kind of guitar: "Acoustic Rhythm" scores 5
        // here, while "Acoustic Guitar" falls through to 1.
        if (matches(track.name, w.rhythm)) return 5;
        if (matches(track.name, w.lead)) return 1;
        if (acousticLike) return 1;
        if (electricLike) return 3;
        return 2;
    case GuitarStyle::lead:
        if (matches(track.name, w.lead)) return 5;
        if (matches(track.name, w.rhythm)) return 1;
        if (acousticLike) return 1;
        // Only these two programs raise a track for lead; an electric word in the name alone
        // leaves it at 2.
        if (programIn(track.program, 29, 30)) return 3;
        return 2;
    }
    return 0;
}

}  // namespace

std::optional<Instrument> instrumentFromRaw(std::string_view raw) {
    // Compares with the texts written by rawValue, so reading and writing cannot drift apart; case
    // must match exactly.
    for (Instrument instrument : allInstruments)
        if (rawValue(instrument).toStdString() == raw) return instrument;
    return std::nullopt;
}

std::optional<GuitarStyle> guitarStyleFromRaw(std::string_view raw) {
    for (GuitarStyle style : allGuitarStyles)
        if (rawValue(style).toStdString() == raw) return style;
    return std::nullopt;
}

// These texts are what the settings hold. Changing one makes an answer stored earlier unreadable,
// unlike the display names below, which are free to change.
QString rawValue(Instrument instrument) {
    switch (instrument) {
    case Instrument::guitar: return QStringLiteral("guitar");
    case Instrument::bass: return QStringLiteral("bass");
    case Instrument::drums: return QStringLiteral("drums");
    case Instrument::keys: return QStringLiteral("keys");
    case Instrument::vocals: return QStringLiteral("vocals");
    }
    return {};
}

QString rawValue(GuitarStyle style) {
    switch (style) {
    case GuitarStyle::acoustic: return QStringLiteral("acoustic");
    case GuitarStyle::rhythm: return QStringLiteral("rhythm");
    case GuitarStyle::lead: return QStringLiteral("lead");
    }
    return {};
}

QString displayName(Instrument instrument) {
    switch (instrument) {
    case Instrument::guitar: return QStringLiteral("Guitar");
    case Instrument::bass: return QStringLiteral("Bass");
    case Instrument::drums: return QStringLiteral("Drums");
    case Instrument::keys: return QStringLiteral("Keys");
    case Instrument::vocals: return QStringLiteral("Vocals");
    }
    return {};
}

QString iconSymbol(Instrument instrument) {
    switch (instrument) {
    case Instrument::guitar: return QStringLiteral("guitars");
    case Instrument::bass: return QStringLiteral("instrument.bass");
    case Instrument::drums: return QStringLiteral("instrument.drums");
    case Instrument::keys: return QStringLiteral("pianokeys");
    case Instrument::vocals: return QStringLiteral("music.mic");
    }
    return {};
}

QString pickerLabel(GuitarStyle style) {
    switch (style) {
    case GuitarStyle::acoustic: return QStringLiteral("Acoustic");
    case GuitarStyle::rhythm: return QStringLiteral("Electric rhythm");
    case GuitarStyle::lead: return QStringLiteral("Electric lead");
    }
    return {};
}

// For the other instruments a clear sign gives 3 and a weaker one less, so a track flagged as
// percussion beats one merely named "Drums", which gets 2.
int score(Instrument instrument, const TrackInfo& track, std::optional<GuitarStyle> style) {
    switch (instrument) {
    case Instrument::guitar: return style ? guitarScore(track, *style) : 0;
    case Instrument::drums:
        if (track.isPercussion) return 3;
        return matches(track.name, nameWords().drum) ? 2 : 0;
    case Instrument::bass: {
        if (track.isPercussion) return 0;
        if (matches(track.name, nameWords().bass)) return 3;
        const std::size_t strings = track.tuning.size();
        // The string count is tested first, which also keeps min_element from being dereferenced
        // on an empty tuning. Four strings with a lowest value of 28 score 1; a lowest value of 41
        // scores 0.
        const bool lowStrings = (strings == 4 || strings == 5) &&
                                *std::min_element(track.tuning.begin(), track.tuning.end()) < 41;
        return lowStrings ? 1 : 0;
    }
    // The condition is the whole "not percussion and name matches"; the choice between 3 and 0
    // binds last.
    case Instrument::keys: return !track.isPercussion && matches(track.name, nameWords().keys) ? 3 : 0;
    case Instrument::vocals: return !track.isPercussion && matches(track.name, nameWords().voice) ? 3 : 0;
    }
    return 0;
}

std::optional<int> pickTrack(Instrument instrument, const std::vector<TrackInfo>& tracks,
                             std::optional<GuitarStyle> style) {
    if (instrument == Instrument::guitar && !style) return std::nullopt;
    std::optional<int> best;
    int bestScore = 0;
    for (const TrackInfo& track : tracks) {
        const int s = score(instrument, track, style);
        // Strictly greater, so a tie keeps the earlier track: scores 2, 5, 5 give the second
        // track's id. Starting from 0 also shuts out tracks that do not fit.
        if (s > bestScore) {
            bestScore = s;
            best = track.id;
        }
    }
    return best;  // only a score of at least 1 ever sets it
}

}  // namespace harmolade
