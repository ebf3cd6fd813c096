/*
 * Keeps the sheet's copy of the trainer plan and switch in step with the settings, and turns
 * button presses into new setting values. An edit runs from raise() or lower() through adjust() to
 * store(), which writes the settings; load() then reads them back into plan_ and on_ and emits
 * changed() if they differ. Changes made elsewhere arrive through Settings::changed and take the
 * same load(). The player's speed and the looping flag are handed in by setters and are not
 * written to the settings.
 */
#include "app/playback/SpeedTrainerSheet.h"

#include <algorithm>
#include <cmath>

#include <QVariantMap>

#include "app/playback/OptionalNumber.h"
#include "app/playback/TrainerSettings.h"
#include "app/shell/Settings.h"

namespace harmolade {

namespace {

constexpr double kEdge = 1e-9;

QString text(const std::string& s) { return QString::fromStdString(s); }

QVariantMap row(const QString& title, const QString& value, const QString& accessible, bool canRaise, bool canLower) {
    return {{QStringLiteral("title"), title},
            {QStringLiteral("valueText"), value},
            {QStringLiteral("accessibleValue"), accessible},
            {QStringLiteral("canRaise"), canRaise},
            {QStringLiteral("canLower"), canLower}};
}

QVariantMap speedRow(const QString& title, double value, const SpeedTrainer::Range& range, bool on, const QString& prefix = {}) {
    const QString percent = prefix + text(SpeedTrainer::percent(value));
    return row(title, percent, percent, on && value < range.highest - kEdge, on && value > range.lowest + kEdge);
}

}  // namespace

// settings_ takes its pointer from ownSettings_, so ownSettings_ must stay declared before it in
// the class: members are initialised in the order of declaration.
SpeedTrainerSheet::SpeedTrainerSheet(QObject* parent)
    : QObject(parent), ownSettings_(std::make_unique<Settings>()), settings_(ownSettings_.get()) {
    load();
    connect(settings_, &Settings::changed, this, [this](const QString& key) {
        if (isTrainerSetting(key)) load();
    });
}

// The settings are borrowed here and ownSettings_ stays empty, so the caller must keep them alive
// as long as the sheet is used.
SpeedTrainerSheet::SpeedTrainerSheet(Settings& settings, QObject* parent) : QObject(parent), settings_(&settings) {
    load();
    connect(settings_, &Settings::changed, this, [this](const QString& key) {
        if (isTrainerSetting(key)) load();
    });
}

// Defined here because the header only forward-declares Settings, and the unique_ptr needs the
// complete type to delete it.
SpeedTrainerSheet::~SpeedTrainerSheet() = default;

void SpeedTrainerSheet::load() {
    const SpeedTrainer plan = readSpeedTrainer(*settings_);
    const bool on = settings_->value(trainerOn);
    // Without this check each reload would emit changed(), even one that finds the same values,
    // such as the load() that ends store().
    if (plan == plan_ && on == on_) return;
    plan_ = plan;
    on_ = on;
    emit changed();
}

QString SpeedTrainerSheet::footerText() const {
    return QStringLiteral("Select bars in the tab to loop them; the trainer runs while they loop.");
}

// on_ is not touched here; it is assigned in load(), which the Settings::changed connection runs.
void SpeedTrainerSheet::setOn(bool on) { settings_->setValue(trainerOn, on); }

void SpeedTrainerSheet::setCurrentRate(double rate) {
    if (rate == currentRate_) return;
    currentRate_ = rate;
    emit changed();
}

void SpeedTrainerSheet::setLooping(bool looping) {
    if (looping == looping_) return;
    looping_ = looping;
    emit changed();
}

QString SpeedTrainerSheet::summary() const {
    return text(plan_.summary(on_, looping_ ? std::optional<double>(currentRate_) : std::nullopt));
}

QVariant SpeedTrainerSheet::rampCurrent() const {
    // Tests on_ itself, whereas summary() can leave that to the plan's summary, which ignores the
    // speed when the trainer is off.
    return toVariant(on_ && looping_ ? std::optional<double>(currentRate_) : std::nullopt);
}

// The rows must stay in the order of the Stepper enum, whose numbers adjust() switches on.
QVariantList SpeedTrainerSheet::steppers() const {
    const QString every = text(SpeedTrainer::everyText(plan_.every));
    const QString everyAccessible = QStringLiteral("every ") + every;
    return {speedRow(QStringLiteral("Start at"), plan_.start, SpeedTrainer::kStartRange, on_),
            speedRow(QStringLiteral("End at"), plan_.end, SpeedTrainer::kEndRange, on_),
            speedRow(QStringLiteral("Speed up by"), plan_.step, SpeedTrainer::kStepRange, on_, QStringLiteral("+")),
            row(QStringLiteral("Every"), every, everyAccessible, on_ && plan_.every < SpeedTrainer::kMostEvery,
                on_ && plan_.every > SpeedTrainer::kFewestEvery)};
}

void SpeedTrainerSheet::raise(int stepper) { adjust(stepper, 1); }

void SpeedTrainerSheet::lower(int stepper) { adjust(stepper, -1); }

void SpeedTrainerSheet::adjust(int stepper, int direction) {
    if (!on_) return;  // the steppers are disabled while the trainer is off
    // Rounds first and clamps last, so the result can't leave the range: a start of 1.13 raised by
    // 0.05 makes 1.18 and is held at 1.15.
    const auto moved = [direction](double value, const SpeedTrainer::Range& range) {
        return std::clamp(roundedToHundredths(value + direction * range.increment), range.lowest, range.highest);
    };
    switch (stepper) {
    // withStart() and withEnd() may move the opposite speed as well, so one press can change two
    // settings: raising a start of 0.95 below an end of 1.00, with a step of 0.05, gives 1.00 and
    // 1.05.
    case StartAt: store(plan_.withStart(moved(plan_.start, SpeedTrainer::kStartRange))); break;
    case EndAt: store(plan_.withEnd(moved(plan_.end, SpeedTrainer::kEndRange))); break;
    case SpeedUpBy: {
        SpeedTrainer plan = plan_;
        plan.step = moved(plan_.step, SpeedTrainer::kStepRange);
        store(plan);
        break;
    }
    case Every: {
        SpeedTrainer plan = plan_;
        plan.every = std::clamp(plan_.every + direction, SpeedTrainer::kFewestEvery, SpeedTrainer::kMostEvery);
        store(plan);
        break;
    }
    // The number comes from QML as a plain int, so one outside the enum is ignored.
    default: break;
    }
}

void SpeedTrainerSheet::store(const SpeedTrainer& plan) {
    // Only what changed, so that keys never touched keep following their defaults.
    if (plan.start != plan_.start) settings_->setValue(trainerStart, plan.start);
    // plan_ may already have been refreshed by a load() that the write above set off; each line
    // compares the wanted value with plan_ as it stands by then.
    if (plan.end != plan_.end) settings_->setValue(trainerEnd, plan.end);
    if (plan.step != plan_.step) settings_->setValue(trainerStep, plan.step);
    if (plan.every != plan_.every) settings_->setValue(trainerEvery, plan.every);
    load();
}

}  // namespace harmolade
