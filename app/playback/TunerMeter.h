#pragma once
// The tuner's meter, drawn from TunerMeterGeometry in the theme's colours. Hidden from assistive
// technology: the note display carries the reading.

#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace harmolade {

class TunerMeter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // Cents off, −50…50; undefined while there is nothing to show.
    Q_PROPERTY(QVariant cents READ cents WRITE setCents NOTIFY centsChanged)
    Q_PROPERTY(double inTune READ inTune WRITE setInTune NOTIFY inTuneChanged)

public:
    explicit TunerMeter(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

    QVariant cents() const;
    void setCents(const QVariant& cents);
    double inTune() const { return inTune_; }
    void setInTune(double inTune);

signals:
    void centsChanged();
    void inTuneChanged();

private:
    std::optional<double> cents_;
    double inTune_ = 4;
};

}  // namespace harmolade
