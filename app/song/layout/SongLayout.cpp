/*
 * Works out which panels, controls, content layers and text size the song screen shows, and turns
 * the user's choices back into calls on the screen's parts. Signals from those parts and the
 * layout's own setters lead to refresh(), where decide() builds a complete new set of decisions;
 * if it differs from the stored set, it is stored and one decisionsChanged goes out. The getters
 * read the stored set, so they are as fresh as the last refresh(). connectInputs() has to run once
 * after construction, when the screen's parts exist; before that, no signal from them updates the
 * layout.
 */
#include "app/song/layout/SongLayout.h"

#include <algorithm>
#include <utility>

#include "app/account/Analytics.h"
#include "app/notation/FixPanelModel.h"
#include "app/notation/TabController.h"
#include "app/playback/StemPlayer.h"
#include "app/practice/PracticeSheet.h"
#include "app/preparation/SongAnalyzer.h"
#include "app/song/SongScreen.h"
#include "app/song/SongSettings.h"
#include "app/song/chordswords/SongChordsWords.h"
#include "app/song/practice/SongNavigatorSheet.h"
#include "app/song/practice/SongPractice.h"
#include "app/song/sync/SongSync.h"
#include "app/song/tabs/SongTabs.h"
#include "app/song/transport/SongTransport.h"

namespace harmolade {

// The fix panel and the practice sheet are QObject children of the layout, and the layout is a
// child of the screen, so Qt's parent chain deletes all three.
SongLayout::SongLayout(SongScreen& screen)
    : QObject(&screen), screen_(screen), fixPanel_(new FixPanelModel(this)), practiceSheet_(new PracticeSheet(this)) {
    // decide() dereferences the tab and the player, so both must exist by now; sync, practice and
    // chords-and-words are checked for null and may come later.
    decisions_ = decide();
}

SongLayout::~SongLayout() = default;

// The values are read afresh at each input change; nothing here follows the player's clock.
void SongLayout::connectInputs() {
    // Each handler below recomputes everything rather than one field, so a new input to decide()
    // needs just one more connection here. Without it, that value stays stale until some other
    // input changes.
    const auto again = [this] { refresh(); };
    StemPlayer* player = screen_.player();
    TabController* tab = screen_.tab();
    connect(&screen_, &SongScreen::songChanged, this, again);
    connect(&screen_, &SongScreen::contentModeChanged, this, again);
    connect(&screen_, &SongScreen::isVideoOnlyChanged, this, again);
    connect(&screen_, &SongScreen::hasChordsChanged, this, again);
    connect(&screen_, &SongScreen::isPlayingChanged, this, again);
    // The decisions hold whether a chart exists, not the chart itself. Swapping one chart for
    // another can leave them equal, so the chart needs a signal of its own.
    connect(&screen_, &SongScreen::chordChartChanged, this, [this] {
        emit chordChartChanged();
        refresh();
    });
    connect(player, &StemPlayer::durationChanged, this, again);
    connect(player, &StemPlayer::isPlayingChanged, this, again);
    connect(tab, &TabController::isEditingNotesChanged, this, again);
    connect(tab, &TabController::syncAudioTimeChanged, this, again);
    connect(tab, &TabController::selectionChanged, this, again);
    connect(tab, &TabController::tracksChanged, this, again);
    connect(tab, &TabController::errorMessageChanged, this, again);
    // Sync, practice and chords-and-words may be null; their signals are then left unconnected,
    // and decide() copes with the same absence.
    if (SongSync* sync = screen_.sync()) {
        connect(sync, &SongSync::adjustingChanged, this, again);
        connect(sync, &SongSync::showingSyncEditorChanged, this, again);
    }
    if (SongPractice* practice = screen_.songPractice())
        connect(practice, &SongPractice::trickySuggestionChanged, this, again);
    if (SongChordsWords* chordsWords = screen_.chordsWords())
        connect(chordsWords, &SongChordsWords::wordLanguagesChanged, this, again);
    SongSettings* settings = &screen_.settings();
    connect(settings, &SongSettings::chordLaneShownChanged, this, again);
    connect(settings, &SongSettings::tabSizeChanged, this, again);
    connect(settings, &SongSettings::chordSizeChanged, this, again);
    connect(&screen_.env().analyzer, &SongAnalyzer::statusChanged, this, again);

    // The fix panel under the notation while notes are fixed.
    fixPanel_->setEditor(screen_.editor());
    // The callbacks ask the screen for its transport and tabs when they run, not now, so they hold
    // no pointer that could go stale.
    fixPanel_->pluck = [this](int pitch) { screen_.transport()->audition(pitch); };
    fixPanel_->hearSong = [this](double tabTime) { screen_.transport()->playFrom(tabTime); };
    fixPanel_->onDone = [this] { screen_.tabs()->stopFixingNotes(); };
    const auto hearing = [this] { fixPanel_->setCanHearSong(screen_.player()->duration() > 0); };
    connect(player, &StemPlayer::durationChanged, this, hearing);
    // durationChanged reports later changes only, so a recording that is already loaded has to be
    // passed on by hand.
    hearing();

    // The practice sheet of the side panel shows the song and reports its rows' actions.
    practiceSheet_->setSong(screen_.song());
    connect(&screen_, &SongScreen::songChanged, this, [this] { practiceSheet_->setSong(screen_.song()); });
    connect(practiceSheet_, &PracticeSheet::loop, this,
            [this](const TrickySection& section) { screen_.songPractice()->loopTrickySection(section); });
    connect(practiceSheet_, &PracticeSheet::deleteSection, this,
            [this](const TrickySection& section) { screen_.songPractice()->deleteTrickySection(section); });
    connect(practiceSheet_, &PracticeSheet::gotIt, this,
            [this](const TrickySection& section) { screen_.songPractice()->resolveTricky(section.id); });

    // Picks up the parts that did not exist yet when the constructor decided.
    refresh();
}

// ---- the view the user chose ----

void SongLayout::contentModeChanged(SongContentMode mode) {
    // Reported before the checks below, so a view that is not saved still counts.
    screen_.analytics().capture(AnalyticsEvent::songViewChanged,
                                {{"view", std::string(toString(mode))}, {"has_tab", screen_.song().tabFileName.has_value()}});
    if (screen_.song().lastView == mode || screen_.showingFallbackMode()) return;
    // A song gone from the library and a failed save are both let go.
    (void)screen_.updateLibrarySong([mode](Song& s) { s.lastView = mode; });
}

// ---- state ----

void SongLayout::setFullScreen(bool on) {
    // The early return keeps a two-way binding from looping. The flag is set before the signal, so
    // handlers read the new value, though the decisions derived from it follow in refresh().
    if (on == fullScreen_) return;
    fullScreen_ = on;
    emit fullScreenChanged();
    refresh();
}

void SongLayout::setShowingPractice(bool showing) {
    if (showing == showingPractice_) return;
    // sidePanelShown is true while either flag is set, so it is compared before and after. Opening
    // practice while the navigator is open goes from true to true and sends no
    // sidePanelShownChanged.
    const bool shownBefore = sidePanelShown();
    showingPractice_ = showing;
    emit showingPracticeChanged();
    if (sidePanelShown() != shownBefore) emit sidePanelShownChanged();
    refresh();
}

void SongLayout::setShowingNavigator(bool showing) {
    if (showing == showingNavigator_) return;
    const bool shownBefore = sidePanelShown();
    showingNavigator_ = showing;
    // Done before the signals, so the sheet already has its bar and page when the views react.
    if (showing) navigatorShown();
    emit showingNavigatorChanged();
    if (sidePanelShown() != shownBefore) emit sidePanelShownChanged();
    refresh();
}

void SongLayout::setScreenWidth(double width) {
    // NaN is unequal even to itself, so the equality test alone would let it through and signal a
    // change every time.
    if (std::isnan(width) || width == screenWidth_) return;
    screenWidth_ = width;
    emit screenWidthChanged();
    refresh();
}

void SongLayout::setSidePanelShown(bool shown) {
    // Writing true can't say which of the two panels to open, so it is ignored.
    if (shown) return;
    // With both panels open, sidePanelShown stays true after this call and turns false in the
    // next, so its signal goes out once.
    setShowingPractice(false);
    setShowingNavigator(false);
}

// The sheet is built from the screen's state each time it is shown: the bar being played, and its
// first page (the tracks when the tab has no sections).
void SongLayout::navigatorShown() {
    // Without a practice part there is no sheet to fill, but the flag is still set by the caller.
    SongPractice* practice = screen_.songPractice();
    if (!practice) return;
    SongNavigatorSheet* navigator = practice->navigator();
    navigator->setCurrentBar(screen_.transport()->currentBar(screen_.playPosition()));
    navigator->setPage(practice->tabSections().empty() ? SongNavigatorSheet::Page::tracks
                                                        : SongNavigatorSheet::Page::sections);
}

// ---- decisions ----

SongLayout::Decisions SongLayout::decide() const {
    // Starts from the defaults and changes nothing outside d, so a field no branch sets falls back
    // to its default instead of keeping its last value.
    Decisions d;
    const Song& song = screen_.song();
    const bool videoOnly = screen_.isVideoOnly();
    const bool hasChords = screen_.hasChords();
    const SongContentMode mode = screen_.contentMode();
    const TabController& tab = *screen_.tab();
    const double duration = screen_.player()->duration();
    const SongSettings& settings = screen_.settings();

    // Side panel.
    const bool panelPresent = !fullScreen_ && (showingPractice_ || showingNavigator_);
    // Full screen hides the panel but leaves both flags alone, so the panel returns on leaving it.
    if (panelPresent) {
        // A width of 999 floats and 1000 sits beside. With both flags set, practice wins and the
        // navigator shows once practice closes.
        d.sidePanel = screenWidth_ < kNarrowBelow ? SidePanel::floating : SidePanel::beside;
        d.sidePanelContent = showingPractice_ ? SidePanelContent::practice : SidePanelContent::navigator;
    }

    // Controls area.
    const SongSync* sync = screen_.sync();
    // The order is the priority: fixing notes on a video-only song gives the fix panel, not the
    // video controls. A duration of 0 counts as a song not ready to play and gives the preparation
    // status.
    if (fullScreen_)
        d.controlsArea = ControlsArea::none;
    else if (sync && sync->showingSyncEditor())
        d.controlsArea = ControlsArea::syncEditor;
    else if (tab.isEditingNotes())
        d.controlsArea = ControlsArea::fixPanel;
    else if (videoOnly)
        d.controlsArea = ControlsArea::videoControls;
    else if (duration > 0)
        d.controlsArea = ControlsArea::playerPanel;
    else
        d.controlsArea = ControlsArea::preparationStatus;

    // Stays true in full screen, where only the width drops to 0. Otherwise 800 wide gives 400,
    // and 960 or more gives the full 480, as does the infinite width before the first measurement.
    d.videoColumnShown = videoOnly;
    // The video takes at most half of a narrow screen, so the tab beside it stays readable.
    d.videoColumnWidth = videoOnly && !fullScreen_ ? std::min(kVideoColumnWidth, screenWidth_ / 2) : 0;
    // Set before the lane below, which reads it.
    d.hasChordChart = screen_.hasChordChart();
    d.chordLaneShown = hasChords && mode == SongContentMode::tab && settings.chordLaneShown() &&
                       song.tabFileName.has_value() && d.hasChordChart;

    // Content stack.
    // A tab the page couldn't read leaves an empty page: the way to another tab shows instead.
    if (song.tabFileName && tab.errorMessage()) d.tabProblem = *tab.errorMessage();
    // Relies on tabProblem from the line above. An error with an empty message counts as no
    // problem, so the tab stays.
    d.showsTabSources = !song.tabFileName.has_value() || !d.tabProblem.isEmpty();
    d.chordsLayerShown = hasChords && mode == SongContentMode::chords;
    d.wordsLayerShown = hasChords && mode == SongContentMode::words;
    // A song without chords shows neither layer above, whatever the mode, so the tab must stay
    // reachable then.
    d.tabLayerAccessible = !(hasChords && mode != SongContentMode::tab);
    const auto status = screen_.env().analyzer.status(song.id);
    d.chordStatusFailed = status == SongAnalyzer::Status::failed;
    // No advice becomes an empty string, which the views read as none.
    d.chordStatusAdvice = QString::fromStdString(screen_.env().analyzer.failureAdvice(song.id).value_or(""));

    // The one panel over the top of the tab, first match wins.
    const SongPractice* practice = screen_.songPractice();
    // A missing practice part gives an empty optional; the const reference keeps that temporary
    // alive to the end of the function.
    const auto& suggestion = practice ? practice->trickySuggestion() : std::optional<BarRange>{};
    if (tab.isEditingNotes())
        d.overlayPanel = OverlayPanel::none;
    else if (tab.syncAudioTime())
        d.overlayPanel = OverlayPanel::tapSync;
    else if (sync && sync->isAdjusting())
        d.overlayPanel = OverlayPanel::adjustment;
    else if (suggestion)
        d.overlayPanel = OverlayPanel::trickySuggestion;
    else if (tab.selection())
        d.overlayPanel = OverlayPanel::selection;
    // The title and the section are filled in even when another panel wins above, so they don't
    // tell which panel is showing.
    if (suggestion) d.suggestionTitle = barsTitle(*suggestion);
    if (practice && tab.selection()) d.selectionSection = practice->sectionHoldingSelection();

    // Content modes.
    d.contentModes = {SongContentMode::tab, SongContentMode::chords};
    const SongChordsWords* chordsWords = screen_.chordsWords();
    // Words come last and need both a recording and a known language. The title below follows the
    // mode in effect, not this list.
    if (!videoOnly && chordsWords && !chordsWords->wordLanguages().isEmpty())
        d.contentModes.push_back(SongContentMode::words);
    d.contentModeTitle = modeTitle(mode);

    // Text size. The comparisons are written so that a value outside every step disables the same
    // button as the nearest end does.
    d.textSizeIsChords = mode != SongContentMode::tab && hasChords;
    // The chosen setting decides the limits too: 0.8 disables shrinking, 1.0 leaves both buttons
    // enabled and 2.0 disables growing.
    d.textSize = d.textSizeIsChords ? settings.chordSize() : settings.tabSize();
    d.canShrinkText = !(d.textSize <= kSmallestText);
    d.canGrowText = !(d.textSize >= kLargestText);
    d.textSizeText = QString::fromStdString(percentText(d.textSize));

    // Full-screen row.
    d.fullScreenPlayShown = duration > 0;
    d.playing = screen_.player()->isPlaying();
    d.fullScreenModeMenuShown = hasChords;
    return d;
}

// The memberwise comparison drops refreshes that change nothing, so several signals for one event
// cost the views at most the updates that matter. The new set is stored before the signal, because
// handlers read it through the getters.
void SongLayout::refresh() {
    Decisions now = decide();
    if (now == decisions_) return;
    decisions_ = std::move(now);
    emit decisionsChanged();
}

QString SongLayout::selectionSectionId() const {
    return decisions_.selectionSection ? QString::fromStdString(decisions_.selectionSection->id.toString()) : QString();
}

// ---- content modes ----

void SongLayout::showContent(const QString& mode) {
    // Text that names no mode is ignored and the current view stays.
    if (const auto parsed = songContentModeFromString(mode.toStdString())) showContent(*parsed);
}

// Nothing is decided here: the change comes back through the screen's contentModeChanged signal,
// which triggers refresh().
void SongLayout::showContent(SongContentMode mode) { screen_.setContentMode(mode); }

QString SongLayout::modeTitle(SongContentMode mode) {
    switch (mode) {
    case SongContentMode::tab: return QStringLiteral("Tab");
    case SongContentMode::chords: return QStringLiteral("Chords");
    case SongContentMode::words: return QStringLiteral("Words");
    }
    // Reached only by a value outside the enum, which is then treated as the tab.
    return QStringLiteral("Tab");
}

QString SongLayout::modeSymbol(SongContentMode mode) {
    switch (mode) {
    case SongContentMode::tab: return QStringLiteral("music.note.list");
    case SongContentMode::chords: return QStringLiteral("square.grid.3x2");
    case SongContentMode::words: return QStringLiteral("text.quote");
    }
    return QStringLiteral("music.note.list");
}

QStringList SongLayout::contentModesText() const {
    QStringList modes;
    for (const SongContentMode mode : decisions_.contentModes) modes << QString::fromLatin1(toString(mode));
    return modes;
}

// Entries keep the order of contentModes, and the mode text comes from the same toString as there.
QVariantList SongLayout::contentModeEntries() const {
    QVariantList entries;
    for (const SongContentMode mode : decisions_.contentModes)
        entries.append(QVariantMap{{QStringLiteral("mode"), QString::fromLatin1(toString(mode))},
                                   {QStringLiteral("title"), modeTitle(mode)},
                                   {QStringLiteral("symbol"), modeSymbol(mode)}});
    return entries;
}

// ---- text size ----

void SongLayout::setTextSize(double size) {
    // The last decisions say which setting is written, so it is the one whose size the user sees.
    // The size is stored as given; the limits are applied by the two buttons, not here.
    if (decisions_.textSizeIsChords)
        screen_.settings().setChordSize(size);
    else
        screen_.settings().setTabSize(size);
    // Once connected, the setting's signal may have refreshed already, and this call then finds
    // nothing new. Before connectInputs() it is what updates the size.
    refresh();
}

QString SongLayout::textSizeAccessibleName() const {
    return QStringLiteral("Text size ") + decisions_.textSizeText + QStringLiteral(", reset");
}

void SongLayout::smallerText() {
    // The check is repeated here because a call can arrive without going through the disabled
    // button.
    if (decisions_.canShrinkText) setTextSize(textScale(decisions_.textSize, -1));
}

// Resets just the size in effect: in chords mode the tab's size stays as it was.
void SongLayout::resetTextSize() { setTextSize(1.0); }

void SongLayout::largerText() {
    if (decisions_.canGrowText) setTextSize(textScale(decisions_.textSize, 1));
}

// ---- full screen ----

void SongLayout::toggleFullScreen() { setFullScreen(!fullScreen_); }

// The conditions apply in both directions, so this toggle can also decline to leave full screen;
// exitFullScreen() checks nothing.
void SongLayout::toggleFullScreenIfPossible() {
    if (screen_.isVideoOnly()) return;
    // Either a tab track or a chart is enough; it takes both missing to stop here.
    if (screen_.tab()->tracks().empty() && !screen_.hasChordChart()) return;
    toggleFullScreen();
}

void SongLayout::exitFullScreen() { setFullScreen(false); }

void SongLayout::fullScreenPlayPause() {
    StemPlayer* player = screen_.player();
    // Asks the player itself rather than the stored decision, so the choice matches its state at
    // this moment.
    if (player->isPlaying())
        player->pause();
    else
        player->play(true);
}

// Changes no decision here; the outcome arrives through the analyzer's statusChanged signal.
void SongLayout::retryAnalysis() { screen_.env().analyzer.retry(screen_.song().id); }

// ---- for the views ----

QString SongLayout::sidePanelText() const {
    // These names are what the views compare against, so a renamed enum value or string has to
    // change in the views as well.
    switch (decisions_.sidePanel) {
    case SidePanel::none: return QStringLiteral("none");
    case SidePanel::beside: return QStringLiteral("beside");
    case SidePanel::floating: return QStringLiteral("floating");
    }
    return QStringLiteral("none");
}

QString SongLayout::sidePanelContentText() const {
    switch (decisions_.sidePanelContent) {
    // Gives an empty string where the other text getters give "none", as the property promises.
    case SidePanelContent::none: return QString();
    case SidePanelContent::practice: return QStringLiteral("practice");
    case SidePanelContent::navigator: return QStringLiteral("navigator");
    }
    return QString();
}

QString SongLayout::controlsAreaText() const {
    switch (decisions_.controlsArea) {
    case ControlsArea::none: return QStringLiteral("none");
    case ControlsArea::syncEditor: return QStringLiteral("syncEditor");
    case ControlsArea::fixPanel: return QStringLiteral("fixPanel");
    case ControlsArea::videoControls: return QStringLiteral("videoControls");
    case ControlsArea::playerPanel: return QStringLiteral("playerPanel");
    case ControlsArea::preparationStatus: return QStringLiteral("preparationStatus");
    }
    return QStringLiteral("none");
}

QString SongLayout::overlayPanelText() const {
    switch (decisions_.overlayPanel) {
    case OverlayPanel::none: return QStringLiteral("none");
    case OverlayPanel::tapSync: return QStringLiteral("tapSync");
    case OverlayPanel::adjustment: return QStringLiteral("adjustment");
    case OverlayPanel::trickySuggestion: return QStringLiteral("trickySuggestion");
    case OverlayPanel::selection: return QStringLiteral("selection");
    }
    return QStringLiteral("none");
}

// A missing chart becomes an empty one, so views need hasChordChart to tell the two apart.
ChordChart SongLayout::chordChartForViews() const { return screen_.chordChart().value_or(ChordChart{}); }

QString SongLayout::barsTitle(BarRange bars) {
    // Counted from 1 for the user; wide enough that no stored bar number overflows.
    const qint64 first = static_cast<qint64>(bars.lower) + 1;
    // Upper is the last bar itself, not one past it, so both ends get the same +1: 11 to 11 reads
    // "bar 12".
    const qint64 last = static_cast<qint64>(bars.upper) + 1;
    if (first == last) return QStringLiteral("bar %1").arg(first);
    return QStringLiteral("bars %1\u2013%2").arg(first).arg(last);
}

// Views look these up by key, so renaming a key here breaks them without a compile error. The
// videoColumnWidth entry is the fixed maximum of 480, while the property of that name is the width
// in effect.
QVariantMap SongLayout::texts() {
    return {
        {QStringLiteral("smallerText"), QStringLiteral("Smaller text")},
        {QStringLiteral("smallerSymbol"), QStringLiteral("textformat.size.smaller")},
        {QStringLiteral("largerText"), QStringLiteral("Larger text")},
        {QStringLiteral("largerSymbol"), QStringLiteral("textformat.size.larger")},
        {QStringLiteral("modeMenuHint"), QStringLiteral("Choose the tab, the chords or the words.")},
        {QStringLiteral("modePickerTitle"), QStringLiteral("Show")},
        {QStringLiteral("chevronSymbol"), QStringLiteral("chevron.down")},
        {QStringLiteral("exitFullScreen"), QStringLiteral("Exit full screen")},
        {QStringLiteral("exitFullScreenSymbol"), QStringLiteral("arrow.down.right.and.arrow.up.left")},
        {QStringLiteral("sidePanelWidth"), kSidePanelWidth},
        {QStringLiteral("floatingBottomInset"), kFloatingBottomInset},
        {QStringLiteral("syncEditorHeight"), kSyncEditorHeight},
        {QStringLiteral("videoColumnWidth"), kVideoColumnWidth},
    };
}

}  // namespace harmolade
