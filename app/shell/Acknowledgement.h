#pragma once
// The components the application is built on and credits in its acknowledgements: what each is
// used for, its licence and the licence texts that ship among the resources.

#include <optional>
#include <vector>

#include <QString>
#include <QStringList>
#include <QUrl>

namespace harmolade {

struct Acknowledgement {
    QString name;  // also its identity in the lists
    QString use;   // one short line
    QString license;
    QStringList copyright;           // one line per holder, shown as written
    std::optional<QString> credit;   // a paper to cite
    std::optional<QString> changes;  // what was changed or converted
    QUrl source;                     // where the source code is published
    QStringList texts;               // licence-text resources, in the order they are shown

    // Built on first use and kept for the application's life.
    static const std::vector<Acknowledgement>& models();  // empty while no model file ships
    static const std::vector<Acknowledgement>& libraries();
    static const std::vector<Acknowledgement>& tabPlayer();

    // The component of that name in any list.
    static const Acknowledgement* named(const QString& name);
};

struct AcknowledgementSection {
    QString title;
    const std::vector<Acknowledgement>* items;
};

// "Models", "Libraries", "Tab player", in this order; a section without rows is left out.
std::vector<AcknowledgementSection> acknowledgementSections();

}  // namespace harmolade
