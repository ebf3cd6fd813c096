#pragma once
// Draws the sync strip in four layers: the waveform as one rectangle per point column, the tab's
// beats as short ticks at the top and bottom, the handles with their tags, and the play position.
// What lies outside the width (with small margins) is skipped, so a paint costs what the width
// shows, not what the song holds.

#include <optional>
#include <span>

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "app/alignment/SyncStrip.h"

class QPainter;

namespace harmolade {

struct Theme;

struct SyncStripColors {
    QColor waveform;  // the listening source's colour
    QColor ink;
    QColor mark;
    QColor onMark;
    QColor accent;
    QColor raised;

    static SyncStripColors from(const Theme& theme, const QColor& waveform);
};

class SyncStripPainter {
public:
    static constexpr float kSilentLevel = 0.01F;  // columns no louder than this stay empty

    void paint(QPainter& painter, const SyncStrip& strip, QSizeF size, const SyncStripColors& colors);

    // The loudest level drawn in point column x (x to x + 1), or none when no level falls in it.
    static std::optional<float> columnLevel(std::span<const float> levels, double x, double start,
                                            double pointsPerSecond);
    // "m:ss.ss", as a dragged handle's time reads.
    static QString timeLabel(double seconds);
    // A handle's tag: "•" for a point on no bar line, the bar's number from 1 when the handle is
    // emphasised or its bar falls on the labelling interval, else none.
    static std::optional<QString> tagText(const Handle& handle, bool emphasised, int labelEvery);

private:
    void paintWaveform(QPainter& painter, std::span<const float> levels, double start, double pointsPerSecond,
                       const QRectF& area, const QColor& color);

    QImage columnImage_;  // the waveform's columns, reused from paint to paint
};

}  // namespace harmolade
