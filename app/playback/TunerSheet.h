#pragma once
// What the tuner sheet shows: the note it hears against the strings of the song's tuning, how far
// off it is, a button per string that locks the tuner onto that string and asks for its note to be
// played, and the microphone-off state. It owns its engine: starting when the sheet comes on screen,
// stopping when it leaves.

#include <optional>
#include <vector>

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/playback/TunerEngine.h"

namespace harmolade {

class TunerSheet : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString doneText READ doneText CONSTANT)
    Q_PROPERTY(QString listeningText READ listeningText CONSTANT)
    Q_PROPERTY(QString microphoneOffTitle READ microphoneOffTitle CONSTANT)
    Q_PROPERTY(QString microphoneOffText READ microphoneOffText CONSTANT)
    Q_PROPERTY(harmolade::TunerEngine* engine READ engine CONSTANT)
    // MIDI notes, lowest-pitched string first.
    Q_PROPERTY(QVariantList strings READ stringsForViews WRITE setStringsFromViews NOTIFY stringsChanged)
    Q_PROPERTY(QString tuningName READ tuningName NOTIFY stringsChanged)
    Q_PROPERTY(int locked READ lockedForViews NOTIFY changed)  // -1: none
    Q_PROPERTY(bool hasTarget READ hasTarget NOTIFY changed)
    Q_PROPERTY(QString noteLetters READ noteLetters NOTIFY changed)
    Q_PROPERTY(QString noteOctave READ noteOctave NOTIFY changed)
    Q_PROPERTY(QString noteAccessibleName READ noteAccessibleName NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool inTune READ inTune NOTIFY changed)
    Q_PROPERTY(bool hearing READ hearing NOTIFY changed)
    Q_PROPERTY(bool hasCents READ hasCents NOTIFY changed)
    Q_PROPERTY(double meterCents READ meterCents NOTIFY changed)  // clamped to −50…50
    Q_PROPERTY(double inTuneCents READ inTuneCents CONSTANT)
    // One map per string: letters, highlighted, locked, accessibleName, accessibleHint.
    Q_PROPERTY(QVariantList stringButtons READ stringButtons NOTIFY changed)
    Q_PROPERTY(bool permissionDenied READ permissionDenied NOTIFY changed)

public:
    // With an engine on the default input device.
    explicit TunerSheet(QObject* parent = nullptr);
    // With the given engine, which the sheet takes over.
    explicit TunerSheet(TunerEngine* engine, QObject* parent = nullptr);

    QString title() const { return QStringLiteral("Tuner"); }
    QString doneText() const { return QStringLiteral("Done"); }
    QString listeningText() const { return QStringLiteral("Listening"); }
    QString microphoneOffTitle() const { return QStringLiteral("Microphone off"); }
    QString microphoneOffText() const;
    TunerEngine* engine() const { return engine_; }

    const std::vector<int>& strings() const { return strings_; }
    void setStrings(std::vector<int> strings);
    QString tuningName() const;
    std::optional<int> locked() const { return locked_; }

    std::optional<int> targetNote() const;
    std::optional<double> cents() const;
    bool hasTarget() const { return targetNote().has_value(); }
    QString noteLetters() const;
    QString noteOctave() const;
    QString noteAccessibleName() const;
    QString statusText() const;
    bool inTune() const;
    bool hearing() const { return engine_->frequency().has_value(); }
    bool hasCents() const { return cents().has_value(); }
    double meterCents() const;
    double inTuneCents() const;
    QVariantList stringButtons() const;
    bool permissionDenied() const { return engine_->permissionDenied(); }

    // A string button: locks the tuner on that string and asks for its note, or unlocks it when it
    // was the locked one.
    Q_INVOKABLE void tapString(int index);
    // The sheet came on screen / left it.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();

signals:
    void changed();
    void stringsChanged();
    // Play this MIDI note (through the stem player's note audition).
    void referenceRequested(int note);

private:
    QVariantList stringsForViews() const;
    void setStringsFromViews(const QVariantList& strings);
    int lockedForViews() const { return locked_.value_or(-1); }

    TunerEngine* engine_;
    std::vector<int> strings_;
    std::optional<int> locked_;
};

}  // namespace harmolade
