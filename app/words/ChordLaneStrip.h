#pragma once
// The chord lane's strip: painted afresh on every clock tick from its model's draw operations. It
// takes no input itself; ChordLaneView.qml lays its pointer handlers over it.

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include "app/words/ChordLaneModel.h"

namespace harmolade {

class ChordLaneStrip : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(harmolade::ChordLaneModel* model READ model WRITE setModel NOTIFY modelChanged)

public:
    explicit ChordLaneStrip(QQuickItem* parent = nullptr);

    ChordLaneModel* model() const { return model_; }
    void setModel(ChordLaneModel* model);

    void paint(QPainter* painter) override;

signals:
    void modelChanged();

private:
    QPointer<ChordLaneModel> model_;
    QMetaObject::Connection positionConnection_;
    QMetaObject::Connection sizesConnection_;
};

}  // namespace harmolade
