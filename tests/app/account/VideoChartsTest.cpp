// Shared charts against a fake server: the lookup as sent and the replies it turns into a chart or
// none, the two uploads with what they carry, the sent list across a restart, and video ids that try
// to reach another endpoint.

#include <gtest/gtest.h>

#include "app/account/ServerVideoCharts.h"
#include "tests/app/account/ServerTestScene.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
using Reply = FakeHttpServer::Reply;

namespace {

// With no argument this gives four beats, one downbeat, one chord and a tuning of -0.25. Only the
// beats can be varied, so chart({}) is an analysis that has no beats but still carries its chord
// and downbeat.
SongAnalysis chart(std::vector<double> beats = {0.5, 1.0, 1.5, 2.0}) {
    SongAnalysis analysis(std::move(beats), {0.5}, {{0.5, 2.0, "A:min"}}, -0.25);
    return analysis;
}

// The title holds a space, a '#' and a '|', characters that must be escaped in a query yet appear
// unescaped in an upload's body and in the sent list.
Song videoSong() {
    Song song;
    song.id = *Uuid::parse("0A6C3F29-5D1B-4C8E-9F7A-2B4D6E8F1A3C");
    song.title = "Harbour Lights #2 | live";
    song.artist = "The Tidewaters";
    song.youtubeID = "abc123";
    song.videoDuration = 212.0;
    return song;
}

const char* kChartReply = R"({"chart":{"duration":212.0,"version":1,"beats":[0.5,1.0],"downbeats":[0.5],
    "chords":[{"start":0.5,"end":1.0,"label":"C:maj"}],"tuning":0.1,"sharedBy":3}})";

class VideoChartsTest : public ServerTestScene {
protected:
    // Builds the charts on the store the test already has, or on a new one if there is none. The
    // charts are given the store itself, so a test that restarts resets the charts first and the
    // store after them.
    ServerVideoCharts& makeCharts() {
        if (!store) makeStore();
        charts = std::make_unique<ServerVideoCharts>(*store, settings);
        return *charts;
    }
    // Declared in the derived class, so it is destroyed before the store it was built on, which
    // belongs to the base.
    std::unique_ptr<ServerVideoCharts> charts;
};

TEST_F(VideoChartsTest, ALookupGoesWithoutTokenAndGivesTheChartOrNone) {
    signIn();
    ServerVideoCharts& shared = makeCharts();
    server.enqueue(Reply::json(kChartReply));
    const auto found = await(shared.lookup("abc123", videoSong()));
    ASSERT_TRUE(found);
    // The reply's sharedBy has no counterpart in the expected analysis: an unknown field does not
    // spoil a chart.
    EXPECT_EQ(*found, SongAnalysis({0.5, 1.0}, {0.5}, {{0.5, 1.0, "C:maj"}}, 0.1));
    const auto first = server.requests().at(0);
    // A bare '#' would start a fragment and cut off the rest of the title and the duration, hence
    // %23. The duration keeps its decimal, 212.0 and not 212.
    EXPECT_EQ(first.requestLine,
              "GET /api/v1/videos/abc123/chart?artist=The%20Tidewaters&title=Harbour%20Lights%20%232%20%7C%20live"
              "&duration=212.0 HTTP/1.1");
    // The account is signed in here, so the missing header shows that lookups leave the token out
    // even when there is one.
    EXPECT_EQ(first.header("Authorization"), std::nullopt);

    // Each entry fails at a different depth: no chart, a missing field, a chord with only a start,
    // an array in place of an object, a body that is not JSON, an error status, a dropped
    // connection. All must end in an empty result.
    const std::vector<Reply> none = {
        Reply::json(R"({"chart":null})"),
        Reply::json("{}"),
        Reply::json(R"({"chart":{"duration":1,"version":1,"beats":[],"downbeats":[],"chords":[]}})"),  // no tuning
        Reply::json(R"({"chart":{"version":1,"beats":[],"downbeats":[],"chords":[],"tuning":0}})"),    // no duration
        Reply::json(R"({"chart":{"duration":1,"version":1,"beats":[],"downbeats":[],"chords":[{"start":0}],"tuning":0}})"),
        Reply::json(R"({"chart":[]})"),
        Reply::text("not json"),
        Reply::json(R"({"error":"gone"})", 404),
        Reply::hangingUp(),
    };
    for (std::size_t i = 0; i < none.size(); ++i) {
        server.enqueue(none[i]);
        EXPECT_EQ(await(shared.lookup("abc123", videoSong())), std::nullopt) << i;
    }
}

TEST_F(VideoChartsTest, ALookupSendsNoQueryWithoutArtistOrDuration) {
    makeStore();  // signed out: lookups work all the same
    ServerVideoCharts& shared = makeCharts();
    // One song lacks the duration and the other the artist, while the rest of their details stay
    // filled in. A single gap drops the whole query, not just the parameter concerned.
    Song withoutDuration = videoSong();
    withoutDuration.videoDuration.reset();
    Song withEmptyArtist = videoSong();
    withEmptyArtist.artist = "";
    Song whole = videoSong();
    whole.videoDuration = 200.25;
    for (const Song& song : {withoutDuration, withEmptyArtist, whole}) {
        server.enqueue(Reply::json(R"({"chart":null})"));
        (void)await(shared.lookup("abc123", song));
    }
    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].target, "/api/v1/videos/abc123/chart");
    EXPECT_EQ(sent[1].target, "/api/v1/videos/abc123/chart");
    EXPECT_TRUE(sent[2].target.endsWith("&duration=200.25"));
}

TEST_F(VideoChartsTest, SharedChartsAreSentOncePerAccountAndVersionAcrossRestarts) {
    // Routes keep answering for their path, so the number of requests depends only on what the
    // charts decide to send.
    server.route("PUT", "/api/v1/videos/abc123/chart", Reply::empty(204));
    server.route("PUT", "/api/v1/charts", Reply::empty(204));
    signIn();
    ServerVideoCharts& shared = makeCharts();
    const Song song = videoSong();

    await(shared.shareVideo("abc123", chart(), 212.0));
    await(shared.shareSong(song, chart(), 212.0));
    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].requestLine, "PUT /api/v1/videos/abc123/chart HTTP/1.1");
    EXPECT_EQ(sent[0].header("Authorization"), QByteArray("Bearer ") + kSessionToken);
    // Compared as text, so the order of the fields and the way numbers are written are fixed too:
    // 212.0 and 1.0 keep their decimal.
    EXPECT_EQ(sent[0].body, R"({"duration":212.0,"version":1,"beats":[0.5,1.0,1.5,2.0],"downbeats":[0.5],)"
                            R"("chords":[{"start":0.5,"end":2.0,"label":"A:min"}],"tuning":-0.25})");
    EXPECT_EQ(sent[1].requestLine, "PUT /api/v1/charts HTTP/1.1");
    EXPECT_EQ(bodyOf(sent[1])["artist"], "The Tidewaters");
    EXPECT_EQ(bodyOf(sent[1])["title"], "Harbour Lights #2 | live");
    EXPECT_EQ(bodyOf(sent[1])["duration"], 212.0);

    const QString account = kAccountID;
    // A video's entry is account#video#version. A song's entry is account#id#version followed by
    // artist|title, so the same song under a changed title gives a different entry.
    EXPECT_EQ(settings.value(keys::videoChartsSent),
              (QStringList{account + "#abc123#1",
                           account + "#0A6C3F29-5D1B-4C8E-9F7A-2B4D6E8F1A3C#1#The Tidewaters|Harbour Lights #2 | live"}));
    EXPECT_EQ(shared.sentKey("abc123#1"), account.toStdString() + "#abc123#1");

    // After a restart nothing is sent again; another analysis version, or another account, is.
    charts.reset();
    // The settings outlive both objects, and with them the sent list. That makes this a restart
    // and not a fresh install.
    store.reset();
    signIn();
    ServerVideoCharts& again = makeCharts();
    await(again.shareVideo("abc123", chart(), 212.0));
    await(again.shareSong(song, chart(), 212.0));
    EXPECT_EQ(server.requestCount(), 2);
    SongAnalysis second = chart();
    // The version is part of the entry, so abc123#2 is not found beside abc123#1 and the chart
    // goes out again.
    second.version = 2;
    await(again.shareVideo("abc123", second, 212.0));
    EXPECT_EQ(server.requestCount(), 3);
    charts.reset();
    store.reset();
    signIn(kOtherAccountID);
    await(makeCharts().shareVideo("abc123", chart(), 212.0));
    EXPECT_EQ(server.requestCount(), 4);
    // Two entries from the first run, one for version 2 and one for the other account: skipped
    // uploads add no duplicates.
    EXPECT_EQ(settings.value(keys::videoChartsSent).size(), 4);
}

TEST_F(VideoChartsTest, WhatIsNeverSharedAndAFailureThatIsTriedAgain) {
    server.route("PUT", "/api/v1/charts", Reply::empty(204));
    ServerVideoCharts& signedOut = makeCharts();
    // Without an account there is no prefix to build an entry from, so there is no key and both
    // shares below send nothing.
    EXPECT_EQ(signedOut.sentKey("abc123#1"), std::nullopt);
    await(signedOut.shareVideo("abc123", chart(), 212.0));
    await(signedOut.shareSong(videoSong(), chart(), 212.0));

    charts.reset();
    store.reset();
    signIn();
    ServerVideoCharts& shared = makeCharts();
    await(shared.shareVideo("abc123", chart({}), 212.0));   // no beats
    await(shared.shareSong(videoSong(), chart({}), 212.0));
    Song noArtist = videoSong();
    noArtist.artist = "";
    await(shared.shareSong(noArtist, chart(), 212.0));
    // Leaves time for a request that was started late to reach the server, since a count of zero
    // taken at once would prove little. It covers the signed-out shares above as well.
    spinEvents(100ms);
    EXPECT_EQ(server.requestCount(), 0);

    // The queued reply serves the first upload, and the route set at the top answers the second
    // with 204.
    server.enqueue(Reply::json(R"({"error":"busy"})", 503));
    await(shared.shareSong(videoSong(), chart(), 212.0));
    // An entry is written only after the server accepts the upload. Were it written on sending,
    // the retry below would be skipped and the chart lost.
    EXPECT_TRUE(settings.value(keys::videoChartsSent).isEmpty());
    await(shared.shareSong(videoSong(), chart(), 212.0));
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_EQ(settings.value(keys::videoChartsSent).size(), 1);
}

TEST_F(VideoChartsTest, AVideoIdIsOneSegmentOfThePath) {
    server.setHandler([](const FakeHttpServer::Request&) { return Reply::json(R"({"chart":null})"); });
    signIn();
    ServerVideoCharts& shared = makeCharts();
    (void)await(shared.lookup("a/../x?y", videoSong()));
    await(shared.shareVideo("a/../x?y#z", chart(), 10.0));
    await(shared.shareVideo("%2e%2e", chart(), 10.0));
    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 3u);
    // Slashes and the question mark are escaped, while the dots may stay: ".." climbs a level only
    // when it is a whole segment.
    EXPECT_EQ(sent[0].path(), "/api/v1/videos/a%2F..%2Fx%3Fy/chart");
    EXPECT_EQ(sent[1].requestLine, "PUT /api/v1/videos/a%2F..%2Fx%3Fy%23z/chart HTTP/1.1");
    // The percent sign is itself escaped to %25, so decoding the path once gives back the text
    // %2e%2e and not "..".
    EXPECT_EQ(sent[2].path(), "/api/v1/videos/%252e%252e/chart");

    // Nothing that is not a segment at all.
    for (const char* id : {"", ".", ".."}) {
        // Escaping cannot help these: dots are left as they are, and an empty id would leave two
        // slashes in a row. They are refused before any request, so the count below stays at 3.
        EXPECT_EQ(await(shared.lookup(id, videoSong())), std::nullopt);
        await(shared.shareVideo(id, chart(), 10.0));
    }
    spinEvents(100ms);
    EXPECT_EQ(server.requestCount(), 3);
}

}  // namespace
