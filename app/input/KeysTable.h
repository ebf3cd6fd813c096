#pragma once
// The keyboard shortcuts that the keys sheet lists: the song screen's, note fixing's and lining
// the bars up's, in the words and key names of a Linux keyboard.

#include <vector>

#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace harmolade {

struct KeysRow {
    QString keys;
    QString description;
};

struct KeysSection {
    QString title;
    std::vector<KeysRow> rows;
};

// "Playing", "Fixing notes", "Lining up the bars", in this order.
const std::vector<KeysSection>& keysSections();

// The table for the sheet: the left column holds the first section, the right column the others.
class KeysTable : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Lists of sections, each {title, rows: [{keys, description}]}.
    Q_PROPERTY(QVariantList leftColumn READ leftColumn CONSTANT)
    Q_PROPERTY(QVariantList rightColumn READ rightColumn CONSTANT)

public:
    using QObject::QObject;
    QVariantList leftColumn() const;
    QVariantList rightColumn() const;
};

}  // namespace harmolade
