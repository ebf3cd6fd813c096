#pragma once
// What the song screen shows while its song is not playable yet: the preparer's status of the song
// (queued, running with a fraction, or failed with a message) in place of the player, and the note
// under the player while it plays the original recording and the stems are still being made.
//
// It also keeps the last failure of the player's own load (a stem or recording that cannot be opened
// or decoded): the status area shows that failure instead of waiting for a duration that never comes,
// and a later successful load clears it. Texts from the preparer and the decoder are plain text.

#include <optional>

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "core/Result.h"

namespace harmolade {

class SongScreen;

class PlayerPreparation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A song screen's transport makes its preparation status.")

    Q_PROPERTY(bool stemsReady READ stemsReady NOTIFY changed)
    // The fraction shown: the running status's, else 0.
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    Q_PROPERTY(QString valueText READ valueText NOTIFY changed)
    // The preparer failed for this song, or the player's last load failed.
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY changed)
    // The player's last load failed (as opposed to the preparer).
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY changed)
    // After a failed load of the stems, the recording itself may still play.
    Q_PROPERTY(bool canPlayOriginal READ canPlayOriginal NOTIFY changed)
    // The note under the player: progress, or the preparer's failure.
    Q_PROPERTY(bool noteFailed READ noteFailed NOTIFY changed)
    Q_PROPERTY(QString noteText READ noteText NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    explicit PlayerPreparation(SongScreen& screen, QObject* parent = nullptr);

    bool stemsReady() const;
    double fraction() const;
    QString valueText() const;
    bool failed() const { return preparerFailure().has_value() || loadError_.has_value(); }
    QString failureMessage() const;
    bool loadFailed() const { return loadError_.has_value(); }
    bool canPlayOriginal() const;
    bool noteFailed() const { return preparerFailure().has_value(); }
    QString noteText() const;
    static QVariantMap texts();

    // The player finished a load: `stems` is false for the recording alone.
    void playerLoaded(const Result<void>& result, bool stems);

    // "Try again": loads the player again after its own failure, and asks the preparer to prepare the
    // song (a failed song is queued anew; one that is ready, queued or running is left alone).
    Q_INVOKABLE void retryPreparation();
    // After a failed load of the stems: plays the recording instead.
    Q_INVOKABLE void playOriginal();

signals:
    void changed();

private:
    std::optional<QString> preparerFailure() const;

    SongScreen& screen_;
    std::optional<QString> loadError_;
    bool loadErrorWasStems_ = false;
};

}  // namespace harmolade
