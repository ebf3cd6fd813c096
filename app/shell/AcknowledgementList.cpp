/*
 * Flattens the acknowledgement sections into one row per component when the model is built, then
 * serves the rows to QML by role; they do not change afterwards.
 */
#include "app/shell/AcknowledgementList.h"

namespace harmolade {

AcknowledgementList::AcknowledgementList(QObject* parent) : QAbstractListModel(parent) {
    // Rows point into the section lists, which must outlive the model.
    for (const AcknowledgementSection& section : acknowledgementSections())
        for (const Acknowledgement& item : *section.items) rows_.push_back({section.title, &item});
}

int AcknowledgementList::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant AcknowledgementList::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Row& row = rows_[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole: return row.item->name;
    case UseRole: return row.item->use;
    case SectionRole: return row.section;
    default: return {};
    }
}

QHash<int, QByteArray> AcknowledgementList::roleNames() const {
    return {{NameRole, "name"}, {UseRole, "use"}, {SectionRole, "section"}};
}

}  // namespace harmolade
