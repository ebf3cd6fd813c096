#pragma once
// Keeping the tab in step with the recording on the song screen: tap-the-note sync and its
// adjustment, the automatic line-up and fill of sync points, undo of sync changes, and the waveform
// sync editor.
//
// So far only the seams the screen calls; each does nothing yet.

#include <optional>

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "app/song/sync/SyncAdjustment.h"

namespace harmolade {

class SongScreen;

class SongSync : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A song screen makes its sync part.")
    Q_PROPERTY(bool isAdjusting READ isAdjusting NOTIFY adjustingChanged)
    Q_PROPERTY(bool showingSyncEditor READ showingSyncEditor WRITE setShowingSyncEditor NOTIFY showingSyncEditorChanged)

public:
    explicit SongSync(SongScreen& screen);

    // A note was tapped while a sync time was armed: that recording time, the note's tab time, its bar.
    virtual void handleSyncTap(double audioTime, double tabTime, std::optional<int> bar);
    // Lines the tab up on its own when it was never aligned.
    virtual void lineUpIfNeverSynced();
    virtual void fillSyncPoints(bool announce);
    virtual void resetForNewTab();

    // The sync change being shown for adjustment.
    const std::optional<SyncAdjustment>& adjusting() const { return adjusting_; }
    bool isAdjusting() const { return adjusting_.has_value(); }
    void setAdjusting(std::optional<SyncAdjustment> adjustment);
    // The waveform sync editor replaces the controls area.
    bool showingSyncEditor() const { return showingSyncEditor_; }
    void setShowingSyncEditor(bool showing);

signals:
    void adjustingChanged();
    void showingSyncEditorChanged();

protected:
    SongScreen& screen_;

private:
    std::optional<SyncAdjustment> adjusting_;
    bool showingSyncEditor_ = false;
};

}  // namespace harmolade
