#pragma once
// The two choices of what the user plays, as the account sheet offers them later: "You play" over the
// instruments and, only while that is guitar, "Guitar part" over "Not set" and the three styles. A
// choice is stored at once; choosing another instrument keeps the guitar part. State of
// InstrumentPicker.qml; it follows changes made elsewhere. Main thread.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace harmolade {

class Settings;

class InstrumentPickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the instrument picker's state.")
    Q_PROPERTY(QString instrumentTitle READ instrumentTitle CONSTANT)
    Q_PROPERTY(QString guitarPartTitle READ guitarPartTitle CONSTANT)
    // {"icon", "title"} per instrument, in the order of the instruments.
    Q_PROPERTY(QVariantList instruments READ instruments CONSTANT)
    // "Not set", "Acoustic", "Electric rhythm", "Electric lead".
    Q_PROPERTY(QStringList guitarParts READ guitarParts CONSTANT)
    Q_PROPERTY(int instrumentIndex READ instrumentIndex WRITE chooseInstrument NOTIFY changed)
    Q_PROPERTY(int guitarPartIndex READ guitarPartIndex WRITE chooseGuitarPart NOTIFY changed)
    Q_PROPERTY(bool showsGuitarPart READ showsGuitarPart NOTIFY changed)

public:
    explicit InstrumentPickerModel(Settings& settings, QObject* parent = nullptr);

    QString instrumentTitle() const { return QStringLiteral("You play"); }
    QString guitarPartTitle() const { return QStringLiteral("Guitar part"); }
    QVariantList instruments() const;
    QStringList guitarParts() const;

    // The stored instrument's place in `instruments`; an unanswered question counts as guitar. -1 for a
    // stored text that names no instrument.
    int instrumentIndex() const;
    // The stored style's place in `guitarParts`; 0 ("Not set") for none.
    int guitarPartIndex() const;
    bool showsGuitarPart() const;

    void chooseInstrument(int index);
    // 0 stores the empty text.
    void chooseGuitarPart(int index);

signals:
    void changed();

private:
    QString storedInstrument() const;

    Settings& settings_;
};

}  // namespace harmolade
