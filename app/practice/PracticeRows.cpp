/*
 * Serves a flat vector of rows to a QML view, swapping the whole vector inside one model reset and
 * answering out-of-range row numbers with nothing.
 */
#include "app/practice/PracticeRows.h"

namespace harmolade {

PracticeRows::PracticeRows(QObject* parent) : QAbstractListModel(parent) {}

// The pointer leads into rows_, so the next reset leaves it dangling; copy the section to keep it
// longer.
const TrickySection* PracticeRows::section(int row) const {
    if (row < 0 || row >= count()) return nullptr;
    return &rows_[static_cast<std::size_t>(row)].section;
}

void PracticeRows::reset(std::vector<Row> rows) {
    const int before = count();
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    if (count() != before) emit countChanged();
}

// A valid parent is itself a row, and rows of a flat list have no children.
int PracticeRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant PracticeRows::data(const QModelIndex& index, int role) const {
    const TrickySection* s = section(index.row());
    if (!index.isValid() || !s) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case TitleRole: return row.title;
    case DetailRole: return row.detail;
    case SectionIdRole: return QString::fromStdString(s->id.toString());
    default: return {};
    }
}

QHash<int, QByteArray> PracticeRows::roleNames() const {
    return {{TitleRole, "title"}, {DetailRole, "detail"}, {SectionIdRole, "sectionId"}};
}

}  // namespace harmolade
