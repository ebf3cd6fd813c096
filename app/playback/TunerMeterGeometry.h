#pragma once
// Where the tuner's meter puts its parts, for a given size: a value of c cents sits at
// x = w/2 + (c/50)(w/2), centred vertically; the in-tune band around 0, ticks every 10 cents from
// −50 to 50, and the needle while there is a value.

#include <optional>
#include <vector>

#include <QRectF>

namespace harmolade {

struct TunerMeterGeometry {
    struct Tick {
        QRectF rect;      // a capsule
        bool center;      // the 0 tick: ink; the others muted at 60 %
    };
    QRectF band;          // rounded by 4, mark at 18 %
    std::vector<Tick> ticks;
    std::optional<QRectF> needle;  // a capsule with a shadow
    bool needleInTune = false;     // mark when in tune, else ink

    // `cents` as the sheet passes it, already clamped to −50…50; `inTune` the band's half width.
    static TunerMeterGeometry layout(std::optional<double> cents, double inTune, double width, double height);
    static double xOf(double cents, double width);
};

}  // namespace harmolade
