/*
 * Repaints a chord strip when its model reports a new position or new sizes, painting the model's
 * draw operations with the model's fonts and the current theme's colors.
 */
#include "app/words/ChordLaneStrip.h"

#include "app/shell/Theme.h"
#include "app/words/ChordLanePainter.h"

namespace harmolade {

ChordLaneStrip::ChordLaneStrip(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void ChordLaneStrip::setModel(ChordLaneModel* model) {
    if (model == model_) return;
    // A replaced model may live on, and its signals would keep repainting this item.
    disconnect(positionConnection_);
    disconnect(sizesConnection_);
    model_ = model;
    if (model) {
        positionConnection_ = connect(model, &ChordLaneModel::positionChanged, this, [this] { update(); });
        sizesConnection_ = connect(model, &ChordLaneModel::sizesChanged, this, [this] { update(); });
    }
    emit modelChanged();
    update();
}

void ChordLaneStrip::paint(QPainter* painter) {
    // The QPointer turns null when the model is destroyed, which leaves nothing to paint.
    if (!model_) return;
    const auto operations = model_->operations(width(), height());
    ChordLaneModel* model = model_;
    paintChordLane(*painter, operations, [model](int beat) { return model->nameText(beat); }, model->nameFonts(),
                   ChordLaneColors::from(Theme::current()));
}

}  // namespace harmolade
