/*
 * Runs one song's tab browser from showing to hand-over. Showing the sheet records the expected
 * tab, then loads the start address; an accepted file comes back through the browser's tabAccepted
 * signal, goes to onTab and ends in dismissed.
 */
#include "app/web/TabBrowserSheet.h"

#include "app/account/Analytics.h"
#include "app/preparation/ArrivingTab.h"
#include "app/shell/Scheduler.h"
#include "app/shell/UrlOpener.h"

namespace harmolade {

// The members initialise in declaration order, so help_ must read song_: the parameter was already
// moved from.
TabBrowserSheet::TabBrowserSheet(Song song, std::optional<QUrl> startURL, TabSite site, Services services,
                                 QObject* parent)
    : QObject(parent),
      song_(std::move(song)),
      startURL_(std::move(startURL)),
      services_(services),
      browser_(new TabBrowser(std::move(site), services.opener, services.analytics, services.scheduler, this)),
      help_(new TabExplainer(song_, [this] { closeHelp(); }, this)) {
    connect(browser_, &TabBrowser::tabAccepted, this, &TabBrowserSheet::handOver);
}

QUrl TabBrowserSheet::startAddress() const {
    // A start address that the browser's rules would not load inside gives way to the search for
    // the song.
    if (startURL_ && browser_->isAllowed(*startURL_)) return *startURL_;
    return tabSearchURL(browser_->site(), song_);
}

void TabBrowserSheet::expectTab() { ArrivingTab::expect(services_.settings, song_.id, services_.scheduler.now()); }

void TabBrowserSheet::appear() {
    expectTab();
    services_.analytics.capture(AnalyticsEvent::tabBrowserOpened);
    browser_->load(startAddress());
}

void TabBrowserSheet::done() { emit dismissed(); }

void TabBrowserSheet::openInBrowser() {
    // Expects the tab again, with the current time, before the page leaves for the desktop's
    // browser.
    expectTab();
    const QUrl shown = browser_->currentUrl();
    services_.opener.open(shown.isEmpty() ? tabSearchURL(browser_->site(), song_) : shown);
}

void TabBrowserSheet::showHelp() { setShowingHelp(true); }

void TabBrowserSheet::closeHelp() { setShowingHelp(false); }

void TabBrowserSheet::setShowingHelp(bool showing) {
    if (showing == showingHelp_) return;
    showingHelp_ = showing;
    emit showingHelpChanged();
}

void TabBrowserSheet::signOut() {
    // The reload waits for the callback, so the page is not fetched while the stored sign-in is
    // still being cleared.
    browser_->signOutOfTabSite([this] { browser_->reload(); });
}

void TabBrowserSheet::handOver(const QString& file, const QUrl& page) {
    services_.analytics.capture(AnalyticsEvent::tabDownloadFinished);
    // onTab may be unset; the sheet closes either way.
    if (onTab) onTab(file, page);
    emit dismissed();
}

}  // namespace harmolade
