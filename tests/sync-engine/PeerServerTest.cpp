// Answering other devices, as a device on the network sees it: a client on its own endpoint dials the
// node on 127.0.0.1 and writes requests as raw frames.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "sync-engine/HashFile.h"
#include "sync-engine/lookup/LookupDatagram.h"
#include "sync-engine/node/PeerServer.h"
#include "sync-engine/quic/Streams.h"
#include "sync-engine/wire/Frame.h"
#include "tests/support/TestEnvironment.h"
#include "tests/sync-engine/support/Keys.h"
#include "tests/sync-engine/support/MemoryPipe.h"
#include "tests/sync-engine/support/Nodes.h"
#include "tests/sync-engine/support/RecordingProvider.h"

using namespace harmolade::engine;
using namespace harmolade::engine::test;
using harmolade::test::TemporaryFolder;
using harmolade::test::writeFile;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a frame as it goes over the wire: a 4-byte length, high byte first, then the body. For
// the 18 characters of {"type":"catalog"} the length bytes are 0, 0, 0, 18. Passing `length`
// announces a size that differs from the body's, which is how a test makes a malformed frame.
Bytes frame(const std::string& body, std::optional<std::uint32_t> length = std::nullopt) {
    const std::uint32_t n = length.value_or(static_cast<std::uint32_t>(body.size()));
    Bytes bytes(4 + body.size());
    for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(n >> (24 - 8 * i));
    std::copy(body.begin(), body.end(), bytes.begin() + 4);
    return bytes;
}

Bytes songRequest(const std::string& id, std::uint64_t offset, std::optional<std::string> hash) {
    return frame(encodeMessage(Request{Request::Song{id, offset, std::move(hash)}}));
}

// Everything that came back on one stream: the answer frame's body, the raw bytes after it, and the
// failure that ended reading, if one did.
struct Reply {
    Bytes all;
    std::optional<std::string> failure;

    // The announced length is cut to the bytes that arrived, so an answer that broke off midway
    // gives its partial body instead of reading past the end. Fewer than 4 bytes give an empty
    // body.
    std::string body() const {
        if (all.size() < 4) return {};
        const std::uint32_t n = (std::uint32_t(all[0]) << 24) | (std::uint32_t(all[1]) << 16) |
                                (std::uint32_t(all[2]) << 8) | all[3];
        return std::string(all.begin() + 4, all.begin() + 4 + std::min<std::size_t>(n, all.size() - 4));
    }
    // With fewer than 4 bytes received, `start` is still 4 and so lies past the end, which gives
    // an empty result.
    Bytes raw() const {
        const std::size_t start = 4 + body().size();
        return all.size() > start ? Bytes(all.begin() + static_cast<std::ptrdiff_t>(start), all.end()) : Bytes{};
    }
};

// The stream is only borrowed, so the caller has to keep its StreamPair until this coroutine is
// done. On a failure the bytes read before it stay in the reply, which lets a test tell a stream
// that broke off from one that brought nothing.
asio::awaitable<Reply> readAll(quic::QuicReceiveStream* stream) {
    Reply reply;
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (;;) {
        auto reading = stream->readSome(buffer);
        auto read = co_await std::move(reading);
        if (!read) {
            reply.failure = std::move(read).error();
            co_return reply;
        }
        // A successful read of 0 bytes is the end of the stream, not a failure.
        if (*read == 0) co_return reply;
        reply.all.insert(reply.all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*read));
    }
}

// Sends the request and finishes the sending half, so the node sees the request end. The pair is
// returned whole because the answer comes on its receiving half.
asio::awaitable<Expected<quic::StreamPair>> sendRequest(std::shared_ptr<quic::Connection> connection, Bytes request) {
    auto opening = connection->openBidirectionalStream();
    auto stream = co_await std::move(opening);
    if (!stream) co_return stream;
    auto writing = stream->send->writeAll(request);
    auto written = co_await std::move(writing);
    if (!written) co_return unexpected(std::move(written).error());
    auto finishing = stream->send->finish();
    auto finished = co_await std::move(finishing);
    if (!finished) co_return unexpected(std::move(finished).error());
    co_return std::move(*stream);
}

// The pair stays in this coroutine's frame until readAll is through, which keeps the borrowed
// receiving half alive. A failure to open, write or finish comes back as a Reply without bytes, so
// a test finds it in `failure` just as it finds a failed read.
asio::awaitable<Reply> ask(std::shared_ptr<quic::Connection> connection, Bytes request) {
    auto sending = sendRequest(connection, std::move(request));
    auto stream = co_await std::move(sending);
    if (!stream) co_return Reply{{}, std::move(stream).error()};
    auto reading = readAll(stream->receive.get());
    co_return co_await std::move(reading);
}

class PeerServerTest : public ::testing::Test {
protected:
    // Goes through `nodes` rather than `node`, because a test may have started a second node and
    // pointed `node` at it.
    void TearDown() override {
        for (const auto& each : nodes) shutDown(each);
    }

    // Starts the node with the provider as the test has set it up.
    void startServing() { node = started(secretKey(40), provider); }

    // Records the node for TearDown but leaves `node` alone. connectAs dials `node`, so a test
    // that wants to talk to the new one has to assign it.
    std::shared_ptr<SyncNode> started(const SecretKey& key, std::shared_ptr<SongProvider> songs) {
        nodes.push_back(startNode(key, std::move(songs)));
        return nodes.back();
    }

    // A device of key `seed` connected to the node.
    std::shared_ptr<quic::Connection> connectAs(std::uint8_t seed) {
        // Each call binds an endpoint of its own and appends it to `clients`, so that list is in
        // the order of the dials. Failures are thrown because gtest's ASSERT macros can't be used
        // in a function that returns a value.
        auto endpoint = quic::Endpoint::bind(secretKey(seed), SYNC_ALPN);
        if (!endpoint) throw std::runtime_error(endpoint.error());
        clients.push_back(*endpoint);
        auto connection = dial(*endpoint, loopbackAddress(*node->endpoint(), IpSocketAddress::Family::V4));
        if (!connection) throw std::runtime_error(connection.error());
        return *connection;
    }

    // Uses a new connection for each request. Tests that need two streams on one connection call
    // connectAs and ask themselves.
    Reply request(const Bytes& bytes, std::uint8_t seed = 41) { return run(ask(connectAs(seed), bytes)); }

    // A song file of `size` bytes, each its offset's low byte, offered under `id`; its hash.
    std::string offerSong(const std::string& id, std::size_t size) {
        std::string contents(size, '\0');
        // The byte at offset i is the low 8 bits of i * 7 + 3: 3, 10, 17 and so on, with offset 37
        // giving 262 - 256 = 6. The pattern repeats only after 256 bytes, so a slice that starts a
        // few bytes off doesn't match. fileBytes has to use the same formula.
        for (std::size_t i = 0; i < size; ++i) contents[i] = static_cast<char>(i * 7 + 3);
        const auto path = folder / (id + ".song");
        writeFile(path, contents);
        provider->files[id] = path.string();
        return *hash_file(path.string());
    }

    // The bytes offerSong wrote from offset `from` up to but not including `to`; equal offsets
    // give none.
    static Bytes fileBytes(std::size_t from, std::size_t to) {
        Bytes bytes;
        for (std::size_t i = from; i < to; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 7 + 3));
        return bytes;
    }

    // The client can see its stream end before the node has logged, hence the wait. More lines
    // than `count` also end it, and after a time-out the lines so far are returned, so the caller
    // has to compare the number itself.
    std::vector<std::string> linesWhenLogged(std::size_t count) {
        EXPECT_TRUE(eventually([&] { return provider->lines().size() >= count; }));
        return provider->lines();
    }

    // Declared first and so destroyed last: the song files outlast the nodes that serve them.
    TemporaryFolder folder;
    std::shared_ptr<RecordingProvider> provider = std::make_shared<RecordingProvider>();
    std::shared_ptr<SyncNode> node;
    std::vector<std::shared_ptr<SyncNode>> nodes;
    std::vector<std::shared_ptr<quic::Endpoint>> clients;
};

TEST_F(PeerServerTest, TheSongListIsAnsweredExactlyAndInItsOrder) {
    startServing();
    const Reply empty = request(frame(R"({"type":"catalog"})"));
    // gtest evaluates the streamed part only when the expectation fails, and then the optional
    // holds a value.
    EXPECT_FALSE(empty.failure) << *empty.failure;
    EXPECT_EQ(empty.body(), R"({"type":"catalog","entries":[]})");
    EXPECT_TRUE(empty.raw().empty());

    auto songs = std::make_shared<RecordingProvider>();
    // B-2 stands before A-1 so that a sorted list would fail the test. The entries also cover a
    // missing artist and a missing tab hash, which must be written as null rather than left out.
    songs->entries = {{"B-2", "Second", std::nullopt, "bb", std::nullopt}, {"A-1", "First", "Artist", "aa", "tt"}};
    // From here on request() dials this second node; the first one keeps running until TearDown.
    node = started(secretKey(42), songs);
    const Reply listed = request(frame(R"({"type":"catalog"})"));
    EXPECT_EQ(listed.body(),
              R"({"type":"catalog","entries":[{"song_id":"B-2","title":"Second","artist":null,"audio_hash":"bb",)"
              R"("tab_hash":null},{"song_id":"A-1","title":"First","artist":"Artist","audio_hash":"aa","tab_hash":"tt"}]})");
    EXPECT_TRUE(provider->lines().empty());
    EXPECT_TRUE(songs->lines().empty());
}

TEST_F(PeerServerTest, ASongStartsAtTheAskedOffsetOnlyForItsOwnHashAndAnOffsetWithinIt) {
    const std::string hash = offerSong("S", 10);
    startServing();
    std::string upperHash = upper(hash);
    const std::string otherHash(64, 'a');
    struct Case {
        std::uint64_t offset;
        std::optional<std::string> hash;
        std::uint64_t start;
    };
    const std::vector<Case> cases = {
        {10, hash, 10},          // all of it is there already
        {4, hash, 4},            // the last 6 bytes
        {0, hash, 0},
        {11, hash, 0},           // more than the file has
        {4, upperHash, 0},       // letter case counts
        {3, std::nullopt, 0},    // no hash: the offset is ignored
        {4, otherHash, 0},       // another file's bytes
    };
    // Whatever offset was asked for, the size and hash in the answer are those of the whole file,
    // and its "offset" says where the raw bytes begin. For offset 4 with the right hash, 6 bytes
    // follow, starting with 4 * 7 + 3 = 31. For offset 10 none follow, and the stream still ends
    // without a failure.
    for (const Case& c : cases) {
        const Reply reply = request(songRequest("S", c.offset, c.hash));
        const std::string name = std::to_string(c.offset) + " " + c.hash.value_or("null");
        EXPECT_FALSE(reply.failure) << name << ": " << *reply.failure;
        EXPECT_EQ(reply.body(), R"({"type":"song","size":10,"hash":")" + hash + R"(","offset":)" +
                                    std::to_string(c.start) + "}")
            << name;
        EXPECT_EQ(reply.raw(), fileBytes(c.start, 10)) << name;
    }
    EXPECT_TRUE(provider->lines().empty());
}

TEST_F(PeerServerTest, NoFileForASongIsAnsweredMissingWithOneLogLine) {
    startServing();
    const Reply reply = request(songRequest("NONE", 0, std::nullopt));
    EXPECT_FALSE(reply.failure) << *reply.failure;
    // A song without a file is a proper answer on a stream that ends normally, unlike the failures
    // in the next test, which bring no bytes at all.
    EXPECT_EQ(reply.body(), R"({"type":"missing"})");
    EXPECT_TRUE(reply.raw().empty());
    EXPECT_EQ(provider->lines(), std::vector<std::string>{"asked for a song it couldn't make a file of"});
}

TEST_F(PeerServerTest, AStreamThatFailsGetsNoAnswerAndOneLogLine) {
    // The provider names a path at which no file was written, so it is opening the file that
    // fails, not looking up the song.
    provider->files["GONE"] = (folder / "gone.song").string();
    const std::string hash = offerSong("S", 10);
    startServing();
    struct Case {
        Bytes request;
        std::string line;  // whole, or its beginning when it ends with ": "
    };
    // The second request announces 16 MiB and one byte but sends no body, so it has to be refused
    // on its length alone. The third is valid JSON that lacks a field.
    const std::vector<Case> cases = {
        {songRequest("GONE", 0, std::nullopt), "answering a peer: No such file or directory (os error 2)"},
        {frame("", 16'777'217), "answering a peer: a frame too long to be ours"},
        {frame(R"({"type":"song","id":"S"})"), "answering a peer: missing field \"offset\""},
    };
    std::size_t logged = 0;
    for (const Case& c : cases) {
        const Reply reply = request(c.request);
        EXPECT_TRUE(reply.all.empty()) << c.line;
        // The provider keeps its lines from case to case, so the expected number grows by one each
        // time. Comparing it exactly also catches a failure that is logged twice.
        const auto lines = linesWhenLogged(++logged);
        ASSERT_EQ(lines.size(), logged);
        EXPECT_TRUE(lines.back().starts_with(c.line)) << lines.back();
    }
    // The connection and its other streams carry on.
    auto connection = connectAs(43);
    // Both requests go over the same connection, one after the other, so the second answer shows
    // that the failed stream didn't take the connection down.
    auto bad = run(ask(connection, frame("nonsense")));
    auto good = run(ask(connection, songRequest("S", 0, hash)));
    EXPECT_TRUE(bad.all.empty());
    EXPECT_EQ(good.raw(), fileBytes(0, 10));
}

TEST_F(PeerServerTest, ADeviceThatIsNotAllowedIsClosedWith403BeforeAnyStreamIsRead) {
    // The callback is given the peer's id as text, so the id is worked out from the key before
    // that device connects.
    const std::string throwing = lookup::SigningKey(secretKey(45)).id().text();
    provider->allow = [throwing](const std::string& peer) -> bool {
        if (peer == throwing) throw std::runtime_error("the account can't be asked");
        return false;
    };
    startServing();
    // Two devices: one the application refuses, one whose check throws.
    for (const std::uint8_t seed : {44, 45}) {
        // The close can arrive while the stream is being opened, written or read. ask() reports
        // all of these in `failure`, so the outcome is the same at whichever step it strikes.
        const Reply reply = request(frame(R"({"type":"catalog"})"), seed);
        ASSERT_TRUE(reply.failure);
        EXPECT_EQ(*reply.failure, "closed by peer: not this account's device (code 403)");
    }
    const auto asked = provider->askedPeers();
    // Two entries for two connections: the application is asked once for each.
    ASSERT_EQ(asked.size(), 2u);
    // request() waits for its outcome before the next device dials, so the order of the questions
    // matches the order of `clients`.
    EXPECT_EQ(asked[0], clients[0]->id().text());
    EXPECT_EQ(asked[1], clients[1]->id().text());
    // Both devices sent a catalog request, so a count of 0 shows that neither request reached the
    // provider.
    EXPECT_EQ(provider->catalogCalls.load(), 0);
    EXPECT_TRUE(provider->lines().empty());
}

TEST_F(PeerServerTest, ASlowAllowCheckDelaysOnlyItsOwnConnection) {
    // Lets the test hold an allow check open for as long as it needs. The flags carry the state
    // and the condition variable only wakes the waiters, so a notification sent before the other
    // side waits isn't lost.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool asked = false;
        bool open = false;
    };
    // Shared with the callback, which stays in the fixture's provider after the test body has
    // returned, and may still be waiting if an assertion ended the test early.
    auto gate = std::make_shared<Gate>();
    const std::string slowPeer = lookup::SigningKey(secretKey(46)).id().text();
    provider->allow = [gate, slowPeer](const std::string& peer) {
        if (peer != slowPeer) return true;
        std::unique_lock lock(gate->mutex);
        gate->asked = true;
        gate->changed.notify_all();
        // Waiting releases the mutex, so the test can set `open`. The limit of 20 seconds keeps a
        // failed test from hanging here.
        gate->changed.wait_for(lock, std::chrono::seconds(20), [&] { return gate->open; });
        return true;
    };
    startServing();
    auto slow = spawn(ask(connectAs(46), frame(R"({"type":"catalog"})")));
    {
        std::unique_lock lock(gate->mutex);
        // Only once the slow check is known to be running does the quick request prove anything.
        ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(20), [&] { return gate->asked; }));
    }
    const Reply quick = request(frame(R"({"type":"catalog"})"), 47);
    EXPECT_EQ(quick.body(), R"({"type":"catalog","entries":[]})");
    // The gate is still shut here, so an answer on the slow connection would mean that it was
    // served without waiting for its check.
    EXPECT_FALSE(slow.finished()) << "the slow check did not hold its own connection";
    {
        const std::lock_guard lock(gate->mutex);
        gate->open = true;
        gate->changed.notify_all();
    }
    const auto answered = waitFor(slow);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->body(), R"({"type":"catalog","entries":[]})");
}

asio::awaitable<std::pair<Reply, Reply>> askTwoAtOnce(std::shared_ptr<quic::Connection> connection, Bytes first,
                                                      Bytes second) {
    auto sendingFirst = sendRequest(connection, std::move(first));
    auto one = co_await std::move(sendingFirst);
    auto sendingSecond = sendRequest(connection, std::move(second));
    auto two = co_await std::move(sendingSecond);
    // gtest's ASSERT macros contain a plain return, which a coroutine can't have, so the failure
    // is thrown.
    if (!one || !two) throw std::runtime_error("a stream did not open");
    // The second answer is read to its end before a byte of the first: served one after the other, the
    // first would fill its windows and hold the second back for good.
    auto readingSecond = readAll(two->receive.get());
    Reply secondReply = co_await std::move(readingSecond);
    auto readingFirst = readAll(one->receive.get());
    Reply firstReply = co_await std::move(readingFirst);
    // The pair is in the order of the requests, although the answers were read the other way
    // round.
    co_return std::make_pair(std::move(firstReply), std::move(secondReply));
}

TEST_F(PeerServerTest, TwoSongStreamsOfOneConnectionAreServedAtOnceEachFromItsOffset) {
    constexpr std::size_t size = 24 * 1024 * 1024;  // more than a stream's window and send buffer
    const std::string hash = offerSong("BIG", size);
    startServing();
    auto [first, second] =
        run(askTwoAtOnce(connectAs(48), songRequest("BIG", 1000, hash), songRequest("BIG", size - 5000, hash)),
            std::chrono::seconds(30));
    ASSERT_FALSE(first.failure) << *first.failure;
    ASSERT_FALSE(second.failure) << *second.failure;
    EXPECT_TRUE(first.body().ends_with(R"("offset":1000})")) << first.body();
    EXPECT_TRUE(second.body().ends_with(R"("offset":)" + std::to_string(size - 5000) + "}")) << second.body();
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print megabytes of bytes, as
    // EXPECT_EQ would try to.
    EXPECT_TRUE(first.raw() == fileBytes(1000, size));
    EXPECT_TRUE(second.raw() == fileBytes(size - 5000, size));
}

// A sending half that records the size of every write.
class RecordingSend final : public SendStream {
public:
    std::vector<std::size_t> writes;
    asio::awaitable<Expected<void>> writeAll(std::span<const std::uint8_t> bytes) override {
        writes.push_back(bytes.size());
        co_return Expected<void>();
    }
    asio::awaitable<Expected<void>> finish() override { co_return Expected<void>(); }
    asio::awaitable<Expected<void>> waitUntilReceived() override { co_return Expected<void>(); }
};

// The shared pointers are parameters, so the coroutine's frame keeps the sending half and the pipe
// alive while serve_stream works on references to them.
asio::awaitable<Expected<void>> serveOne(std::shared_ptr<SongProvider> provider, std::shared_ptr<RecordingSend> send,
                                         std::shared_ptr<MemoryPipe> request) {
    auto serving = serve_stream(provider, *send, request->receiver());
    co_return co_await std::move(serving);
}

// Finishing the sender marks the end of the request. The test runs this to its end before serveOne
// starts, so the pipe has to hold the whole request without a reader.
asio::awaitable<Expected<void>> writeRequest(std::shared_ptr<MemoryPipe> pipe, Request request) {
    auto writing = write_frame(pipe->sender(), request);
    auto written = co_await std::move(writing);
    if (!written) co_return written;
    auto finishing = pipe->sender().finish();
    co_return co_await std::move(finishing);
}

TEST_F(PeerServerTest, SongBytesGoOutInPiecesOfAtMost256KiB) {
    offerSong("S", 600'000);
    auto pipe = std::make_shared<MemoryPipe>(engine_runtime().executor());
    ASSERT_TRUE(run(writeRequest(pipe, Request{Request::Song{"S", 0, std::nullopt}})));
    auto send = std::make_shared<RecordingSend>();
    ASSERT_TRUE(run(serveOne(provider, send, pipe)));
    // Stops the test before the iterator below could step past the end.
    ASSERT_GE(send->writes.size(), 2u);
    const std::vector<std::size_t> pieces(send->writes.begin() + 2, send->writes.end());  // after length and body
    // 600,000 bytes are two pieces of 262,144, which make 524,288, and a rest of 75,712.
    EXPECT_EQ(pieces, (std::vector<std::size_t>{262'144, 262'144, 75'712}));
}

}  // namespace
