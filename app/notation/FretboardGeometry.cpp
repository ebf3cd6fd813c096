/*
 * Maps between strings or frets and points on the neck, in both directions. rowY and wireX are the
 * base: fretX averages two wires, cell searches the wires for a pointer position, and the marker
 * and label places build on fretX.
 */
#include "app/notation/FretboardGeometry.h"

#include <algorithm>
#include <cmath>

namespace harmolade {

namespace {

// 1 − 2^(−24.6/12): the share of the scale length up to a point a little past the 24th fret.
constexpr double kScaleShare = 0.7585159177687887;

}  // namespace

double FretboardGeometry::wireX(double wire) const {
    // Each 12 frets halve the remaining string. With a width of 772 the scale is 700, so wire 12
    // lies at about 519 and wire 24 at about 750.
    return kNutRight + scaleLength() * (1 - std::exp2(-wire / 12)) / kScaleShare;
}

double FretboardGeometry::fretX(double fret) const {
    if (fret == 0) return kOpenX;
    return (wireX(fret - 1) + wireX(fret)) / 2;
}

double FretboardGeometry::noteRadius() const { return std::min(0.48 * spacing(), 9.0); }

double FretboardGeometry::stringThickness(int string) const {
    return 0.8 + 1.2 * (string - 1) / std::max(strings_ - 1, 1);
}

FretboardGeometry::Cell FretboardGeometry::cell(double x, double y) const {
    double row = std::round((y - kTop) / spacing());  // halves away from zero
    // 0/0 gives NaN, which clamp would let through to the int conversion.
    if (std::isnan(row)) row = 0;                     // a neck with no height
    row = std::clamp(row, 0.0, double(strings_ - 1));
    Cell cell;
    // Rows count from the top, strings from the bottom: with 6 strings and spacing 20, y = 45
    // rounds to row 2, string 4.
    cell.string = strings_ - int(row);
    cell.fret = kFrets;
    if (x < kNutRight) {
        cell.fret = 0;
    } else {
        for (int f = 1; f <= kFrets; ++f) {
            if (x < wireX(f)) {
                cell.fret = f;
                break;
            }
        }
    }
    return cell;
}

std::vector<bool> FretboardGeometry::numberedMarkers() const {
    std::vector<bool> numbered;
    double lastX = 0;
    for (std::size_t i = 0; i < kMarkerFrets.size(); ++i) {
        const double x = fretX(kMarkerFrets[i]);
        const bool write = i == 0 || x - lastX >= kMarkerNumberGap;
        // Skipped markers do not move lastX, so gaps count from the last written number.
        if (write) lastX = x;
        numbered.push_back(write);
    }
    return numbered;
}

FretboardGeometry::Point FretboardGeometry::hoverLabelOrigin(Cell cell, double labelWidth, double labelHeight) const {
    const double x = std::min(width_ - labelWidth - 6, fretX(cell.fret) + 14);
    const double y = std::min(height_ - labelHeight, std::max(rowY(cell.string) - labelHeight / 2, 0.0));
    return {x, y};
}

}  // namespace harmolade
