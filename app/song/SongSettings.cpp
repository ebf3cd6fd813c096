/*
 * Passes the song screen's settings through to one Settings store and turns the store's general
 * change signal into one signal per property. The getters and setters hold no state: a getter
 * reads the store anew and a setter only writes to it. The constructor registers the followed keys
 * with follow(), which notes the value each one reads as at that moment. From then on a write,
 * whoever made it, comes back through Settings::changed to storedValueChanged(), which compares
 * the value with the noted one and emits the matching signal if they differ.
 */
#include "app/song/SongSettings.h"

#include "app/playback/TrainerSettings.h"
#include "app/practice/Instrument.h"
#include "app/practice/Tutorial.h"
#include "app/song/SongMenu.h"
#include "app/sync/EditSharingSettings.h"
#include "app/words/WordsSettings.h"

namespace harmolade {

// The name is taken from keys::playerInstrument, so both keys address the same stored entry and
// only the default is set here.
const SettingKey<QString> SongSettings::instrument{keys::playerInstrument.name, QStringLiteral("guitar")};

// Registers the keys first and connects to the store last, so followed_ is complete before
// storedValueChanged() can run. A property whose key has no follow() line here would still read
// and write correctly, but its change signal would never fire and QML bindings on it would go
// stale. Nothing is emitted during construction.
SongSettings::SongSettings(Settings& settings, QObject* parent) : QObject(parent), settings_(settings) {
    follow(keys::tabsExplainerShown, &SongSettings::explainersShownChanged);
    follow(keys::playerControlsCollapsed, &SongSettings::controlsCollapsedChanged);
    follow(keys::chordsSimple, &SongSettings::simpleChordsChanged);
    follow(keys::chordsLane, &SongSettings::chordLaneShownChanged);
    follow(keys::sizeTab, &SongSettings::tabSizeChanged);
    follow(keys::sizeChords, &SongSettings::chordSizeChanged);
    follow(keys::wordsAutomatic, &SongSettings::wordsAutomaticChanged);
    follow(keys::wordsSwearWords, &SongSettings::showSwearWordsChanged);
    follow(keys::editsShared, &SongSettings::sharedEditsChanged);
    follow(keys::tutorialStep, &SongSettings::tutorialStepChanged);
    follow(keys::practiceCountIn, &SongSettings::countInChanged);
    follow(keys::practiceMetronome, &SongSettings::metronomeChanged);
    // The trainer keys need the namespace in front: inside this class a plain trainerOn finds the
    // getter of that name, not the key.
    follow(harmolade::trainerOn, &SongSettings::trainerOnChanged);
    follow(harmolade::trainerStart, &SongSettings::trainerStartChanged);
    follow(harmolade::trainerEnd, &SongSettings::trainerEndChanged);
    follow(harmolade::trainerStep, &SongSettings::trainerStepChanged);
    follow(harmolade::trainerEvery, &SongSettings::trainerEveryChanged);
    follow(keys::practiceListenThenPlay, &SongSettings::listenThenPlayChanged);
    // Follows the member key with the "guitar" default, the same one instrumentRaw() reads, so the
    // comparison sees the value that the screen sees.
    follow(instrument, &SongSettings::instrumentRawChanged);
    follow(keys::playerGuitarStyle, &SongSettings::guitarStyleRawChanged);
    connect(&settings_, &Settings::changed, this, &SongSettings::storedValueChanged);
}

template <class T>
void SongSettings::follow(const SettingKey<T>& key, ChangeSignal changed) {
    // The lambda outlives this call inside followed_, so it keeps its own copy of the key. The
    // store is held by reference and has to outlive this object. Wrapping the typed value in a
    // QVariant lets one map hold int, bool, double and text settings alike.
    auto read = [&store = settings_, key] { return QVariant::fromValue(store.value(key)); };
    // The value read here is the baseline for the first comparison. emplace() keeps an entry that
    // already exists, so following the same key name twice would leave the first signal in force.
    followed_.emplace(key.qName(), Followed{read, read(), changed});
}

// Receives the name of the changed key and finds out by reading whether the value differs. For
// example, "chords.simple" reads true while absent: storing false emits simpleChordsChanged, and
// storing false again emits nothing.
void SongSettings::storedValueChanged(const QString& key) {
    const auto found = followed_.find(key);
    // The store also reports keys that this screen does not follow; those end here.
    if (found == followed_.end()) return;
    // A reference, so that the new baseline below lands in the map and not in a copy.
    Followed& followed = found->second;
    QVariant now = followed.read();
    if (now == followed.last) return;  // e.g. the default written out, or a broken value that reads as it
    // The baseline is replaced before the signal goes out. A slot that writes the same key again
    // comes back into this method and has to be compared with the new value, not the old one.
    followed.last = std::move(now);
    // The signal is called through its member pointer; the parentheses are needed because a call
    // binds tighter than ->*.
    emit(this->*followed.changed)();
}

int SongSettings::explainersShown() const { return settings_.value(keys::tabsExplainerShown); }
// Like the other setters, this one emits nothing itself. The signal comes from
// storedValueChanged() once the store reports the write, so a write that changes nothing stays
// silent.
void SongSettings::setExplainersShown(int count) { settings_.setValue(keys::tabsExplainerShown, count); }
bool SongSettings::controlsCollapsed() const { return settings_.value(keys::playerControlsCollapsed); }
void SongSettings::setControlsCollapsed(bool collapsed) { settings_.setValue(keys::playerControlsCollapsed, collapsed); }
bool SongSettings::simpleChords() const { return settings_.value(keys::chordsSimple); }
void SongSettings::setSimpleChords(bool simple) { settings_.setValue(keys::chordsSimple, simple); }
bool SongSettings::chordLaneShown() const { return settings_.value(keys::chordsLane); }
void SongSettings::setChordLaneShown(bool shown) { settings_.setValue(keys::chordsLane, shown); }
double SongSettings::tabSize() const { return settings_.value(keys::sizeTab); }
// The size is passed on as given; this class applies no range to it.
void SongSettings::setTabSize(double size) { settings_.setValue(keys::sizeTab, size); }
double SongSettings::chordSize() const { return settings_.value(keys::sizeChords); }
void SongSettings::setChordSize(double size) { settings_.setValue(keys::sizeChords, size); }
// Three cases matter to the words prompt: empty means not answered yet, "on" means yes, and any
// other text counts as no.
QString SongSettings::wordsAutomatic() const { return settings_.value(keys::wordsAutomatic); }
void SongSettings::setWordsAutomatic(const QString& answer) { settings_.setValue(keys::wordsAutomatic, answer); }
bool SongSettings::showSwearWords() const { return settings_.value(keys::wordsSwearWords); }
void SongSettings::setShowSwearWords(bool show) { settings_.setValue(keys::wordsSwearWords, show); }
// This text is part of the key of the shared-edits fetch, so another answer makes another key.
QString SongSettings::sharedEdits() const { return settings_.value(keys::editsShared); }
void SongSettings::setSharedEdits(const QString& answer) { settings_.setValue(keys::editsShared, answer); }
int SongSettings::tutorialStep() const { return settings_.value(keys::tutorialStep); }
void SongSettings::setTutorialStep(int step) { settings_.setValue(keys::tutorialStep, step); }
bool SongSettings::countIn() const { return settings_.value(keys::practiceCountIn); }
void SongSettings::setCountIn(bool on) { settings_.setValue(keys::practiceCountIn, on); }
bool SongSettings::metronome() const { return settings_.value(keys::practiceMetronome); }
void SongSettings::setMetronome(bool on) { settings_.setValue(keys::practiceMetronome, on); }
bool SongSettings::trainerOn() const { return settings_.value(harmolade::trainerOn); }
void SongSettings::setTrainerOn(bool on) { settings_.setValue(harmolade::trainerOn, on); }
double SongSettings::trainerStart() const { return settings_.value(harmolade::trainerStart); }
void SongSettings::setTrainerStart(double rate) { settings_.setValue(harmolade::trainerStart, rate); }
double SongSettings::trainerEnd() const { return settings_.value(harmolade::trainerEnd); }
void SongSettings::setTrainerEnd(double rate) { settings_.setValue(harmolade::trainerEnd, rate); }
double SongSettings::trainerStep() const { return settings_.value(harmolade::trainerStep); }
void SongSettings::setTrainerStep(double step) { settings_.setValue(harmolade::trainerStep, step); }
int SongSettings::trainerEvery() const { return settings_.value(harmolade::trainerEvery); }
void SongSettings::setTrainerEvery(int loops) { settings_.setValue(harmolade::trainerEvery, loops); }
bool SongSettings::listenThenPlay() const { return settings_.value(keys::practiceListenThenPlay); }
void SongSettings::setListenThenPlay(bool on) { settings_.setValue(keys::practiceListenThenPlay, on); }
// Goes through the member key, so an absent entry gives "guitar" here. partStemName() also falls
// back to guitar for a text that names no instrument.
QString SongSettings::instrumentRaw() const { return settings_.value(instrument); }
void SongSettings::setInstrumentRaw(const QString& raw) { settings_.setValue(instrument, raw); }
QString SongSettings::guitarStyleRaw() const { return settings_.value(keys::playerGuitarStyle); }
void SongSettings::setGuitarStyleRaw(const QString& raw) { settings_.setValue(keys::playerGuitarStyle, raw); }

}  // namespace harmolade
