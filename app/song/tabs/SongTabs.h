#pragma once
// The song's tab on the song screen: where to get a tab (the tab other players use, a search in the
// built-in browser with its explainer the first two times, or a Guitar Pro file of the user's own),
// attaching the tab that arrives, the "Change tab" sheet, fixing notes in the page with the note
// editor's wiring, saving the fixed tab and undoing every fix.
//
// From the open "Change tab" sheet a source action first closes the sheet and acts half a second
// later, so the next sheet or file dialog opens only once the sheet has gone; without the sheet it
// acts at once. Main thread only.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "app/shell/Catalog.h"
#include "app/song/tabs/TabBrowserStart.h"
#include "core/JsonCoding.h"

namespace harmolade {

class SongScreen;
class StemPlayer;
class TabBrowserSheet;
class TabController;
class TabEditor;
class TabExplainer;
class TabSources;

class SongTabs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A song screen makes its tab part.")
    Q_MOC_INCLUDE("app/notation/TabSources.h")
    Q_MOC_INCLUDE("app/web/TabBrowserSheet.h")
    Q_MOC_INCLUDE("app/web/TabExplainer.h")

    // The three sources of a tab, for the notation area of a song without one and the change-tab sheet.
    Q_PROPERTY(harmolade::TabSources* sources READ sources CONSTANT)
    Q_PROPERTY(bool changingTab READ changingTab WRITE setChangingTab NOTIFY changingTabChanged)
    Q_PROPERTY(bool showingTabExplainer READ showingTabExplainer WRITE setShowingTabExplainer
                   NOTIFY showingTabExplainerChanged)
    // The explainer of the present showing; none while it is hidden.
    Q_PROPERTY(harmolade::TabExplainer* explainer READ explainer NOTIFY showingTabExplainerChanged)
    // The browser sheet of the present opening; none while no browser is shown (or none can be made).
    Q_PROPERTY(harmolade::TabBrowserSheet* tabBrowserSheet READ tabBrowserSheet NOTIFY tabBrowserChanged)
    Q_PROPERTY(bool showingTabBrowser READ showingTabBrowser NOTIFY tabBrowserChanged)
    Q_PROPERTY(bool importingTab READ importingTab WRITE setImportingTab NOTIFY importingTabChanged)
    Q_PROPERTY(bool confirmingRevert READ confirmingRevert WRITE setConfirmingRevert NOTIFY confirmingRevertChanged)
    Q_PROPERTY(QStringList guitarProNameFilters READ guitarProNameFilters CONSTANT)
    // The sheets' and the confirmation's fixed texts: "changeTabTitle", "done", "revertTitle",
    // "revertButton", "revertMessage", "cancel".
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    // How long after closing the change-tab sheet a source action acts.
    static constexpr std::chrono::milliseconds kAfterSheetCloses{500};
    // How long after leaving the explainer the browser opens.
    static constexpr std::chrono::milliseconds kAfterExplainer{500};
    // The value of "tab_attached"'s "source" for a picked file.
    static constexpr char kFileSource[] = "file";

    explicit SongTabs(SongScreen& screen);
    ~SongTabs() override;

    // ---- seams the screen calls ----
    // Connects the note editor to the notation controller and the player.
    virtual void wireEditor();
    // The page sent the tab after a note fix.
    virtual void saveEditedTab(const QByteArray& tabFile);
    // Asks which tab page other players of the song use; run when the song opens and whenever it
    // gains or loses its tab file. A newer run, or the song's closing, drops an older answer.
    virtual void loadRecommendedTab();
    virtual void stopFixingNotes();
    // The song went away.
    virtual void songDisappeared();
    // The screen asked the page to draw the song's tab file: whether the page can read it goes to the
    // library, which keeps or lets go the tab it replaced.
    void tabLoadStarted();

    // ---- state ----
    TabSources* sources() const { return sources_; }
    bool changingTab() const { return changingTab_; }
    void setChangingTab(bool changing);
    bool showingTabExplainer() const { return showingTabExplainer_; }
    void setShowingTabExplainer(bool showing);
    TabExplainer* explainer() const { return explainer_; }
    const std::optional<TabBrowserStart>& tabBrowser() const { return tabBrowser_; }
    // Each start makes a new browser sheet; none closes it.
    void setTabBrowser(std::optional<TabBrowserStart> start);
    TabBrowserSheet* tabBrowserSheet() const { return tabBrowserSheet_; }
    bool showingTabBrowser() const { return tabBrowser_.has_value(); }
    Q_INVOKABLE void closeTabBrowser() { setTabBrowser(std::nullopt); }
    const std::optional<Catalog::RecommendedTab>& recommendedTab() const { return recommendedTab_; }
    bool importingTab() const { return importingTab_; }
    void setImportingTab(bool importing);
    bool confirmingRevert() const { return confirmingRevert_; }
    void setConfirmingRevert(bool confirming);
    // Earlier versions of the tab for undoing note fixes, newest last. Nothing keeps versions here
    // yet: the page's editor keeps its own undo while fixing; starting to fix empties the list.
    const std::vector<QByteArray>& noteUndo() const { return noteUndo_; }

    QStringList guitarProNameFilters() const;
    static QVariantMap texts();

    // ---- where a tab comes from ----
    // "Find online": the explainer while the user has gone on from it at most once, else the browser.
    Q_INVOKABLE void findTabOnline();
    // The tab other players use: the browser on its page, never the explainer.
    void openRecommendedTab(const Catalog::RecommendedTab& tab);
    // The held recommended tab, when there is one.
    Q_INVOKABLE void openRecommendedTab();
    // A Guitar Pro file of the user's own: the file dialog.
    Q_INVOKABLE void pickOwnTab();
    // The actions' steps, at once or once the change-tab sheet has gone.
    void openTabBrowserOrExplainer();
    void browseTab(const QUrl& page);
    void showTabImporter();
    // The explainer's "Find online": counts the explainer as seen, closes it, and opens the browser
    // half a second later.
    Q_INVOKABLE void continueFromTabExplainer();
    // The browser on the site's search for the song.
    void openTabBrowser();

    // ---- a tab arrives ----
    // The browser of `start` downloaded this file from this page (empty when unknown): attached with
    // the source "recommended" when the browser opened on a page, else "ug_browser"; the download is
    // deleted afterwards in any case.
    void tabDownloaded(const std::filesystem::path& file, const QUrl& pageURL, const TabBrowserStart& start);
    // The file dialog's choice: attached with the source "file" and kept where it is. A file that is
    // not a Guitar Pro tab, a cancelled dialog or a failed attach changes nothing and shows nothing.
    Q_INVOKABLE void tabFilePicked(const QUrl& file);
    // Makes the file the song's tab, reports where it came from, resets what followed the old tab and
    // shows the new one. Silent on failure (a song gone from the library, a file that is not a Guitar
    // Pro tab, a failed copy or save): false, and nothing changed. The file is read and copied on a
    // worker; the future ends on the main thread once the new tab is shown or refused.
    QFuture<bool> attachDownloadedTab(const std::filesystem::path& file, const QString& source,
                                      const std::optional<QUrl>& pageURL);

    // ---- fixing notes ----
    // Pauses, clears the page's selection, and puts the page and its editor into fixing at the tab
    // time of the play position.
    void startFixingNotes();
    // Stops fixing while fixing; otherwise starts it, out of full screen, when the tab has tracks.
    Q_INVOKABLE void toggleFixingNotes();
    // The confirmed "Undo all fixes": fixing ends, and the tab the song had before its first fix
    // comes back and is shown. Silent on failure.
    Q_INVOKABLE void undoAllFixes();

    // ---- the note editor's hooks ----
    // Sounds one MIDI pitch while the player exists.
    void auditionPitch(int pitch);
    // Seeks to a tab time, then sounds each pitch in turn (each interrupts the one before).
    void stepTo(double tabTime, const std::vector<int>& pitches);
    // Hands a message of the page to the note editor while it exists.
    void forwardEditorMessage(const json::Json& message);

    // The library attached a new tab to the screen's song (from this screen, the desktop or a drop):
    // it takes the place of the old one in the open screen. What depended on the old tab goes (its
    // sections, played bars, sync history); the player keeps playing with its speed, pitch, loop and
    // mix.
    void takeNewTab();

signals:
    void changingTabChanged();
    void showingTabExplainerChanged();
    void tabBrowserChanged();
    void recommendedTabChanged();
    void importingTabChanged();
    void confirmingRevertChanged();
    void noteUndoChanged();
    // Fixing notes is about to start: full screen must end first.
    void fullScreenMustEnd();

protected:
    SongScreen& screen_;

private:
    // attachDownloadedTab's last step, on the main thread.
    bool tabAttached(const Result<Song>& attached, const QString& source, const Song& before);
    // Runs `step` at once, or, with the change-tab sheet open, closes the sheet and runs it later.
    void actFromSheet(std::function<void()> step);
    void setRecommendedTab(std::optional<Catalog::RecommendedTab> tab);
    void setNoteUndo(std::vector<QByteArray> versions);

    TabSources* sources_;
    QPointer<StemPlayer> player_;
    QPointer<TabController> tab_;
    QPointer<TabEditor> editor_;

    bool changingTab_ = false;
    bool showingTabExplainer_ = false;
    TabExplainer* explainer_ = nullptr;
    std::optional<TabBrowserStart> tabBrowser_;
    TabBrowserSheet* tabBrowserSheet_ = nullptr;
    std::optional<Catalog::RecommendedTab> recommendedTab_;
    bool importingTab_ = false;
    bool confirmingRevert_ = false;
    std::vector<QByteArray> noteUndo_;
    // The library's count of the song's tab changes when the screen last had the page draw the tab,
    // until the page has answered.
    std::optional<int> checkingTab_;
    void tabChecked(bool readable);
    // Counts the recommended-tab runs; an answer of an older run is dropped.
    quint64 recommendedRun_ = 0;
};

}  // namespace harmolade
