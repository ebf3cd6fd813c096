#pragma once
// Stands in for the sync editor: holds the strip's inputs as properties a view binds to, and takes
// back the view start and zoom the strip's gestures write.

#include <QList>
#include <QObject>
#include <QVariant>

#include "app/alignment/SyncStripItem.h"

namespace harmolade::test {

class FakeSyncEditor : public QObject {
    Q_OBJECT
    Q_PROPERTY(harmolade::SharedWaveform waveform MEMBER waveform NOTIFY inputsChanged)
    Q_PROPERTY(harmolade::TabTimeMap map MEMBER map NOTIFY inputsChanged)
    Q_PROPERTY(QList<harmolade::Handle> handles MEMBER handles NOTIFY inputsChanged)
    Q_PROPERTY(QList<double> beats MEMBER beats NOTIFY inputsChanged)
    Q_PROPERTY(QVariant selected MEMBER selected NOTIFY inputsChanged)
    Q_PROPERTY(harmolade::PlaybackClock* clock MEMBER clock NOTIFY inputsChanged)
    Q_PROPERTY(bool playing MEMBER playing NOTIFY inputsChanged)
    Q_PROPERTY(double viewStart MEMBER viewStart NOTIFY viewStartChanged)
    Q_PROPERTY(double pointsPerSecond MEMBER pointsPerSecond NOTIFY pointsPerSecondChanged)

public:
    SharedWaveform waveform;
    TabTimeMap map;
    QList<Handle> handles;
    QList<double> beats;
    QVariant selected;
    PlaybackClock* clock = nullptr;
    bool playing = false;
    double viewStart = 0;
    double pointsPerSecond = 120;

    // Tells the view that inputs were set from C++.
    void publish() { emit inputsChanged(); }

signals:
    void inputsChanged();
    void viewStartChanged();
    void pointsPerSecondChanged();
};

}  // namespace harmolade::test
