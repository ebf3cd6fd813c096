#pragma once
// The palette for QML: one singleton, `Theme`, whose properties are the colours of Theme::current().

#include <QColor>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "app/shell/MotionPreference.h"

namespace harmolade {

class ThemePalette : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString colorScheme READ colorScheme CONSTANT)  // "light" or "dark"
    Q_PROPERTY(QColor ground READ ground CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor raised READ raised CONSTANT)
    Q_PROPERTY(QColor ink READ ink CONSTANT)
    Q_PROPERTY(QColor muted READ muted CONSTANT)
    Q_PROPERTY(QColor tile READ tile CONSTANT)
    Q_PROPERTY(QColor mark READ mark CONSTANT)
    Q_PROPERTY(QColor onMark READ onMark CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor tricky READ tricky CONSTANT)
    Q_PROPERTY(QString pageJSON READ pageJSON CONSTANT)
    // The desktop asks for less motion: rings stop breathing, overlays only fade.
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)

public:
    explicit ThemePalette(QObject* parent = nullptr);

    QString name() const;
    QString colorScheme() const;
    QColor ground() const;
    QColor surface() const;
    QColor raised() const;
    QColor ink() const;
    QColor muted() const;
    QColor tile() const;
    QColor mark() const;
    QColor onMark() const;
    QColor accent() const;
    QColor tricky() const;
    QString pageJSON() const;
    bool reduceMotion() const;

    // The stem's colour, or undefined for a stem the palette does not colour.
    Q_INVOKABLE QVariant stemColor(const QString& stem) const;

signals:
    void reduceMotionChanged();

private:
    MotionPreference* motion_;
};

}  // namespace harmolade
