/*
 * Routes a song screen's key presses and pedal actions to the parts that carry them out, and
 * describes the screen's state to the "Song" menu and the toolbar. A key enters at handleKey(),
 * which may offer it to the note editor first, and goes on to runKeyCommand() and, for some keys
 * with Ctrl, runCommandKey(). In the other direction, change signals from the player, the tab and
 * other parts end in republish(). That refreshes the toolbar and, between songAppeared() and
 * songDisappeared(), also announces a new record, which songCommands() builds when it is read.
 */
#include "app/song/commands/SongCommandsModel.h"

#include <algorithm>
#include <array>

#include "app/input/KeyboardPresence.h"
#include "app/input/SearchFieldFocus.h"
#include "app/notation/EditorCommand.h"
#include "app/notation/TabController.h"
#include "app/notation/TabEditor.h"
#include "app/playback/StemPlayer.h"
#include "app/practice/PracticeTracker.h"
#include "app/song/SongMenu.h"
#include "app/song/SongScreen.h"
#include "app/song/SongSettings.h"
#include "app/song/chordswords/SongChordsWords.h"
#include "app/song/commands/SongCommandsKey.h"
#include "app/song/layout/SongLayout.h"
#include "app/song/practice/SongPractice.h"
#include "app/song/sync/SongSync.h"
#include "app/song/tabs/SongTabs.h"
#include "app/song/transport/SongTransport.h"
#include "shared/MacWording.h"

namespace harmolade {

namespace {

// Keys that keep acting while held.
bool repeats(const QString& key) {
    // The prefix covers the four arrow keys. A key missing from this list acts once per press,
    // however long it is held.
    return key.startsWith(QLatin1String("Arrow")) || key == QLatin1String("+") || key == QLatin1String("=") ||
           key == QLatin1String("-") || key == QLatin1String("_");
}

// Keys with Ctrl held that the page's note editor may take while notes are being fixed.
bool noteEditorTakes(const QString& lower) {
    // The names are in lower case because the caller lowers the key first. A Ctrl key missing
    // here, such as Ctrl+B, skips the editor and goes straight to the screen's own table.
    static const std::array<QLatin1String, 13> keys{
        QLatin1String("z"),          QLatin1String("y"),    QLatin1String("c"),   QLatin1String("v"),
        QLatin1String("x"),          QLatin1String("a"),    QLatin1String("arrowleft"),
        QLatin1String("arrowright"), QLatin1String("home"), QLatin1String("end"), QLatin1String("insert"),
        QLatin1String("+"),          QLatin1String("=")};
    return std::any_of(keys.begin(), keys.end(), [&](QLatin1String k) { return lower == k; });
}

// A row of the menu; it shows the key of the Song menu's entry of the same id.
QVariantMap item(const QString& id, const QString& title, const QString& symbol, bool destructive = false) {
    // The id does double duty: it finds the shortcut here and picks the action in
    // runMoreMenuItem(), so renaming one means changing both places.
    return {{"kind", "item"},          {"id", id},
            {"title", title},          {"symbol", symbol},
            {"destructive", destructive}, {"shortcut", SongMenu::shortcutOf(id)}};
}

QVariantMap section(const QString& title = {}) { return {{"kind", "section"}, {"title", title}}; }

// A part's menu entries (SongMenuItem.h, as views get them) as More-menu rows: buttons, toggles and
// choices become items whose id is `prefix` ":" and their path; pickers and submenus a heading over
// their entries; labels stay labels.
void appendPartMenu(QVariantList& rows, const QVariantList& entries, const QString& prefix, const QStringList& path) {
    // The nesting is flattened into one list, but each id keeps the way back to its entry. With
    // the prefix "chords", the first child of the third entry gets the id "chords:2.0", which
    // runMoreMenuItem() turns back into the path 2, 0.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QVariantMap entry = entries[i].toMap();
        const QString kind = entry.value("kind").toString();
        // Labels and headings use up an index too, so the path matches positions in the part's own
        // list and not in the flattened rows.
        const QStringList here = path + QStringList{QString::number(i)};
        const QString title = entry.value("title").toString();
        if (kind == "picker" || kind == "submenu") {
            rows << section(title);
            appendPartMenu(rows, entry.value("children").toList(), prefix, here);
        } else if (kind == "label") {
            rows << QVariantMap{{"kind", "label"}, {"title", title}, {"symbol", entry.value("symbol")}};
        } else {
            QVariantMap row = item(prefix + ":" + here.join('.'), title, entry.value("symbol").toString(),
                                   entry.value("role").toString() == "destructive");
            // Set on plain buttons as well, where a missing "checked" value reads as false.
            row["checked"] = entry.value("checked").toBool();
            rows << row;
        }
    }
}

}  // namespace

// The screen is also the QObject parent, so it deletes this model with itself. followInputs()
// connects to the screen's player, tab, layout, sync, practice and chords parts, so these must
// exist before this constructor runs.
SongCommandsModel::SongCommandsModel(SongScreen& screen)
    : QObject(&screen), screen_(screen), keyboardConnected_(screen.env().keyboard.isConnected()) {
    followInputs();
}

// ---- keys ----

bool SongCommandsModel::handleKey(const SongKey& key) {
    // While the sync editor shows, Space is the one key that gets past this line; others are
    // reported as unused.
    if (screen_.sync()->showingSyncEditor() && key.key != QLatin1String(" ")) return false;
    // A held key that should act once is dropped here. Without Ctrl it still counts as used, so
    // holding L flips the loop a single time; with Ctrl it is reported as unused.
    if (key.isRepeat && !repeats(key.key)) return !key.mod;
    // Reads as: notes are being fixed, and the key either comes without Ctrl or is a Ctrl key the
    // editor may take.
    if (screen_.tab()->isEditingNotes() && !(key.mod && !noteEditorTakes(key.key.toLower()))) {
        screen_.editor()->clearNotice();
        // The editor answers through a callback, which may run when the screen is already gone, so
        // it holds a guarded pointer and its own copy of the key.
        QPointer<SongScreen> guard = screen_.guard();
        screen_.editor()->key(editorCommand::escapedKeyName(key.key), key.mod, key.shift, key.alt, key.ctrlOnly,
                              [guard, key](bool handled) {
                                  // A refused key goes to runKeyCommand() and not back to
                                  // handleKey(), which would offer it to the editor again without
                                  // end.
                                  if (!handled && guard) guard->commands()->runKeyCommand(key);
                              });
        // The key counts as used before the editor's answer is known, so a key that both the
        // editor and the screen refuse is still reported as used.
        return true;
    }
    return runKeyCommand(key);
}

// Goes through handleKey(), so the sync editor and note fixing limit these keys just as they do
// typed ones.
bool SongCommandsModel::pressKey(const QString& key, bool mod, bool shift, bool alt) {
    if (key.isEmpty()) return false;
    SongKey songKey;
    songKey.key = key;
    songKey.mod = mod;
    songKey.shift = shift;
    songKey.alt = alt;
    return handleKey(songKey);
}

// Works in three stages: Space with a modifier, other keys with Ctrl, then plain keys. True means
// the key belongs to the table, even where the current state leaves it without effect.
bool SongCommandsModel::runKeyCommand(const SongKey& key) {
    SongTransport& transport = *screen_.transport();
    SongLayout& layout = *screen_.layout();
    SongSync& sync = *screen_.sync();
    const QString& name = key.key;
    // Letters are compared in lower case, so Shift or Caps Lock makes no difference to them; named
    // keys such as "Escape" are compared as they come.
    const QString lower = name.toLower();
    const bool fixing = screen_.tab()->isEditingNotes();

    // Has to come before the plain keys, where Space without this test would toggle playback
    // whatever modifier is held.
    if (name == QLatin1String(" ") && (key.mod || key.shift)) {
        transport.restartFromTop();
        return true;
    }
    if (key.mod && name != QLatin1String(" ")) {
        if (lower == "=" || lower == "+" || lower == ">") {
            layout.largerText();
        } else if (lower == "-" || lower == "<") {
            layout.smallerText();
        } else if (lower == "0") {
            layout.resetTextSize();
        } else if (lower == "/") {
            setShowingKeys(!showingKeys_);
        } else if (lower == "b") {
            // An environment without a SongCommandsKey ignores the request, yet the key counts as
            // used.
            if (SongCommandsKey* k = key_()) k->requestSidebarToggle();
        } else if (lower == "k") {
            focusSearchField();
        } else {
            // While notes are being fixed, moving by bars and tracks is off, so a Ctrl key the
            // editor refused ends here as unused.
            return fixing ? false : runCommandKey(key);
        }
        return true;
    }

    // Order matters in this chain: the entries above the test of "fixing" also work while notes
    // are being fixed, those below it do not. A new key belongs on the side that suits it.
    if (name == "?") {
        setShowingKeys(!showingKeys_);
    } else if (name == "F11" || lower == "f") {
        layout.toggleFullScreenIfPossible();
    } else if (name == " ") {
        transport.playPause();
    } else if (name == "Escape") {
        return escapeKey();
    } else if (lower == "e") {
        // Full screen is left both when fixing starts and when it stops.
        layout.setFullScreen(false);
        screen_.tabs()->toggleFixingNotes();
    } else if (name == "[" || name == "]") {
        transport.stepSpeed(name == "[" ? -1 : 1);
    } else if (name == "{" || name == "}") {
        transport.stepSemitones(name == "{" ? -1 : 1);
    } else if (fixing) {
        // Stops the keys below, such as those for beats, loops and stems, from acting on a press
        // the note editor turned down.
        return false;
    } else if (name == "ArrowLeft" || name == "ArrowRight") {
        transport.stepBeat(name == "ArrowLeft" ? -1 : 1, key.alt);
    } else if (name == "ArrowUp" || name == "PageUp") {
        // Going through pedal() adds its checks: with nothing loaded to play, the key has no
        // effect but still counts as used.
        pedal(QStringLiteral("back"));
    } else if (name == "ArrowDown" || name == "PageDown") {
        transport.playPause();
    } else if (name == "Home") {
        transport.jumpToBarStart();
    } else if (name == "F5" || lower == "p") {
        // The practice panel and the navigator exclude each other, so the other one is closed
        // before this one flips. S does the same the other way round.
        layout.setShowingNavigator(false);
        layout.setShowingPractice(!layout.showingPractice());
    } else if (name == "F6" || lower == "s") {
        layout.setShowingPractice(false);
        layout.setShowingNavigator(!layout.showingNavigator());
    } else if (name == "F9" || lower == "l") {
        transport.toggleBarLoop();
    } else if (lower == "t") {
        pedal(QStringLiteral("tricky"));
    } else if (lower == "c") {
        screen_.settings().setCountIn(!screen_.settings().countIn());
    } else if (lower == "k") {
        screen_.settings().setMetronome(!screen_.settings().metronome());
    } else if (lower == "m") {
        // Needs a loaded recording and a mix that is not limited to the original; otherwise the
        // press is used up without effect.
        if (screen_.player()->duration() > 0 && !screen_.playsOriginalOnly()) transport.toggleMutePart();
    } else if (lower == "x") {
        transport.mixButtonTapped();
    } else if (lower == "w") {
        if (sync.showingSyncEditor())
            sync.setShowingSyncEditor(false);
        else if (screen_.hasTabFile())
            sync.lineUpOnWaveform();
    } else if (lower == "y") {
        if (screen_.hasTabFile()) sync.startTapSync();
    } else if (lower.size() == 1 && lower[0] >= '1' && lower[0] <= '6') {
        // The answer is passed on because a digit beyond the last stem is not used.
        return muteOrSoloStem(lower, key.alt);
    } else {
        return false;
    }
    return true;
}

// Undoes one thing per press, in the order of the tests. With full screen on and a loop set, the
// first press leaves full screen and a later one clears the loop. False means there was nothing
// left to undo. While notes are being fixed, the editor gets Escape first and this runs if it
// refuses.
bool SongCommandsModel::escapeKey() {
    SongLayout& layout = *screen_.layout();
    TabController& tab = *screen_.tab();
    if (layout.fullScreen()) {
        layout.setFullScreen(false);
    } else if (tab.syncAudioTime()) {
        tab.setSyncAudioTime(std::nullopt);
    } else if (screen_.songPractice()->trickySuggestion()) {
        screen_.songPractice()->dismissTrickySuggestion();
    } else if (tab.isEditingNotes()) {
        screen_.tabs()->stopFixingNotes();
    } else if (screen_.player()->loop() || tab.selection()) {
        // A loop and a selection in the tab are cleared by the same call, so either one is enough
        // to get here.
        screen_.transport()->clearLoop();
    } else if (layout.showingPractice() || layout.showingNavigator()) {
        layout.setShowingPractice(false);
        layout.setShowingNavigator(false);
    } else {
        return false;
    }
    return true;
}

bool SongCommandsModel::muteOrSoloStem(const QString& lower, bool alt) {
    const auto stems = screen_.mixStemNames();
    // Digits count from one, positions from zero: "3" gives position 2, which a mix of two stems
    // refuses. The text must not be empty, since its first character is read unchecked.
    const auto position = static_cast<std::size_t>(lower[0].unicode() - '1');
    if (position >= stems.size()) return false;
    const QString stem = QString::fromStdString(stems[position]);
    if (alt)
        screen_.transport()->toggleSolo(stem);
    else
        screen_.transport()->toggleMute(stem);
    return true;
}

bool SongCommandsModel::runCommandKey(const SongKey& key) {
    // Ctrl with Shift is left unused, so such combinations never move the position or the track.
    if (key.shift) return false;
    const auto& bars = screen_.practice().bars;
    StemPlayer& player = *screen_.player();
    const QString& name = key.key;
    if (name == "ArrowLeft") {
        pedal(QStringLiteral("back"));
    } else if (name == "ArrowRight") {
        // Bars are timed on the tab's clock, so the player's position is converted before the two
        // are compared.
        const double t = screen_.tabTime(player.currentTime());
        // The margin keeps a position on a bar line from finding that same bar through rounding.
        // With bars at 8 and 10 and t at 7.9995, the bar at 8 is passed over and 10 is found. The
        // first match is the next bar only if the bars are in order of time.
        const auto next = std::find_if(bars.begin(), bars.end(), [t](const PlayedBar& b) { return b.start > t + 0.001; });
        if (next != bars.end()) screen_.transport()->seekToTabTime(next->start);
    } else if (name == "Home") {
        // Without bars, Home goes to the beginning of the recording; with them, to the first bar,
        // which may start later.
        if (bars.empty())
            player.seek(0);
        else
            screen_.transport()->seekToTabTime(bars.front().start);
    } else if (name == "End") {
        // Goes to the start of the last bar, not to the end of the recording.
        if (!bars.empty()) screen_.transport()->seekToTabTime(bars.back().start);
    } else if (name == "ArrowUp" || name == "ArrowDown") {
        const auto& tracks = screen_.tab()->tracks();
        const int shown = screen_.shownTrack();
        const auto current =
            std::find_if(tracks.begin(), tracks.end(), [shown](const TrackInfo& t) { return t.id == shown; });
        // A shown track that is not in the list leaves things as they are. The ends do not wrap:
        // up on the first track and down on the last do nothing.
        if (current != tracks.end()) {
            if (name == "ArrowUp" && current != tracks.begin())
                screen_.setShownTrack(std::prev(current)->id);
            else if (name == "ArrowDown" && std::next(current) != tracks.end())
                screen_.setShownTrack(std::next(current)->id);
        }
    } else {
        return false;
    }
    return true;
}

// ---- pedals ----

void SongCommandsModel::pedal(const QString& action) {
    StemPlayer& player = *screen_.player();
    // One gate for pedals, the keys that call this, and the Song menu's play and tricky actions.
    // The duration test is negated, so a duration that is not a number is turned away as well.
    if (!(player.duration() > 0) || screen_.sync()->showingSyncEditor() || screen_.tab()->isEditingNotes()) return;
    if (action == "playPause") {
        if (player.isPlaying())
            player.pause();
        else
            player.play(true);
    } else if (action == "back") {
        back();
    } else if (action == "tricky") {
        markTricky();
    }
}

void SongCommandsModel::back() {
    StemPlayer& player = *screen_.player();
    // Inside a loop, "back" means the loop's start. The loop is already in the player's time, so
    // it needs no conversion.
    if (const auto& loop = player.loop()) {
        player.seek(loop->lower);
        return;
    }
    const auto& bars = screen_.practice().bars;
    const double t = screen_.tabTime(player.currentTime());
    // Searches from the last bar backwards, so the first bar that does not start after t is the
    // one being played.
    for (auto it = bars.rbegin(); it != bars.rend(); ++it) {
        if (it->start > t) continue;
        // Early in a bar, "back" goes to the bar before, so repeated presses keep moving. For a
        // bar from 8 to 10 the quarter is 0.5: at 8.3 the target is the previous bar, at 8.6 it is
        // 8. The first bar has none before it and goes to its own start.
        const bool firstQuarter = (it->end - it->start) / 4 > t - it->start;
        const auto before = std::next(it);
        const double target = firstQuarter && before != bars.rend() ? before->start : it->start;
        // A bar's start can map to a time before the recording begins, so the result is held at
        // zero or above.
        player.seek(std::max(0.0, screen_.audioTime(target)));
        return;
    }
    // Reached when there are no bars or the position lies before the first one.
    player.seek(0);
}

void SongCommandsModel::markTricky() {
    SongTransport& transport = *screen_.transport();
    // The most explicit choice wins: selected bars first, then the loop, then the bar at the
    // current position.
    if (const auto& selection = screen_.tab()->selection()) {
        screen_.songPractice()->markTricky(selection->first(), selection->last());
        return;
    }
    std::optional<BarRange> range;
    if (const auto& loop = screen_.player()->loop()) range = transport.bars(loop->lower, loop->upper);
    // Also entered when a loop is set but covers no bars. Passing the same time twice asks for the
    // bars at that one moment.
    if (!range) {
        const double now = screen_.player()->currentTime();
        range = transport.bars(now, now);
    }
    // With no bars found at the position either, nothing is marked.
    if (range) screen_.songPractice()->markTricky(range->lower, range->upper);
}

void SongCommandsModel::keyboardDidConnect() { setKeyboardConnected(true); }

// Asks again instead of setting false, because another keyboard may still be connected.
void SongCommandsModel::keyboardDidDisconnect() { setKeyboardConnected(screen_.env().keyboard.isConnected()); }

void SongCommandsModel::setKeyboardConnected(bool connected) {
    // Connecting a second keyboard changes nothing, so views are not told again.
    if (connected == keyboardConnected_) return;
    keyboardConnected_ = connected;
    emit keyboardConnectedChanged();
}

void SongCommandsModel::setShowingKeys(bool showing) {
    // Views can write this property; returning on an equal value keeps a write that changes
    // nothing from being announced.
    if (showing == showingKeys_) return;
    showingKeys_ = showing;
    emit showingKeysChanged();
}

// ---- the Song menu's record ----

SongCommands SongCommandsModel::songCommands() {
    QPointer<SongScreen> guard = screen_.guard();
    // Each action acts on the screen's state when it runs, and does nothing once the screen is gone.
    auto act = [guard](void (*run)(SongScreen&)) {
        // The parameter is a plain function pointer, so a lambda that captures anything does not
        // compile here. That keeps the guard as the one way to the screen; actions that need an
        // argument are written out below with their own guard.
        return [guard, run] {
            if (guard) run(*guard);
        };
    };
    StemPlayer& player = *screen_.player();
    const bool hasTracks = !screen_.tab()->tracks().empty();
    const bool hasTab = screen_.hasTabFile();
    const bool hasChords = screen_.hasChords();
    const auto& modes = screen_.layout()->contentModes();

    // The flags and numbers are a picture of this moment and go stale, so followInputs() has to
    // follow what they are read from.
    SongCommands c;
    c.isPlaying = player.isPlaying();
    // Runs through pedal(), so choosing it from the menu does nothing in the sync editor or while
    // notes are being fixed.
    c.playPause = act([](SongScreen& s) { s.commands()->pedal(QStringLiteral("playPause")); });
    c.press = [guard](const SongKey& key) {
        if (guard) guard->commands()->handleKey(key);
    };
    c.part = SongCommands::partName(screen_.settings().instrumentRaw().toStdString());
    c.isPartMuted = player.muted().count(screen_.partStemName()) > 0;
    c.toggleMutePart = act([](SongScreen& s) { s.transport()->toggleMutePart(); });
    c.isLooping = player.loop().has_value();
    c.toggleLoop = act([](SongScreen& s) { s.transport()->toggleBarLoop(); });
    c.markTricky = act([](SongScreen& s) { s.commands()->pedal(QStringLiteral("tricky")); });
    // A rate of 0.75 becomes 75, and setSpeed below takes its value in the same percent.
    c.speed = SongCommands::speedPercent(player.rate());
    c.setSpeed = [guard](int percent) {
        if (guard) guard->transport()->setSpeed(percent);
    };
    c.semitones = player.semitones();
    c.setSemitones = [guard](int semitones) {
        if (guard) guard->transport()->setSemitones(semitones);
    };
    // Actions not set from here on stay absent, which is what disables their menu items.
    if (hasTracks) {
        c.showSections = act([](SongScreen& s) { s.commands()->toggleNavigator(); });
        c.showPractice = act([](SongScreen& s) { s.commands()->togglePractice(); });
    }
    c.showSpeedTrainer = act([](SongScreen& s) { s.transport()->showSpeedTrainer(); });
    c.showTuner = act([](SongScreen& s) { s.transport()->openTuner(); });
    if (hasTab) {
        c.startSync = act([](SongScreen& s) { s.sync()->startTapSync(); });
        if (!screen_.isVideoOnly()) c.lineUpOnWaveform = act([](SongScreen& s) { s.sync()->lineUpOnWaveform(); });
        c.changeTab = act([](SongScreen& s) { s.tabs()->setChangingTab(true); });
    }
    if (hasTracks) c.fixNotes = act([](SongScreen& s) { s.tabs()->toggleFixingNotes(); });
    c.isFixingNotes = screen_.tab()->isEditingNotes();
    if (hasChords) {
        c.showTab = act([](SongScreen& s) { s.layout()->showContent(SongContentMode::tab); });
        c.showChords = act([](SongScreen& s) { s.layout()->showContent(SongContentMode::chords); });
        // Having chords is not enough for the words: the layout must also list them among its
        // content modes.
        if (std::find(modes.begin(), modes.end(), SongContentMode::words) != modes.end())
            c.showWords = act([](SongScreen& s) { s.layout()->showContent(SongContentMode::words); });
    }
    // The full-screen row in moreMenuItems() uses the same test, so a change to one belongs in
    // both.
    if (!screen_.isVideoOnly() && (hasTracks || screen_.hasChordChart()))
        c.toggleFullScreen = act([](SongScreen& s) { s.layout()->toggleFullScreen(); });
    c.isFullScreen = screen_.layout()->fullScreen();
    return c;
}

// May be null; the callers test it and then publish, clear or request nothing.
SongCommandsKey* SongCommandsModel::key_() const { return screen_.env().commandsKey; }

void SongCommandsModel::songAppeared() {
    // Set before the call, since republish() announces no record while this is false.
    published_ = true;
    republish();
}

void SongCommandsModel::songDisappeared() {
    // Lowered first, so a later change signal cannot publish the record again after it is cleared.
    published_ = false;
    // Clearing also drops a record still waiting to be made, whose function holds a bare pointer
    // to this model. Passing the screen as owner leaves a newer screen's record alone.
    if (SongCommandsKey* k = key_()) k->clear(&screen_);
}

void SongCommandsModel::republish() {
    emit toolbarChanged();
    // The toolbar has been told by now: its items follow the state even when the screen has no
    // published record.
    if (!published_) return;
    // Made when read, or once the changes of this step are in: an opening changes many inputs at once.
    // The screen takes its record back before it goes.
    if (SongCommandsKey* k = key_()) k->publishSoon(&screen_, [this] { return songCommands(); });
}

// Connects the change signals to republish(). Anything new that songCommands() or the toolbar
// getters read needs its signal added here, or the menu and toolbar keep showing the old state.
void SongCommandsModel::followInputs() {
    auto follow = [this](auto* sender, auto signal) {
        connect(sender, signal, this, &SongCommandsModel::republish);
    };
    StemPlayer* player = screen_.player();
    follow(player, &StemPlayer::isPlayingChanged);
    follow(player, &StemPlayer::mutedChanged);
    follow(player, &StemPlayer::stemsChanged);
    follow(player, &StemPlayer::loopChanged);
    follow(player, &StemPlayer::rateChanged);
    follow(player, &StemPlayer::semitonesChanged);
    TabController* tab = screen_.tab();
    follow(tab, &TabController::tracksChanged);
    follow(tab, &TabController::isEditingNotesChanged);
    follow(&screen_, &SongScreen::songChanged);
    follow(&screen_, &SongScreen::hasTabFileChanged);
    follow(&screen_, &SongScreen::hasChordsChanged);
    follow(&screen_, &SongScreen::chordChartChanged);
    follow(&screen_, &SongScreen::isVideoOnlyChanged);
    follow(&screen_, &SongScreen::stemsChanged);
    follow(&screen_.settings(), &SongSettings::instrumentRawChanged);
    follow(screen_.layout(), &SongLayout::fullScreenChanged);
    // From here on the senders serve the toolbar and not the record: undoing a sync change, the
    // title for sections, and the chords' and words' entries.
    follow(screen_.sync(), &SongSync::syncUndoChanged);
    follow(screen_.songPractice(), &SongPractice::spansChanged);
    follow(screen_.chordsWords(), &SongChordsWords::menusChanged);
}

// ---- toolbar ----

bool SongCommandsModel::contentModeItemShown() const { return screen_.hasChords(); }

// The same condition offers showSections and showPractice in the record, so buttons and menu items
// come and go together.
bool SongCommandsModel::trackButtonsShown() const { return !screen_.tab()->tracks().empty(); }

QString SongCommandsModel::sectionsTitle() const {
    return screen_.songPractice()->tabSections().empty() ? QStringLiteral("Tracks") : QStringLiteral("Sections and tracks");
}

// Matches the two main blocks of moreMenuItems(): one needs chords, the other a tab file.
bool SongCommandsModel::moreMenuShown() const { return screen_.hasTabFile() || screen_.hasChords(); }

QVariantList SongCommandsModel::moreMenuItems() const {
    const bool videoOnly = screen_.isVideoOnly();
    const bool hasTracks = !screen_.tab()->tracks().empty();
    QVariantList items;
    // Offered for something to read, tracks or a chord chart, and not for a song that is video
    // only.
    if (!videoOnly && (hasTracks || screen_.hasChordChart()))
        items << item("fullScreen", "Full screen", "arrow.up.left.and.arrow.down.right");
    if (screen_.hasChords()) {
        const SongChordsWords& chordsWords = *screen_.chordsWords();
        items << section("Chords");
        // The menu is read by property name, so a misspelt name gives an empty list and no compile
        // error. The prefix must be one that runMoreMenuItem() knows.
        appendPartMenu(items, chordsWords.property("chordsMenu").toList(), "chords", {});
        if (!videoOnly && chordsWords.wordsSectionShown()) {
            items << section();
            appendPartMenu(items, chordsWords.property("wordsMenu").toList(), "words", {});
        }
    }
    if (screen_.hasTabFile()) {
        items << section();
        if (hasTracks) items << item("fixNotes", "Fix notes", "pencil");
        // Offered when the song has an original tab file name recorded, and marked destructive.
        if (screen_.song().originalTabFileName)
            items << item("undoAllFixes", "Undo all fixes", "arrow.uturn.backward", true);
        items << section("Line up with the recording");
        items << item("tapSync", macWording(QStringLiteral("Sync: tap the note you hear")), "arrow.left.and.right");
        if (!videoOnly) items << item("lineUpOnWaveform", "Line up on the waveform", "waveform");
        if (screen_.sync()->canUndoSyncChange()) items << item("undoSyncChange", "Undo sync change", "arrow.uturn.backward");
        items << section();
        items << item("changeTab", "Change tab", "music.note.list");
    }
    return items;
}

void SongCommandsModel::runMoreMenuItem(const QString& id) {
    const QString prefix = id.section(':', 0, 0);
    if (prefix == "chords" || prefix == "words") {
        QVariantList path;
        // The part after the colon is the path that appendPartMenu() wrote: "words:1.3" gives 1,
        // 3.
        for (const QString& index : id.section(':', 1).split('.')) path << index.toInt();
        if (prefix == "chords")
            screen_.chordsWords()->runChordsMenuItem(path);
        else
            screen_.chordsWords()->runWordsMenuItem(path);
        return;
    }
    // Each plain id from moreMenuItems() needs its branch here; an unknown id does nothing. Full
    // screen is set and not toggled, so choosing the row twice leaves it on.
    if (id == "fullScreen") screen_.layout()->setFullScreen(true);
    else if (id == "fixNotes") screen_.tabs()->toggleFixingNotes();
    else if (id == "undoAllFixes") screen_.tabs()->setConfirmingRevert(true);
    else if (id == "tapSync") screen_.sync()->startTapSync();
    else if (id == "lineUpOnWaveform") screen_.sync()->lineUpOnWaveform();
    else if (id == "undoSyncChange") screen_.sync()->undoSyncChange();
    else if (id == "changeTab") screen_.tabs()->setChangingTab(true);
}

// Closes the practice panel first, so the two panels are not left open together; togglePractice()
// mirrors this.
void SongCommandsModel::toggleNavigator() {
    screen_.layout()->setShowingPractice(false);
    screen_.layout()->setShowingNavigator(!screen_.layout()->showingNavigator());
}

void SongCommandsModel::togglePractice() {
    screen_.layout()->setShowingNavigator(false);
    screen_.layout()->setShowingPractice(!screen_.layout()->showingPractice());
}

// The property is constant, so views do not expect these texts to change. The letters at the ends
// of the help texts repeat keys from runKeyCommand() and have to be changed along with them.
QVariantMap SongCommandsModel::texts() {
    return {{"sectionsHelp", "Sections and tracks  S"},
            {"practice", "Practice"},
            {"practiceHelp", "Practice  P"},
            {"fixNotes", "Fix notes"},
            {"fixNotesHelp", "Fix notes  E"},
            {"more", "More"}};
}

}  // namespace harmolade
