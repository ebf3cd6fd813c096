#pragma once
// The fix panel's guitar neck: the strings of the caret's track with their names, the notes of the
// caret's beat (solid), of the beat before (rings) and after (faint discs), the caret's string
// highlighted, and a hover ring with the fret and note under the pointer. A click sets a note on an
// empty place, deletes a note of the caret's beat, or (on the string names) moves the caret to a
// string. It reads the editor's caret on every drawing and click and keeps no copy of it.
// A caret of fewer than two strings has no neck to show: it is drawn and handled as no caret.

#include <optional>

#include <QPointF>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include "app/notation/Caret.h"
#include "app/notation/TabEditor.h"

namespace harmolade {

class Fretboard : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(harmolade::TabEditor* editor READ editor WRITE setEditor NOTIFY editorChanged)
    // The panel shows the neck in a rounded frame.
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)

public:
    // A press that moves this far (points, either way) before its release is a drag, not a click.
    static constexpr double kDragDistance = 6;

    // What a click asks of the editor.
    struct Tap {
        enum class Kind { nothing, moveToString, deleteNote, setFret };
        Kind kind = Kind::nothing;
        int string = 0;
        int fret = 0;
        bool operator==(const Tap&) const = default;
    };

    // The caret the neck can show: none without one, or when it has fewer than two strings.
    static const Caret* drawableCaret(const std::optional<Caret>& caret);
    // The click rule, for a press at `start` released `translation` away on a neck of `size`.
    static Tap tap(const std::optional<Caret>& caret, QPointF start, QPointF translation, QSizeF size);

    explicit Fretboard(QQuickItem* parent = nullptr);

    TabEditor* editor() const { return editor_; }
    void setEditor(TabEditor* editor);
    qreal cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(qreal radius);
    std::optional<QPointF> hover() const { return hover_; }

    // A press at `start` released at `end`, in the neck's coordinates: hands the tap to the editor.
    void click(QPointF start, QPointF end);

    void paint(QPainter* painter) override;

signals:
    void editorChanged();
    void cornerRadiusChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;

private:
    void setHover(std::optional<QPointF> point);

    QPointer<TabEditor> editor_;
    QMetaObject::Connection caretConnection_;
    qreal cornerRadius_ = 0;
    std::optional<QPointF> hover_;
    std::optional<QPointF> pressedAt_;
};

}  // namespace harmolade
