#pragma once
// The sync strip as a Qt Quick item: the editor's inputs as properties, the pointer, native pinch and
// the wheel (through a ScrollWheelMonitor behind it) fed to SyncStrip, and a repaint on every change,
// every tick of the playback clock included. SyncStrip.qml makes it one accessible element.

#include <memory>

#include <QColor>
#include <QList>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "app/alignment/Handle.h"
#include "app/alignment/SyncStrip.h"
#include "app/alignment/SyncStripPainter.h"
#include "app/playback/PlaybackClock.h"

namespace harmolade {

class ScrollWheelMonitor;

// A computed waveform, shared rather than copied between the editor and the strip.
using SharedWaveform = std::shared_ptr<const Waveform>;

class SyncStripItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(harmolade::SharedWaveform waveform READ waveform WRITE setWaveform NOTIFY waveformChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(harmolade::PlaybackClock* clock READ clock WRITE setClock NOTIFY clockChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying WRITE setPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(QList<harmolade::Handle> handles READ handles WRITE setHandles NOTIFY handlesChanged)
    Q_PROPERTY(QList<double> beats READ beats WRITE setBeats NOTIFY beatsChanged)
    Q_PROPERTY(harmolade::TabTimeMap map READ map WRITE setMap NOTIFY mapChanged)
    // Tab time of the selected handle; undefined for none.
    Q_PROPERTY(QVariant selected READ selected WRITE setSelected NOTIFY selectedChanged)
    // Owned by the editor: bind them and write the changes the gestures report back.
    Q_PROPERTY(double viewStart READ viewStart WRITE setViewStart NOTIFY viewStartChanged)
    Q_PROPERTY(double pointsPerSecond READ pointsPerSecond WRITE setPointsPerSecond NOTIFY pointsPerSecondChanged)
    Q_PROPERTY(QString accessibleName READ accessibleName CONSTANT)
    Q_PROPERTY(QString accessibleHint READ accessibleHint CONSTANT)

public:
    explicit SyncStripItem(QQuickItem* parent = nullptr);
    ~SyncStripItem() override;

    SharedWaveform waveform() const { return strip_.waveform; }
    void setWaveform(SharedWaveform waveform);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    PlaybackClock* clock() const { return clock_; }
    void setClock(PlaybackClock* clock);
    bool isPlaying() const { return strip_.isPlaying; }
    void setPlaying(bool playing);
    QList<Handle> handles() const;
    void setHandles(const QList<Handle>& handles);
    QList<double> beats() const;
    void setBeats(const QList<double>& beats);
    TabTimeMap map() const { return strip_.map; }
    void setMap(const TabTimeMap& map);
    QVariant selected() const;
    void setSelected(const QVariant& selected);
    double viewStart() const { return strip_.viewStart; }
    void setViewStart(double start);
    double pointsPerSecond() const { return strip_.pointsPerSecond; }
    void setPointsPerSecond(double zoom);
    QString accessibleName() const;
    QString accessibleHint() const;

    // The strip's rules, for tests and for reading its state.
    const SyncStrip& strip() const { return strip_; }

    void paint(QPainter* painter) override;

signals:
    void waveformChanged();
    void colorChanged();
    void clockChanged();
    void isPlayingChanged();
    void handlesChanged();
    void beatsChanged();
    void mapChanged();
    void selectedChanged();
    void viewStartChanged();
    void pointsPerSecondChanged();
    // A click on the waveform: the recording time under the pointer.
    void seek(double time);
    // A click on a handle.
    void select(const harmolade::Handle& handle);
    // A handle let go at a recording time.
    void drop(const harmolade::Handle& handle, double time);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    bool event(QEvent* event) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    // Runs a handler, then reports what it changed of the editor's view and repaints.
    template <class Handler>
    void handle(Handler&& handler);
    // Notes the shown start the next gesture starts from, and repaints.
    void refresh();
    void pinch(double magnification);

    SyncStrip strip_;
    SyncStripPainter painter_;
    QColor color_;
    QPointer<PlaybackClock> clock_;
    QMetaObject::Connection clockConnection_;
    ScrollWheelMonitor* monitor_ = nullptr;
    std::optional<SyncStrip::Drag> drag_;
    double shownStart_ = 0;           // as of the last update
    double pinchScale_ = 1;           // the platform's accumulated pinch
    double reportedPinchScale_ = 1;   // the last one passed on
};

}  // namespace harmolade

Q_DECLARE_METATYPE(harmolade::SharedWaveform)
Q_DECLARE_METATYPE(harmolade::TabTimeMap)
