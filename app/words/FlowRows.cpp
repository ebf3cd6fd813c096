/*
 * Breaks measured items greedily into rows in one pass and then reads the overall size back from
 * the finished rows.
 */
#include "app/words/FlowRows.h"

#include <algorithm>
#include <limits>

namespace harmolade {

std::vector<FlowRow> flowRows(const std::vector<QSizeF>& naturalSizes, std::optional<double> widthLimit,
                              double lineSpacing) {
    const double limit = widthLimit.value_or(std::numeric_limits<double>::infinity());
    std::vector<FlowRow> rows(1);
    for (std::size_t i = 0; i < naturalSizes.size(); ++i) {
        const double width = std::min(naturalSizes[i].width(), limit);
        const double height = naturalSizes[i].height();
        // With a limit of 100, widths 60 and 50 make two rows, since 100 < 110; 60 and 40 fill one
        // exactly. An item joins a row of zero width without the test.
        if (rows.back().width > 0 && limit < rows.back().width + width) {
            const FlowRow& last = rows.back();
            // The new row is built from last before push_back can move the rows and leave that
            // reference dangling.
            rows.push_back(FlowRow{last.y + last.height + lineSpacing, 0, 0, {}});
        }
        FlowRow& row = rows.back();
        row.items.push_back({static_cast<int>(i), row.width, QSizeF(width, height)});
        row.width += width;
        row.height = std::max(row.height, height);
    }
    return rows;
}

QSizeF flowSize(const std::vector<FlowRow>& rows, std::optional<double> proposedWidth) {
    double widest = 0;
    for (const FlowRow& row : rows) widest = std::max(widest, row.width);
    const double height = rows.empty() ? 0 : rows.back().y + rows.back().height;
    return QSizeF(proposedWidth.value_or(widest), height);
}

}  // namespace harmolade
