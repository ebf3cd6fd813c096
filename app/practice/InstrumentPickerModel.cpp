/*
 * Presents the stored instrument and guitar style as rows and indexes for a picker. No copy of the
 * choice is kept: each read goes to the settings, and a choice only writes there. The change
 * signal comes back through the settings' own signal, so choices made here and elsewhere take the
 * same path. The settings are held by reference and must outlive this object.
 */
#include "app/practice/InstrumentPickerModel.h"

#include <QVariantMap>

#include "app/practice/Instrument.h"
#include "app/shell/Settings.h"

namespace harmolade {

InstrumentPickerModel::InstrumentPickerModel(Settings& settings, QObject* parent) : QObject(parent), settings_(settings) {
    connect(&settings_, &Settings::changed, this, [this](const QString& key) {
        // One signal serves both keys, since the instrument also decides whether the guitar part
        // shows.
        if (key == keys::playerInstrument.qName() || key == keys::playerGuitarStyle.qName()) emit changed();
    });
}

QVariantList InstrumentPickerModel::instruments() const {
    QVariantList rows;
    for (Instrument instrument : allInstruments)
        rows << QVariantMap{{QStringLiteral("icon"), iconSymbol(instrument)},
                            {QStringLiteral("title"), displayName(instrument)}};
    return rows;
}

QStringList InstrumentPickerModel::guitarParts() const {
    QStringList parts{QStringLiteral("Not set")};
    for (GuitarStyle style : allGuitarStyles) parts << pickerLabel(style);
    return parts;
}

QString InstrumentPickerModel::storedInstrument() const {
    // This page's default is guitar: the question may never have been answered.
    const QString raw = settings_.value(keys::playerInstrument);
    return raw.isEmpty() ? rawValue(Instrument::guitar) : raw;
}

int InstrumentPickerModel::instrumentIndex() const {
    const QString raw = storedInstrument();
    for (std::size_t i = 0; i < allInstruments.size(); ++i)
        if (rawValue(allInstruments[i]) == raw) return static_cast<int>(i);
    return -1;
}

int InstrumentPickerModel::guitarPartIndex() const {
    const auto style = guitarStyleFromRaw(settings_.value(keys::playerGuitarStyle).toStdString());
    if (!style) return 0;
    // Row 0 is "Not set", which shifts the styles by one: lead, at place 2, is row 3.
    for (std::size_t i = 0; i < allGuitarStyles.size(); ++i)
        if (allGuitarStyles[i] == *style) return static_cast<int>(i) + 1;
    return 0;
}

// True before any answer too, since the missing one reads as guitar.
bool InstrumentPickerModel::showsGuitarPart() const { return storedInstrument() == rawValue(Instrument::guitar); }

void InstrumentPickerModel::chooseInstrument(int index) {
    if (index < 0 || index >= static_cast<int>(allInstruments.size())) return;
    settings_.setValue(keys::playerInstrument, rawValue(allInstruments[index]));
}

void InstrumentPickerModel::chooseGuitarPart(int index) {
    // The upper bound itself is allowed because of the extra first row: 3 becomes style 2 below.
    if (index < 0 || index > static_cast<int>(allGuitarStyles.size())) return;
    settings_.setValue(keys::playerGuitarStyle, index == 0 ? QString() : rawValue(allGuitarStyles[index - 1]));
}

}  // namespace harmolade
