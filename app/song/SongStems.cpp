/*
 * Answers questions about a song's stems from the list of loaded names alone, without touching a
 * player. The answers turn on whether "guitar" and "piano" are loaded, since without them the
 * guitar or the keys are looked for in "other". The functions keep no state, so callers ask again
 * when the loaded list changes.
 */
#include "app/song/SongStems.h"

#include <algorithm>
#include <array>

#include "app/practice/Instrument.h"

namespace harmolade {

namespace {

// Compares whole names and minds upper and lower case; an empty list contains nothing.
bool has(const std::vector<std::string>& loaded, std::string_view name) {
    return std::find(loaded.begin(), loaded.end(), name) != loaded.end();
}

}  // namespace

// The result may name a stem that is not loaded. With only "original" loaded, a guitar setting
// gives "other" and a bass setting gives "bass", so the name needs looking up before use.
std::string partStemName(const QString& instrumentRaw, const std::vector<std::string>& loaded) {
    switch (instrumentFromRaw(instrumentRaw.toStdString()).value_or(Instrument::guitar)) {
    case Instrument::guitar: return has(loaded, "guitar") ? "guitar" : "other";
    case Instrument::bass: return "bass";
    case Instrument::drums: return "drums";
    case Instrument::keys: return has(loaded, "piano") ? "piano" : "other";
    case Instrument::vocals: return "vocals";
    }
    // Reached only by a value outside the cases above. The switch has no default branch, which
    // lets a compiler point out an instrument added later.
    return "other";
}

// Walks the fixed order, not the loaded list, so the result follows the table and names a stem
// once at most. Loaded drums, other and vocals come out as vocals, other, drums. "original" is not
// in the table, so a song with only that stem gives an empty list.
std::vector<std::string> mixStemNames(const std::vector<std::string>& loaded) {
    static constexpr std::array<std::string_view, 6> order{"vocals", "guitar", "piano", "other", "bass", "drums"};
    std::vector<std::string> names;
    for (const std::string_view name : order)
        if (has(loaded, name)) names.emplace_back(name);
    return names;
}

bool hasGuitarStem(const std::vector<std::string>& loaded) { return has(loaded, "guitar"); }

bool playsOriginalOnly(const std::vector<std::string>& loaded) {
    // The size is tested first because front() must not be called on an empty vector.
    return loaded.size() == 1 && loaded.front() == "original";
}

QString stemLabel(std::string_view name, const std::vector<std::string>& loaded) {
    // Only the guitar stem decides: with "guitar" loaded the label is "Other", whether or not
    // "piano" is there.
    if (name == "other") return hasGuitarStem(loaded) ? QStringLiteral("Other") : QStringLiteral("Guitar & keys");
    if (name == "original") return QStringLiteral("Original");
    // A string_view need not end in a zero byte, so its length is passed along.
    QString label = QString::fromUtf8(name.data(), qsizetype(name.size()));
    // An empty name has no first letter to change; "bass" becomes "Bass".
    if (!label.isEmpty()) label[0] = label[0].toUpper();
    return label;
}

}  // namespace harmolade
