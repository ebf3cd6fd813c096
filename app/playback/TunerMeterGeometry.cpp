/*
 * Turns a reading and a size into rectangles, keeping no state; ticks and needle share one linear
 * mapping, so they always line up.
 */
#include "app/playback/TunerMeterGeometry.h"

#include <cmath>

namespace harmolade {

double TunerMeterGeometry::xOf(double cents, double width) { return width / 2 + (cents / 50) * (width / 2); }

TunerMeterGeometry TunerMeterGeometry::layout(std::optional<double> cents, double inTune, double width, double height) {
    TunerMeterGeometry g;
    // The half width takes inTune/50 of half the meter, so the full band takes that share of the
    // whole: 4 cents at width 200 gives 16, from 92 to 108.
    const double bandWidth = inTune / 50 * width;
    g.band = QRectF(width / 2 - bandWidth / 2, 0, bandWidth, height);
    for (int c = -50; c <= 50; c += 10) {
        const bool center = c == 0;
        const bool edge = std::abs(c) == 50;
        const double tickWidth = center ? 2 : 1;
        const double tickHeight = (center ? 0.7 : edge ? 0.45 : 0.3) * height;
        const double x = xOf(c, width);
        g.ticks.push_back({QRectF(x - tickWidth / 2, (height - tickHeight) / 2, tickWidth, tickHeight), center});
    }
    if (cents) {
        const double x = xOf(*cents, width);
        g.needle = QRectF(x - 3, 0, 6, height);
        g.needleInTune = std::abs(*cents) <= inTune;
    }
    return g;
}

}  // namespace harmolade
