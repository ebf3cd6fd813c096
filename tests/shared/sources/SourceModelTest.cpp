// Kinds, accounts, tracks, errors, and the identity and naming of the media-server sources.

#include <unordered_set>

#include <gtest/gtest.h>

#include "shared/sources/SourceError.h"
#include "shared/sources/SourceTrack.h"
#include "tests/shared/sources/SourcesTestSupport.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

TEST(SourceKindTest, RawValuesTitlesAndLabels) {
    // The loop reads raws by the index of allSourceKinds, so the count is asserted first: a fifth
    // kind would otherwise read past the four strings.
    ASSERT_EQ(allSourceKinds.size(), 4u);
    const char* raws[] = {"plex", "jellyfin", "emby", "subsonic"};
    for (std::size_t i = 0; i < allSourceKinds.size(); ++i) {
        EXPECT_EQ(rawValue(allSourceKinds[i]), raws[i]);
        EXPECT_EQ(sourceKindFromRawValue(raws[i]), allSourceKinds[i]);
    }
    // Matching is exact: other letter case, a leading space and an empty text give no kind.
    for (const char* other : {"Plex", "JELLYFIN", "sonos", "", " emby"}) EXPECT_EQ(sourceKindFromRawValue(other), std::nullopt) << other;
    EXPECT_EQ(displayName(SourceKind::subsonic), "Navidrome / Subsonic");
    EXPECT_EQ(accountLabel(SourceKind::subsonic), "Music server");
    EXPECT_EQ(detail(SourceKind::subsonic),
              "Airsonic, Gonic, Nextcloud Music, Ampache and other Subsonic-compatible servers");
    EXPECT_EQ(detail(SourceKind::plex), std::nullopt);
}

TEST(SourceErrorTest, SevenTexts) {
    EXPECT_EQ(SourceError::unreachable("nas.local").text(),
              "Couldn't reach nas.local. Check the address, and that this device can reach it.");
    EXPECT_EQ(SourceError::unreachable("").text(),
              "Couldn't reach the server. Check the address, and that this device can reach it.");
    EXPECT_EQ(SourceError::server(502).text(), "The server returned an error (HTTP 502).");
    EXPECT_EQ(SourceError::server(0).text(), "The server returned an error (HTTP 0).");
    EXPECT_EQ(SourceError::badAddress().text(), "That doesn't look like a server address.");
    EXPECT_EQ(SourceError::signInFailed().text(), "The server didn't accept that username and password.");
    EXPECT_EQ(SourceError::unexpectedResponse().text(), "The server answered in a way Harmolade doesn't understand.");
    EXPECT_EQ(SourceError::notAudio().text(), "That track isn't an audio file Harmolade can open.");
    EXPECT_EQ(SourceError::downloadsNotAllowed().text(),
              "This server doesn't allow downloads for your account. Its owner can turn them on.");
    // The HTTP status is part of the comparison, so callers can tell a 500 from a 501.
    EXPECT_NE(SourceError::server(500), SourceError::server(501));
    EXPECT_NE(SourceError::signInFailed(), SourceError::downloadsNotAllowed());
}

// Sets the optional fields too, so that a round trip loses none of them unnoticed. legacyAuth is
// false rather than unset, because the two must stay apart in the JSON. Callers may dereference
// alternateURLs without a check.
SourceAccount fullAccount() {
    SourceAccount account;
    account.id = *Uuid::parse("6f1c2a3b-4d5e-4f60-8a9b-0c1d2e3f4a5b");
    account.kind = SourceKind::plex;
    account.name = QStringLiteral("Zoë’s server");
    account.baseURL = QUrl(QStringLiteral("https://10-0-0-5.abc.plex.direct:32400/base"));
    account.username = QStringLiteral("zoe");
    account.userID = QStringLiteral("u1");
    account.legacyAuth = false;
    account.alternateURLs = std::vector<QUrl>{QUrl(QStringLiteral("http://10.0.0.5:32400"))};
    return account;
}

TEST(SourceAccountTest, JsonRoundTripAndRefusals) {
    const SourceAccount full = fullAccount();
    const json::OrderedJson encoded = toJson(full);
    EXPECT_EQ(encoded["id"], "6F1C2A3B-4D5E-4F60-8A9B-0C1D2E3F4A5B");
    EXPECT_EQ(encoded["kind"], "plex");
    EXPECT_EQ(encoded["baseURL"], "https://10-0-0-5.abc.plex.direct:32400/base");
    // Going through dump and parse checks the text form, not just the object in memory.
    EXPECT_EQ(sourceAccountFromJson(json::parse(encoded.dump())), full);

    // Absent optional fields are left out, and come back absent; an empty list stays a list.
    SourceAccount bare = full;
    bare.username.reset();
    bare.userID.reset();
    bare.legacyAuth.reset();
    bare.alternateURLs = std::vector<QUrl>{};
    const json::OrderedJson bareJson = toJson(bare);
    EXPECT_FALSE(bareJson.contains("username"));
    EXPECT_FALSE(bareJson.contains("legacyAuth"));
    EXPECT_EQ(bareJson["alternateURLs"], json::OrderedJson::array());
    EXPECT_EQ(sourceAccountFromJson(json::parse(bareJson.dump())), bare);
    // An unset list must not come back as the empty list tested just above.
    bare.alternateURLs.reset();
    EXPECT_EQ(sourceAccountFromJson(json::parse(toJson(bare).dump())), bare);

    // Changes one key in a fresh copy of the valid object, so changes don't add up between calls,
    // and returns true when decoding refuses it. A discarded value is the sign to remove the key,
    // since null would be a value of its own.
    const auto broken = [&](const char* key, json::Json value) {
        json::Json object = json::parse(encoded.dump());
        if (value.is_discarded()) object.erase(key);
        else object[key] = std::move(value);
        return !decodeSourceAccount(object).ok();
    };
    const json::Json removed(json::Json::value_t::discarded);
    EXPECT_TRUE(broken("kind", "sonos"));
    EXPECT_TRUE(broken("kind", "Plex"));
    for (const char* key : {"id", "kind", "name", "baseURL"}) EXPECT_TRUE(broken(key, removed)) << key;
    EXPECT_TRUE(broken("id", "not-a-uuid"));
    EXPECT_TRUE(broken("baseURL", "no scheme"));
    // An optional field may be absent, but one of the wrong type refuses the whole account.
    EXPECT_TRUE(broken("legacyAuth", "yes"));
    EXPECT_TRUE(broken("alternateURLs", "http://x"));
    // The counterpart to the refusals: removing an optional key still decodes, so broken() does
    // not simply report true each time.
    EXPECT_FALSE(broken("username", removed));
}

TEST(SourceTrackTest, EveryFieldCountsForEqualityAndHash) {
    SourceTrack a;
    a.id = "t1";
    a.title = "Song";
    a.downloadURL = QUrl("http://nas:8096/Items/t1/Download");
    a.downloadHeaders = {{"Authorization", "A"}};
    SourceTrack b = a;
    // Only the headers differ. If equality and hash left them out, the set below would hold one
    // track instead of two; the repeated a adds nothing.
    b.downloadHeaders = {{"Authorization", "B"}};
    EXPECT_NE(a, b);
    EXPECT_EQ(std::unordered_set<SourceTrack>({a, b, a}).size(), 2u);
    SourceAccount one = fullAccount();
    SourceAccount other = one;
    other.alternateURLs->push_back(QUrl("http://x"));
    EXPECT_EQ(std::unordered_set<SourceAccount>({one, other, one}).size(), 2u);
}

class NamingTest : public SourcesTest {};

TEST_F(NamingTest, AccountNames) {
    const std::optional<QString> host = QStringLiteral("192.168.1.20");
    struct Case {
        const char* name;
        SourceKind kind;
        std::optional<QString> host;
        const char* shown;
    } cases[] = {
        {"", SourceKind::jellyfin, host, "Jellyfin on 192.168.1.20"},
        {"   \n", SourceKind::emby, host, "Emby on 192.168.1.20"},
        {"", SourceKind::plex, std::nullopt, "Plex"},
        {"  Living room  ", SourceKind::jellyfin, host, "Living room"},
        {"0123456789abcdef0123456789ABCDEF01234567", SourceKind::plex, host, "Plex on 192.168.1.20"},
        {"6f1c2a3b-4d5e-4f60-8a9b-0c1d2e3f4a5b", SourceKind::jellyfin, host, "Jellyfin on 192.168.1.20"},
        {"12345678", SourceKind::jellyfin, host, "Jellyfin on 192.168.1.20"},
        {"deadbeef", SourceKind::jellyfin, host, "deadbeef"},   // no digit
        {"abc1234", SourceKind::jellyfin, host, "abc1234"},     // seven characters
        {"", SourceKind::subsonic, QStringLiteral("192.168.1.7"), "Music server on 192.168.1.7"},
        {"", SourceKind::plex, QStringLiteral("10-0-0-5.0123abcd.plex.direct"), "Plex on 10.0.0.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sources.displayName(QString::fromUtf8(c.name), c.kind, c.host), c.shown) << c.name;
}

TEST_F(NamingTest, ShownHosts) {
    struct Case {
        const char* host;
        const char* shown;
    } cases[] = {
        {"10-0-0-5.0123abcd.plex.direct", "10.0.0.5"},
        {"192-168-1-300.x.plex.direct", "192.168.1.300"},  // numbers are not limited to bytes
        {"+1-2--3-4.x.plex.direct", "+1.2.3.4"},           // empty pieces are dropped
        {"0123abcdef0123abcdef.x.plex.direct", "Plex relay"},
        {"10-0-0-5-6.x.plex.direct", "Plex relay"},
        {"10-0-0-x.x.plex.direct", "Plex relay"},
        {"10-0-0-5.x.PLEX.DIRECT", "10-0-0-5.x.PLEX.DIRECT"},  // the suffix test is case-sensitive
        {"nas.local", "nas.local"},
    };
    for (const Case& c : cases) EXPECT_EQ(sources.displayHost(QString::fromLatin1(c.host)), c.shown) << c.host;

    SourceAccount account = sources.newAccount(SourceKind::jellyfin, "", QUrl("http://192.168.1.20:8096"), {}, {});
    EXPECT_EQ(account.name, "Jellyfin on 192.168.1.20");
    EXPECT_EQ(sources.displayAddress(account), "192.168.1.20");
    EXPECT_EQ(account.legacyAuth, std::nullopt);
    EXPECT_EQ(account.alternateURLs, std::nullopt);
}

TEST_F(NamingTest, DeviceIdentityIsWorkedOutOnce) {
    const QString id = sources.deviceID();
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
    EXPECT_EQ(settings.value(MusicSources::deviceIDKey).toString(), id);
    // With the setting gone, the same id can only come from the value held in memory; a second
    // read of the settings would find nothing.
    settings.remove(MusicSources::deviceIDKey);
    EXPECT_EQ(sources.deviceID(), id) << "the second use keeps the first value";

    // Another process (a new MusicSources) reads the stored one.
    settings.setValue(MusicSources::deviceIDKey, "KEPT-ID");
    // Built only after the new value is stored, because the first value read is kept.
    MusicSources later(network, settings, testSetup());
    EXPECT_EQ(later.deviceID(), "KEPT-ID");
    EXPECT_EQ(later.deviceName(), "Studio");
    EXPECT_EQ(later.appVersion(), "2.3.1");

    MusicSources::Setup blank = testSetup();
    blank.appVersion.clear();
    blank.deviceName.reset();
    MusicSources unversioned(network, settings, blank);
    EXPECT_EQ(unversioned.appVersion(), "1.0");
    // The fallback device name depends on the machine running the test, so only its presence is
    // checked.
    EXPECT_FALSE(unversioned.deviceName().isEmpty());
}

TEST(PrettyHostnameTest, ReadsMachineInfo) {
    // The escaped quotes inside the double-quoted value are unescaped. In the C++ literal the
    // apostrophe after \xAB ends the hex escape, which would otherwise take in any hex digits that
    // follow.
    EXPECT_EQ(prettyHostname("PRETTY_HOSTNAME=\"Zo\xC3\xAB's \\\"Laptop\\\"\"\nICON_NAME=computer\n"),
              QString::fromUtf8("Zoë's \"Laptop\""));
    EXPECT_EQ(prettyHostname("# comment\nPRETTY_HOSTNAME='Studio Mac'\n"), "Studio Mac");
    EXPECT_EQ(prettyHostname("PRETTY_HOSTNAME=plain\n"), "plain");
    // An empty value counts as no name, just like a missing key.
    EXPECT_EQ(prettyHostname("PRETTY_HOSTNAME=\"\"\nCHASSIS=laptop\n"), std::nullopt);
    EXPECT_EQ(prettyHostname(""), std::nullopt);
}

}  // namespace
