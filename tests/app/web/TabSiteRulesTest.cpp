// The tab site's address rules, the browser's decisions on navigations, new windows, download names and
// page messages, and the explainer's texts: plain functions, no web view.

#include <optional>

#include <QUrlQuery>
#include <gtest/gtest.h>

#include "app/shell/AppConfig.h"
#include "app/shell/Settings.h"
#include "app/web/TabBrowser.h"
#include "app/web/TabExplainer.h"
#include "app/web/TabSite.h"
#include "tests/app/account/RecordingAnalytics.h"
#include "tests/app/shell/ManualScheduler.h"
#include "tests/app/shell/RecordingUrlOpener.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

// Shared by the rule tests below. The two domains cover their subdomains, while the account and
// Facebook lists name exact hosts. The search page sits on the first domain only, which is why a
// search.php on the second one is left alone in FilteredSearchURL.
TabSite exampleSite() {
    TabSite site;
    site.primaryDomain = "tabsite.com";
    site.secondDomain = "tabsite.org";
    site.label = "tabsite";
    site.searchPage = QUrl("https://www.tabsite.com/search.php");
    site.accountHosts = {"accounts.google.com", "appleid.apple.com"};
    site.facebookHosts = {"facebook.com", "www.facebook.com", "m.facebook.com"};
    return site;
}

Song song(const std::string& title, std::optional<std::string> artist) {
    Song made;
    made.title = title;
    made.artist = std::move(artist);
    return made;
}

TEST(TabSearchQuery, CleansTheTitleAndLeadsWithTheArtist) {
    struct Case {
        QString title;
        std::optional<QString> artist;
        QString query;
    };
    // The first " - " in a title splits off its own artist, which wins over the song's artist:
    // "Band - Song - Acoustic" with "Other" gives "Band Song - Acoustic", and the second dash
    // stays. Brackets, a "feat", "ft" or "featuring" tail in either case and anything after a bar
    // are cut. The title is trimmed but the artist is not, and an empty artist adds no leading
    // space.
    const Case cases[] = {
        {"Song (Live) [Remastered]", QString("Band"), "Band Song"},
        {"Band - Song - Acoustic", QString("Other"), "Band Song - Acoustic"},
        {"Band - Song - Acoustic", std::nullopt, "Band Song - Acoustic"},
        {"Song feat. Guest", std::nullopt, "Song"},
        {"Song feat. Guest", QString(""), "Song"},
        {"Song FEATURING Guest", std::nullopt, "Song"},
        {"Song ft Guest", std::nullopt, "Song"},
        {"Song | Official Audio", std::nullopt, "Song"},
        {"Song | Official Audio", QString("Band"), "Band Song"},
        {"  Song\t", QString("Band"), "Band Song"},
        {"Song", QString(" Band "), " Band  Song"},  // the artist is used as it stands
        {"Café (Live)", QString("Björk"), "Björk Café"},
        {"", std::nullopt, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tabSearchQuery(c.title, c.artist), c.query) << c.title.toStdString();
}

TEST(TabSearchURL, CarriesExactlyTheThreeItemsInOrder) {
    const QUrl url = tabSearchURL(exampleSite(), song("Song", "Band"));
    // Compared as one encoded string, so a changed order, an added item or a "+" in place of "%20"
    // fails here.
    EXPECT_EQ(url.toString(QUrl::FullyEncoded),
              "https://www.tabsite.com/search.php?search_type=title&type=500&value=Band%20Song");

    // Characters that mean something in an address reach the site as part of the value.
    const QUrl odd = tabSearchURL(exampleSite(), song("C++ Song", "A & B #1"));
    // Left bare, the "&" would end the value, the "#" would begin a fragment and a "+" may be read
    // as a space by form decoding. The empty fragment below shows that the "#" stayed inside the
    // value.
    EXPECT_TRUE(odd.isValid());
    EXPECT_EQ(odd.query(QUrl::FullyEncoded),
              "search_type=title&type=500&value=A%20%26%20B%20%231%20C%2B%2B%20Song");
    EXPECT_EQ(odd.fragment(), QString());
}

TEST(TabBrowserRules, IsAllowed) {
    const TabSite site = exampleSite();
    // A site domain matches itself and hosts ending in a dot plus the domain, so "a.b.tabsite.org"
    // passes and "nottabsite.com" does not. Account hosts match whole and with any path. Facebook
    // hosts also need a login, cookie or dialog path, where a version such as "v18.0" may come
    // before "dialog" but "va" may not. The about, blob and data addresses here pass without a
    // site host; mailto, file and javascript do not.
    const std::pair<const char*, bool> cases[] = {
        {"https://tabsite.com/", true},
        {"https://www.tabsite.com/search.php", true},
        {"https://tabs.TabSite.com/tab/x", true},
        {"https://tabsite.org/x", true},
        {"https://a.b.tabsite.org/x", true},
        {"https://nottabsite.com/", false},
        {"https://tabsite.com.evil.net/", false},
        {"https://accounts.google.com/anything/at/all", true},
        {"https://mail.google.com/", false},
        {"https://facebook.com/login", true},
        {"https://www.facebook.com/LOGIN.php", true},
        {"https://m.facebook.com/v18.0/dialog/oauth", true},
        {"https://www.facebook.com/v2/dialog/oauth", true},
        {"https://www.facebook.com/dialog/oauth", true},
        {"https://www.facebook.com/cookie/consent", true},
        {"https://www.facebook.com/somebody", false},
        {"https://www.facebook.com/va/dialog/oauth", false},
        {"https://business.facebook.com/login", false},
        {"about:blank", true},
        {"blob:https://tabsite.com/1234", true},
        {"blob:null/1234", true},
        {"data:text/html,hi", true},
        {"mailto:someone@example.com", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const auto& [address, allowed] : cases)
        EXPECT_EQ(TabBrowser::isAllowed(site, QUrl(address)), allowed) << address;
}

TEST(TabBrowserRules, FilteredSearchURL) {
    const TabSite site = exampleSite();
    // An empty expectation means the navigation needs no rewriting. A type that is already there
    // wins, whether written "type", "type[]" or "type%5B%5D", so a visitor's own filter is kept.
    // Another path or the second domain's host is not the search page. The escaped "%26" must come
    // through as it was, or the value would split in two.
    const std::pair<const char*, std::optional<const char*>> cases[] = {
        {"https://www.tabsite.com/search.php?value=x", "https://www.tabsite.com/search.php?value=x&type=500"},
        {"https://www.tabsite.com/search.php", "https://www.tabsite.com/search.php?type=500"},
        {"https://www.tabsite.com/search.php?value=A%20%26%20B",
         "https://www.tabsite.com/search.php?value=A%20%26%20B&type=500"},
        {"https://www.tabsite.com/search.php?value=x&type=200", std::nullopt},
        {"https://www.tabsite.com/search.php?type%5B%5D=300&value=x", std::nullopt},
        {"https://www.tabsite.com/search.php?type[]=300&value=x", std::nullopt},
        {"https://www.tabsite.com/explore?value=x", std::nullopt},
        {"https://www.tabsite.org/search.php?value=x", std::nullopt},
    };
    for (const auto& [address, expected] : cases) {
        const auto filtered = TabBrowser::filteredSearchURL(site, QUrl(address));
        if (!expected) {
            EXPECT_FALSE(filtered) << address;
            continue;
        }
        // A fatal check, since the next line dereferences the result.
        ASSERT_TRUE(filtered) << address;
        EXPECT_EQ(filtered->toString(QUrl::FullyEncoded).toStdString(), *expected);
    }
}

TEST(TabBrowserRules, NavigationChoice) {
    using A = TabBrowser::NavigationAction;
    const TabSite site = exampleSite();
    const QUrl outside("https://example.com/page");
    // Compares the whole choice, address included; the shorter checks below look at the action
    // alone.
    EXPECT_EQ(TabBrowser::navigationChoice(site, outside, true), (TabBrowser::NavigationChoice{A::openOutside, outside}));
    EXPECT_EQ(TabBrowser::navigationChoice(site, QUrl("http://example.com/"), true).action, A::openOutside);
    EXPECT_EQ(TabBrowser::navigationChoice(site, QUrl("mailto:a@b.c"), true).action, A::cancel);
    EXPECT_EQ(TabBrowser::navigationChoice(site, QUrl("file:///etc/passwd"), true).action, A::cancel);
    EXPECT_EQ(TabBrowser::navigationChoice(site, QUrl("https://tabs.tabsite.com/tab/1"), true).action, A::allow);
    // An empty address matches neither the site nor a web page, so it is cancelled instead of
    // being handed to the system browser.
    EXPECT_EQ(TabBrowser::navigationChoice(site, QUrl(), true).action, A::cancel);
    // A frame inside the page goes anywhere.
    EXPECT_EQ(TabBrowser::navigationChoice(site, outside, false).action, A::allow);
    // The replacement carries type=500, and filteredSearchURL returns nothing for an address that
    // has a type, so loading the replacement does not start another rewrite.
    EXPECT_EQ(TabBrowser::navigationChoice(site, QUrl("https://www.tabsite.com/search.php?value=x"), true),
              (TabBrowser::NavigationChoice{A::loadFiltered, QUrl("https://www.tabsite.com/search.php?value=x&type=500")}));
}

TEST(TabBrowserRules, NewWindowsNeverLaunchAnythingButWebPages) {
    using A = TabBrowser::NewWindowAction;
    const TabSite site = exampleSite();
    // An address the site rules allow loads in the same view, other http and https addresses go to
    // the system browser, and the rest is dropped. Dropping matters because a file, mail, phone or
    // ssh address given to the system could start another program.
    const std::pair<const char*, A> cases[] = {
        {"https://tabs.tabsite.com/tab/1", A::loadHere},
        {"https://accounts.google.com/signin", A::loadHere},
        {"https://example.com/", A::openOutside},
        {"http://example.com/", A::openOutside},
        {"file:///etc/passwd", A::drop},
        {"mailto:a@b.c", A::drop},
        {"tel:123", A::drop},
        {"ssh://host", A::drop},
        {"", A::drop},
    };
    for (const auto& [address, action] : cases)
        EXPECT_EQ(TabBrowser::newWindowChoice(site, QUrl(address)), action) << address;
}

TEST(TabBrowserRules, DownloadFileName) {
    // Only the part after the last slash or backslash counts, so "../../etc/Song.gp" becomes
    // "Song.gp". If what remains is empty or starts with a dot, the fixed name is used: "dir/"
    // leaves nothing and "a/.." leaves "..", and both become "tab.gp".
    const std::pair<const char*, const char*> cases[] = {
        {"Song.gp5", "Song.gp5"},      {"", "tab.gp"},
        {".", "tab.gp"},               {"..", "tab.gp"},
        {".hidden.gp", "tab.gp"},      {"../../etc/Song.gp", "Song.gp"},
        {"dir\\Song.gpx", "Song.gpx"}, {"dir/", "tab.gp"},
        {"a/..", "tab.gp"},            {"Band - Song (v2).gp", "Band - Song (v2).gp"},
    };
    for (const auto& [suggested, name] : cases)
        EXPECT_EQ(TabBrowser::downloadFileName(QString::fromUtf8(suggested)), QString::fromUtf8(name)) << suggested;
}

TEST(TabBrowserRules, PageMessagesReportWhetherTheDownloadControlWasFound) {
    TemporaryFolder folder;
    // The settings live in a temporary folder, so the test neither reads nor changes the user's
    // own. These objects are declared before the browser and are therefore destroyed after it.
    Settings settings(QString::fromStdString((folder.path() / "settings.conf").string()));
    RecordingAnalytics recorded(settings);
    RecordingUrlOpener opener;
    ManualScheduler scheduler;
    TabBrowser browser(exampleSite(), opener, recorded.analytics, scheduler);

    // "found" must be a JSON Boolean inside an object; the number 1 and the string "false" are not
    // converted. A rejected message records no event and shows no hint.
    for (const char* malformed : {"", "nonsense", "[]", "{}", "{\"found\": 1}", "{\"found\": \"false\"}", "null"})
        browser.receivePageMessage(malformed);
    EXPECT_TRUE(recorded.events().empty());
    EXPECT_FALSE(browser.message());

    browser.receivePageMessage(R"({"found": true})");
    EXPECT_FALSE(browser.message());
    // Unknown keys are ignored, and only a false "found" brings up the hint.
    browser.receivePageMessage(R"({"found": false, "extra": 1})");
    EXPECT_EQ(browser.message(), "Scroll down to Download, under the tab");
    // Both outcomes use the same event name, so the "found" property is what tells them apart.
    EXPECT_EQ(recorded.events(), (std::vector<std::string>{"tab_download_button_found", "tab_download_button_found"}));
    EXPECT_EQ(recorded.lastProperties("tab_download_button_found")->at("found"), AnalyticsValue(false));
}

TEST(TabExplainer, Texts) {
    bool opened = false;
    TabExplainer explainer(song("Song (Live)", "Band"), [&] { opened = true; });
    // The step shows the cleaned query, not the raw title: "(Live)" is gone and the artist leads,
    // as in tabSearchQuery.
    EXPECT_EQ(explainer.searchStep(), "We'll search for “Band Song”.");
    EXPECT_EQ(explainer.pickStep(), "Pick a version marked Guitar Pro.");
    EXPECT_EQ(explainer.downloadStep(), "Click Download. Harmolade adds the tab to your song.");
    explainer.open();
    EXPECT_TRUE(opened);
}

TEST(TabSite, ComesFromTheConfiguration) {
    AppConfig config;
    // Domains and hosts are trimmed and lowered, because they are compared with the lower-case
    // hosts that QUrl produces.
    config.tabSiteDomain = " TabSite.com ";
    config.tabSiteSecondDomain = "tabsite.org";
    config.tabSiteLabel = "tabsite";
    // The search page is taken as given, with plain http, a port and a host outside both domains.
    config.tabSiteSearchPage = "http://127.0.0.1:9/search.php";
    // Lists split at spaces or commas, and the double space must not produce an empty host.
    config.tabSiteAccountHosts = "accounts.google.com  AppleID.apple.com";
    config.tabSiteFacebookHosts = "facebook.com,www.facebook.com";
    const TabSite site = TabSite::from(config);
    EXPECT_EQ(site.primaryDomain, "tabsite.com");
    EXPECT_EQ(site.searchPage, QUrl("http://127.0.0.1:9/search.php"));
    EXPECT_EQ(site.accountHosts, (QStringList{"accounts.google.com", "appleid.apple.com"}));
    EXPECT_EQ(site.facebookHosts, (QStringList{"facebook.com", "www.facebook.com"}));

    // For the built-in configuration only the relations between the values are checked, so the
    // domain can change without touching this test, provided that page, domains and label change
    // together.
    const TabSite compiled = TabSite::from(AppConfig::compiled());
    EXPECT_EQ(compiled.searchPage.scheme(), "https");
    EXPECT_TRUE(compiled.searchPage.host().endsWith(compiled.primaryDomain));
    EXPECT_TRUE(compiled.primaryDomain.contains(compiled.label));
    EXPECT_TRUE(compiled.secondDomain.contains(compiled.label));
}

}  // namespace
