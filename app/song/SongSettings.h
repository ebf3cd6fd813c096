/*
 * Declares the QML face of the song screen's settings and the keys that belong to this screen
 * alone. Each property joins a getter and setter over the shared store with a change signal.
 * Behind them, followed_ maps a key name to a way to read it, the value last seen and the signal
 * to emit. A new setting therefore needs four things that agree: a key, a property with its
 * accessors, a signal, and a follow() call in the constructor.
 */
#pragma once
// The settings the song screen reads and writes, as typed properties over the one Settings store.
// Each reads its default while its key is absent or holds a value of another type (or a number that
// is not finite); each change signal fires only when the value the screen sees really changed, also
// when another window wrote the key.

#include <functional>
#include <map>

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "app/shell/Settings.h"

namespace harmolade {

namespace keys {
// The song screen's own keys.
inline const SettingKey<int> tabsExplainerShown{"tabs.explainerShown", 0};
// The quoted name is what the store is asked for, so a renamed key no longer finds a value saved
// under the old name and reads as its default.
inline const SettingKey<bool> playerControlsCollapsed{"player.controlsCollapsed", false};
// Simple names are the default, so a full name such as Cmaj7 takes a choice in the chords menu.
inline const SettingKey<bool> chordsSimple{"chords.simple", true};
inline const SettingKey<bool> chordsLane{"chords.lane", true};
// A factor where 1.0 is the normal size. The notation page receives 0.9 times it, see
// tabScripts::setScale().
inline const SettingKey<double> sizeTab{"size.tab", 1.0};
inline const SettingKey<double> sizeChords{"size.chords", 1.0};
inline const SettingKey<bool> practiceListenThenPlay{"practice.listenThenPlay", false};
}  // namespace keys

// Holds no copy of a setting for its getters to return; the only values kept are those in
// followed_, and they serve just to tell whether a change is real. Several objects over the same
// store therefore agree, and each emits its own signals.
class SongSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A song screen makes its settings.")
    Q_PROPERTY(int explainersShown READ explainersShown WRITE setExplainersShown NOTIFY explainersShownChanged)
    Q_PROPERTY(bool controlsCollapsed READ controlsCollapsed WRITE setControlsCollapsed NOTIFY controlsCollapsedChanged)
    Q_PROPERTY(bool simpleChords READ simpleChords WRITE setSimpleChords NOTIFY simpleChordsChanged)
    Q_PROPERTY(bool chordLaneShown READ chordLaneShown WRITE setChordLaneShown NOTIFY chordLaneShownChanged)
    Q_PROPERTY(double tabSize READ tabSize WRITE setTabSize NOTIFY tabSizeChanged)
    Q_PROPERTY(double chordSize READ chordSize WRITE setChordSize NOTIFY chordSizeChanged)
    Q_PROPERTY(QString wordsAutomatic READ wordsAutomatic WRITE setWordsAutomatic NOTIFY wordsAutomaticChanged)
    Q_PROPERTY(bool showSwearWords READ showSwearWords WRITE setShowSwearWords NOTIFY showSwearWordsChanged)
    Q_PROPERTY(QString sharedEdits READ sharedEdits WRITE setSharedEdits NOTIFY sharedEditsChanged)
    Q_PROPERTY(int tutorialStep READ tutorialStep WRITE setTutorialStep NOTIFY tutorialStepChanged)
    Q_PROPERTY(bool countIn READ countIn WRITE setCountIn NOTIFY countInChanged)
    Q_PROPERTY(bool metronome READ metronome WRITE setMetronome NOTIFY metronomeChanged)
    Q_PROPERTY(bool trainerOn READ trainerOn WRITE setTrainerOn NOTIFY trainerOnChanged)
    Q_PROPERTY(double trainerStart READ trainerStart WRITE setTrainerStart NOTIFY trainerStartChanged)
    Q_PROPERTY(double trainerEnd READ trainerEnd WRITE setTrainerEnd NOTIFY trainerEndChanged)
    Q_PROPERTY(double trainerStep READ trainerStep WRITE setTrainerStep NOTIFY trainerStepChanged)
    Q_PROPERTY(int trainerEvery READ trainerEvery WRITE setTrainerEvery NOTIFY trainerEveryChanged)
    Q_PROPERTY(bool listenThenPlay READ listenThenPlay WRITE setListenThenPlay NOTIFY listenThenPlayChanged)
    Q_PROPERTY(QString instrumentRaw READ instrumentRaw WRITE setInstrumentRaw NOTIFY instrumentRawChanged)
    Q_PROPERTY(QString guitarStyleRaw READ guitarStyleRaw WRITE setGuitarStyleRaw NOTIFY guitarStyleRawChanged)

public:
    // The song screen reads "player.instrument" as guitar while it is absent (the library window
    // reads it as empty).
    static const SettingKey<QString> instrument;

    // Keeps a reference to the store without owning it, so the store must outlive this object.
    explicit SongSettings(Settings& settings, QObject* parent = nullptr);

    // The store underneath, for readers of a whole family (the speed trainer's plan).
    Settings& store() const { return settings_; }

    // The getters read the store on each call, so a value written elsewhere is seen at once, even
    // before the change signal has arrived.
    int explainersShown() const;
    // The setters write to the store and leave the signal to storedValueChanged(). Emitting here
    // as well would notify QML twice for one change.
    void setExplainersShown(int count);
    bool controlsCollapsed() const;
    void setControlsCollapsed(bool collapsed);
    bool simpleChords() const;
    void setSimpleChords(bool simple);
    bool chordLaneShown() const;
    void setChordLaneShown(bool shown);
    double tabSize() const;
    void setTabSize(double size);
    double chordSize() const;
    void setChordSize(double size);
    // Empty until the user has answered, then "on" or "off" as
    // SongChordsWords::answerAutomaticWords() writes it.
    QString wordsAutomatic() const;
    void setWordsAutomatic(const QString& answer);
    bool showSwearWords() const;
    void setShowSwearWords(bool show);
    // Written as "on" or "off" by SongChordsWords::answerShareQuestion().
    QString sharedEdits() const;
    void setSharedEdits(const QString& answer);
    int tutorialStep() const;
    void setTutorialStep(int step);
    bool countIn() const;
    void setCountIn(bool on);
    bool metronome() const;
    void setMetronome(bool on);
    bool trainerOn() const;
    void setTrainerOn(bool on);
    double trainerStart() const;
    void setTrainerStart(double rate);
    double trainerEnd() const;
    void setTrainerEnd(double rate);
    double trainerStep() const;
    void setTrainerStep(double step);
    int trainerEvery() const;
    void setTrainerEvery(int loops);
    bool listenThenPlay() const;
    void setListenThenPlay(bool on);
    // The stored text as it is, not checked against the known instruments; partStemName() turns it
    // into one.
    QString instrumentRaw() const;
    void setInstrumentRaw(const QString& raw);
    QString guitarStyleRaw() const;
    void setGuitarStyleRaw(const QString& raw);

signals:
    // These signals carry no value; a receiver reads the property again. Their addresses go to
    // follow(), which requires the common signature void(), so a signal with a parameter would not
    // fit ChangeSignal.
    void explainersShownChanged();
    void controlsCollapsedChanged();
    void simpleChordsChanged();
    void chordLaneShownChanged();
    void tabSizeChanged();
    void chordSizeChanged();
    void wordsAutomaticChanged();
    void showSwearWordsChanged();
    void sharedEditsChanged();
    void tutorialStepChanged();
    void countInChanged();
    void metronomeChanged();
    void trainerOnChanged();
    void trainerStartChanged();
    void trainerEndChanged();
    void trainerStepChanged();
    void trainerEveryChanged();
    void listenThenPlayChanged();
    void instrumentRawChanged();
    void guitarStyleRawChanged();

private:
    using ChangeSignal = void (SongSettings::*)();
    // What is kept for one followed key. The type of the setting is hidden inside read, so
    // storedValueChanged() can treat the settings alike.
    struct Followed {
        // Reads the key from the store with its default applied, just as the getter does.
        std::function<QVariant()> read;
        // The value at the last signal, or at construction before the first one. It must be
        // updated before the signal is emitted.
        QVariant last;
        // Points to the signal of the property that shows this key.
        ChangeSignal changed;
    };

    // The template's body is in the .cpp file, so it can be used only there. It must run before
    // the store's signal is connected.
    template <class T>
    void follow(const SettingKey<T>& key, ChangeSignal changed);
    // Connected by member pointer, so it needs no slots section. It is called for changes of keys
    // that are not followed, too.
    void storedValueChanged(const QString& key);

    // Not owned. The read functions in followed_ refer to the same store.
    Settings& settings_;
    // Filled in the constructor and then only looked up, with the key's name as the store reports
    // it. Its entries stay in place, so a reference to one remains good while a signal runs.
    std::map<QString, Followed> followed_;
};

}  // namespace harmolade
