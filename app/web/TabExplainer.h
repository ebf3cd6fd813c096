#pragma once
// The short how-to shown before the tab browser opens and from its help menu: what is searched for,
// which version to pick, and that the site's Download button brings the tab into the song.

#include <functional>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "shared/Song.h"

namespace harmolade {

class TabExplainer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Whoever shows the explainer makes it.")
    Q_PROPERTY(QString searchStep READ searchStep CONSTANT)
    Q_PROPERTY(QString pickStep READ pickStep CONSTANT)
    Q_PROPERTY(QString downloadStep READ downloadStep CONSTANT)

public:
    TabExplainer(const Song& song, std::function<void()> onOpen, QObject* parent = nullptr);

    // "We'll search for “<query>”."
    QString searchStep() const { return searchStep_; }
    QString pickStep() const;
    QString downloadStep() const;

    // The one button, "Find online".
    Q_INVOKABLE void open();

private:
    QString searchStep_;
    std::function<void()> onOpen_;
};

}  // namespace harmolade
