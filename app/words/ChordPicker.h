#pragma once
// The state of the "Fix this chord" sheet: the picked root (or none) and type, the names the sheet shows
// spelled in the song's key, and when Save may be pressed. The picked chord never has a bass note, so a
// detected slash chord can be saved as it is, without its bass.

#include <array>
#include <optional>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/words/ChordLabelMetaType.h"

namespace harmolade {

class ChordPicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(harmolade::ChordLabel detected READ detected WRITE setDetected NOTIFY detectedChanged)
    Q_PROPERTY(harmolade::Key key READ key WRITE setKey NOTIFY keyChanged)

    Q_PROPERTY(int root READ root NOTIFY pickedChanged)        // −1 for no chord
    Q_PROPERTY(int quality READ quality NOTIFY pickedChanged)  // index in ChordLabel::Quality
    Q_PROPERTY(bool hasRoot READ hasRoot NOTIFY pickedChanged)
    Q_PROPERTY(QString name READ name NOTIFY pickedChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY pickedChanged)
    Q_PROPERTY(QString noChordSymbol READ noChordSymbol NOTIFY pickedChanged)
    Q_PROPERTY(QStringList rootLabels READ rootLabels NOTIFY keyChanged)
    Q_PROPERTY(QVariantList types READ types NOTIFY typesChanged)

    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString cancelTitle READ cancelTitle CONSTANT)
    Q_PROPERTY(QString saveTitle READ saveTitle CONSTANT)
    Q_PROPERTY(QString listenTitle READ listenTitle CONSTANT)
    Q_PROPERTY(QString rootTitle READ rootTitle CONSTANT)
    Q_PROPERTY(QString typeTitle READ typeTitle CONSTANT)
    Q_PROPERTY(QString noChordTitle READ noChordTitle CONSTANT)

public:
    // The types offered, in the order shown: every quality but the extended ninths, elevenths and
    // thirteenths.
    static constexpr std::array<ChordLabel::Quality, 14> kOfferedTypes = {
        ChordLabel::Quality::major,    ChordLabel::Quality::minor,       ChordLabel::Quality::dominant7,
        ChordLabel::Quality::minor7,   ChordLabel::Quality::major7,      ChordLabel::Quality::power,
        ChordLabel::Quality::sus4,     ChordLabel::Quality::sus2,        ChordLabel::Quality::dim,
        ChordLabel::Quality::aug,      ChordLabel::Quality::seventhSus4, ChordLabel::Quality::halfDim7,
        ChordLabel::Quality::dim7,     ChordLabel::Quality::ninth,
    };

    explicit ChordPicker(QObject* parent = nullptr);

    // A new detected chord starts the picking again from it.
    const ChordLabel& detected() const { return detected_; }
    void setDetected(const ChordLabel& detected);
    const Key& key() const { return key_; }
    void setKey(const Key& key);

    // The type a quality opens as: itself when offered, else its nearest offered type.
    static ChordLabel::Quality offeredType(ChordLabel::Quality quality);

    // noChord() while no root is picked, else the root and type without bass.
    ChordLabel picked() const;
    int root() const { return root_.value_or(-1); }
    int quality() const { return static_cast<int>(quality_); }
    bool hasRoot() const { return root_.has_value(); }
    QString name() const;
    bool canSave() const { return picked() != detected_; }
    QString noChordSymbol() const;
    QStringList rootLabels() const;
    // One {"quality", "label", "selected"} per offered type.
    QVariantList types() const;

    QString title() const { return tr("Fix this chord"); }
    QString cancelTitle() const { return tr("Cancel"); }
    QString saveTitle() const { return tr("Save"); }
    QString listenTitle() const { return tr("Listen"); }
    QString rootTitle() const { return tr("Root"); }
    QString typeTitle() const { return tr("Type"); }
    QString noChordTitle() const { return tr("No chord here"); }

    Q_INVOKABLE void pickRoot(int pitchClass);
    // Without a root picked, the detected root comes with it, or C.
    Q_INVOKABLE void pickType(int quality);
    Q_INVOKABLE void pickNoChord();
    Q_INVOKABLE void listen();
    // Saves and closes; does nothing while Save is disabled.
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();

signals:
    void detectedChanged();
    void keyChanged();
    void pickedChanged();
    void typesChanged();
    void listenRequested(const harmolade::ChordLabel& chord);
    void saved(const harmolade::ChordLabel& chord);
    void dismissed();

private:
    void setPicked(std::optional<int> root, ChordLabel::Quality quality);

    ChordLabel detected_;
    Key key_;
    std::optional<int> root_;
    ChordLabel::Quality quality_ = ChordLabel::Quality::major;
};

}  // namespace harmolade
