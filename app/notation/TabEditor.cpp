/*
 * Page messages enter through handle(), which checks the kind of each value before it changes
 * state or calls a callback. Commands leave through send(), which the short operations share and
 * which clears the notice first; key() goes its own way because it needs the page's answer and
 * leaves the notice standing. State changes all end in the private setters, which signal only when
 * a value really differs.
 */
#include "app/notation/TabEditor.h"

#include "app/notation/EditorCommand.h"
#include "app/notation/PageValues.h"
#include "app/shell/Scheduler.h"

namespace harmolade {

const QString& TabEditor::failedChangeNotice() {
    static const QString text = QStringLiteral("That change didn't work, so the tab is as it was.");
    return text;
}

TabEditor::TabEditor(Scheduler& scheduler, QObject* parent) : QObject(parent), scheduler_(scheduler) {}

void TabEditor::reset() {
    setCaret(std::nullopt);
    setCanUndo(false);
    setCanRedo(false);
    setNotice(std::nullopt);
}

// A message whose type is missing or is not text is dropped, and so is a type with no branch here.
void TabEditor::handle(const json::Json& message) {
    const auto type = page::text(page::member(message, "type"));
    if (!type) return;

    if (*type == u"caret") {
        handleCaret(message);
    } else if (*type == u"audition") {
        const auto pitch = page::integer(page::member(message, "pitch"));
        if (pitch && onAudition) onAudition(*pitch);
    } else if (*type == u"playFrom") {
        const auto time = page::number(page::member(message, "time"));
        if (time && onPlayFrom) onPlayFrom(*time);
    } else if (*type == u"stepTo") {
        const auto time = page::number(page::member(message, "time"));
        if (!time || !onStepTo) return;
        // Only the time is required: without readable pitches the step still goes out, with an
        // empty list.
        onStepTo(*time, page::integers(page::member(message, "pitches")).value_or(std::vector<int>{}));
    } else if (*type == u"notice") {
        if (const auto text = page::text(page::member(message, "message"))) showNotice(*text);
    } else if (*type == u"editorError") {
        // Kept until something clears it: the user must see that the change was refused.
        setNotice(failedChangeNotice());
    }
}

void TabEditor::handleCaret(const json::Json& message) {
    // Each caret message replaces all three values. A flag that is left out counts as false, so
    // nothing carries over from the message before.
    setCanUndo(page::boolean(page::member(message, "canUndo")).value_or(false));
    setCanRedo(page::boolean(page::member(message, "canRedo")).value_or(false));
    const json::Json* map = page::member(message, "caret");
    // An absent caret, or one that is not an object, clears the current one.
    setCaret(map && map->is_object() ? Caret::fromPage(*map) : std::nullopt);
}

void TabEditor::showNotice(const QString& text) {
    setNotice(text);
    // Each timer clears only its own text, so a newer notice keeps its full time.
    scheduler_.singleShot(kNoticeLifetime, this, [this, text] {
        if (notice_ == text) setNotice(std::nullopt);
    });
}

void TabEditor::send(const QString& command) {
    // Cleared before the script runs, so a notice that this very command brings about is not
    // wiped.
    setNotice(std::nullopt);
    if (tab_) tab_->run(editorCommand::script(command));
}

void TabEditor::moveToString(int string) { send(editorCommand::moveToString(string)); }

void TabEditor::setFret(int string, int fret) { send(editorCommand::setFret(string, fret)); }

void TabEditor::stepBeat(double tabTime, int count, bool flag) { send(editorCommand::stepBeat(tabTime, count, flag)); }

void TabEditor::key(const QString& escapedKey, bool mod, bool shift, bool alt, bool ctrlOnly,
                    std::function<void(bool handled)> completion) {
    if (!tab_) {
        // Here the completion runs before key() returns, so the caller must be ready for it by
        // then.
        completion(false);
        return;
    }
    const QString script = editorCommand::script(editorCommand::key(escapedKey, mod, shift, alt, ctrlOnly));
    // Answered on the main thread (at once when the page cannot take it). The completion belongs to
    // the caller, which guards its own lifetime.
    tab_->evaluate(script).then([completion = std::move(completion)](const QVariant& answer) {
        // The type is checked because toBool() also converts: a number 1 or the text "x" would
        // count as true. An invalid answer fails the same check and gives false.
        completion(answer.typeId() == QMetaType::Bool && answer.toBool());
    });
}

void TabEditor::setCaret(std::optional<Caret> caret) {
    if (caret_ == caret) return;
    caret_ = std::move(caret);
    emit caretChanged();
}

void TabEditor::setCanUndo(bool value) {
    if (canUndo_ == value) return;
    canUndo_ = value;
    emit canUndoChanged();
}

void TabEditor::setCanRedo(bool value) {
    if (canRedo_ == value) return;
    canRedo_ = value;
    emit canRedoChanged();
}

void TabEditor::setNotice(std::optional<QString> notice) {
    if (notice_ == notice) return;
    // Stored before the signal, so a slot that reads notice() gets the new text.
    notice_ = std::move(notice);
    emit noticeChanged();
}

}  // namespace harmolade
