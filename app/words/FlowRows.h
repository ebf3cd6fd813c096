#pragma once
// Rows of items placed one after the other and wrapped onto a new row when the next item would pass the
// width limit, the way the chord sheet lays out the pieces of a line and the bars of a chord-only line.
// Items touch: the gaps come from the items themselves. The first item of a row never wraps, and an
// item wider than the limit is cut to it and stands alone.

#include <optional>
#include <vector>

#include <QSizeF>

namespace harmolade {

struct FlowRow {
    struct Item {
        int index = 0;  // of the item among those measured
        double x = 0;   // from the row's left edge
        QSizeF size;    // as placed: the natural width cut to the limit, the natural height

        bool operator==(const Item&) const = default;
    };

    double y = 0;       // top of the row
    double height = 0;  // the tallest item
    double width = 0;   // the items' widths summed
    std::vector<Item> items;

    bool operator==(const FlowRow&) const = default;
};

// The rows for natural sizes in order, a width limit (none: unlimited) and the space between rows.
// Always at least one row, empty when there are no items.
std::vector<FlowRow> flowRows(const std::vector<QSizeF>& naturalSizes, std::optional<double> widthLimit,
                              double lineSpacing);

// The size the rows need: the proposed width when there is one, else the widest row; the bottom of the
// last row.
QSizeF flowSize(const std::vector<FlowRow>& rows, std::optional<double> proposedWidth);

}  // namespace harmolade
