#pragma once
// The song files being installed, one row each in order of arrival, from the moment a file is handed
// over until its installation has ended: the song's title once its record was read, and the share
// of its stems decoded so far.

#include <optional>
#include <string>
#include <vector>

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include "core/Uuid.h"

namespace harmolade {

class IncomingSongFiles : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    struct Incoming {
        Uuid id;  // made for the row; not the song's id
        std::optional<std::string> title;
        double fraction = 0;

        bool operator==(const Incoming&) const = default;
    };
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, HasTitleRole, FractionRole };

    explicit IncomingSongFiles(QObject* parent = nullptr);

    int count() const { return static_cast<int>(rows_.size()); }
    const std::vector<Incoming>& rows() const { return rows_; }

    void append(const Incoming& row);
    // Each changes the row with the id, and nothing when no row has it.
    void setTitle(const Uuid& id, const std::string& title);
    void setFraction(const Uuid& id, double fraction);
    void remove(const Uuid& id);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    int indexOf(const Uuid& id) const;

    std::vector<Incoming> rows_;
};

}  // namespace harmolade
