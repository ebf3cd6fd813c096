#pragma once
// Where the speed plan's picture puts its parts, for a given size: one bar per speed of the plan,
// rising to scale, the current step full and the others faint, a dashed line at 100 % and the first
// and last speeds underneath.

#include <optional>
#include <string>
#include <vector>

#include <QPointF>
#include <QRectF>

#include "app/playback/SpeedTrainer.h"

namespace harmolade {

struct SpeedRampGeometry {
    struct Bar {
        QRectF rect;      // its top corners are rounded by 3
        double opacity;   // of the mark colour; its 2-point top edge is drawn in full
    };
    struct Label {
        std::string text;
        QPointF center;
    };

    std::vector<double> rates;
    std::optional<std::size_t> currentStep;
    double top = 1;                      // the speed at the top of the picture, at least 1.0
    double plotWidth = 0;                // W: the width left of the 100 % label's room
    double plotHeight = 0;               // H: the height above the speed labels
    double hundredY = 0;                 // the dashed 100 % line, from x = 0 to plotWidth
    std::optional<QPointF> hundredLabel; // "100%", when the plan does not end there
    std::vector<Bar> bars;
    Label first;
    std::optional<Label> last;
    std::string accessibleValue;         // "9 steps from 60% to 100%"

    // `current`: the speed playing now, or none when not looping or the trainer is off.
    static SpeedRampGeometry layout(const SpeedTrainer& plan, std::optional<double> current, double width, double height);
};

}  // namespace harmolade
