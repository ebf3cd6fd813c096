// The catalogue's reports against a fake server: the recording report and the instruments that follow
// it, what keeps a report from being sent, the tab and removal reports, and the instrument levels of
// stem files (where they are read, cut files, unusable files).

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "app/account/InstrumentLevels.h"
#include "app/account/ListeningTaste.h"
#include "app/account/ServerCatalog.h"
#include "app/shell/LongWork.h"
#include "core/NumberText.h"
#include "tests/app/account/ServerTestScene.h"
#include "tests/support/TestStems.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
using Reply = FakeHttpServer::Reply;
namespace fs = std::filesystem;

namespace {

// Turns seconds into frame counts: 2 seconds are 88,200 frames. The stem writers are not passed a
// rate, so this has to agree with the one they put into the file, or the whole-second positions
// used below would shift.
constexpr double kRate = 44100;

// A stereo stem of `seconds` at one constant level.
fs::path constantStem(const fs::path& file, float level, double seconds = 2) {
    // At a constant level the root mean square is that level itself, so a test can state its
    // expected value directly. Both channels get the same samples.
    const std::vector<float> samples(static_cast<std::size_t>(seconds * kRate), level);
    writeStem(file, {samples, samples});
    return file;
}

// A mono stem, silent but for `level` in the given whole seconds.
fs::path stemLoudIn(const fs::path& file, double seconds, const std::vector<std::pair<int, float>>& loud) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * kRate), 0.0F);
    // A given second must lie inside the stem, because the fill has no bounds check. Second 20 of
    // a 25-second stem covers frames 882,000 to 926,099 of 1,102,500.
    for (const auto& [second, level] : loud)
        std::fill_n(samples.begin() + static_cast<std::ptrdiff_t>(second * kRate), static_cast<std::ptrdiff_t>(kRate), level);
    writeMonoStem(file, samples);
    return file;
}

// The artist and the title both carry blanks on purpose: the expected bodies have the artist
// trimmed to "The Band" but the title still as " Song ". Passing nullopt gives a song without an
// artist, which is different from a blank one.
Song bandSong(std::optional<std::string> artist = "  The Band ") {
    Song song;
    song.id = *Uuid::parse("0A6C3F29-5D1B-4C8E-9F7A-2B4D6E8F1A3C");
    song.title = " Song ";
    song.artist = std::move(artist);
    return song;
}

// Puts a real ServerCatalog in front of the scene's fake server. A test signs in or makes a store,
// builds the catalogue with makeCatalog(), sends reports, waits for the requests it expects and
// then calls settle(), so that a surplus request would also be counted.
class CatalogReportTest : public ServerTestScene {
protected:
    CatalogReportTest() {
        // These are the paths as the server sees them, with the "/api" prefix that callers of
        // post() leave out. Each is answered with an empty 204 unless a test queues another reply.
        for (const char* path : {"/api/v1/catalog/recording", "/api/v1/catalog/instruments", "/api/v1/catalog/tab",
                                 "/api/v1/catalog/tab-removed", "/api/v1/catalog/song-removed"})
            server.route("POST", path, Reply::empty(204));
    }

    ServerCatalog& makeCatalog() {
        // Keeps a store that the test has already made, signed in or not. Before building a second
        // catalogue in one test, drop the catalogue, then the taste, then the store, since each is
        // constructed from the one after it.
        if (!store) makeStore();
        listening = std::make_unique<ListeningTaste>(settings, *store, analytics, music, clock);
        catalog = std::make_unique<ServerCatalog>(*store, *listening);
        return *catalog;
    }

    // Lets the level computations end and what they start reach the server.
    void settle() {
        // The order matters: a finished computation may still need the event loop to send its
        // report, so the pool is drained first and events are run afterwards. The 300 ms also give
        // an unwanted request time to show up.
        longWorkPool().waitForDone();
        spinEvents(300ms);
    }

    std::vector<QByteArray> paths() const {
        std::vector<QByteArray> seen;
        for (const auto& request : server.requests()) seen.push_back(request.path());
        return seen;
    }

    std::optional<FakeHttpServer::Request> request(const QByteArray& path) const {
        // The first match wins, so a repeated report is not noticed here. Tests check the total
        // request count for that.
        for (const auto& r : server.requests())
            if (r.path() == path) return r;
        return std::nullopt;
    }

    std::map<std::string, fs::path> fourStems(float vocals, float guitar, float bass, float drums) {
        // The file names are fixed, so a second call in the same test overwrites the earlier
        // stems. With levels 0.1, 0.2, 0.3 and 0.4 the sum is 1, which makes each stem's share
        // equal to its own level.
        return {{"vocals", constantStem(folder / "vocals.caf", vocals)},
                {"guitar", constantStem(folder / "guitar.caf", guitar)},
                {"bass", constantStem(folder / "bass.caf", bass)},
                {"drums", constantStem(folder / "drums.caf", drums)}};
    }

    // Declared before the catalogue, which is built from it, so that destruction in reverse order
    // takes the catalogue down first.
    std::unique_ptr<ListeningTaste> listening;
    std::unique_ptr<ServerCatalog> catalog;
};

TEST_F(CatalogReportTest, ARecordingIsReportedThenItsInstruments) {
    signIn();
    ServerCatalog& reports = makeCatalog();
    reports.reportRecording(bandSong(), fourStems(0.1F, 0.2F, 0.3F, 0.4F), 212.5);
    // The instruments follow once the stems have been read on the worker pool, hence the generous
    // limit of 10 seconds.
    ASSERT_TRUE(server.waitForRequests(2, 10s));
    settle();

    // Counted again after settling: waiting for two requests would also succeed with three.
    ASSERT_EQ(server.requestCount(), 2);
    const auto recording = request("/api/v1/catalog/recording");
    ASSERT_TRUE(recording);
    EXPECT_EQ(recording->header("Authorization"), QByteArray("Bearer ") + kSessionToken);
    EXPECT_EQ(recording->header("Content-Type"), QByteArray("application/json"));
    // The song has no addedFrom, which is reported as the source "other".
    EXPECT_EQ(bodyOf(*recording),
              json::Json::parse(R"({"artist":"The Band","title":" Song ","source":"other","duration":212.5})"));

    const auto instruments = request("/api/v1/catalog/instruments");
    ASSERT_TRUE(instruments);
    const json::Json body = bodyOf(*instruments);
    EXPECT_EQ(body["artist"], "The Band");
    EXPECT_EQ(body["title"], " Song ");
    const json::Json& levels = body["levels"];
    ASSERT_EQ(levels.size(), 4u);
    double sum = 0;
    // The levels are shares of the sum, for example 0.3 / (0.1 + 0.2 + 0.3 + 0.4) = 0.3. The
    // tolerance absorbs the float rounding.
    for (const auto& [name, expected] : std::map<std::string, double>{{"vocals", 0.1}, {"guitar", 0.2}, {"bass", 0.3}, {"drums", 0.4}}) {
        EXPECT_NEAR(levels[name].get<double>(), expected, 1e-6) << name;
        sum += levels[name].get<double>();
        // Each level is written as its float's shortest text.
        const std::regex number("\"" + name + "\":([-0-9.e+]+)");
        std::smatch match;
        // The raw body is searched because parsing would lose how the number was written.
        const std::string raw = instruments->body.toStdString();
        ASSERT_TRUE(std::regex_search(raw, match, number)) << raw;
        // Narrowing the parsed value back to float and formatting it must give the same text. A
        // float 0.1 widened to double before writing would appear as 0.10000000149011612 and fail
        // here.
        EXPECT_EQ(match[1].str(), numberText(static_cast<float>(levels[name].get<double>()))) << raw;
    }
    EXPECT_NEAR(sum, 1.0, 1e-6);
}

TEST_F(CatalogReportTest, WhatEachReportCarriesAndWhatKeepsItBack) {
    // One report and what the server should have received from it. The paths in `sent` are in
    // alphabetical order, since the received ones are sorted before the comparison, and
    // `levelKeys` counts only if an instruments report arrives.
    struct Case {
        const char* name;
        std::optional<std::string> artist;
        std::optional<std::string> addedFrom;
        std::optional<double> duration;
        bool signedIn;
        bool unreadableStem;
        bool silent;
        std::vector<QByteArray> sent;
        json::Json recording;  // null when none is sent
        std::size_t levelKeys;
    };
    // An unreadable stem costs just its own level, leaving 3 of 4, while four silent stems
    // suppress the instruments report altogether. An unknown duration leaves its key out instead
    // of sending null. An artist of spaces, tabs and no-break spaces counts as blank and stops
    // both reports, but a line break does not and is sent as it stands.
    const std::vector<Case> cases = {
        {"one unreadable stem", "The Band", "library", 60.0, true, true, false,
         {"/api/v1/catalog/instruments", "/api/v1/catalog/recording"},
         json::Json::parse(R"({"artist":"The Band","title":" Song ","source":"library","duration":60.0})"), 3},
        {"all silent", "The Band", std::nullopt, 60.0, true, false, true, {"/api/v1/catalog/recording"},
         json::Json::parse(R"({"artist":"The Band","title":" Song ","source":"other","duration":60.0})"), 0},
        {"unknown duration", "The Band", "file", std::nullopt, true, false, false,
         {"/api/v1/catalog/instruments", "/api/v1/catalog/recording"},
         json::Json::parse(R"({"artist":"The Band","title":" Song ","source":"file"})"), 4},
        {"a line break as the artist", "\n", std::nullopt, 1.0, true, false, false,
         {"/api/v1/catalog/instruments", "/api/v1/catalog/recording"},
         json::Json::parse(R"({"artist":"\n","title":" Song ","source":"other","duration":1.0})"), 4},
        {"a blank artist", " \t\u00a0", std::nullopt, 1.0, true, false, false, {}, nullptr, 0},
        {"no artist", std::nullopt, std::nullopt, 1.0, true, false, false, {}, nullptr, 0},
        {"signed out", "The Band", std::nullopt, 1.0, false, false, false, {}, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Torn down from the dependent object to the one it depends on. The session token and the
        // current account go too, so that the signed-out case does not inherit the session of the
        // cases before it.
        catalog.reset();
        listening.reset();
        store.reset();
        (void)Keychain::remove(Keychain::sessionToken);
        settings.remove(keys::accountCurrent);
        // The server keeps its requests across cases, so each case looks only at those from this
        // index on.
        const int before = server.requestCount();
        if (c.signedIn) signIn(); else makeStore();
        ServerCatalog& reports = makeCatalog();

        auto stems = c.silent ? fourStems(0, 0, 0, 0) : fourStems(0.1F, 0.2F, 0.3F, 0.4F);
        if (c.unreadableStem) {
            // Has to come after fourStems(), which would otherwise write a good file over it, and
            // before the report, which starts the reading. The map still names the drums.
            writeFile(folder / "drums.caf", "not audio");
        }
        Song song = bandSong(c.artist);
        song.addedFrom = c.addedFrom;
        reports.reportRecording(song, stems, c.duration);
        // With nothing expected there is nothing to wait for, and settle() alone gives a wrong
        // request the chance to arrive.
        if (!c.sent.empty()) {
            ASSERT_TRUE(server.waitForRequests(before + static_cast<int>(c.sent.size()), 10s));
        }
        settle();

        const auto all = server.requests();
        std::vector<QByteArray> sent;
        for (std::size_t i = static_cast<std::size_t>(before); i < all.size(); ++i) sent.push_back(all[i].path());
        // Makes the comparison independent of the order of arrival.
        std::sort(sent.begin(), sent.end());
        EXPECT_EQ(sent, c.sent);
        for (std::size_t i = static_cast<std::size_t>(before); i < all.size(); ++i) {
            if (all[i].path() == "/api/v1/catalog/recording") {
                EXPECT_EQ(bodyOf(all[i]), c.recording);
            }
            if (all[i].path() == "/api/v1/catalog/instruments") {
                EXPECT_EQ(bodyOf(all[i])["levels"].size(), c.levelKeys);
            }
        }
    }
}

TEST_F(CatalogReportTest, TabsAndRemovedSongs) {
    signIn();
    ServerCatalog& reports = makeCatalog();
    reports.tabChanged(bandSong(), "https://tabs.example/song?id=7");
    reports.tabChanged(bandSong(), std::nullopt);
    // make() yields no reference for a blank artist, so dereferencing it relies on bandSong()'s
    // default one. The path is given without "/api", yet arrives with it.
    reports.post("/v1/catalog/song-removed", *CatalogSongRef::make(bandSong()));
    reports.tabChanged(bandSong(" "), std::nullopt);  // no reference, nothing sent
    ASSERT_TRUE(server.waitForRequests(3));
    // Time for a fourth request, from the song with the blank artist, to appear if one were sent.
    spinEvents(200ms);

    ASSERT_EQ(server.requestCount(), 3);
    // A song reference is just the trimmed artist and the untouched title. A set tab adds its
    // address, and both removals send the bare reference.
    const json::Json ref = json::Json::parse(R"({"artist":"The Band","title":" Song "})");
    json::Json withUrl = ref;
    withUrl["url"] = "https://tabs.example/song?id=7";
    EXPECT_EQ(bodyOf(*request("/api/v1/catalog/tab")), withUrl);
    EXPECT_EQ(bodyOf(*request("/api/v1/catalog/tab-removed")), ref);
    EXPECT_EQ(bodyOf(*request("/api/v1/catalog/song-removed")), ref);
}

TEST_F(CatalogReportTest, AFailingServerChangesNothingAndIsNotAskedAgain) {
    signIn();
    // Two different failures are queued ahead of the routed 204s: an error in JSON and a page that
    // is not JSON at all.
    server.enqueue(Reply::json(R"({"error":"down"})", 500));
    server.enqueue(Reply::text("<html>down</html>", 502));
    ServerCatalog& reports = makeCatalog();
    reports.reportRecording(bandSong(), fourStems(0.1F, 0.2F, 0.3F, 0.4F), 3.0);
    ASSERT_TRUE(server.waitForRequests(2, 10s));
    settle();
    // Two requests are what a successful report makes as well, so neither failure caused another
    // attempt.
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_TRUE(store->isSignedIn());  // a report's failure never ends the session
}

TEST(InstrumentLevels, OneSecondInEveryTenIsRead) {
    TemporaryFolder folder;
    // Loud only where the reads fall (frames 0, 441,000 and 882,000, one second each) …
    const auto whereRead = stemLoudIn(folder / "a.caf", 25, {{0, 0.5F}, {10, 0.5F}, {20, 0.5F}});
    // … and loud everywhere but there.
    std::vector<std::pair<int, float>> elsewhere;
    for (int second = 0; second < 25; ++second)
        if (second % 10 != 0) elsewhere.push_back({second, 0.5F});
    const auto besideReads = stemLoudIn(folder / "b.caf", 25, elsewhere);

    // The 25 seconds are read at 0, 10 and 20, and a read at 30 would lie past the end. The second
    // stem is loud for 22 seconds and still measures 0, which is a level and not a missing one.
    EXPECT_FLOAT_EQ(*stemLevel(whereRead), 0.5F);
    EXPECT_FLOAT_EQ(*stemLevel(besideReads), 0.0F);
    // Shares of the sum 0.5 + 0: the silent stem keeps its key with 0 as long as another stem has
    // sound.
    const auto levels = instrumentLevels({{"a", whereRead}, {"b", besideReads}});
    EXPECT_EQ(levels, (std::map<std::string, float>{{"a", 1.0F}, {"b", 0.0F}}));
}

TEST(InstrumentLevels, UnusableStemsGetNoLevel) {
    TemporaryFolder folder;
    // A stem cut short: the stem reader refuses a file whose data ends before its header says (a read
    // that fails later keeps what was read before it).
    const auto cut = stemLoudIn(folder / "cut.caf", 25, {{0, 0.5F}, {10, 0.5F}, {20, 1.0F}});
    // The squares are averaged over everything read: 1.5 / 3 = 0.5, whose root is about 0.707.
    // Averaging the three levels themselves would give about 0.667.
    EXPECT_NEAR(*stemLevel(cut), std::sqrt((0.25 + 0.25 + 1.0) / 3.0), 1e-6);
    // Takes off ten seconds of 4-byte mono samples, 1,764,000 bytes, and leaves the header as it
    // was. The reads at 0 and 10 seconds would still find their data, yet the stem gets no level.
    fs::resize_file(cut, fs::file_size(cut) - static_cast<std::uintmax_t>(10 * kRate * 4));
    EXPECT_FALSE(stemLevel(cut).has_value());
    const auto whole = constantStem(folder / "whole.caf", 0.5F);
    // An unusable stem is absent from the map instead of standing at 0, and the remaining one
    // takes the full share: 0.5 / 0.5 = 1.
    EXPECT_EQ(instrumentLevels({{"cut", cut}, {"whole", whole}}), (std::map<std::string, float>{{"whole", 1.0F}}));

    // A stem whose format claims fewer than one frame a second gets no level (and the reading ends).
    const auto slow = constantStem(folder / "slow.caf", 0.5F);
    {
        // Opened for reading and writing so that the existing bytes stay. Opening for output alone
        // would truncate the file.
        std::fstream file(slow, std::ios::in | std::ios::out | std::ios::binary);
        // The sample rate of the "desc" chunk, a big-endian 64-bit float right after the chunk's head.
        const unsigned char half[8] = {0x3F, 0xE0, 0, 0, 0, 0, 0, 0};  // 0.5
        // A CAF file starts with an 8-byte file header, followed by the 12-byte head of the "desc"
        // chunk, so the rate begins at byte 20.
        file.seekp(20);
        // The enclosing block closes the stream and so flushes these bytes before stemLevel()
        // opens the file.
        file.write(reinterpret_cast<const char*>(half), 8);
    }
    EXPECT_FALSE(stemLevel(slow).has_value());

    writeFile(folder / "text.caf", "not audio");
    EXPECT_FALSE(stemLevel(folder / "text.caf").has_value());
    EXPECT_FALSE(stemLevel(folder / "missing.caf").has_value());
    // A well-formed file with no frames has nothing to average, so it has no level, unlike a
    // silent one.
    const auto empty = stemLoudIn(folder / "empty.caf", 0, {});
    EXPECT_FALSE(stemLevel(empty).has_value());
    EXPECT_TRUE(instrumentLevels({}).empty());
    EXPECT_TRUE(instrumentLevels({{"t", folder / "text.caf"}, {"m", folder / "missing.caf"}}).empty());
}

}  // namespace
