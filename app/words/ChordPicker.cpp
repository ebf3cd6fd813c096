/*
 * Holds a choice of chord root and type that starts from a detected chord and changes with each
 * pick until it is saved or dismissed. The two are stored apart and picked() joins them on demand,
 * so the name, the selected type and whether saving is possible all follow from root_ and
 * quality_. Whoever calls setPicked() must emit pickedChanged and typesChanged afterwards, as it
 * signals nothing itself.
 */
#include "app/words/ChordPicker.h"

#include <algorithm>

#include <QVariantMap>

namespace harmolade {

ChordPicker::ChordPicker(QObject* parent) : QObject(parent) {}

void ChordPicker::setDetected(const ChordLabel& detected) {
    // An equal chord still resets the picks, so earlier choices do not carry over; only
    // detectedChanged is held back.
    const bool same = detected == detected_;
    detected_ = detected;
    if (!same) emit detectedChanged();
    // A detected major9 opens as major, so the pick already differs from the detected chord.
    setPicked(detected.root, offeredType(detected.quality));
    emit pickedChanged();
    emit typesChanged();
}

void ChordPicker::setKey(const Key& key) {
    if (key == key_) return;
    key_ = key;
    emit keyChanged();
    emit pickedChanged();
    emit typesChanged();
}

ChordLabel::Quality ChordPicker::offeredType(ChordLabel::Quality quality) {
    using Q = ChordLabel::Quality;
    switch (quality) {
    case Q::major9: return Q::major;
    case Q::minor9: return Q::minor;
    case Q::eleventh:
    case Q::thirteenth: return Q::dominant7;
    default: return quality;
    }
}

ChordLabel ChordPicker::picked() const {
    return root_ ? ChordLabel(root_, quality_) : ChordLabel::noChord();
}

QString ChordPicker::name() const { return QString::fromStdString(picked().name(key_, false)); }

QString ChordPicker::noChordSymbol() const {
    return root_ ? QStringLiteral("circle") : QStringLiteral("checkmark.circle.fill");
}

QStringList ChordPicker::rootLabels() const {
    QStringList labels;
    for (int pitchClass = 0; pitchClass < 12; ++pitchClass) labels << QString::fromStdString(key_.spell(pitchClass));
    return labels;
}

QVariantList ChordPicker::types() const {
    // The same fallback as in pickType(), so each label names the chord that picking it would
    // give.
    const int root = root_.value_or(detected_.root.value_or(0));
    QVariantList list;
    for (const ChordLabel::Quality type : kOfferedTypes) {
        list.append(QVariantMap{
            {QStringLiteral("quality"), static_cast<int>(type)},
            {QStringLiteral("label"), QString::fromStdString(ChordLabel(root, type).name(key_, false))},
            {QStringLiteral("selected"), root_.has_value() && quality_ == type},
        });
    }
    return list;
}

void ChordPicker::setPicked(std::optional<int> root, ChordLabel::Quality quality) {
    root_ = root;
    quality_ = quality;
}

void ChordPicker::pickRoot(int pitchClass) {
    if (pitchClass < 0 || pitchClass > 11) return;
    setPicked(pitchClass, quality_);
    emit pickedChanged();
    emit typesChanged();
}

void ChordPicker::pickType(int quality) {
    const auto offered = std::find_if(kOfferedTypes.begin(), kOfferedTypes.end(),
                                      [&](ChordLabel::Quality type) { return static_cast<int>(type) == quality; });
    // An integer that matches no offered type, such as that of major9, is ignored.
    if (offered == kOfferedTypes.end()) return;
    setPicked(root_ ? root_ : std::optional<int>(detected_.root.value_or(0)), *offered);
    emit pickedChanged();
    emit typesChanged();
}

void ChordPicker::pickNoChord() {
    // The type is kept, so a root picked next brings it back: minor7, then no chord, then root 9
    // gives minor7 on 9.
    setPicked(std::nullopt, quality_);
    emit pickedChanged();
    emit typesChanged();
}

void ChordPicker::listen() {
    if (root_) emit listenRequested(picked());
}

void ChordPicker::save() {
    if (!canSave()) return;
    // Sent before dismissed, so listeners get the chord before they are told to close.
    emit saved(picked());
    emit dismissed();
}

void ChordPicker::cancel() { emit dismissed(); }

}  // namespace harmolade
