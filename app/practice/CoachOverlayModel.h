#pragma once
// What CoachOverlay.qml shows for one step: the bubble's place and width, its arrow, the dimming,
// the header text and which buttons the bubble carries. The overlay hands in its size, its place in
// the window, the target's window rectangle and the bubble's height; everything else follows.

#include <optional>

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "app/practice/CoachLayout.h"

namespace harmolade {

class CoachOverlayModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int step READ step WRITE setStep NOTIFY inputChanged)
    Q_PROPERTY(QSizeF overlaySize READ overlaySize WRITE setOverlaySize NOTIFY inputChanged)
    Q_PROPERTY(QPointF overlayOrigin READ overlayOrigin WRITE setOverlayOrigin NOTIFY inputChanged)
    // A rectangle in window coordinates, or undefined for none.
    Q_PROPERTY(QVariant target READ target WRITE setTarget NOTIFY inputChanged)
    Q_PROPERTY(double bubbleHeight READ bubbleHeight WRITE setBubbleHeight NOTIFY inputChanged)
    Q_PROPERTY(bool hasShowMe READ hasShowMe WRITE setHasShowMe NOTIFY inputChanged)

    Q_PROPERTY(double bubbleWidth READ bubbleWidth NOTIFY layoutChanged)
    Q_PROPERTY(double bubbleX READ bubbleX NOTIFY layoutChanged)
    Q_PROPERTY(double bubbleY READ bubbleY NOTIFY layoutChanged)
    Q_PROPERTY(bool hasArrow READ hasArrow NOTIFY layoutChanged)
    Q_PROPERTY(double arrowTip READ arrowTip NOTIFY layoutChanged)
    Q_PROPERTY(bool arrowUp READ arrowUp NOTIFY layoutChanged)
    Q_PROPERTY(bool dims READ dims NOTIFY layoutChanged)
    Q_PROPERTY(QString dimmingPath READ dimmingPath NOTIFY layoutChanged)

    Q_PROPERTY(QString stepText READ stepText NOTIFY inputChanged)
    Q_PROPERTY(bool showsSkip READ showsSkip NOTIFY inputChanged)
    Q_PROPERTY(bool showsFinish READ showsFinish NOTIFY inputChanged)
    Q_PROPERTY(bool showsButtonRow READ showsButtonRow NOTIFY inputChanged)

public:
    using QObject::QObject;

    int step() const { return step_; }
    void setStep(int step);
    QSizeF overlaySize() const { return overlaySize_; }
    void setOverlaySize(QSizeF size);
    QPointF overlayOrigin() const { return overlayOrigin_; }
    void setOverlayOrigin(QPointF origin);
    QVariant target() const;
    void setTarget(const QVariant& target);
    double bubbleHeight() const { return bubbleHeight_; }
    void setBubbleHeight(double height);
    bool hasShowMe() const { return hasShowMe_; }
    void setHasShowMe(bool has);

    const CoachLayout& layout() const { return layout_; }
    double bubbleWidth() const { return layout_.bubbleWidth; }
    double bubbleX() const { return layout_.bubbleOrigin.x(); }
    double bubbleY() const { return layout_.bubbleOrigin.y(); }
    bool hasArrow() const { return layout_.arrowTip.has_value(); }
    double arrowTip() const { return layout_.arrowTip.value_or(0); }
    bool arrowUp() const { return layout_.arrowUp; }
    bool dims() const { return layout_.clearArea.has_value(); }
    QString dimmingPath() const;

    // "Step 3 of 7".
    QString stepText() const;
    // "Skip tour" on every step but the last; "Finish" on the last only.
    bool showsSkip() const;
    bool showsFinish() const;
    // The row of "Show me" and "Finish".
    bool showsButtonRow() const { return hasShowMe_ || showsFinish(); }

signals:
    void inputChanged();
    void layoutChanged();

private:
    void relayOut();

    int step_ = 0;
    QSizeF overlaySize_;
    QPointF overlayOrigin_;
    std::optional<QRectF> target_;
    double bubbleHeight_ = 0;
    bool hasShowMe_ = false;
    CoachLayout layout_;
};

}  // namespace harmolade
