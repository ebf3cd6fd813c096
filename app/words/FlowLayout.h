#pragma once
// A QML item that places its visible children in wrapping rows (flowRows): each child at its natural
// size, cut to the item's width, one after the other with no space between them, and a new row, `lineSpacing`
// below the last, when the next child would pass the width. Without a width of its own it is as wide as
// all its children in one row. Qt's Flow spaces and clamps differently, so the chord sheet uses this.

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace harmolade {

class FlowLayout : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double lineSpacing READ lineSpacing WRITE setLineSpacing NOTIFY lineSpacingChanged)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY laidOut)

public:
    explicit FlowLayout(QQuickItem* parent = nullptr);
    // The children outlive this part of the item: their signals must not reach it any more.
    ~FlowLayout() override;

    double lineSpacing() const { return lineSpacing_; }
    void setLineSpacing(double spacing);
    int rowCount() const { return rowCount_; }

signals:
    void lineSpacingChanged();
    void laidOut();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void watch(QQuickItem* child);
    void layout();

    double lineSpacing_ = 0;
    int rowCount_ = 1;
    bool laying_ = false;
    bool again_ = false;
};

}  // namespace harmolade
