/*
 * Joins the engine's frequency, the tuning's strings and an optional locked string into what the
 * views show. Only the strings and the lock are stored here; target, cents, texts and buttons are
 * worked out on each read, so a single changed() signal refreshes them all. It is emitted when the
 * engine's frequency or permission changes, when the strings change and when a tap sets or clears
 * the lock.
 */
#include "app/playback/TunerSheet.h"

#include <algorithm>

#include <QVariantMap>

#include "app/playback/TunerReading.h"
#include "core/music/NoteLetters.h"
#include "core/music/NoteName.h"
#include "core/music/TuningName.h"
#include "shared/MacWording.h"

namespace harmolade {

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TunerSheet::TunerSheet(QObject* parent) : TunerSheet(new TunerEngine, parent) {}

TunerSheet::TunerSheet(TunerEngine* engine, QObject* parent) : QObject(parent), engine_(engine) {
    // As the engine's Qt parent, the sheet deletes it on its own destruction, whichever
    // constructor supplied it.
    engine_->setParent(this);
    connect(engine_, &TunerEngine::frequencyChanged, this, &TunerSheet::changed);
    connect(engine_, &TunerEngine::permissionDeniedChanged, this, &TunerSheet::changed);
    // Target, status and buttons depend on the strings but notify through changed(), so a new
    // tuning must raise that signal too.
    connect(this, &TunerSheet::stringsChanged, this, &TunerSheet::changed);
}

QString TunerSheet::microphoneOffText() const {
    return macWording(QStringLiteral("The tuner listens to your guitar. Turn on the microphone for Harmolade in Settings."));
}

void TunerSheet::setStrings(std::vector<int> strings) {
    if (strings == strings_) return;
    strings_ = std::move(strings);
    // A lock is an index, not a note. Going from six strings to four drops a lock on 5 but keeps
    // one on 2, which then means the new tuning's string there. This comes before the signal, so
    // listeners never see an index past the end.
    if (locked_ && static_cast<std::size_t>(*locked_) >= strings_.size()) locked_.reset();
    emit stringsChanged();
}

QString TunerSheet::tuningName() const { return text(harmolade::tuningName(strings_)); }

std::optional<int> TunerSheet::targetNote() const {
    return TunerReading::targetNote(strings_, locked_, engine_->frequency());
}

std::optional<double> TunerSheet::cents() const { return TunerReading::cents(engine_->frequency(), targetNote()); }

QString TunerSheet::noteLetters() const {
    const auto target = targetNote();
    return target ? text(harmolade::noteLetters(*target)) : QString();
}

QString TunerSheet::noteOctave() const {
    const auto target = targetNote();
    return target ? text(harmolade::noteOctave(*target)) : QString();
}

QString TunerSheet::noteAccessibleName() const {
    const auto target = targetNote();
    return target ? QStringLiteral("Note ") + text(noteName(*target)) : QString();
}

QString TunerSheet::statusText() const { return text(TunerReading::statusText(cents(), strings_, locked_)); }

bool TunerSheet::inTune() const { return TunerReading::inTune(cents()); }

// Without a reading this gives 0, the same as a perfect one; hasCents tells the two apart.
double TunerSheet::meterCents() const { return std::clamp(cents().value_or(0.0), -50.0, 50.0); }

double TunerSheet::inTuneCents() const { return TunerReading::kInTuneCents; }

QVariantList TunerSheet::stringButtons() const {
    QVariantList buttons;
    const auto target = targetNote();
    const int count = static_cast<int>(strings_.size());
    for (int i = 0; i < count; ++i) {
        const int note = strings_[static_cast<std::size_t>(i)];
        const bool isLocked = locked_ == i;
        // A lock lights its own string alone. Without one, the match is by note, so two strings
        // tuned alike light up together.
        const bool highlighted = isLocked || (!locked_ && hearing() && target == note);
        // Strings are numbered from the highest: of six, index 0 is String 6 and index 5 is String
        // 1.
        buttons.append(QVariantMap{
            {QStringLiteral("letters"), text(harmolade::noteLetters(note))},
            {QStringLiteral("highlighted"), highlighted},
            {QStringLiteral("locked"), isLocked},
            {QStringLiteral("accessibleName"),
             QStringLiteral("String %1, ").arg(count - i) + text(noteName(note))},
            {QStringLiteral("accessibleHint"),
             macWording(isLocked ? QStringLiteral("Locked. Tap to tune any string.")
                                 : QStringLiteral("Tap to tune this string and hear its note."))},
        });
    }
    return buttons;
}

void TunerSheet::tapString(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= strings_.size()) return;
    locked_ = locked_ == index ? std::nullopt : std::optional<int>(index);
    emit changed();
    // Only a new lock asks for the note; a tap that unlocks stays silent.
    if (locked_) emit referenceRequested(strings_[static_cast<std::size_t>(index)]);
}

void TunerSheet::appear() { engine_->start(); }

void TunerSheet::disappear() { engine_->stop(); }

QVariantList TunerSheet::stringsForViews() const {
    QVariantList list;
    for (int note : strings_) list.append(note);
    return list;
}

void TunerSheet::setStringsFromViews(const QVariantList& strings) {
    std::vector<int> notes;
    // toInt() yields 0 for an entry that cannot be converted, so the list keeps its length and
    // indices.
    for (const QVariant& value : strings) notes.push_back(value.toInt());
    setStrings(std::move(notes));
}

}  // namespace harmolade
