/*
 * Builds title and symbol pairs for menu entries and turns them into maps for the views; the sync
 * undo label takes its symbol from undoLabel.
 */
#include "app/song/sync/SyncLabels.h"

namespace harmolade {

QVariantMap MenuLabel::forViews() const { return {{QStringLiteral("title"), title}, {QStringLiteral("symbol"), symbol}}; }

MenuLabel lineUpOnWaveformLabel() { return {QStringLiteral("Line up on the waveform"), QStringLiteral("waveform")}; }

MenuLabel undoSyncChangeLabel() { return undoLabel(QStringLiteral("Undo sync change")); }

MenuLabel undoLabel(const QString& title) { return {title, QStringLiteral("arrow.uturn.backward")}; }

}  // namespace harmolade
