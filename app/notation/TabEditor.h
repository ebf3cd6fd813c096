#pragma once
// The application's side of the page's note editor: builds every script for the editor object in the
// page (HarmoladeEditor) and sends it through the notation controller, and turns the page's editor
// messages into state (the caret, whether undo and redo are possible, a short notice for the user)
// and into three callbacks that the song screen fulfils. One per open song screen; main thread only.
//
// Wiring: the song screen calls reset(), sets `tab` and the callbacks, and sets the controller's
// onEditorMessage to hand each message to handle() while this editor exists.

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/notation/Caret.h"
#include "app/notation/TabController.h"
#include "core/JsonCoding.h"

namespace harmolade {

class Scheduler;

class TabEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A song screen makes its note editor.")
    Q_PROPERTY(bool hasCaret READ hasCaret NOTIFY caretChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY canUndoChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY canRedoChanged)
    Q_PROPERTY(QString notice READ noticeText NOTIFY noticeChanged)

public:
    // How long a notice from the page stays when nothing replaces or clears it.
    static constexpr std::chrono::milliseconds kNoticeLifetime{5000};
    // Shown, until the next command or key press, when the page could not apply a change.
    static const QString& failedChangeNotice();

    explicit TabEditor(Scheduler& scheduler, QObject* parent = nullptr);

    // ---- published state ----
    const std::optional<Caret>& caret() const { return caret_; }
    bool hasCaret() const { return caret_.has_value(); }
    bool canUndo() const { return canUndo_; }
    bool canRedo() const { return canRedo_; }
    const std::optional<QString>& notice() const { return notice_; }
    QString noticeText() const { return notice_.value_or(QString()); }

    // ---- wiring ----
    // The controller every script goes through; held weakly.
    TabController* tab() const { return tab_; }
    void setTab(TabController* controller) { tab_ = controller; }

    std::function<void(int pitch)> onAudition;
    std::function<void(double tabTime)> onPlayFrom;
    std::function<void(double tabTime, const std::vector<int>& pitches)> onStepTo;

    // ---- operations ----
    // No caret, nothing to undo or redo, no notice.
    void reset();
    // One editor message exactly as the page posted it, "type" included.
    void handle(const json::Json& message);
    // Clears the notice, then runs "HarmoladeEditor." + command through the controller (queued there
    // until the page is ready). Without a controller it only clears the notice.
    void send(const QString& command);
    void moveToString(int string);
    void setFret(int string, int fret);
    void stepBeat(double tabTime, int count, bool flag);
    // Asks the page's editor to handle a key (its name already escaped with
    // editorCommand::escapedKeyName). `completion` gets true only when the page answers the Boolean
    // true; false without a controller, while the page is not ready or shown, or when the script
    // fails. Leaves the notice alone.
    void key(const QString& escapedKey, bool mod, bool shift, bool alt, bool ctrlOnly,
             std::function<void(bool handled)> completion);
    // The song screen clears the notice before it hands the editor a key press.
    void clearNotice() { setNotice(std::nullopt); }

signals:
    void caretChanged();
    void canUndoChanged();
    void canRedoChanged();
    void noticeChanged();

private:
    void handleCaret(const json::Json& message);
    void showNotice(const QString& text);
    void setCaret(std::optional<Caret> caret);
    void setCanUndo(bool value);
    void setCanRedo(bool value);
    void setNotice(std::optional<QString> notice);

    Scheduler& scheduler_;
    std::optional<Caret> caret_;
    bool canUndo_ = false;
    bool canRedo_ = false;
    std::optional<QString> notice_;
    QPointer<TabController> tab_;
};

}  // namespace harmolade
