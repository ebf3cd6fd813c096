#pragma once
// The speed trainer's picture of its plan, drawn from SpeedRampGeometry in the theme's colours.

#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "app/playback/SpeedTrainer.h"

namespace harmolade {

class SpeedRamp : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double start READ start WRITE setStart NOTIFY planChanged)
    Q_PROPERTY(double end READ end WRITE setEnd NOTIFY planChanged)
    Q_PROPERTY(double step READ step WRITE setStep NOTIFY planChanged)
    // The speed playing now; undefined when not looping or the trainer is off.
    Q_PROPERTY(QVariant current READ current WRITE setCurrent NOTIFY planChanged)
    Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY planChanged)

public:
    explicit SpeedRamp(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

    double start() const { return plan_.start; }
    void setStart(double value);
    double end() const { return plan_.end; }
    void setEnd(double value);
    double step() const { return plan_.step; }
    void setStep(double value);
    QVariant current() const;
    void setCurrent(const QVariant& value);
    QString accessibleValue() const;

signals:
    void planChanged();

private:
    void changed();

    SpeedTrainer plan_;
    std::optional<double> current_;
};

}  // namespace harmolade
