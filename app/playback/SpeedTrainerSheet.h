#pragma once
// What the speed trainer's sheet shows and changes: the plan in the "trainer.*" settings, its
// summary, its four steppers and the trainer's switch. The song screen hands in the player's speed
// and whether a loop is set; the sheet changes nothing but the settings.

#include <memory>

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/playback/SpeedTrainer.h"

namespace harmolade {

class Settings;

class SpeedTrainerSheet : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString doneText READ doneText CONSTANT)
    Q_PROPERTY(QString switchText READ switchText CONSTANT)
    Q_PROPERTY(QString footerText READ footerText CONSTANT)
    Q_PROPERTY(QString rampName READ rampName CONSTANT)
    Q_PROPERTY(bool isOn READ isOn WRITE setOn NOTIFY changed)
    Q_PROPERTY(double start READ start NOTIFY changed)
    Q_PROPERTY(double end READ end NOTIFY changed)
    Q_PROPERTY(double step READ step NOTIFY changed)
    Q_PROPERTY(int every READ every NOTIFY changed)
    Q_PROPERTY(double currentRate READ currentRate WRITE setCurrentRate NOTIFY changed)
    Q_PROPERTY(bool isLooping READ isLooping WRITE setLooping NOTIFY changed)
    Q_PROPERTY(bool footerVisible READ footerVisible NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    // The ramp's speed now: the player's while the trainer is on and a loop is set, else undefined.
    Q_PROPERTY(QVariant rampCurrent READ rampCurrent NOTIFY changed)
    // One map per stepper row, in order: title, valueText, accessibleValue, canRaise, canLower.
    Q_PROPERTY(QVariantList steppers READ steppers NOTIFY changed)

public:
    enum Stepper { StartAt, EndAt, SpeedUpBy, Every };
    Q_ENUM(Stepper)

    // On the application's settings file.
    explicit SpeedTrainerSheet(QObject* parent = nullptr);
    explicit SpeedTrainerSheet(Settings& settings, QObject* parent = nullptr);
    ~SpeedTrainerSheet() override;

    QString title() const { return QStringLiteral("Speed trainer"); }
    QString doneText() const { return QStringLiteral("Done"); }
    QString switchText() const { return QStringLiteral("Speed up while looping"); }
    QString footerText() const;
    QString rampName() const { return QStringLiteral("Speed plan"); }

    const SpeedTrainer& plan() const { return plan_; }
    bool isOn() const { return on_; }
    void setOn(bool on);
    double start() const { return plan_.start; }
    double end() const { return plan_.end; }
    double step() const { return plan_.step; }
    int every() const { return plan_.every; }
    double currentRate() const { return currentRate_; }
    void setCurrentRate(double rate);
    bool isLooping() const { return looping_; }
    void setLooping(bool looping);

    bool footerVisible() const { return on_ && !looping_; }
    QString summary() const;
    QVariant rampCurrent() const;
    QVariantList steppers() const;

    // A stepper's + and − buttons: one increment, within the stepper's range.
    Q_INVOKABLE void raise(int stepper);
    Q_INVOKABLE void lower(int stepper);

signals:
    void changed();

private:
    void load();
    void adjust(int stepper, int direction);
    void store(const SpeedTrainer& plan);

    std::unique_ptr<Settings> ownSettings_;
    Settings* settings_;
    SpeedTrainer plan_;
    bool on_ = false;
    double currentRate_ = 1.0;
    bool looping_ = false;
};

}  // namespace harmolade
