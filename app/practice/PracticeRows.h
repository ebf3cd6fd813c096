#pragma once
// One list of tricky-section rows of the practice sheet: each row's section, title and second line.

#include <vector>

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "shared/TrickySection.h"

namespace harmolade {

class PracticeRows : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    struct Row {
        TrickySection section;
        QString title;
        QString detail;
    };
    enum Role { TitleRole = Qt::UserRole + 1, DetailRole, SectionIdRole };

    explicit PracticeRows(QObject* parent = nullptr);

    int count() const { return static_cast<int>(rows_.size()); }
    const std::vector<Row>& rows() const { return rows_; }
    // The row's section as last shown, or none for a row that is not there.
    const TrickySection* section(int row) const;

    void reset(std::vector<Row> rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    std::vector<Row> rows_;
};

}  // namespace harmolade
