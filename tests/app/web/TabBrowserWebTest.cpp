// The tab browser with real pages in a real web view on Xvfb: pages come from the fake server on
// 127.0.0.1 under names ending in ".localhost", which Chromium resolves to this computer itself.

#include <atomic>
#include <memory>

#include <QDesktopServices>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/preparation/ArrivingTab.h"
#include "app/web/TabBrowserPage.h"
#include "app/web/TabBrowserSheet.h"
#include "app/web/TabSiteProfile.h"
#include "app/shell/Scheduler.h"
#include "shared/AppPaths.h"
#include "shared/GuitarProFile.h"
#include "tests/app/account/RecordingAnalytics.h"
#include "tests/app/shell/RecordingUrlOpener.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
using Reply = FakeHttpServer::Reply;

namespace {

// The first byte is 24, the length of the text after it; the whole is 1 + 24 + 200 = 225 bytes.
// The byte stands in a literal of its own because a hex escape takes in all the hex digits that
// follow, and the F of FICHIER is one.
const QByteArray kGuitarPro = QByteArray("\x18", 1) + "FICHIER GUITAR PRO v5.00" + QByteArray(200, '\0');

// Records what the desktop would have been asked to open, behind Qt's own URL handlers.
class DesktopRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls its handler by method name, so this must stay a slot of a Q_OBJECT
    // class, which is also why the .moc is included at the end.
    void open(const QUrl& url) { opened.append(url); }
};

// The body goes in unescaped, so callers can pass markup and scripts.
QByteArray html(const QByteArray& body) { return "<!doctype html><html><body style=\"margin:0\">" + body + "</body></html>"; }

// The charset matters to pages with text beyond ASCII, such as the "·" in the screenshot page.
Reply page(const QByteArray& body) { return Reply::text(html(body), 200, "text/html; charset=utf-8"); }

// The disposition header makes Chromium download the reply instead of showing it, so the page that
// led to it stays current. The name is put between quotes as it is and must hold no quote itself.
Reply attachment(const QByteArray& bytes, const QByteArray& name) {
    return Reply::text(bytes, 200, "application/octet-stream")
        .withHeader("Content-Disposition", "Attachment; filename=\"" + name + "\"");
}

// Googletest builds a new fixture for each test, so server, settings, recorders and counters start
// afresh. TabSiteProfile::shared() and the tab-downloads folder are not part of it and can carry
// things over from an earlier test in the same process.
class TabBrowserWeb : public ::testing::Test {
protected:
    // Routes are chosen by method and path, not by host, so every ".localhost" name used here gets
    // the same replies. Tests add their own routes on top. A failed assertion here keeps the test
    // body from running.
    void SetUp() override {
        ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
        server.route("GET", "/search.php", page("<p>Results</p>"));
        server.route("GET", "/tab/band/song", page("<h1>Song</h1><a id=\"dl\" href=\"/download/good\">Download</a>"));
        server.route("GET", "/tab/plain", page("<h1>Song</h1><p>No button here</p>"));
        server.route("GET", "/report", Reply::text("ok"));
        server.route("GET", "/download/good", attachment(kGuitarPro, "Song.GP5"));
        server.route("GET", "/download/bad", attachment("just words, not a tab", "Song.gp5"));
        // Two ways not to finish: this download breaks off and must be reported as failed, while
        // the stalling one stays unfinished, so that a test can look at the browser in the middle
        // of a download.
        server.route("GET", "/download/cut", attachment(kGuitarPro, "Song.gp5").cutAfter(20));
        server.route("GET", "/download/stall", attachment(kGuitarPro, "Song.gp5").stallingAfter(20));
        // A request that gets no answer keeps the page loading until something stops it.
        server.route("GET", "/slow", Reply::silence());
    }

    // There is no slash at the end, so whatever is appended must begin with one.
    QString host(const QString& name) const { return QStringLiteral("http://%1:%2").arg(name).arg(server.port()); }
    QUrl siteUrl(const QString& path) const { return QUrl(host("tabs.tabsite.localhost") + path); }

    // Port 0 stands for the test server's own port. Another port moves only the search page, which
    // is how a test gets a start page that cannot be reached.
    TabSite site(quint16 port = 0) const {
        TabSite made;
        made.primaryDomain = "tabsite.localhost";
        made.secondDomain = "tabsite-mirror.localhost";
        made.label = "tabsite";
        made.searchPage = QUrl(QStringLiteral("http://www.tabsite.localhost:%1/search.php").arg(port ? port : server.port()));
        made.accountHosts = {"accounts.identity.localhost"};
        return made;
    }

    // Without a start address the sheet falls back to the song's search. Each call makes a song
    // with a new random id and overwrites lastSong, so with two sheets lastSong belongs to the
    // second. All sheets of a test share the tabs list and the dismissals count.
    std::unique_ptr<TabBrowserSheet> sheetFor(const std::string& title, std::optional<std::string> artist,
                                              std::optional<QUrl> start = std::nullopt, quint16 port = 0) {
        Song song;
        song.id = Uuid::random();
        song.title = title;
        song.artist = std::move(artist);
        lastSong = song;
        auto sheet = std::make_unique<TabBrowserSheet>(song, std::move(start), site(port),
                                                       TabBrowserSheet::Services{settings, recorded.analytics, opener, scheduler});
        sheet->onTab = [this](const QString& file, const QUrl& from) { tabs.append({file, from}); };
        QObject::connect(sheet.get(), &TabBrowserSheet::dismissed, [this] { ++dismissals; });
        return sheet;
    }

    // Shows the browser's page in a window of its own.
    void show(TabBrowser& browser) {
        // A test may show a second browser. The old page goes first, because its parent item
        // belongs to the window that the next line replaces.
        holder.reset();
        window = std::make_unique<QQuickWindow>();
        window->resize(800, 600);
        holder = std::make_unique<TabBrowserPage>();
        // This sets only the visual parent; the page is still owned by holder.
        holder->setParentItem(window->contentItem());
        holder->setSize({800, 600});
        holder->setBrowser(&browser);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Setting the property loads the address from the application's side. To navigate as the page
    // itself would, tests set location.href through run().
    static void open(TabBrowser& browser, const QUrl& url) { browser.webView()->setProperty("url", url); }
    // Runs `start` and waits until a load has started and ended on `url`.
    static bool loads(TabBrowser& browser, const QUrl& url, const std::function<void()>& start) {
        // The end of a load counts only after its start was seen. Otherwise a late signal from the
        // page before, or a browser already resting on the wanted address, would pass for the new
        // load.
        bool started = false;
        int ended = 0;
        const auto connection = QObject::connect(&browser, &TabBrowser::navigationChanged, [&] {
            if (browser.isLoading())
                started = true;
            else if (started)
                ++ended;
        });
        // The connection is made before this call, so a load that begins at once is not missed.
        start();
        // An end on some other address is not enough: the wait goes on until the browser rests on
        // exactly this one, query included.
        const bool done = waitUntil([&] { return ended > 0 && browser.currentUrl() == url && !browser.isLoading(); });
        // The lambda holds references to the local variables above, so it must be disconnected
        // before they go out of scope.
        QObject::disconnect(connection);
        return done;
    }
    static bool opens(TabBrowser& browser, const QUrl& url) {
        return loads(browser, url, [&] { open(browser, url); });
    }
    // The caller names the address it expects; the sheet itself decides what appear() loads.
    static bool appears(TabBrowserSheet& sheet, const QUrl& url) {
        return loads(*sheet.browser(), url, [&] { sheet.appear(); });
    }
    // The script runs in the page later and its result is not returned, so callers wait for an
    // effect: a request, a message or a navigation.
    static void run(TabBrowser& browser, const QString& script) {
        QMetaObject::invokeMethod(browser.webView(), "runJavaScript", Q_ARG(QString, script));
    }
    static bool shows(TabBrowser& browser, const QUrl& url) {
        return waitUntil([&] { return browser.currentUrl() == url && !browser.isLoading(); });
    }

    // Each match overwrites the one before, so the latest request for the path is returned, or
    // nothing if there was none. The path is compared without its query: "/search.php" also finds
    // "/search.php?value=Band".
    std::optional<FakeHttpServer::Request> request(const QByteArray& path) const {
        std::optional<FakeHttpServer::Request> found;
        for (const auto& r : server.requests())
            if (r.path() == path) found = r;
        return found;
    }
    bool waitForRequest(const QByteArray& path) const {
        return waitUntil([&] { return request(path).has_value(); });
    }

    FakeHttpServer server;
    TemporaryFolder settingsFolder;
    // Members are initialised in the order they are declared: the folder must come before the
    // settings kept in it, and the settings before the analytics that take them.
    Settings settings{QString::fromStdString((settingsFolder.path() / "settings.conf").string())};
    RecordingAnalytics recorded{settings};
    RecordingUrlOpener opener;
    QtScheduler scheduler;
    Song lastSong;
    QList<QPair<QString, QUrl>> tabs;
    int dismissals = 0;
    std::unique_ptr<QQuickWindow> window;
    // Declared after the window so that it is destroyed first, while the content item it sits in
    // still exists.
    std::unique_ptr<TabBrowserPage> holder;
};

TEST_F(TabBrowserWeb, OpensTheSearchForTheSongAndExpectsItsTab) {
    auto sheet = sheetFor("Song (Live)", "Band");
    show(*sheet->browser());
    ASSERT_TRUE(appears(*sheet, sheet->startAddress()));
    // The search value is the artist, then the title without its bracketed part: "Band" and "Song
    // (Live)" become "Band Song", with the space sent as %20.
    EXPECT_EQ(request("/search.php")->target, "/search.php?search_type=title&type=500&value=Band%20Song");
    EXPECT_EQ(settings.value(pendingTabSong), QString::fromStdString(lastSong.id.toString()));
    EXPECT_EQ(ArrivingTab::expectedSongID(settings, scheduler.now()), lastSong.id);
    EXPECT_EQ(recorded.events(), (std::vector<std::string>{"tab_browser_opened"}));
    EXPECT_FALSE(sheet->browser()->canGoBack());

    // Shown again, the sheet keeps the page the user reached.
    ASSERT_TRUE(opens(*sheet->browser(), siteUrl("/tab/plain")));
    EXPECT_TRUE(sheet->browser()->canGoBack());
    EXPECT_FALSE(sheet->browser()->canGoForward());
    sheet->appear();
    // That nothing happens cannot be waited for, so a mistaken reload gets 300 ms in which to show
    // itself.
    spinEvents(std::chrono::milliseconds(300));
    EXPECT_EQ(sheet->browser()->currentUrl(), siteUrl("/tab/plain"));
}

TEST_F(TabBrowserWeb, SearchValuesReachTheSiteUnchanged) {
    auto sheet = sheetFor("C++ Song", "A & B #1");
    show(*sheet->browser());
    sheet->appear();
    ASSERT_TRUE(waitForRequest("/search.php"));
    // Unescaped, the & would end the value, the # would start a fragment and each + could be read
    // as a space. So "A & B #1" and "C++ Song" must arrive with %26, %23 and %2B.
    EXPECT_EQ(request("/search.php")->query(), "search_type=title&type=500&value=A%20%26%20B%20%231%20C%2B%2B%20Song");
}

TEST_F(TabBrowserWeb, StartAddressOnTheSiteOpensItAndAnyOtherOpensTheSearch) {
    auto onSite = sheetFor("Song", "Band", siteUrl("/tab/plain"));
    EXPECT_EQ(onSite->startAddress(), siteUrl("/tab/plain"));
    // The path is the same as in the accepted address, so only the host can make the difference.
    auto outside = sheetFor("Song", "Band", QUrl(host("outside.localhost") + "/tab/plain"));
    EXPECT_EQ(outside->startAddress().path(), "/search.php");
    EXPECT_EQ(outside->startAddress().host(), "www.tabsite.localhost");

    // Before any page loaded, "Open in Browser" opens the song's search.
    outside->openInBrowser();
    EXPECT_EQ(opener.opened, (QList<QUrl>{outside->startAddress()}));
    // Leaving for the desktop's browser also marks the song as the one waiting for a tab. lastSong
    // is the song of the second sheet, the one that was opened.
    EXPECT_EQ(settings.value(pendingTabSong), QString::fromStdString(lastSong.id.toString()));
}

TEST_F(TabBrowserWeb, ASearchOnTheSiteIsFilteredToGuitarProTabs) {
    // Starting on a tab page keeps the count of "/search.php" requests at zero until the searches
    // below.
    auto sheet = sheetFor("Song", "Band", siteUrl("/tab/plain"));
    TabBrowser& browser = *sheet->browser();
    show(browser);
    ASSERT_TRUE(appears(*sheet, siteUrl("/tab/plain")));
    const QUrl search(host("www.tabsite.localhost") + "/search.php?value=Band%20Song");
    // The page asks for the address without a type, and the load must end on the same address with
    // "&type=500" added.
    ASSERT_TRUE(loads(browser, QUrl(search.toString() + "&type=500"), [&] { run(browser, "location.href = '" + search.toString() + "'"); }));
    EXPECT_EQ(request("/search.php")->query(), "value=Band%20Song&type=500");

    // A search that already names a type, here type[]=200, must go through as the page wrote it,
    // with nothing added.
    const QUrl chosen(host("www.tabsite.localhost") + "/search.php?value=Band&type[]=200");
    ASSERT_TRUE(loads(browser, chosen, [&] { run(browser, "location.href = '" + chosen.toString() + "'"); }));
    int searches = 0;
    for (const auto& r : server.requests()) searches += r.path() == "/search.php";
    EXPECT_EQ(searches, 2);  // the unfiltered search never reached the site
}

TEST_F(TabBrowserWeb, AnAcceptedDownloadIsHandedOverOnceAndTheSheetCloses) {
    auto sheet = sheetFor("Song", "Band", siteUrl("/tab/band/song"));
    TabBrowser& browser = *sheet->browser();
    show(browser);
    ASSERT_TRUE(appears(*sheet, siteUrl("/tab/band/song")));
    run(browser, "document.getElementById('dl').click()");

    ASSERT_TRUE(waitUntil([&] { return dismissals > 0; }));
    // Time for a second hand-over or a second dismissal to turn up before they are counted.
    spinEvents(std::chrono::milliseconds(300));
    ASSERT_EQ(tabs.size(), 1);
    EXPECT_EQ(dismissals, 1);
    const std::filesystem::path file = tabs[0].first.toStdString();
    // The tab comes with the page it was downloaded from, not with the address of the file.
    EXPECT_EQ(tabs[0].second, siteUrl("/tab/band/song"));
    EXPECT_EQ(file.filename(), "Song.GP5");
    // The file lies at tab-downloads/<random id>/Song.GP5. A folder for each download lets files
    // of the same name stand side by side.
    EXPECT_EQ(file.parent_path().parent_path(), *paths::privateTemporaryFolder() / "tab-downloads");
    EXPECT_TRUE(Uuid::parse(file.parent_path().filename().string()).has_value());
    EXPECT_TRUE(isGuitarPro(file));
    EXPECT_FALSE(browser.message());
    EXPECT_TRUE(browser.downloads().empty());
    const auto events = recorded.events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "tab_download_finished"), 1);
}

TEST_F(TabBrowserWeb, DownloadsThatAreNoTabOrBrokenOffSayWhy) {
    auto sheet = sheetFor("Song", "Band", siteUrl("/tab/plain"));
    TabBrowser& browser = *sheet->browser();
    show(browser);
    ASSERT_TRUE(appears(*sheet, siteUrl("/tab/plain")));

    run(browser, "location.href = '/download/bad'");
    // The file is named Song.gp5 like a good one, so it is the content that gets it refused.
    ASSERT_TRUE(waitUntil([&] { return browser.message() == "That isn't a Guitar Pro file. Pick a version marked Guitar Pro."; }));
    const std::filesystem::path downloads = *paths::privateTemporaryFolder() / "tab-downloads";
    // The name of the download's own folder is not known here, so each one is looked into; the
    // emptied folder itself may stay. This has to come before the next download, which uses the
    // same file name.
    for (const auto& folder : std::filesystem::directory_iterator(downloads))
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "Song.gp5")) << folder.path();

    run(browser, "location.href = '/download/cut'");
    ASSERT_TRUE(waitUntil([&] { return browser.message() == "The download didn't finish. Try Download again."; }));
    EXPECT_TRUE(tabs.isEmpty());
    EXPECT_EQ(dismissals, 0);
    EXPECT_TRUE(browser.downloads().empty());
}

TEST_F(TabBrowserWeb, APageThatCannotLoadSaysSoAndAStoppedOneSaysNothing) {
    // The search page is put on a port that refuses connections, so this load fails without any
    // answer.
    auto refused = sheetFor("Song", "Band", std::nullopt, FakeHttpServer::refusingUrl().port());
    show(*refused->browser());
    refused->appear();
    ASSERT_TRUE(waitUntil([&] { return refused->browser()->message() == "Couldn't load the page. Check your connection."; }));
    EXPECT_FALSE(refused->browser()->isLoading());

    auto stopped = sheetFor("Song", "Band", siteUrl("/slow"));
    show(*stopped->browser());
    stopped->appear();
    ASSERT_TRUE(waitForRequest("/slow"));
    // The stop below means something only while a load is running, so both the request and the
    // loading state are awaited first.
    ASSERT_TRUE(waitUntil([&] { return stopped->browser()->isLoading(); }));
    QMetaObject::invokeMethod(stopped->browser()->webView(), "stop");
    ASSERT_TRUE(waitUntil([&] { return !stopped->browser()->isLoading(); }));
    spinEvents(std::chrono::milliseconds(300));
    // A load the user stopped must not be reported like the failed one above, even a little later.
    EXPECT_FALSE(stopped->browser()->message());
}

// A search page that never came is said in the page's place, not on a blank page: the failure stays
// said while Chromium shows its own page about it, and "Try again" asks for the page again: once more
// in vain from a server that hangs up, then with the page.
TEST_F(TabBrowserWeb, APageThatNeverCameIsSaidInItsPlaceWithTryAgain) {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    // The server hangs up until the page is there.
    std::atomic<bool> pageThere = false;
    // The flag is atomic because the server may call this handler on a thread other than the
    // test's. Other paths get a 404 and are left out of the count of requests below.
    server.setHandler([&](const FakeHttpServer::Request& request) {
        if (request.path() != "/tab/away") return Reply::text("not found", 404);
        return pageThere ? page("<h1>Harbour Lights</h1>") : Reply::hangingUp();
    });
    auto sheet = sheetFor("Harbour Lights", "The Tidewaters", siteUrl("/tab/away"));
    TabBrowser& browser = *sheet->browser();
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Harmolade.Shell
        import Harmolade.Web
        ThemedWindow {
            id: window
            width: 900; height: 640; visible: true
            property QtObject sheet
            TabBrowserView { anchors.fill: parent; sheet: window.sheet }
        })",
                      QUrl());
    // The sheet is given as an initial property so that it is set before the view's bindings are
    // first used. The test never calls appear(): the first load comes about through the view. The
    // result is null if the QML fails or its root is not a window, and the window, declared after
    // the sheet, is destroyed before it.
    std::unique_ptr<QQuickWindow> sheetWindow(qobject_cast<QQuickWindow*>(
        component.createWithInitialProperties({{"sheet", QVariant::fromValue(static_cast<QObject*>(sheet.get()))}})));
    ASSERT_TRUE(sheetWindow) << component.errorString().toStdString();
    const auto item = [&](const char* name) { return sheetWindow->findChild<QQuickItem*>(name); };
    // The failure must stand in the page's place and not in the banner as well, so a visible
    // banner makes this false.
    const auto failureShown = [&] {
        return browser.pageFailed() && item("pageFailure")->isVisible() &&
               item("pageFailureText")->property("text").toString() == "Couldn't load the page. Check your connection." &&
               item("tryAgain")->isVisible() && !item("banner")->isVisible();
    };

    ASSERT_TRUE(waitUntil(failureShown));
    // Chromium's page about the failure comes after it, and must not take the word away.
    spinEvents(std::chrono::milliseconds(800));
    EXPECT_TRUE(failureShown());
    EXPECT_EQ(browser.message(), "Couldn't load the page. Check your connection.");
    EXPECT_FALSE(browser.isLoading());
    EXPECT_FALSE(saveScreenshot(*sheetWindow, "tab-browser-page-failed").empty());

    // Tried again in vain: asked for once more, and still said.
    const auto asked = [&] {
        int count = 0;
        for (const auto& r : server.requests()) count += r.path() == "/tab/away" ? 1 : 0;
        return count;
    };
    // The count is taken now, not assumed to be one, so the test does not depend on how many
    // requests the first load made.
    const int before = asked();
    QMetaObject::invokeMethod(item("tryAgain"), "clicked");
    // The new request is awaited before the end of loading. Right after the click the browser may
    // not be loading yet, and the next wait would then pass at once.
    ASSERT_TRUE(waitUntil([&] { return asked() > before; }));
    ASSERT_TRUE(waitUntil([&] { return !browser.isLoading(); }));
    spinEvents(std::chrono::milliseconds(500));
    EXPECT_TRUE(failureShown());

    // Tried again once the page is there: the page shows, and the failure's word goes.
    pageThere = true;
    QMetaObject::invokeMethod(item("tryAgain"), "clicked");
    ASSERT_TRUE(waitUntil([&] { return !browser.pageFailed() && browser.currentUrl() == siteUrl("/tab/away") && !browser.isLoading(); }));
    EXPECT_FALSE(item("pageFailure")->isVisible());
    // Only the failure's text is ruled out. The page has no download control, so the hint to
    // scroll down may rightly be there by now.
    EXPECT_FALSE(browser.message().has_value() && *browser.message() == "Couldn't load the page. Check your connection.");
}

TEST_F(TabBrowserWeb, ThePageScriptReportsTheDownloadControl) {
    auto sheet = sheetFor("Song", "Band", siteUrl("/tab/band/song"));
    TabBrowser& browser = *sheet->browser();
    show(browser);
    sheet->appear();
    // The event is sent whether or not the control is there; its "found" property tells which.
    ASSERT_TRUE(waitUntil([&] { return recorded.lastProperties("tab_download_button_found").has_value(); }));
    EXPECT_EQ(recorded.lastProperties("tab_download_button_found")->at("found"), AnalyticsValue(true));
    EXPECT_FALSE(browser.message());

    // Without this, the wait below would be met by the first page's event.
    recorded.sink->clear();
    open(browser, siteUrl("/tab/plain"));
    ASSERT_TRUE(waitUntil([&] { return recorded.lastProperties("tab_download_button_found").has_value(); }));
    EXPECT_EQ(recorded.lastProperties("tab_download_button_found")->at("found"), AnalyticsValue(false));
    EXPECT_EQ(browser.message(), "Scroll down to Download, under the tab");
}

TEST_F(TabBrowserWeb, ARunningDownloadKeepsItsMessageWhenTheControlIsMissing) {
    // The page has no download control and starts a download that stalls, 100 ms after its script
    // runs. The report of the missing control would normally put up the hint to scroll down, and
    // here it meets a download in progress.
    server.route("GET", "/tab/stalls", page("<p>No button</p><script>setTimeout(function () { location.href = '/download/stall' }, 100)</script>"));
    auto sheet = sheetFor("Song", "Band", siteUrl("/tab/stalls"));
    TabBrowser& browser = *sheet->browser();
    show(browser);
    sheet->appear();
    ASSERT_TRUE(waitUntil([&] { return browser.message() == "Downloading the tab…"; }));
    ASSERT_TRUE(waitUntil([&] { return recorded.lastProperties("tab_download_button_found").has_value(); }));
    EXPECT_EQ(recorded.lastProperties("tab_download_button_found")->at("found"), AnalyticsValue(false));
    // Checked again after the report has come in, since that is the moment at which the hint could
    // have replaced it.
    EXPECT_EQ(browser.message(), "Downloading the tab…");
    EXPECT_EQ(browser.downloads().size(), 1U);
    EXPECT_EQ(browser.downloadPage(), siteUrl("/tab/stalls"));
}

TEST_F(TabBrowserWeb, LinksLeaveOnlyAsWebPagesAndTheSiteCannotReachTheApp) {
    DesktopRecorder desktop;
    // Web schemes are taken over too, so a link that went to the desktop directly, past the
    // opener, would be noticed.
    for (const char* scheme : {"mailto", "file", "http", "https"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &desktop, "open");
    const QByteArray outside = (host("outside.localhost") + "/outside").toUtf8();
    // Each link is a block 300 wide and 80 high, at top 0, 100 and 200, so the clicks at x 150 and
    // y 40, 140 and 240 land in the middle of the first, second and third.
    const char* block = "position:absolute;left:0;width:300px;height:80px;display:block;background:#ddd";
    // After 1.5 seconds the script reports what it can see of the application. It uses typeof
    // because that gives "undefined" for a missing name, where reading the name would throw.
    server.route("GET", "/tab/links",
                 page("<a id=\"out\" style=\"" + QByteArray(block) + ";top:0\" href=\"" + outside + "\">outside</a>"
                      "<a id=\"mail\" style=\"" + block + ";top:100px\" href=\"mailto:someone@example.com\">mail</a>"
                      "<a id=\"file\" style=\"" + block + ";top:200px\" href=\"#\" "
                      "onclick=\"window.open('file:///etc/hostname'); return false\">file</a>"
                      "<iframe style=\"position:absolute;top:300px\" src=\"" + (host("outside.localhost") + "/frame").toUtf8() + "\"></iframe>"
                      "<script>setTimeout(function () { fetch('/report?qt=' + typeof qt + '&webkit=' + typeof window.webkit"
                      " + '&channel=' + typeof QWebChannel) }, 1500)</script>"));
    auto sheet = sheetFor("Song", "Band", siteUrl("/tab/links"));
    TabBrowser& browser = *sheet->browser();
    show(browser);
    ASSERT_TRUE(appears(*sheet, siteUrl("/tab/links")));

    ASSERT_TRUE(waitForRequest("/report"));
    EXPECT_EQ(request("/report")->query(), "qt=undefined&webkit=undefined&channel=undefined");
    // A frame inside the page loads from anywhere.
    EXPECT_TRUE(request("/frame"));
    EXPECT_TRUE(opener.opened.isEmpty());

    // A real mouse click through the window, so that the page sees a user's action and not a
    // script's.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(150, 40));
    ASSERT_TRUE(waitUntil([&] { return !opener.opened.isEmpty(); }));
    EXPECT_EQ(opener.opened, (QList<QUrl>{QUrl(QString::fromUtf8(outside))}));

    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(150, 140));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(150, 240));
    spinEvents(std::chrono::milliseconds(1000));
    // Still one: neither the mail link nor the file window reached the opener, and the next check
    // shows that they did not reach the desktop either.
    EXPECT_EQ(opener.opened.size(), 1);
    EXPECT_TRUE(desktop.opened.isEmpty());
    EXPECT_FALSE(request("/outside"));
    EXPECT_EQ(browser.currentUrl(), siteUrl("/tab/links"));
    // The handlers apply to the whole process and point at a local object, so they are removed
    // before it is destroyed.
    for (const char* scheme : {"mailto", "file", "http", "https"}) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

TEST_F(TabBrowserWeb, SigningOutForgetsTheSiteButNotTheIdentityProvider) {
    // The site leaves two traces, a stored item and a cookie, and sign-out has to clear both.
    // Max-Age keeps the cookie for an hour, so it does not expire during the test.
    server.route("GET", "/site/set",
                 page("<script>localStorage.setItem('k', 'v')</script>").withHeader("Set-Cookie", "site=1; Path=/; Max-Age=3600"));
    server.route("GET", "/identity/set", page("<p>Signed in</p>").withHeader("Set-Cookie", "identity=1; Path=/; Max-Age=3600"));
    server.route("GET", "/site/check", page("<script>fetch('/report?stored=' + localStorage.length)</script>"));
    server.route("GET", "/identity/check", page("<p>Check</p>"));
    auto sheet = sheetFor("Song", "Band", siteUrl("/site/set"));
    TabBrowser& browser = *sheet->browser();
    show(browser);
    ASSERT_TRUE(appears(*sheet, siteUrl("/site/set")));
    const QUrl identity(host("accounts.identity.localhost") + "/identity/set");
    ASSERT_TRUE(opens(browser, identity));
    ASSERT_TRUE(opens(browser, siteUrl("/tab/plain")));
    // The profile may learn of new cookies only after the page has loaded, so the test waits until
    // both are known before it signs out.
    ASSERT_TRUE(waitUntil([] {
        int found = 0;
        for (const auto& cookie : TabSiteProfile::shared().cookies())
            if (cookie.name() == "site" || cookie.name() == "identity") ++found;
        return found == 2;
    }));

    // The sheet signs out, then shows the page again without the site's cookie.
    const auto plainLoads = [&] {
        // Kept in order of arrival: the first is the load before sign-out, the second the one that
        // sign-out brings about.
        std::vector<FakeHttpServer::Request> loads;
        for (const auto& r : server.requests())
            if (r.path() == "/tab/plain") loads.push_back(r);
        return loads;
    };
    ASSERT_EQ(plainLoads().size(), 1U);
    EXPECT_TRUE(plainLoads()[0].header("Cookie").value_or("").contains("site=1"));
    sheet->signOut();
    ASSERT_TRUE(waitUntil([&] { return plainLoads().size() == 2; }));
    EXPECT_FALSE(plainLoads()[1].header("Cookie").value_or("").contains("site=1"));

    open(browser, siteUrl("/site/check"));
    ASSERT_TRUE(waitForRequest("/report"));
    // This page has the same origin as "/site/set", so an item that survived would make the report
    // say 1.
    EXPECT_EQ(request("/report")->query(), "stored=0");
    EXPECT_FALSE(request("/site/check")->header("Cookie").value_or("").contains("site=1"));
    open(browser, QUrl(host("accounts.identity.localhost") + "/identity/check"));
    ASSERT_TRUE(waitForRequest("/identity/check"));
    EXPECT_TRUE(request("/identity/check")->header("Cookie").value_or("").contains("identity=1"));
}

// The sheet with a tab page and the browser's banner, and the explainer, for the closing note.
TEST_F(TabBrowserWeb, Screenshots) {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    // A page without a download control, so that the banner with its hint appears in the picture.
    server.route("GET", "/tab/pretty",
                 page("<div style=\"font:16px sans-serif;padding:24px\"><h1>Harbour Lights</h1><p>by The Tidewaters · "
                      "Guitar Pro · 4 tracks</p><pre style=\"font-size:14px\">e|-----0-----|\nB|---1---1---|\n"
                      "G|-2-------2-|</pre></div>"));
    auto sheet = sheetFor("Harbour Lights", "The Tidewaters", siteUrl("/tab/pretty"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Harmolade.Shell
        import Harmolade.Web
        ThemedWindow {
            id: window
            width: 900; height: 640; visible: true
            property QtObject sheet
            TabBrowserView { anchors.fill: parent; sheet: window.sheet }
        })",
                      QUrl());
    std::unique_ptr<QQuickWindow> sheetWindow(qobject_cast<QQuickWindow*>(
        component.createWithInitialProperties({{"sheet", QVariant::fromValue(static_cast<QObject*>(sheet.get()))}})));
    ASSERT_TRUE(sheetWindow) << component.errorString().toStdString();
    ASSERT_TRUE(waitUntil([&] { return sheet->browser()->currentUrl() == siteUrl("/tab/pretty") && !sheet->browser()->isLoading(); }));
    ASSERT_TRUE(waitUntil([&] { return sheet->browser()->message().has_value(); }));
    spinEvents(std::chrono::milliseconds(800));
    EXPECT_FALSE(saveScreenshot(*sheetWindow, "tab-browser-sheet").empty());

    // The view shows the browser's state: one banner with its message, no way back on the first page.
    const auto item = [&](const char* name) { return sheetWindow->findChild<QQuickItem*>(name); };
    // The checks below use the items without testing for null, so a missing name should stop the
    // test here.
    ASSERT_NE(item("bannerText"), nullptr);
    EXPECT_EQ(item("bannerText")->property("text").toString(), "Scroll down to Download, under the tab");
    EXPECT_DOUBLE_EQ(item("banner")->opacity(), 1.0);
    EXPECT_FALSE(item("back")->isEnabled());
    EXPECT_FALSE(item("forward")->isEnabled());
    EXPECT_FALSE(item("loading")->isVisible());
    EXPECT_EQ(item("songTitle")->property("text").toString(), "Harbour Lights");

    sheet->showHelp();
    spinEvents(std::chrono::milliseconds(500));
    EXPECT_FALSE(saveScreenshot(*sheetWindow, "tab-browser-help").empty());
    // Going on to the help page closes the explainer at once, so no wait is needed before the next
    // check.
    sheet->help()->open();
    EXPECT_FALSE(sheet->showingHelp());

    // A new page load takes the banner away; "Done" closes the sheet.
    ASSERT_TRUE(opens(*sheet->browser(), siteUrl("/tab/band/song")));
    EXPECT_FALSE(sheet->browser()->message());
    // The message is already gone, but the banner in the view may take a moment longer to
    // disappear.
    EXPECT_TRUE(waitUntil([&] { return !item("banner")->isVisible(); }));
    EXPECT_TRUE(item("back")->isEnabled());
    QMetaObject::invokeMethod(item("done"), "clicked");
    EXPECT_EQ(dismissals, 1);
}

}  // namespace

#include "TabBrowserWebTest.moc"
