#pragma once
// The menu labels that the sync control's menu and the toolbar's More menu share.

#include <QString>
#include <QVariantMap>

namespace harmolade {

struct MenuLabel {
    QString title;
    QString symbol;
    bool operator==(const MenuLabel&) const = default;
    // {"title", "symbol"}.
    QVariantMap forViews() const;
};

MenuLabel lineUpOnWaveformLabel();
MenuLabel undoSyncChangeLabel();
// Any title with the undo symbol.
MenuLabel undoLabel(const QString& title);

}  // namespace harmolade
