#pragma once
// Everything the chord lane shows, for ChordLaneView.qml and its strip: the position in beats on every
// clock tick, the current chord in large letters, the sizes for the text scale, the strip's draw
// operations, what clicks, long presses and the right click on the big chord or the strip ask for,
// and the lane's text for assistive technologies.

#include <optional>
#include <vector>

#include <QObject>
#include <QPointF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/playback/PlaybackClock.h"
#include "app/words/ChordChartMetaType.h"
#include "app/words/ChordClockFollower.h"
#include "app/words/ChordLaneLayout.h"
#include "app/words/ChordNameText.h"

namespace harmolade {

class ChordLaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(harmolade::ChordChart chart READ chart WRITE setChart NOTIFY chartChanged)
    Q_PROPERTY(harmolade::PlaybackClock* clock READ clock WRITE setClock NOTIFY clockChanged)
    Q_PROPERTY(bool simple READ simple WRITE setSimple NOTIFY simpleChanged)
    Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY textScaleChanged)

    Q_PROPERTY(double position READ position NOTIFY positionChanged)  // every tick
    Q_PROPERTY(int current READ current NOTIFY currentChanged)         // -1 for none
    // The big chord's runs; all empty without a current beat.
    Q_PROPERTY(QString currentRoot READ currentRoot NOTIFY currentChanged)
    Q_PROPERTY(QString currentSuffix READ currentSuffix NOTIFY currentChanged)
    Q_PROPERTY(QString currentBass READ currentBass NOTIFY currentChanged)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY currentChanged)
    Q_PROPERTY(QString accessibleHint READ accessibleHint CONSTANT)

    Q_PROPERTY(double laneHeight READ laneHeight NOTIFY sizesChanged)
    Q_PROPERTY(double currentWidth READ currentWidth NOTIFY sizesChanged)
    Q_PROPERTY(double currentSize READ currentSize NOTIFY sizesChanged)
    Q_PROPERTY(double nameSize READ nameSize NOTIFY sizesChanged)
    Q_PROPERTY(double beatSpacing READ beatSpacing NOTIFY sizesChanged)
    Q_PROPERTY(double dotDiameter READ dotDiameter NOTIFY sizesChanged)

public:
    static constexpr double kDividerWidth = 2;

    explicit ChordLaneModel(QObject* parent = nullptr);

    const ChordChart& chart() const { return chart_; }
    void setChart(const ChordChart& chart);
    PlaybackClock* clock() const { return clock_.clock(); }
    void setClock(PlaybackClock* clock);
    bool simple() const { return simple_; }
    void setSimple(bool simple);
    double textScale() const { return scale_; }
    void setTextScale(double scale);

    double position() const { return position_; }
    int current() const { return current_.value_or(-1); }
    QString currentRoot() const { return currentName_.root; }
    QString currentSuffix() const { return currentName_.suffix; }
    QString currentBass() const { return currentName_.bass; }
    QString accessibleName() const;
    QString accessibleHint() const;

    double laneHeight() const;
    double currentWidth() const;
    double currentSize() const;
    double nameSize() const;
    double beatSpacing() const;
    double dotDiameter() const;

    // The strip's drawing for its size, at the present position.
    std::vector<ChordLaneLayout::Operation> operations(double width, double height);
    // The fonts the strip's names are drawn with, and a name's runs.
    const ChordNameFonts& nameFonts() const { return *nameFonts_; }
    ChordNameText nameText(int beat) const;

    // Where the pointer last went down or moved in the strip, kept after it is let go.
    std::optional<QPointF> touch() const { return touch_; }
    Q_INVOKABLE void touchMoved(QPointF point);

    // The big chord: a click plays from where the current chord began; a long press or a right click
    // fixes the chord at the current beat. Neither does anything without a current beat; the lane's
    // default action for assistive technologies is the click.
    Q_INVOKABLE void currentClicked();
    Q_INVOKABLE void currentHeld();
    // The strip, in its own coordinates: a click plays from the start of the chord under it; a long
    // press fixes the chord at the beat under the last pointer location.
    Q_INVOKABLE void stripClicked(double x);
    Q_INVOKABLE void stripHeld();

signals:
    void chartChanged();
    void clockChanged();
    void simpleChanged();
    void textScaleChanged();
    void positionChanged();
    void currentChanged();
    void sizesChanged();
    void seek(double time);
    void fix(int beat);

private:
    void rebuild();
    void follow(bool renamed = false);
    double usedScale() const;

    ChordChart chart_;
    ChordClockFollower clock_{this, [this] { follow(); }};
    bool simple_ = true;
    double scale_ = 1;

    double position_ = 0;
    std::optional<int> current_;
    ChordNameText currentName_;
    std::optional<QPointF> touch_;
    std::optional<ChordNameMeasure> measure_;
    std::optional<ChordNameFonts> nameFonts_;
};

}  // namespace harmolade
