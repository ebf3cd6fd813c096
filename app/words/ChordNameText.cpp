/*
 * Splits a chord's name into root, suffix and bass runs, then measures and draws them as one line
 * of text. ChordNameText::of() makes the runs, ChordNameFonts handles them with a large and a
 * small font, and ChordNameMeasure remembers the widths by chord. width() and draw() step through
 * the runs alike, so a change to one needs the same change in the other, or names no longer match
 * their measured room.
 */
#include "app/words/ChordNameText.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

namespace harmolade {

namespace {

constexpr double kLargestPixelSize = 4096;  // far beyond any name size; keeps the cast defined

QFont nameFont(double size, QFont::Weight weight) {
    QFont font;  // the application's font, as every text of the views
    font.setPixelSize(ChordNameText::pixelSize(size));
    font.setWeight(weight);
    return font;
}

}  // namespace

ChordNameText ChordNameText::of(const ChordLabel& chord, const Key& key, bool simple) {
    const ChordLabel::NameParts parts = chord.nameParts(key, simple);
    return ChordNameText{QString::fromStdString(parts.root), QString::fromStdString(parts.suffix),
                         parts.bass ? QString::fromStdString(*parts.bass) : QString()};
}

QString ChordNameText::fullName() const {
    return bass.isEmpty() ? root + suffix : root + suffix + QLatin1Char('/') + bass;
}

int ChordNameText::pixelSize(double size) {
    // Negated so that NaN also gives 1. Other sizes round to the nearest pixel: a suffix for size
    // 17 is 10.54 and becomes 11.
    if (!(size >= 1)) return 1;
    return static_cast<int>(std::lround(std::min(size, kLargestPixelSize)));
}

ChordNameFonts::ChordNameFonts(double size, QFont::Weight weight)
    : size_(size),
      main_(nameFont(size, weight)),
      small_(nameFont(size * ChordNameText::kSuffixScale, weight)),
      mainMetrics_(main_),
      smallMetrics_(small_) {
    // Raising the suffix adds to its reach above the baseline and takes the same from its depth:
    // at size 20 the rise is 7.2, so a suffix ascent of 12 reaches 19.2.
    const double rise = size * ChordNameText::kSuffixRise;
    ascent_ = std::max(mainMetrics_.ascent(), smallMetrics_.ascent() + rise);
    descent_ = std::max(mainMetrics_.descent(), smallMetrics_.descent() - rise);
}

double ChordNameFonts::width(const ChordNameText& name) const {
    double width = mainMetrics_.horizontalAdvance(name.root);
    if (!name.suffix.isEmpty()) width += smallMetrics_.horizontalAdvance(name.suffix);
    if (!name.bass.isEmpty()) width += mainMetrics_.horizontalAdvance(QLatin1Char('/') + name.bass);
    return width;
}

double ChordNameFonts::draw(QPainter& painter, const ChordNameText& name, QPointF leftMiddle,
                            const QColor& color) const {
    // Centers the line box on the given point: with ascent 18, descent 6 and a middle at 50, the
    // box starts at 38 and the baseline is at 56.
    const double baseline = leftMiddle.y() - (ascent_ + descent_) / 2 + ascent_;
    double x = leftMiddle.x();
    painter.setPen(color);
    painter.setFont(main_);
    painter.drawText(QPointF(x, baseline), name.root);
    x += mainMetrics_.horizontalAdvance(name.root);
    if (!name.suffix.isEmpty()) {
        painter.setFont(small_);
        painter.drawText(QPointF(x, baseline - size_ * ChordNameText::kSuffixRise), name.suffix);
        x += smallMetrics_.horizontalAdvance(name.suffix);
    }
    if (!name.bass.isEmpty()) {
        const QString slashBass = QLatin1Char('/') + name.bass;
        painter.setFont(main_);
        painter.drawText(QPointF(x, baseline), slashBass);
        x += mainMetrics_.horizontalAdvance(slashBass);
    }
    return x - leftMiddle.x();
}

ChordNameMeasure::ChordNameMeasure(double size, const Key& key, bool simple)
    : fonts_(size, QFont::DemiBold), key_(key), simple_(simple) {}

double ChordNameMeasure::operator()(const ChordLabel& chord) {
    // The chord alone is enough as the key, since size, song key and naming mode are fixed at
    // construction.
    const auto found = widths_.find(chord);
    if (found != widths_.end()) return found->second;
    const double width = fonts_.width(ChordNameText::of(chord, key_, simple_));
    widths_.emplace(chord, width);
    return width;
}

}  // namespace harmolade
