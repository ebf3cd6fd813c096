// Fixing the tab's notes: the note editor's wiring, starting and stopping fixing, saving what the
// page sends after a fix, and undoing every fix.

#include "app/notation/EditorCommand.h"
#include "app/notation/TabController.h"
#include "app/notation/TabEditor.h"
#include "app/playback/StemPlayer.h"
#include "app/shell/SongLibrary.h"
#include "app/song/SongScreen.h"
#include "app/song/tabs/SongTabs.h"
#include "app/song/transport/SongTransport.h"
#include "core/WholeFile.h"
#include "shared/SongFileNames.h"

namespace harmolade {

namespace {

const QString& couldNotSaveNotice() {
    static const QString text = QStringLiteral("Couldn't save the change.");
    return text;
}

}  // namespace

// ---- the note editor's wiring ----

void SongTabs::wireEditor() {
    if (!editor_ || !tab_) return;
    editor_->reset();
    editor_->setTab(tab_);
    const QPointer<SongTabs> self(this);
    editor_->onAudition = [self](int pitch) {
        if (self) self->auditionPitch(pitch);
    };
    editor_->onPlayFrom = [self](double tabTime) {
        if (self) self->screen_.transport()->playFrom(tabTime);
    };
    editor_->onStepTo = [self](double tabTime, const std::vector<int>& pitches) {
        if (self) self->stepTo(tabTime, pitches);
    };
    tab_->onEditorMessage = [self](const json::Json& message) {
        if (self) self->forwardEditorMessage(message);
    };
}

void SongTabs::auditionPitch(int pitch) {
    if (player_) player_->audition({pitch}, 0);
}

void SongTabs::stepTo(double tabTime, const std::vector<int>& pitches) {
    screen_.transport()->seekToTabTime(tabTime);
    for (const int pitch : pitches) auditionPitch(pitch);
}

void SongTabs::forwardEditorMessage(const json::Json& message) {
    if (editor_) editor_->handle(message);
}

// ---- fixing ----

void SongTabs::startFixingNotes() {
    if (!tab_ || !editor_) return;
    if (player_) player_->pause();
    tab_->select(std::nullopt);
    setNoteUndo({});
    tab_->setEditing(true);
    // The position the user sees: the video's for a video-only song, whose stem player never plays.
    const double tabTime = screen_.tabTime(screen_.playPosition());
    editor_->send(editorCommand::setMode(tabTime));
}

void SongTabs::toggleFixingNotes() {
    if (!tab_) return;
    if (tab_->isEditingNotes()) {
        stopFixingNotes();
        return;
    }
    if (tab_->tracks().empty()) return;
    emit fullScreenMustEnd();
    startFixingNotes();
}

void SongTabs::stopFixingNotes() {
    if (!tab_ || !editor_) return;
    const bool fixed = editor_->canUndo();
    editor_->send(editorCommand::setMode(std::nullopt));
    tab_->setEditing(false);
    // The page has sent each fix as it was made; it is saved already.
    if (fixed) screen_.showNote(QStringLiteral("Saved. Undo all fixes is in the list menu."));
}

// ---- saving and undoing fixes ----

void SongTabs::saveEditedTab(const QByteArray& tabFile) {
    SongLibrary& library = screen_.env().library;
    const std::optional<Song> stored = library.song(screen_.song().id);
    if (!stored) {
        screen_.showNote(couldNotSaveNotice());
        return;
    }
    // The tab is written on a worker; each fix lands after the ones sent before it.
    library.saveFixedTab(tabFile.toStdString(), *stored).then(this, [this](Result<Song> saved) {
        if (!saved) {
            screen_.showNote(couldNotSaveNotice());
            return;
        }
        screen_.replaceSong(std::move(*saved));
    });
}

void SongTabs::undoAllFixes() {
    setConfirmingRevert(false);
    if (tab_) tab_->setEditing(false);
    SongLibrary& library = screen_.env().library;
    library.restoreOriginalTab(screen_.song()).then(this, [this, &library](Result<Song> restored) {
        if (!restored) return;
        if (!restored->tabFileName || !isSafeSongFileName(*restored->tabFileName)) return;
        const auto bytes = readWholeFile(library.folder(restored->id) / *restored->tabFileName);
        if (!bytes) return;
        screen_.replaceSong(std::move(*restored));
        screen_.showTab(QByteArray::fromStdString(*bytes));
        screen_.showNote(QStringLiteral("The tab is back to how it was."));
    });
}

}  // namespace harmolade
