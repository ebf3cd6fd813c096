/*
 * Works out the list of speeds in a plan, edits plans and picks the speed to take at a loop
 * restart. rates() is the base: summary() counts its entries and nextStep() searches it. None of
 * the methods changes the plan it is called on; withStart() and withEnd() return an altered copy,
 * and nextStep() leaves applying the speed to its caller.
 */
#include "app/playback/SpeedTrainer.h"

#include <algorithm>
#include <cmath>

namespace harmolade {

namespace {

constexpr std::size_t kMostSteps = 200;
constexpr double kSame = 0.001;        // speeds this close count as one
constexpr double kTolerance = 1e-9;    // stored hundredths read back through binary fractions

}  // namespace

double roundedToHundredths(double value) { return std::round(value * 100) / 100; }

bool SpeedTrainer::Range::contains(double value) const {
    return value >= lowest - kTolerance && value <= highest + kTolerance;
}

std::vector<double> SpeedTrainer::rates(double start, double end, double step) {
    // A smaller step could be rounded away, as 0.60 + 0.004 goes back to 0.60, and the list would
    // repeat one speed up to the cap.
    if (step < 0.01 || start >= end) return {start};
    std::vector<double> list;
    // The margin stops the loop once x has reached the end, so the end is listed once, by the push
    // after the loop.
    const double limit = end - 0.0001;
    for (double x = start; x < limit && list.size() < kMostSteps;) {
        list.push_back(x);
        // Rounding at each step keeps binary errors from adding up, and min() shortens the last
        // rise: 0.60 to 1.00 by 0.15 gives 0.60, 0.75, 0.90, 1.00.
        x = roundedToHundredths(std::min(x + step, end));
    }
    list.push_back(end);
    return list;
}

std::string SpeedTrainer::percent(double factor) { return std::to_string(std::llround(factor * 100)) + "%"; }

std::string SpeedTrainer::everyText(int count) { return count == 1 ? "loop" : std::to_string(count) + " loops"; }

std::string SpeedTrainer::summary(bool on, std::optional<double> loopRate) const {
    if (!on) return "Off. Loops play at the speed you pick.";
    const auto list = rates();
    if (list.size() == 1) return "Every loop plays at " + percent(start) + ".";
    // Nine speeds take 8 rises; at 2 passes each, the end is reached on loop 2 * 8 + 1 = 17.
    const auto reachedOn = static_cast<long long>(every) * static_cast<long long>(list.size() - 1) + 1;
    std::string line = percent(start) + " to " + percent(end) + ", up " + percent(step) + " every " +
                       everyText(every) + ". Reaches " + percent(end) + " on loop " + std::to_string(reachedOn) + ".";
    if (loopRate) line += " Now at " + percent(*loopRate) + ".";
    return line;
}

SpeedTrainer SpeedTrainer::withStart(double value) const {
    SpeedTrainer plan = *this;
    plan.start = roundedToHundredths(value);
    // Setting the start to 1.00 when the end is 1.00 and the step 0.05 moves the end to 1.05.
    if (plan.start >= plan.end)
        plan.end = roundedToHundredths(std::min(plan.start + std::max(plan.step, 0.05), kEndRange.highest));
    return plan;
}

SpeedTrainer SpeedTrainer::withEnd(double value) const {
    SpeedTrainer plan = *this;
    plan.end = roundedToHundredths(value);
    if (plan.start >= plan.end)
        plan.start = roundedToHundredths(std::max(plan.end - std::max(plan.step, 0.05), kStartRange.lowest));
    return plan;
}

std::optional<SpeedTrainer::Step> SpeedTrainer::nextStep(int pass, double currentRate) const {
    if (pass % std::max(every, 1) != 0) return std::nullopt;
    // Written as a negation so that a NaN speed also gives no step.
    if (!(currentRate < end - kSame)) return std::nullopt;
    double next = end;
    // The first listed speed above the current one wins, so a speed between two steps rejoins the
    // plan: with the default plan 0.72 goes to 0.75.
    for (double rate : rates())
        if (rate > currentRate + kSame) {
            next = rate;
            break;
        }
    std::string note = "Speed " + percent(next);
    if (std::abs(next - end) <= kSame) note += ", the top of the plan";
    return Step{next, std::move(note)};
}

}  // namespace harmolade
