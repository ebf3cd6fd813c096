// The pure rules of the sources: local hosts, file-name stems, request addresses and typed addresses.

#include <gtest/gtest.h>

#include "shared/sources/MusicSources.h"
#include "shared/sources/SourceUrl.h"

using namespace harmolade;

namespace {

TEST(LocalHostTest, Table) {
    struct Case {
        const char* host;
        bool local;
    } cases[] = {
        {"localhost:32400", true}, {"LOCALHOST", true}, {"nas.local", true}, {"NAS.Local:8096", true},
        {"nas", true}, {"nas:8096", true}, {"", true},
        {"10.1.2.3", true}, {"127.0.0.1:8096", true}, {"172.16.0.9", true}, {"172.31.255.1", true},
        {"172.15.0.1", false}, {"172.32.0.1", false}, {"192.168.0.5", true}, {"192.169.0.5", false},
        {"8.8.8.8", false}, {"192.168.1", false}, {"10.0.0.x.7", true}, {"10.0.0.0.7", false},
        {"10.999.999.999", true},  // only the first two numbers are looked at
        {"music.example.com", false}, {"nas.home.arpa", false},
        // IPv6: only addresses that cannot leave the site count as local.
        {"[2001:db8::1]", false}, {"[2001:db8::1]:8096", false}, {"[fe80::1]", true}, {"[fe80::1]:8096", true},
        {"[::1]:8096", true}, {"[fd12:3456::1]", true}, {"[fc00::5]", true}, {"[fe80::1%eth0]", true},
        {"2001:db8::1", false}, {"fe80::1", true}, {"[nas]", false}, {"[fe80::1", false},
    };
    for (const Case& c : cases) EXPECT_EQ(MusicSources::isLocalHost(QString::fromLatin1(c.host)), c.local) << c.host;
}

// Trimming comes before replacing: the outer tabs of the fifth row vanish, while a line break
// inside a title becomes "-". That is also why " . " gives "-": it is trimmed to a dot, and a
// leading dot is replaced so that the file isn't hidden. A title with nothing left becomes
// "track".
TEST(SafeFileNameTest, Table) {
    // In a QString this character takes five UTF-16 units, and in UTF-8 eleven bytes. The limit of
    // 80 counts it as one, so 79 of the 100 letters after it are kept.
    const QString emoji = QString::fromUtf8("👩‍🎤");  // one character of three code points
    const QString flag = QString::fromUtf8("🇳🇴");
    struct Case {
        QString title;
        QString stem;
    } cases[] = {
        {"AC/DC: Live?", "AC-DC- Live-"},
        {"???", "---"},
        {"   ", "track"},
        {"", "track"},
        {"\t A\\B|C*D\"E<F>G%H \t", "A-B-C-D-E-F-G-H"},
        {".hidden", "-hidden"},
        {"..", "--"},
        {" . ", "-"},
        {"a.b", "a.b"},
        {"line\nbreak\x01", "line-break-"},
        {QString(120, u'x'), QString(80, u'x')},
        {emoji + QString(100, u'y'), emoji + QString(79, u'y')},
        {QString::fromUtf8("Café ") + flag, QString::fromUtf8("Café ") + flag},
    };
    for (const Case& c : cases) EXPECT_EQ(MusicSources::safeFileName(c.title), c.stem) << c.title.toStdString();

    // Long titles in scripts of several bytes per character stay within what a file name may hold.
    QString wide;
    // 80 of these characters would take 880 bytes, so here the limit in bytes decides and not the
    // one in characters. At most 18 of them, 198 bytes, fit into 200.
    for (int i = 0; i < 90; ++i) wide += emoji;
    const QString stem = MusicSources::safeFileName(wide);
    EXPECT_LE(stem.toUtf8().size(), 200);
    // Each character is five units long, so any remainder means that the cut fell inside one.
    EXPECT_EQ(stem.size() % emoji.size(), 0) << "cut between characters";
}

// The items come out sorted by name and not in the order given, with capitals before small
// letters: "Limit" precedes "searchTerm". This gives the same items the same address each time.
TEST(WithPathTest, QueryOrderAndEncoding) {
    const QUrl base("http://nas:8096");
    // The "+" has to become "%2B", because many servers read a bare "+" in a query as a space and
    // would search for "AC DC".
    const QUrl url = withPath(base, "Items", {{"userId", "u 1"}, {"searchTerm", "AC+DC & co=1"}, {"Limit", "25"}});
    EXPECT_EQ(url.toString(QUrl::FullyEncoded), "http://nas:8096/Items?Limit=25&searchTerm=AC%2BDC%20%26%20co%3D1&userId=u%201");
    EXPECT_EQ(url.query(QUrl::FullyEncoded), "Limit=25&searchTerm=AC%2BDC%20%26%20co%3D1&userId=u%201");

    // The kept characters stay; everything else, non-ASCII bytes included, is percent-encoded.
    EXPECT_EQ(withPath(base, "x", {{"q", "a-._~!$'()*,;:@/?"}}).query(QUrl::FullyEncoded), "q=a-._~!$'()*,;:@/?");
    // The "%" is encoded as well, so values are passed as plain text. One that was already encoded
    // would be encoded twice.
    EXPECT_EQ(withPath(base, "x", {{"q", QString::fromUtf8("é#[]%")}}).query(QUrl::FullyEncoded), "q=%C3%A9%23%5B%5D%25");
    EXPECT_EQ(withPath(base, "x", {{"Fields", "1"}, {"EnableImages", "1"}, {"IncludeItemTypes", "1"}, {"Recursive", "1"}})
                  .query(QUrl::FullyEncoded),
              "EnableImages=1&Fields=1&IncludeItemTypes=1&Recursive=1");
}

// Base and path are joined by exactly one "/", whether or not the base ends in one, and a path in
// the base is kept. In the path "#" becomes "%23", as it would otherwise start the fragment and
// cut off "/Download".
TEST(WithPathTest, PathJoining) {
    struct Case {
        const char* base;
        const char* path;
        const char* url;
    } cases[] = {
        {"http://nas:8096", "Users/AuthenticateByName", "http://nas:8096/Users/AuthenticateByName"},
        {"http://nas:8096/", "Items", "http://nas:8096/Items"},
        {"https://host/jellyfin", "Items", "https://host/jellyfin/Items"},
        {"https://host/jellyfin/", "Items", "https://host/jellyfin/Items"},
        {"http://nas", "Items/a b#c/Download", "http://nas/Items/a%20b%23c/Download"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withPath(QUrl(c.base), c.path).toString(QUrl::FullyEncoded), c.url) << c.base << " " << c.path;

    // Without items the base's query stays, its "+" written as "%2B"; with items they replace it.
    EXPECT_EQ(withPath(QUrl("http://h/p?a=1+2"), "x").toString(QUrl::FullyEncoded), "http://h/p/x?a=1%2B2");
    EXPECT_EQ(withPath(QUrl("http://h/p?a=1"), "x", {{"b", "2"}}).toString(QUrl::FullyEncoded), "http://h/p/x?b=2");
    // With neither items nor a query in the base, no lone "?" is left at the end.
    EXPECT_FALSE(withPath(QUrl("http://h"), "x").toString().contains(u'?'));
}

TEST(FromServerAddressTest, Table) {
    struct Case {
        const char* typed;
        const char* url;  // nullptr: refused
    } cases[] = {
        {" nas:8096/ ", "http://nas:8096"},
        {"192.168.1.10:8096", "http://192.168.1.10:8096"},
        {"nas.local///", "http://nas.local"},
        {"music.example.com", "https://music.example.com"},
        {"music.example.com/jellyfin", "https://music.example.com/jellyfin"},
        {"\n http://10.0.0.2:32400 \t", "http://10.0.0.2:32400"},
        {"https://x", "https://x"},
        {"[fe80::1]:8096", "http://[fe80::1]:8096"},
        {"[2001:db8::1]:8096", "https://[2001:db8::1]:8096"},
        {"HTTPS://x", nullptr},
        {"Http://x", nullptr},
        {"ftp://x", nullptr},
        {"a b", nullptr},
        {"", nullptr},
        {"  / ", nullptr},
        {"http://:8096", nullptr},
        {"nas:port", nullptr},
    };
    for (const Case& c : cases) {
        const auto url = fromServerAddress(QString::fromLatin1(c.typed));
        // The message of the second check may read url->toString(), because GoogleTest evaluates
        // it only after a failure, and a failure there means that url holds a value.
        if (c.url)
            EXPECT_EQ(url ? url->toString() : "(refused)", c.url) << c.typed;
        else
            EXPECT_EQ(url, std::nullopt) << c.typed << " gave " << url->toString().toStdString();
    }
}

}  // namespace
