/*
 * Reads the natural sizes of the visible children, has flowRows break them into rows, and writes
 * the result back as child positions and sizes and as the item's own implicit size. Completion, a
 * new width or line spacing, and children that come, go, resize or change visibility all end in
 * the same layout().
 */
#include "app/words/FlowLayout.h"

#include <optional>
#include <vector>

#include "app/words/FlowRows.h"

namespace harmolade {

FlowLayout::FlowLayout(QQuickItem* parent) : QQuickItem(parent) {}

FlowLayout::~FlowLayout() {
    for (QQuickItem* child : childItems()) disconnect(child, nullptr, this, nullptr);
}

void FlowLayout::setLineSpacing(double spacing) {
    if (spacing == lineSpacing_) return;
    lineSpacing_ = spacing;
    emit lineSpacingChanged();
    layout();
}

void FlowLayout::componentComplete() {
    // The base call comes first: until it has run, layout() returns at once.
    QQuickItem::componentComplete();
    layout();
}

void FlowLayout::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemChildAddedChange) {
        watch(data.item);
        layout();
    } else if (change == ItemChildRemovedChange) {
        disconnect(data.item, nullptr, this, nullptr);
        layout();
    }
}

void FlowLayout::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Height is ignored because the rows depend on width alone; layout() itself changes the
    // implicit height.
    if (newGeometry.width() != oldGeometry.width()) layout();
}

void FlowLayout::watch(QQuickItem* child) {
    connect(child, &QQuickItem::implicitWidthChanged, this, &FlowLayout::layout);
    connect(child, &QQuickItem::implicitHeightChanged, this, &FlowLayout::layout);
    connect(child, &QQuickItem::visibleChanged, this, &FlowLayout::layout);
}

// Synchronous, so that a list sizing its rows sees the right height at once; a change that arrives while
// placing (a child answering its new size) lays out once more.
void FlowLayout::layout() {
    if (!isComponentComplete()) return;
    if (laying_) {
        again_ = true;
        return;
    }
    laying_ = true;
    do {
        // Cleared before the sizes are read, so a request made during this pass is still set at
        // the loop test.
        again_ = false;
        std::vector<QQuickItem*> children;
        std::vector<QSizeF> sizes;
        for (QQuickItem* child : childItems()) {
            if (!child->isVisible()) continue;
            children.push_back(child);
            sizes.emplace_back(child->implicitWidth(), child->implicitHeight());
        }
        const std::optional<double> proposed = widthValid() ? std::optional<double>(width()) : std::nullopt;
        const std::vector<FlowRow> rows = flowRows(sizes, proposed, lineSpacing_);
        // The implicit width is that of a single row even when a width is set, so it does not
        // shrink with wrapping; only the implicit height follows the wrapped rows.
        const QSizeF oneRow = flowSize(flowRows(sizes, std::nullopt, lineSpacing_), std::nullopt);
        setImplicitSize(oneRow.width(), flowSize(rows, proposed).height());
        for (const FlowRow& row : rows) {
            for (const FlowRow::Item& item : row.items) {
                // The index counts visible children only, so it must be looked up here and not in
                // childItems().
                QQuickItem* child = children[static_cast<std::size_t>(item.index)];
                child->setPosition(QPointF(item.x, row.y));
                child->setSize(item.size);
            }
        }
        rowCount_ = static_cast<int>(rows.size());
    } while (again_);
    laying_ = false;
    // Sent after laying_ is cleared, so a handler that causes another layout gets a full one.
    emit laidOut();
}

}  // namespace harmolade
