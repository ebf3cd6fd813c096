/*
 * Turns a speed plan and a size into positions for the ramp's bars, line and labels, without
 * drawing anything. layout() takes the scale from the largest rate, marks the step being played,
 * then places bars and labels from those results. It reads the front, back and maximum of the
 * rates unchecked, so it relies on rates() returning at least one entry.
 */
#include "app/playback/SpeedRampGeometry.h"

#include <algorithm>

namespace harmolade {

namespace {

constexpr double kLabelRoom = 40;   // right of the bars, for "100%"
constexpr double kCaptionRoom = 18; // under the bars, for the speed labels

}  // namespace

SpeedRampGeometry SpeedRampGeometry::layout(const SpeedTrainer& plan, std::optional<double> current, double width,
                                            double height) {
    SpeedRampGeometry g;
    g.rates = plan.rates();
    const std::size_t n = g.rates.size();
    g.top = std::max(1.0, *std::max_element(g.rates.begin(), g.rates.end()));
    g.plotWidth = width - kLabelRoom;
    g.plotHeight = height - kCaptionRoom;
    const double W = g.plotWidth;
    const double H = g.plotHeight;
    const double slot = W / static_cast<double>(std::max<std::size_t>(n, 1));
    const double gap = n <= 24 ? 2 : 0;

    // The rates rise, so the last match is the highest speed reached: 0.72 among 0.60, 0.65, 0.70
    // and 0.75 gives index 2. A speed below the first rate leaves no current step, and the bars
    // all stay faint.
    if (current)
        for (std::size_t i = 0; i < n; ++i)
            if (g.rates[i] <= *current + 0.001) g.currentStep = i;

    // With a top of 1.2 and H = 120 the line lies at 20, level with the top of the 100-high bar
    // for 1.0.
    g.hundredY = (1 - 1 / g.top) * H;
    if (std::abs(g.rates.back() - 1.0) > 0.001) g.hundredLabel = QPointF(W + 22, g.hundredY);

    for (std::size_t i = 0; i < n; ++i) {
        const double barWidth = std::max(slot - gap, 1.0);
        const double barHeight = std::max(g.rates[i] / g.top * H, 2.0);
        const double centerX = (static_cast<double>(i) + 0.5) * slot;
        double opacity = 0.28;
        if (g.currentStep) opacity = i == *g.currentStep ? 1.0 : i < *g.currentStep ? 0.55 : 0.28;
        g.bars.push_back({QRectF(centerX - barWidth / 2, H - barHeight, barWidth, barHeight), opacity});
    }

    // On a plot narrower than 36 both labels fall back to its middle.
    g.first = {SpeedTrainer::percent(g.rates.front()), QPointF(std::min(W / 2, 18.0), H + 10)};
    if (n >= 2) g.last = Label{SpeedTrainer::percent(g.rates.back()), QPointF(std::max(W / 2, W - 18), H + 10)};
    g.accessibleValue = std::to_string(n) + " steps from " + SpeedTrainer::percent(g.rates.front()) + " to " +
                        SpeedTrainer::percent(g.rates.back());
    return g;
}

}  // namespace harmolade
