#pragma once
// A chord name as the chord views write it: the root part at the name size, the suffix smaller and
// raised, then "/" and the bass at the name size ("Am" + "7" + "/G"). Layout measures every name in
// semibold, whatever weight it is drawn in, so a name never needs more room than it was given.

#include <unordered_map>

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPointF>
#include <QString>

#include "core/chords/ChordLabel.h"
#include "core/chords/Key.h"

class QPainter;

namespace harmolade {

struct ChordNameText {
    static constexpr double kSuffixScale = 0.62;  // of the name size
    static constexpr double kSuffixRise = 0.36;   // of the name size, above the baseline

    QString root;    // "Am", "N.C."
    QString suffix;  // "7", "maj7"; may be empty
    QString bass;    // the bass note without "/"; empty for none

    static ChordNameText of(const ChordLabel& chord, const Key& key, bool simple);

    // The whole name as one text ("Am7/G"), as assistive technologies read it.
    QString fullName() const;

    // Whole-pixel font size for a name size: fonts take integer pixel sizes. Never below 1.
    static int pixelSize(double size);

    bool operator==(const ChordNameText&) const = default;
};

// The fonts of one name size and weight: measures names and draws them.
class ChordNameFonts {
public:
    ChordNameFonts(double size, QFont::Weight weight);

    double size() const { return size_; }

    // The sum of the advances of the three runs (an empty suffix or bass counts nothing).
    double width(const ChordNameText& name) const;
    // The line box of a name: from its top to the baseline, and from the baseline down. The raised
    // suffix can reach higher than the root.
    double ascent() const { return ascent_; }
    double descent() const { return descent_; }

    // Draws the name with the middle of its left edge at `leftMiddle`; returns its width.
    double draw(QPainter& painter, const ChordNameText& name, QPointF leftMiddle, const QColor& color) const;

private:
    double size_;
    QFont main_;
    QFont small_;
    QFontMetricsF mainMetrics_;
    QFontMetricsF smallMetrics_;
    double ascent_ = 0;
    double descent_ = 0;
};

// The semibold width of chord names at one size, in one key and naming mode, measured once per
// chord: the layouts call it for every change of chord in a song.
class ChordNameMeasure {
public:
    ChordNameMeasure(double size, const Key& key, bool simple);

    double operator()(const ChordLabel& chord);

private:
    ChordNameFonts fonts_;
    Key key_;
    bool simple_;
    std::unordered_map<ChordLabel, double> widths_;
};

}  // namespace harmolade
