/*
 * Draws the guitar neck around the editor's caret and turns clicks on it into editor commands.
 * Painting, hovering and clicking all build a FretboardGeometry from the same string count and
 * item size, so the place drawn is the place hit. A press and its release go through click() to
 * tap(), which only decides what is meant; click() then tells the editor. Nothing drawn is changed
 * by the click itself: the neck repaints when the editor reports a new caret. A caret that
 * drawableCaret rejects is treated as none.
 */
#include "app/notation/Fretboard.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QFontMetricsF>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/notation/FretboardGeometry.h"
#include "app/shell/Theme.h"
#include "core/music/NoteName.h"

namespace harmolade {

namespace {

// The number of strings on the bare neck that is drawn when there is no usable caret.
constexpr int kNoCaretStrings = 6;

// Multiplies the colour's own alpha instead of replacing it, so a theme colour at 0.5 faded by
// 0.32 ends at 0.16.
QColor faded(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

// The name of an open string's note plus some frets; sums beyond int (from absurd page values) are
// held at its ends rather than overflowing.
QString pitchName(long long pitch) {
    const long long held = std::clamp<long long>(pitch, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    return QString::fromStdString(noteName(int(held)));
}

// A string's name: its open note without the octave ("E", "A♯").
QString stringName(int openNote) {
    // The name ends at the first digit or minus sign, so both "E2" and a negative octave such as
    // "C-1" lose their number. If neither occurs, the whole name is kept.
    const QString name = pitchName(openNote);
    const auto cut = std::find_if(name.begin(), name.end(), [](QChar c) { return c.isDigit() || c == u'-'; });
    return name.left(cut - name.begin());
}

// Sized in pixels because the texts go into boxes of fixed pixel size.
QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// Compares the place on the neck, string and fret; the pitch is left out.
bool sameString(const Caret::BeatNote& a, const Caret::BeatNote& b) { return a.string == b.string && a.fret == b.fret; }

}  // namespace

// The pointer leads into the optional passed in, so it must not be kept once that caret may have
// changed.
const Caret* Fretboard::drawableCaret(const std::optional<Caret>& caret) {
    // With fewer than two strings there are no lines to space out (the spacing would divide by zero).
    return caret && caret->strings >= 2 ? &*caret : nullptr;
}

// Decides from the press point alone; the translation serves only to rule out drags. It reads no
// member state and changes nothing, so the same input gives the same action.
Fretboard::Tap Fretboard::tap(const std::optional<Caret>& caret, QPointF start, QPointF translation, QSizeF size) {
    // Each axis is measured by itself, so a diagonal movement just under the limit on both still
    // counts as a tap.
    if (std::abs(translation.x()) >= kDragDistance || std::abs(translation.y()) >= kDragDistance) return {};
    const Caret* shown = drawableCaret(caret);
    if (!shown) return {};
    const FretboardGeometry geometry(shown->strings, size.width(), size.height());
    const auto cell = geometry.cell(start.x(), start.y());
    // Left of this edge lie the string names: a tap there picks the string, and the 0 is a filler
    // that click() does not read.
    if (start.x() < FretboardGeometry::kNamesRight) return {Tap::Kind::moveToString, cell.string, 0};
    // Only the caret's own beat counts. Tapping one of its notes deletes it, while tapping a
    // neighbouring beat's note sets that fret in the caret's beat.
    const bool taken = std::any_of(shown->notes.begin(), shown->notes.end(), [&](const Caret::BeatNote& note) {
        return note.string == cell.string && note.fret == cell.fret;
    });
    return {taken ? Tap::Kind::deleteNote : Tap::Kind::setFret, cell.string, cell.fret};
}

Fretboard::Fretboard(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
    setAntialiasing(true);
}

// The old connection goes first, so that a replaced editor no longer triggers repaints. The final
// update is needed without an editor too, to clear the old caret's notes from the picture.
void Fretboard::setEditor(TabEditor* editor) {
    if (editor_ == editor) return;
    disconnect(caretConnection_);
    editor_ = editor;
    if (editor) caretConnection_ = connect(editor, &TabEditor::caretChanged, this, [this] { update(); });
    emit editorChanged();
    update();
}

void Fretboard::setCornerRadius(qreal radius) {
    if (cornerRadius_ == radius) return;
    cornerRadius_ = radius;
    emit cornerRadiusChanged();
    update();
}

void Fretboard::click(QPointF start, QPointF end) {
    if (!editor_) return;
    const Tap action = tap(editor_->caret(), start, end - start, size());
    switch (action.kind) {
    case Tap::Kind::nothing: break;
    case Tap::Kind::moveToString: editor_->moveToString(action.string); break;
    // deleteNotes() names no string, so the caret has to be moved to the tapped one first; in the
    // other order the command would precede the move.
    case Tap::Kind::deleteNote:
        editor_->moveToString(action.string);
        editor_->send(QStringLiteral("deleteNotes()"));
        break;
    case Tap::Kind::setFret: editor_->setFret(action.string, action.fret); break;
    }
}

// Accepting the press makes this item receive the matching release; the point is kept because
// tap() needs where the gesture began.
void Fretboard::mousePressEvent(QMouseEvent* event) {
    pressedAt_ = event->position();
    event->accept();
}

// Taking the point and clearing it in one step means that a press yields at most one click and a
// release without a press does nothing.
void Fretboard::mouseReleaseEvent(QMouseEvent* event) {
    if (const auto start = std::exchange(pressedAt_, std::nullopt)) click(*start, event->position());
    event->accept();
}

void Fretboard::hoverEnterEvent(QHoverEvent* event) { setHover(event->position()); }

void Fretboard::hoverMoveEvent(QHoverEvent* event) { setHover(event->position()); }

void Fretboard::hoverLeaveEvent(QHoverEvent*) { setHover(std::nullopt); }

void Fretboard::setHover(std::optional<QPointF> point) {
    // What the hover draws depends only on the place under the pointer: redraw when that changes.
    const auto place = [this](const std::optional<QPointF>& at) -> std::optional<FretboardGeometry::Cell> {
        const Caret* caret = editor_ ? drawableCaret(editor_->caret()) : nullptr;
        if (!caret || !at || at->x() < FretboardGeometry::kNamesRight) return std::nullopt;
        return FretboardGeometry(caret->strings, width(), height()).cell(at->x(), at->y());
    };
    // Both places are worked out before hover_ is overwritten and with the same caret. Moving
    // inside one cell gives equal places and no repaint; entering the names or leaving the item
    // gives an empty place, which erases the ring and label.
    const bool redraw = place(hover_) != place(point);
    hover_ = point;
    if (redraw) update();
}

// Paints from back to front, so the numbered steps must keep their order: later ones cover earlier
// ones. Without a caret it stops after the strings.
void Fretboard::paint(QPainter* painter) {
    const Theme& theme = Theme::current();
    const Caret* caret = editor_ ? drawableCaret(editor_->caret()) : nullptr;
    const int strings = caret ? caret->strings : kNoCaretStrings;
    const double w = width();
    const double h = height();
    const QRectF bounds(0, 0, w, h);
    const FretboardGeometry neck(strings, w, h);
    const double spacing = neck.spacing();

    // Anything placed from the page's numbers is drawn only where it lies on the neck: a fret of 99 or
    // a string of −5 is simply not seen.
    const auto onNeck = [&bounds](QPointF centre, double radius) {
        // The bounds are widened by the radius, so a note whose centre lies just outside but whose
        // circle reaches in is still drawn, cut off at the edge.
        return std::isfinite(centre.x()) && std::isfinite(centre.y()) &&
               bounds.adjusted(-radius, -radius, radius, radius).contains(centre);
    };
    // Cutting the rectangle to the item first means that a band for a string off the neck leaves
    // an invalid rectangle and paints nothing.
    const auto fill = [&](const QRectF& rect, const QColor& color) {
        const QRectF visible = rect.intersected(bounds);
        if (visible.isValid()) painter->fillRect(visible, color);
    };

    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    // The clip stays set for the rest of the painting, so everything drawn later is kept inside
    // the rounded corners too.
    if (cornerRadius_ > 0) {
        QPainterPath frame;
        frame.addRoundedRect(bounds, cornerRadius_, cornerRadius_);
        painter->setClipPath(frame);
    }
    painter->fillRect(bounds, theme.tile);

    // 1. The caret's string, as a band.
    if (caret) fill(QRectF(0, neck.rowY(caret->string) - spacing / 2, w, spacing), faded(theme.mark, 0.10));

    // 2. Fret markers, numbered where there is room.
    painter->setPen(Qt::NoPen);
    // Runs parallel to kMarkerFrets: entry i tells whether marker i gets its number.
    const auto numbered = neck.numberedMarkers();
    painter->setFont(systemFont(10));
    for (std::size_t i = 0; i < FretboardGeometry::kMarkerFrets.size(); ++i) {
        const int fret = FretboardGeometry::kMarkerFrets[i];
        const double x = neck.fretX(fret);
        painter->setPen(Qt::NoPen);
        painter->setBrush(faded(theme.muted, 0.32));
        // The octave frets get two dots, one string spacing above and below the centre: at a
        // spacing of 20 they stand 40 apart.
        if (fret == 12 || fret == 24) {
            painter->drawEllipse(QPointF(x, neck.centreY() - spacing), 4, 4);
            painter->drawEllipse(QPointF(x, neck.centreY() + spacing), 4, 4);
        } else {
            painter->drawEllipse(QPointF(x, neck.centreY()), 4, 4);
        }
        if (numbered[i]) {
            painter->setPen(theme.muted);
            painter->drawText(QRectF(x - 20, h - 9 - 10, 40, 20), Qt::AlignCenter, QString::number(fret));
        }
    }

    // 3. Fret wires.
    for (int wire = 1; wire <= FretboardGeometry::kFrets; ++wire)
        fill(QRectF(neck.wireX(wire), 10, 1.5, h - 33), faded(theme.muted, 0.5));

    // 4. The nut.
    painter->setPen(Qt::NoPen);
    painter->setBrush(faded(theme.ink, 0.85));
    painter->drawRoundedRect(QRectF(55, 9, 4, h - 31), 1.5, 1.5);

    // 5. Strings, the bottom (lowest) first, named when there is a caret.
    painter->setFont(systemFont(11));
    for (int s = 1; s <= strings; ++s) {
        const double thickness = neck.stringThickness(s);
        const double y = neck.rowY(s);
        fill(QRectF(FretboardGeometry::kNutRight, y - thickness / 2, w - FretboardGeometry::kNutRight, thickness),
             faded(theme.ink, 0.62));
        // The tuning lists the highest string first while s counts from the lowest, hence the
        // reversed index: with six strings, string 1 reads entry 5 and string 6 entry 0. This
        // relies on the caret holding one tuning note per string, as Caret::fromPage requires.
        if (caret) {
            painter->setPen(s == caret->string ? theme.mark : theme.muted);
            painter->drawText(QRectF(12, y - 10, FretboardGeometry::kNamesRight, 20), Qt::AlignLeft | Qt::AlignVCenter,
                              stringName(caret->tuning[std::size_t(strings - s)]));
        }
    }
    if (!caret) return;

    // 6. Notes: the neighbours' first, under the caret's beat, each place drawn once.
    const double radius = neck.noteRadius();
    const auto place = [&](const Caret::BeatNote& note) { return QPointF(neck.fretX(note.fret), neck.rowY(note.string)); };
    // A neighbour's note at the same place as one of the caret's is skipped, since it would show
    // through the partly transparent fill that the caret's notes have off its string.
    const auto inCaretBeat = [&](const Caret::BeatNote& note) {
        return std::any_of(caret->notes.begin(), caret->notes.end(),
                           [&](const Caret::BeatNote& other) { return sameString(note, other); });
    };
    // The neighbours' circles are drawn one pixel smaller than the caret's, so a radius of 1 or
    // less would leave them no size.
    if (radius > 1) {
        painter->setBrush(Qt::NoBrush);
        // The beat before is shown as outlines, the beat after as faint discs, which tells the two
        // apart.
        painter->setPen(QPen(faded(theme.muted, 0.70), 1.2));
        for (const auto& note : caret->before)
            if (onNeck(place(note), radius) && !inCaretBeat(note)) painter->drawEllipse(place(note), radius - 1, radius - 1);
        painter->setPen(Qt::NoPen);
        painter->setBrush(faded(theme.muted, 0.34));
        for (const auto& note : caret->after)
            if (onNeck(place(note), radius) && !inCaretBeat(note)) painter->drawEllipse(place(note), radius - 1, radius - 1);
    }
    if (radius > 0) {
        painter->setFont(systemFont(11, QFont::DemiBold));
        for (const auto& note : caret->notes) {
            const QPointF centre = place(note);
            if (!onNeck(centre, radius)) continue;
            // Notes on the caret's string take the mark colour, and their number the colour meant
            // to stand on it; other notes use the ink and ground pair.
            const bool onCaretString = note.string == caret->string;
            painter->setPen(Qt::NoPen);
            painter->setBrush(onCaretString ? theme.mark : faded(theme.ink, 0.88));
            painter->drawEllipse(centre, radius, radius);
            painter->setPen(onCaretString ? theme.onMark : theme.ground);
            painter->drawText(QRectF(centre.x() - 20, centre.y() - 10, 40, 20), Qt::AlignCenter, QString::number(note.fret));
        }
    }

    // The place under the pointer, with its fret and note.
    if (!hover_ || hover_->x() < FretboardGeometry::kNamesRight) return;
    const auto cell = neck.cell(hover_->x(), hover_->y());
    // The ring is centred on the cell, not on the pointer, and so shows where a click would put
    // the note.
    const QPointF centre(neck.fretX(cell.fret), neck.rowY(cell.string));
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(theme.mark, 1.5));
    if (radius > 0) painter->drawEllipse(centre, radius, radius);

    // Added in 64 bits, as the open note comes from the page and may be near the end of int;
    // pitchName then clamps the sum. An open note of 40 at fret 3 gives 43.
    const long long openNote = caret->tuning[std::size_t(strings - cell.string)];
    const QString label = QStringLiteral("Fret %1 \u00B7 %2").arg(cell.fret).arg(pitchName(openNote + cell.fret));
    const QFont labelFont = systemFont(11);
    // The label is measured before it is placed, because its position depends on its size. It must
    // be measured in the font it is drawn with, or the box would not fit.
    const QRectF measured = QFontMetricsF(labelFont).boundingRect(bounds, Qt::AlignLeft | Qt::AlignTop, label);
    const auto origin = neck.hoverLabelOrigin(cell, measured.width(), measured.height());
    painter->setPen(Qt::NoPen);
    painter->setBrush(theme.raised);
    // The box goes under the text and exceeds it by 5 on the left and right and 1 above and below:
    // a text 60 wide gets a box of 70.
    painter->drawRoundedRect(QRectF(origin.x - 5, origin.y - 1, measured.width() + 10, measured.height() + 2), 4, 4);
    painter->setFont(labelFont);
    painter->setPen(theme.ink);
    painter->drawText(QRectF(origin.x, origin.y, measured.width(), measured.height()), Qt::AlignLeft | Qt::AlignTop, label);
}

}  // namespace harmolade
