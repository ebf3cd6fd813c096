#pragma once
// The song screen's commands: what each key and foot-pedal action does, the record the "Song" menu
// shows and runs, the toolbar's items and its More menu, and whether a hardware keyboard is connected.
//
// The screen's key monitor hands every key press to handleKey(). While notes are being fixed the page's
// note editor sees a key first; a key it refuses comes back to the screen's own table.

#include <optional>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/input/SongKey.h"
#include "app/input/SongKeyHandler.h"
#include "app/song/commands/SongCommands.h"

namespace harmolade {

class SongCommandsKey;
class SongScreen;

class SongCommandsModel : public QObject, public SongKeyHandler {
    Q_OBJECT
    Q_INTERFACES(harmolade::SongKeyHandler)
    QML_ELEMENT
    QML_UNCREATABLE("A song screen makes its commands.")
    Q_PROPERTY(bool keyboardConnected READ keyboardConnected NOTIFY keyboardConnectedChanged)
    Q_PROPERTY(bool showingKeys READ showingKeys WRITE setShowingKeys NOTIFY showingKeysChanged)
    // The toolbar, rebuilt whenever what it reads changes.
    Q_PROPERTY(bool contentModeItemShown READ contentModeItemShown NOTIFY toolbarChanged)
    Q_PROPERTY(bool trackButtonsShown READ trackButtonsShown NOTIFY toolbarChanged)
    Q_PROPERTY(QString sectionsTitle READ sectionsTitle NOTIFY toolbarChanged)
    Q_PROPERTY(bool moreMenuShown READ moreMenuShown NOTIFY toolbarChanged)
    Q_PROPERTY(QVariantList moreMenuItems READ moreMenuItems NOTIFY toolbarChanged)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    explicit SongCommandsModel(SongScreen& screen);

    // ---- keys ----
    // Every key press of the screen's window: true when the screen used it.
    bool handleKey(const SongKey& key) override;
    // The same for a key the views or the menu hand in (no repeat, no control-only).
    Q_INVOKABLE bool pressKey(const QString& key, bool mod = false, bool shift = false, bool alt = false);
    // The screen's own key table.
    bool runKeyCommand(const SongKey& key);
    // Ctrl held: bars and tracks.
    bool runCommandKey(const SongKey& key);
    // A foot-pedal action: "playPause", "back" or "tricky"; any other name does nothing.
    Q_INVOKABLE virtual void pedal(const QString& action);
    virtual void keyboardDidConnect();
    virtual void keyboardDidDisconnect();

    bool keyboardConnected() const { return keyboardConnected_; }
    bool showingKeys() const { return showingKeys_; }
    void setShowingKeys(bool showing);

    // ---- the Song menu's record ----
    SongCommands songCommands();
    // The screen is shown: its record is published (and kept current) until it closes.
    virtual void songAppeared();
    virtual void songDisappeared();

    // ---- toolbar ----
    bool contentModeItemShown() const;
    bool trackButtonsShown() const;
    QString sectionsTitle() const;
    bool moreMenuShown() const;
    // The More menu below its text-size controls, top to bottom: entries of {kind: "item", id, title,
    // symbol, destructive, checked}, {kind: "label", title, symbol} or {kind: "section", title} (an
    // untitled section is a divider). The chords' and words' entries come from their part.
    QVariantList moreMenuItems() const;
    // Runs a More-menu entry by its id.
    Q_INVOKABLE void runMoreMenuItem(const QString& id);
    Q_INVOKABLE void toggleNavigator();
    Q_INVOKABLE void togglePractice();
    static QVariantMap texts();

signals:
    void keyboardConnectedChanged();
    void showingKeysChanged();
    void toolbarChanged();

protected:
    void setKeyboardConnected(bool connected);

    SongScreen& screen_;

private:
    bool escapeKey();
    void back();
    void markTricky();
    bool muteOrSoloStem(const QString& lower, bool alt);
    void followInputs();
    void republish();
    SongCommandsKey* key_() const;

    bool keyboardConnected_;
    bool showingKeys_ = false;
    bool published_ = false;
};

}  // namespace harmolade
