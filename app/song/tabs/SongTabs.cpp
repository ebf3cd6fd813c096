/*
 * Brings a Guitar Pro file into an open song, from a web page or from disk, and switches the
 * screen to it. The source actions go through actFromSheet, which may postpone them, and lead to a
 * browser sheet or a file dialog; both hand their file to attachDownloadedTab. That tests the file
 * on a worker, has the library attach it and reports the outcome. The screen itself is refreshed
 * separately in takeNewTab. Whether the page could draw the tab comes back through tabChecked,
 * which pairs the answer with the change count noted in tabLoadStarted and may show an earlier tab
 * again.
 */
#include "app/song/tabs/SongTabs.h"

#include <system_error>
#include <utility>

#include <QtConcurrent/QtConcurrentRun>

#include "app/account/Analytics.h"
#include "app/account/SuggestedTabs.h"
#include "app/notation/TabController.h"
#include "app/notation/TabEditor.h"
#include "app/notation/TabSources.h"
#include "app/playback/StemPlayer.h"
#include "app/practice/PracticeTracker.h"
#include "app/shell/LongWork.h"
#include "app/shell/Scheduler.h"
#include "app/shell/SongLibrary.h"
#include "app/song/SongScreen.h"
#include "app/song/SongSettings.h"
#include "app/song/practice/SongPractice.h"
#include "app/song/sync/SongSync.h"
#include "app/web/TabBrowserSheet.h"
#include "app/web/TabExplainer.h"
#include "shared/DocumentTypes.h"
#include "shared/GuitarProFile.h"

namespace harmolade {

SongTabs::SongTabs(SongScreen& screen)
    : QObject(&screen),
      screen_(screen),
      sources_(new TabSources(this)),
      player_(screen.player()),
      tab_(screen.tab()),
      editor_(screen.editor()) {
    // Set once by hand, because songChanged only tells of later changes.
    sources_->setSong(screen_.song());
    connect(&screen_, &SongScreen::songChanged, this, [this] { sources_->setSong(screen_.song()); });
    connect(sources_, &TabSources::findOnline, this, &SongTabs::findTabOnline);
    connect(sources_, &TabSources::recommendedChosen, this,
            [this](const Catalog::RecommendedTab& tab) { openRecommendedTab(tab); });
    connect(sources_, &TabSources::pickOwn, this, &SongTabs::pickOwnTab);
    if (tab_) {
        connect(tab_, &TabController::tabFailed, this, [this] { tabChecked(false); });
        connect(tab_, &TabController::tabLoaded, this, [this] { tabChecked(true); });
    }
}

SongTabs::~SongTabs() = default;

// ---- state ----

void SongTabs::setChangingTab(bool changing) {
    // Every setter here returns early on an equal value, so a view that writes back what it just
    // read does not set off another signal.
    if (changing == changingTab_) return;
    changingTab_ = changing;
    emit changingTabChanged();
}

void SongTabs::setShowingTabExplainer(bool showing) {
    if (showing == showingTabExplainer_) return;
    showingTabExplainer_ = showing;
    // Each showing explains the song as it is now.
    if (explainer_) explainer_->deleteLater();
    // The explainer's own callback leads back here through continueFromTabExplainer, so the old
    // one is deleted later rather than in the middle of its call. The pointer changes before the
    // signal, so views read the new explainer or none.
    explainer_ = showing ? new TabExplainer(screen_.song(), [this] { continueFromTabExplainer(); }, this) : nullptr;
    emit showingTabExplainerChanged();
}

void SongTabs::setTabBrowser(std::optional<TabBrowserStart> start) {
    if (start == tabBrowser_) return;
    tabBrowser_ = std::move(start);
    // The sheet may be the one handing over a tab right now: it goes once that is done.
    if (tabBrowserSheet_) {
        // Until the event loop deletes it, the old sheet still exists; with its callback and
        // connections cut it can no longer deliver a tab or a dismissal here.
        tabBrowserSheet_->onTab = nullptr;
        tabBrowserSheet_->disconnect(this);
        tabBrowserSheet_->deleteLater();
        tabBrowserSheet_ = nullptr;
    }
    const auto& make = screen_.env().makeTabBrowser;
    if (tabBrowser_ && make) {
        std::unique_ptr<TabBrowserSheet> sheet = make(screen_.song(), tabBrowser_->url);
        tabBrowserSheet_ = sheet.release();
        // The parent takes over ownership from the unique_ptr, which has already released the
        // sheet.
        tabBrowserSheet_->setParent(this);
        sheet.reset();
        // The start is copied into the callback, so a download is judged by the opening that made
        // this sheet, whatever tabBrowser_ holds by then.
        tabBrowserSheet_->onTab = [this, start = *tabBrowser_](const QString& file, const QUrl& page) {
            tabDownloaded(std::filesystem::path(file.toStdString()), page, start);
        };
        // The id ties the dismissal to its own opening: one that belongs to an earlier start
        // leaves the present browser open.
        connect(tabBrowserSheet_, &TabBrowserSheet::dismissed, this, [this, id = tabBrowser_->id] {
            if (tabBrowser_ && tabBrowser_->id == id) closeTabBrowser();
        });
    }
    emit tabBrowserChanged();
}

void SongTabs::setRecommendedTab(std::optional<Catalog::RecommendedTab> tab) {
    if (tab == recommendedTab_) return;
    recommendedTab_ = std::move(tab);
    sources_->setRecommended(recommendedTab_);
    emit recommendedTabChanged();
}

void SongTabs::setImportingTab(bool importing) {
    if (importing == importingTab_) return;
    importingTab_ = importing;
    emit importingTabChanged();
}

void SongTabs::setConfirmingRevert(bool confirming) {
    if (confirming == confirmingRevert_) return;
    confirmingRevert_ = confirming;
    emit confirmingRevertChanged();
}

void SongTabs::setNoteUndo(std::vector<QByteArray> versions) {
    if (versions == noteUndo_) return;
    noteUndo_ = std::move(versions);
    emit noteUndoChanged();
}

// The namespace is needed: the bare name would find this method first, and it would call itself
// without end.
QStringList SongTabs::guitarProNameFilters() const { return harmolade::guitarProNameFilters(); }

QVariantMap SongTabs::texts() {
    return {
        {QStringLiteral("changeTabTitle"), QStringLiteral("Change tab")},
        {QStringLiteral("done"), QStringLiteral("Done")},
        {QStringLiteral("revertTitle"), QStringLiteral("Undo all your fixes to this tab?")},
        {QStringLiteral("revertButton"), QStringLiteral("Undo all fixes")},
        {QStringLiteral("revertMessage"), QStringLiteral("The tab goes back to how it was when you added it.")},
        {QStringLiteral("cancel"), QStringLiteral("Cancel")},
    };
}

// ---- the recommended tab ----

void SongTabs::loadRecommendedTab() {
    // Counted before any early return, so each new call also outdates a request still under way.
    const quint64 run = ++recommendedRun_;
    // The suggestion leaves the store whatever happens next.
    std::optional<Catalog::RecommendedTab> suggested = SuggestedTabs(screen_.env().settings, screen_.scheduler()).take(screen_.song());
    // A recommendation already held stays; neither the suggestion nor the catalog replaces it.
    if (recommendedTab_) return;
    Catalog* catalog = screen_.env().catalog;
    if (!catalog) {
        setRecommendedTab(std::move(suggested));
        return;
    }
    catalog->recommendedTab(screen_.song())
        .then(this, [this, run, suggested = std::move(suggested)](const std::optional<Catalog::RecommendedTab>& found) {
            if (run != recommendedRun_) return;
            // The catalog's answer wins, and the suggestion taken from the store is used only when
            // the catalog found none.
            setRecommendedTab(found ? found : suggested);
        });
}

// Moving the count on is enough to drop a pending answer: a request started as run 3 finds 4 here
// and returns before touching the song's recommendation.
void SongTabs::songDisappeared() { ++recommendedRun_; }

// ---- where a tab comes from ----

void SongTabs::actFromSheet(std::function<void()> step) {
    if (!changingTab_) {
        step();
        return;
    }
    // The sheet is closed before the timer starts, so the wait covers its closing.
    setChangingTab(false);
    screen_.scheduler().singleShot(kAfterSheetCloses, this, std::move(step));
}

void SongTabs::findTabOnline() {
    actFromSheet([this] { openTabBrowserOrExplainer(); });
}

void SongTabs::openRecommendedTab(const Catalog::RecommendedTab& tab) {
    // The address is copied out now, since the step may run half a second later, when the tab
    // referred to could have been replaced.
    const QUrl page(QString::fromStdString(tab.url));
    actFromSheet([this, page] { browseTab(page); });
}

void SongTabs::openRecommendedTab() {
    if (recommendedTab_) openRecommendedTab(*recommendedTab_);
}

void SongTabs::pickOwnTab() {
    actFromSheet([this] { showTabImporter(); });
}

void SongTabs::openTabBrowserOrExplainer() {
    // With a count of 0 or 1 the explainer comes first; going on from it adds one, so after two
    // such passes the search opens the browser directly. Closing the explainer another way leaves
    // the count as it is.
    if (screen_.settings().explainersShown() <= 1)
        setShowingTabExplainer(true);
    else
        openTabBrowser();
}

// A fresh id for each opening lets the dismissal handler tell two openings of the same page apart.
void SongTabs::browseTab(const QUrl& page) { setTabBrowser(TabBrowserStart{Uuid::random(), page}); }

void SongTabs::showTabImporter() { setImportingTab(true); }

void SongTabs::continueFromTabExplainer() {
    SongSettings& settings = screen_.settings();
    settings.setExplainersShown(settings.explainersShown() + 1);
    setShowingTabExplainer(false);
    screen_.scheduler().singleShot(kAfterExplainer, this, [this] { openTabBrowser(); });
}

void SongTabs::openTabBrowser() { setTabBrowser(TabBrowserStart{Uuid::random(), std::nullopt}); }

// ---- a tab arrives ----

void SongTabs::tabDownloaded(const std::filesystem::path& file, const QUrl& pageURL, const TabBrowserStart& start) {
    // Decided by how the browser was opened, not by the page the file came from: a user who
    // wandered from the recommended page to another still counts as "recommended".
    const QString source = start.url ? QStringLiteral("recommended") : QStringLiteral("ug_browser");
    std::optional<QUrl> page;
    if (!pageURL.isEmpty()) page = pageURL;
    // The download goes once the tab was copied in, or refused.
    attachDownloadedTab(file, source, page).then([file](bool) {
        // The error_code overload keeps a failed delete from throwing; the leftover file is simply
        // ignored.
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    });
}

void SongTabs::tabFilePicked(const QUrl& file) {
    // Cleared before the address is checked, so an empty or non-local choice also ends the
    // importing state.
    setImportingTab(false);
    if (!file.isLocalFile()) return;
    attachDownloadedTab(std::filesystem::path(file.toLocalFile().toStdString()), QString::fromLatin1(kFileSource),
                        std::nullopt);
}

QFuture<bool> SongTabs::attachDownloadedTab(const std::filesystem::path& file, const QString& source,
                                            const std::optional<QUrl>& pageURL) {
    SongLibrary& library = screen_.env().library;
    // The library's copy from before the attach is kept for the whole chain: it is what gets
    // attached to, and it later tells whether a tab was replaced, which the screen's song can no
    // longer show once the new tab is in.
    const std::optional<Song> before = library.song(screen_.song().id);
    if (!before) return QtFuture::makeReadyFuture(false);
    std::optional<std::string> sourceURL;
    if (pageURL) sourceURL = pageURL->toString(QUrl::FullyEncoded).toStdString();
    // The browser hands over only Guitar Pro files; a picked file may be anything. A zip is read whole
    // to tell, so the test runs on a worker, as does the attachment's copy.
    return QtConcurrent::run(&longWorkPool(), [file] { return isGuitarPro(file); })
        .then(this,
              [this, file, source, sourceURL, before](bool isTab) -> QFuture<bool> {
                  if (!isTab) return QtFuture::makeReadyFuture(false);
                  return screen_.env()
                      .library.attachTab(file, *before, sourceURL)
                      .then(this, [this, source, before](const Result<Song>& attached) {
                          return tabAttached(attached, source, *before);
                      });
              })
        .unwrap();
}

// Reached only for a file that passed the Guitar Pro test, so a wrong kind of file ends in false
// with no notice, while a failed attach shows the library's message.
bool SongTabs::tabAttached(const Result<Song>& attached, const QString& source, const Song& before) {
    if (!attached) {
        // The song keeps its tab; the notice says why the new one did not take its place.
        screen_.showNote(QString::fromStdString(attached.error().message));
        return false;
    }
    // The screen took the tab in when the library said it was attached (takeNewTab).
    screen_.analytics().capture(AnalyticsEvent::tabAttached, {{"source", source.toStdString()},
                                                              {"replaced", before.tabFileName.has_value()}});
    return true;
}

void SongTabs::takeNewTab() {
    SongLibrary& library = screen_.env().library;
    const std::optional<Song> attached = library.song(screen_.song().id);
    if (!attached) return;
    screen_.replaceSong(*attached);
    // What was learned from the old tab goes: its sections, bars and position, its sync history, and
    // the bars played since the last save, which would otherwise be stored against the new tab.
    PracticeTracker& tracker = screen_.practice();
    tracker.newlyPlayed.clear();
    tracker.sectionLoops.clear();
    screen_.songPractice()->resetForNewTab();
    screen_.sync()->resetForNewTab();

    // Read again after the resets, so the time map below is built from the sync points and offset
    // the library holds now. A song without sync points gets an empty list and its tabOffset
    // alone.
    if (auto reloaded = library.song(screen_.song().id)) screen_.replaceSong(std::move(*reloaded));
    const Song& song = screen_.song();
    tab_->setTimeMap(TabTimeMap(song.syncPoints.value_or(std::vector<SyncPoint>{}), song.tabOffset));
    screen_.loadTabIntoView();
    screen_.setContentMode(SongContentMode::tab);
}

// A later load overwrites the count, so the next answer is reported for the latest change.
void SongTabs::tabLoadStarted() { checkingTab_ = screen_.env().library.tabChange(screen_.song().id); }

void SongTabs::tabChecked(bool readable) {
    if (!checkingTab_) return;
    // Taking the count out makes the first answer the only one: a second signal for the same load
    // finds nothing and returns above.
    const int change = *std::exchange(checkingTab_, std::nullopt);
    SongLibrary& library = screen_.env().library;
    // Copied now, because the notice is shown only after the restored tab has been sent to the
    // page again.
    const QString why = tab_ && tab_->errorMessage() ? *tab_->errorMessage() : QString();
    library.tabChecked(screen_.song().id, change, readable)
        .then(this, [this, &library, why](std::optional<Song> restored) {
            if (restored) {
                // The page refused a tab that replaced a readable one, which the library put back: it is
                // drawn again, and the notice says why the new one is not.
                screen_.replaceSong(std::move(*restored));
                const Song& song = screen_.song();
                if (tab_)
                    tab_->setTimeMap(TabTimeMap(song.syncPoints.value_or(std::vector<SyncPoint>{}), song.tabOffset));
                screen_.loadTabIntoView();
                if (!why.isEmpty()) screen_.showNote(why);
                return;
            }
            auto stored = library.song(screen_.song().id);
            // With nothing restored, the screen's copy is replaced only if the stored original
            // file name differs from its own; otherwise, or when the song has left the library,
            // the screen keeps its song.
            if (stored && stored->originalTabFileName != screen_.song().originalTabFileName)
                screen_.replaceSong(std::move(*stored));
        });
}

}  // namespace harmolade
