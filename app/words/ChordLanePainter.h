#pragma once
// Draws the chord lane's strip from its draw operations: bar lines and dots in `muted` at 70%, names
// in `ink` (`muted` for no chord). Each fill is a handful of device rows at most, so no fill is large
// enough for Qt's raster engine to hand it to the global thread pool, which long jobs may be holding.

#include <functional>
#include <span>

#include <QColor>

#include "app/words/ChordLaneLayout.h"
#include "app/words/ChordNameText.h"

class QPainter;

namespace harmolade {

struct Theme;

struct ChordLaneColors {
    QColor ink;
    QColor muted;  // names of no chord
    QColor faint;  // `muted` at 70%: bar lines and dots

    static ChordLaneColors from(const Theme& theme);
};

void paintChordLane(QPainter& painter, std::span<const ChordLaneLayout::Operation> operations,
                    const std::function<ChordNameText(int beat)>& names, const ChordNameFonts& fonts,
                    const ChordLaneColors& colors);

}  // namespace harmolade
