#pragma once
// The rows of the acknowledgements screen: one per credited component, grouped in sections.

#include <vector>

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include "app/shell/Acknowledgement.h"

namespace harmolade {

class AcknowledgementList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT

public:
    enum Role { NameRole = Qt::UserRole + 1, UseRole, SectionRole };

    explicit AcknowledgementList(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Row {
        QString section;
        const Acknowledgement* item;
    };
    std::vector<Row> rows_;
};

}  // namespace harmolade
