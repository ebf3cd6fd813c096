#pragma once
// What ChordStatusView.qml says while a song has no chord chart: that the chords are being found, or
// that finding them failed, with a way to try again; when a network file is missing, what to do
// about it in the same sentence.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace harmolade {

class ChordStatus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString findingText READ findingText CONSTANT)
    Q_PROPERTY(QString failedText READ failedText CONSTANT)
    Q_PROPERTY(QString retryTitle READ retryTitle CONSTANT)

public:
    explicit ChordStatus(QObject* parent = nullptr) : QObject(parent) {}

    QString findingText() const { return tr("Finding the chords…"); }
    QString failedText() const { return tr("Couldn't find the chords in this song."); }
    QString retryTitle() const { return tr("Try again"); }
    // failedText, or with the analyzer's advice: "Couldn't find the chords in this song: put …".
    Q_INVOKABLE QString failureText(const QString& advice) const {
        if (advice.isEmpty()) return failedText();
        return tr("Couldn't find the chords in this song: %1").arg(advice);
    }
};

}  // namespace harmolade
