// Fetching song lists and songs from another device: node B fetches from a node A, or from a scripted
// device where an answer must be shaped or cut, both on 127.0.0.1 and joined by add_peer_address.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "sync-engine/Blake3.h"
#include "sync-engine/Hex.h"
#include "sync-engine/node/Fetching.h"
#include "sync-engine/node/PeerServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/sync-engine/support/Keys.h"
#include "tests/sync-engine/support/Nodes.h"
#include "tests/sync-engine/support/RecordingProvider.h"
#include "tests/sync-engine/support/ScriptedPeer.h"
#include "tests/sync-engine/support/StrandGate.h"

using namespace harmolade::engine;
using namespace harmolade::engine::test;
using harmolade::test::readFile;
using harmolade::test::TemporaryFolder;
using harmolade::test::writeFile;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using Progress = std::pair<std::uint64_t, std::uint64_t>;

// Fills a buffer with a repeatable byte pattern. The step of 131 runs through every byte value in
// 256 positions, and i / 977 shifts the pattern by one after each 977 bytes, so a piece written at
// a wrong offset shows up in a comparison. With salt 0, byte 2 is 262 & 0xff = 6. Two salts below
// 256 give files that differ at every position.
std::string contentOf(std::size_t size, unsigned salt = 0) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 977 + salt) & 0xff);
    return bytes;
}

// Lower-case hex is the form in which hashes are compared here, in the H file as well as in
// requests and answers.
std::string hashOf(const std::string& bytes) {
    return toLowerHex(Blake3::of(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
}

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The request must hold a song: std::get throws std::bad_variant_access when the kind is a catalog
// request.
const Request::Song& songRequest(const Request& request) { return std::get<Request::Song>(request.kind); }

// An honest sender of `content`: from the asked offset when the asker's hash is this file's, from the
// start otherwise; the first answer stops after `cutAt` bytes of the file, when given.
Script honestSender(std::string content, std::optional<std::size_t> cutAt = std::nullopt) {
    // Taken before the lambda moves `content` away; hashing after the move would describe an
    // emptied string.
    const std::string hash = hashOf(content);
    return [content = std::move(content), hash, cutAt](const Request& request, std::size_t n) {
        const auto& asked = songRequest(request);
        // An offset equal to the size is accepted and leaves nothing to send. With another hash
        // the offset is ignored: a request for offset 9 under an old hash is answered from 0.
        const std::uint64_t start = asked.hash == hash && asked.offset <= content.size() ? asked.offset : 0;
        // Here n counts requests from 0, so a retry gets the rest. The cut must lie between start
        // and the content's size, because end - start is unsigned and would wrap for an earlier
        // cut.
        const std::size_t end = n == 0 && cutAt ? *cutAt : content.size();
        // The frame announces the full size even when the answer is cut, which is how the receiver
        // can tell that bytes are missing.
        return ScriptedAnswer{frameOf(Response{Response::Song{content.size(), hash, start}}),
                              bytesOf(std::string_view(content).substr(start, end - start))};
    };
}

// Records every call and whether both partial files were there at that moment; may be told to throw.
class RecordingProgress final : public TransferProgress {
public:
    explicit RecordingProgress(fs::path dest) : dest_(std::move(dest)) {}

    void on_progress(std::uint64_t received, std::uint64_t total) override {
        // The fetch reports progress while the test holds the same object, so the recorded state
        // is read and written under this mutex.
        const std::lock_guard lock(mutex_);
        calls_.emplace_back(received, total);
        // The last call is left out of the check, since once received equals total the partial
        // files need not be there any longer. One miss during the transfer keeps the flag false
        // for good.
        if (received < total)
            partialsPresent_ = partialsPresent_ && fs::exists(dest_.string() + ".partial") &&
                               fs::exists(dest_.string() + ".partial.hash");
        // Comes after the call is recorded, so a test can still read the numbers of the call that
        // threw. The lock is released as the exception leaves.
        if (throwOnCall && calls_.size() == *throwOnCall) throw std::runtime_error("the progress bar broke");
    }

    std::vector<Progress> calls() const {
        const std::lock_guard lock(mutex_);
        return calls_;
    }
    bool partialsPresentWhileArriving() const {
        const std::lock_guard lock(mutex_);
        return partialsPresent_;
    }

    // Counted from 1, so 2 throws on the second call. It is not covered by the mutex and has to be
    // set before the object is handed to a fetch.
    std::optional<std::size_t> throwOnCall;

private:
    fs::path dest_;
    mutable std::mutex mutex_;
    std::vector<Progress> calls_;
    bool partialsPresent_ = true;
};

// What is on disk for a destination: each of dest, P and H, or nothing where absent.
struct OnDisk {
    // An empty file is an empty string and differs from an absent one. A default-made OnDisk
    // therefore means that none of the three files exists, which the tests write as {}.
    std::optional<std::string> dest, partial, hash;
    bool operator==(const OnDisk&) const = default;
};

std::optional<std::string> contentsIfAny(const fs::path& path) {
    return fs::exists(path) ? std::optional(readFile(path)) : std::nullopt;
}

OnDisk onDisk(const fs::path& dest) {
    return {contentsIfAny(dest), contentsIfAny(dest.string() + ".partial"), contentsIfAny(dest.string() + ".partial.hash")};
}

// Brings the three paths to exactly the given state, whatever an earlier fetch left there.
void putOnDisk(const fs::path& dest, const OnDisk& files) {
    const std::pair<fs::path, std::optional<std::string>> all[] = {
        {dest, files.dest}, {dest.string() + ".partial", files.partial}, {dest.string() + ".partial.hash", files.hash}};
    for (const auto& [path, contents] : all) {
        // Removing first is what makes an absent member mean absent; otherwise a P or H from the
        // case before would stay and change the next request. Removing a path that does not exist
        // is no error.
        fs::remove(path);
        if (contents) writeFile(path, *contents);
    }
}

std::string describe(const std::optional<std::string>& contents) {
    if (!contents) return "absent";
    // Keeps failure messages readable: a 64-digit hash is printed in quotes, a song of 100,000
    // bytes just as its length.
    return contents->size() > 80 ? std::to_string(contents->size()) + " bytes" : "\"" + *contents + "\"";
}

std::string describe(const OnDisk& files) {
    return "dest " + describe(files.dest) + ", P " + describe(files.partial) + ", H " + describe(files.hash);
}

// Runs two real nodes for each test, with B as the asking side. Tests that need another kind of
// sender shut A down and start a new one, or call scriptedPeer().
class FetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        nodeA = startNode(secretKey(60), provider);
        nodeB = startNode(secretKey(61), std::make_shared<RecordingProvider>());
        idA = nodeA->node_id();
        // Only B is told an address here: B dials A, and A needs to know nothing about B in
        // advance.
        ASSERT_TRUE(nodeB->add_peer_address(encodeDeviceAddress(loopbackAddress(*nodeA->endpoint(),
                                                                                IpSocketAddress::Family::V4))));
    }
    void TearDown() override {
        // A node can be null when SetUp stopped early. Some tests shut a node down themselves and
        // leave it in place, so shutDown has to cope with a node that is already down.
        for (const auto& node : {nodeA, nodeB})
            if (node) shutDown(node);
    }

    // A scripted device that B knows the address of; its script is `script` as it stands at each request.
    ScriptedPeer& scriptedPeer(std::uint8_t seed = 62) {
        // The lambda looks up `script` at request time, so one peer can serve a whole table of
        // cases. The lock is held while the script runs, and setScript waits for it. Set a script
        // before asking this peer for anything.
        scripted = std::make_unique<ScriptedPeer>(seed, [this](const Request& request, std::size_t n) {
            const std::lock_guard lock(scriptMutex);
            return script(request, n);
        });
        EXPECT_TRUE(nodeB->add_peer_address(scripted->address()));
        // The reference stays valid until scriptedPeer is called again or the fixture goes away,
        // as the fixture owns the device.
        return *scripted;
    }
    void setScript(Script next) {
        const std::lock_guard lock(scriptMutex);
        script = std::move(next);
    }

    // Offers `content` from A as song `id`.
    void offer(const std::string& id, const std::string& content) {
        // The file lies in the same folder as the destinations, so a test that lists the folder
        // finds it there too. It is registered with the current `provider`; after replacing that,
        // offer the song again.
        const fs::path path = folder / ("offered-" + id);
        writeFile(path, content);
        provider->files[id] = path.string();
    }

    Expected<void, SyncError> fetch(const std::string& peer, const std::string& song, const fs::path& dest,
                                    std::shared_ptr<TransferProgress> progress = nullptr) {
        // With no progress given, a recording one that never throws is used, so each fetch has a
        // valid receiver for its reports.
        if (!progress) progress = std::make_shared<RecordingProgress>(dest);
        return finish(nodeB->fetch_song(peer, song, dest.string(), std::move(progress)));
    }

    // Tests the lock without waiting and gives it back at once, so a lock left held by an earlier
    // request fails a test instead of hanging it.
    bool connectionsLockIsFree() {
        if (!nodeB->connections().try_lock()) return false;
        nodeB->connections().unlock();
        return true;
    }

    TemporaryFolder folder;
    std::shared_ptr<RecordingProvider> provider = std::make_shared<RecordingProvider>();
    std::shared_ptr<SyncNode> nodeA;
    std::shared_ptr<SyncNode> nodeB;
    std::string idA;
    // This mutex and `script` are declared before `scripted` because its callback uses them:
    // members are destroyed in reverse order, so the device goes first.
    std::mutex scriptMutex;
    Script script;
    std::unique_ptr<ScriptedPeer> scripted;
};

TEST_F(FetchTest, TheSongListComesBackUnchangedAndInOrderAndTheConnectionIsDirect) {
    // The ids are out of alphabetical order so that sorting on the way would show. The entries
    // also set an absent artist beside an empty one, and carry a title outside ASCII, to prove
    // that none of these is normalised.
    provider->entries = {{"Z-9", "Last", std::nullopt, hashOf("z"), std::nullopt},
                         {"A-1", "Ünïcode title", "Artist", hashOf("a"), hashOf("tab")},
                         {"M-5", "", "", hashOf("m"), std::nullopt}};
    // Asking for the kind must not dial: B knows A's address already, yet the answer is nothing
    // until the first request has connected them.
    EXPECT_EQ(finish(nodeB->connection_kind(idA)), std::nullopt);
    const auto listed = finish(nodeB->fetch_catalog(idA));
    ASSERT_TRUE(listed) << listed.error().text();
    EXPECT_EQ(*listed, provider->entries);

    EXPECT_EQ(finish(nodeB->connection_kind(idA)), "direct");
    // The same device named in base32 has to lead to the same cached connection as its hex id.
    EXPECT_EQ(finish(nodeB->connection_kind(base32(bytesOfHex(idA)))), "direct");
    // A second request, naming the peer in base32, reuses the connection.
    ASSERT_TRUE(finish(nodeB->fetch_catalog(base32(bytesOfHex(idA)))));
    // A's provider was asked about a peer once although two lists were fetched, which is the sign
    // that the second request made no new connection.
    EXPECT_EQ(provider->askedPeers().size(), 1u);
}

TEST_F(FetchTest, AFirstFetchIsCutAfterAMillionBytesAndTheNextOnePicksUpWhereItStopped) {
    const std::string content = contentOf(3'000'000);
    const std::string hash = hashOf(content);
    auto& peer = scriptedPeer();
    // The first answer announces 3,000,000 bytes and ends after 1,000,000; the second request gets
    // what it asks for.
    setScript(honestSender(content, 1'000'000));
    const fs::path dest = folder / "song.file";

    auto first = std::make_shared<RecordingProgress>(dest);
    const auto cut = fetch(peer.id(), "S", dest, first);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error(), SyncError::failed("the song stopped arriving partway"));
    ASSERT_EQ(peer.requests().size(), 1u);
    EXPECT_EQ(songRequest(peer.requests()[0]), (Request::Song{"S", 0, std::nullopt}));
    // Pins the wire form: a missing hash travels as null and is not left out.
    EXPECT_EQ(encodeMessage(peer.requests()[0]), R"({"type":"song","id":"S","offset":0,"hash":null})");
    // H must be there along with P after the cut. Without it the next request could not name the
    // file that the partial bytes belong to.
    EXPECT_EQ(onDisk(dest), (OnDisk{std::nullopt, content.substr(0, 1'000'000), hash}));
    ASSERT_FALSE(first->calls().empty());
    // The first report comes before any byte has arrived and already carries the total.
    EXPECT_EQ(first->calls().front(), Progress(0, 3'000'000));
    EXPECT_EQ(first->calls().back(), Progress(1'000'000, 3'000'000));
    EXPECT_TRUE(first->partialsPresentWhileArriving());

    auto second = std::make_shared<RecordingProgress>(dest);
    const auto resumed = fetch(peer.id(), "S", dest, second);
    ASSERT_TRUE(resumed) << resumed.error().text();
    ASSERT_EQ(peer.requests().size(), 2u);
    EXPECT_EQ(songRequest(peer.requests()[1]), (Request::Song{"S", 1'000'000, hash}));
    // 1,000,000 from the first answer and 2,000,000 from the second. Starting over would have made
    // it 4,000,000.
    EXPECT_EQ(peer.rawBytesSent(), 3'000'000u) << "only the missing bytes travel the second time";
    const auto calls = second->calls();
    ASSERT_GE(calls.size(), 2u);
    // A resumed fetch starts its count at the bytes already on disk, so progress does not fall
    // back to 0.
    EXPECT_EQ(calls.front(), Progress(1'000'000, 3'000'000));
    EXPECT_EQ(calls.back(), Progress(3'000'000, 3'000'000));
    // Reports must rise strictly and by no more than one chunk, which rules out both repeated
    // calls and one big jump at the end.
    for (std::size_t i = 1; i < calls.size(); ++i) {
        EXPECT_GT(calls[i].first, calls[i - 1].first);
        EXPECT_LE(calls[i].first - calls[i - 1].first, COPY_CHUNK);
    }
    EXPECT_TRUE(second->partialsPresentWhileArriving());
    EXPECT_EQ(onDisk(dest), (OnDisk{content, std::nullopt, std::nullopt}));
}

TEST_F(FetchTest, AWholeSongFromAnotherNodeReplacesAnExistingDestination) {
    const std::string content = contentOf(3'000'000, 5);
    offer("S", content);
    const fs::path dest = folder / "song.file";
    // The old file must be replaced as a whole; shorter than the song, it would also show if the
    // fetch appended to it.
    writeFile(dest, "an older file");
    auto progress = std::make_shared<RecordingProgress>(dest);
    const auto fetched = fetch(idA, "S", dest, progress);
    ASSERT_TRUE(fetched) << fetched.error().text();
    EXPECT_EQ(onDisk(dest), (OnDisk{content, std::nullopt, std::nullopt}));
    ASSERT_FALSE(progress->calls().empty());
    EXPECT_EQ(progress->calls().front(), Progress(0, 3'000'000));
    EXPECT_EQ(progress->calls().back(), Progress(3'000'000, 3'000'000));
    EXPECT_TRUE(progress->partialsPresentWhileArriving());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"offered-S", "song.file"})) << "nothing else was written";
}

// A song file that takes longer to make than the connection may stay quiet: the connection is kept alive
// while the request waits, and the song arrives on the first request. Once nothing is asked any more the
// connection lapses as before.
TEST_F(FetchTest, ASongWhoseFileTakesLongerThanTheIdleTimeoutArrivesOnTheFirstRequest) {
    shutDown(nodeA);
    quic::TransportSettings impatient;
    impatient.idleTimeout = std::chrono::milliseconds(300);
    // A fresh provider makes songFileCalls start from zero. It is set before offer(), which
    // registers the song with whatever `provider` points to at that moment.
    provider = std::make_shared<RecordingProvider>();
    // Five times the idle timeout of 300 ms, so without something keeping the connection alive it
    // would lapse well before the answer.
    provider->songFileTakes = std::chrono::milliseconds(1500);
    offer("S", contentOf(600'000, 3));
    nodeA = startNode(secretKey(64), provider, impatient);
    // The new node has another key and so another id. `idA` still names the node that was shut
    // down, which is why this test asks nodeA for its id.
    ASSERT_TRUE(nodeB->add_peer_address(encodeDeviceAddress(loopbackAddress(*nodeA->endpoint(), IpSocketAddress::Family::V4))));

    const fs::path dest = folder / "song.file";
    const auto fetched = fetch(nodeA->node_id(), "S", dest);
    ASSERT_TRUE(fetched) << fetched.error().text();
    EXPECT_EQ(readFile(dest), contentOf(600'000, 3));
    // A connection that lapsed and was dialled again could also deliver the song, but would ask
    // for the file twice.
    EXPECT_EQ(provider->songFileCalls, 1) << "one request was enough";

    const PeerId idOfA = PeerId::fromText(nodeA->node_id()).value();
    ASSERT_TRUE(nodeB->connections().try_lock());
    // The shared pointer is taken under the lock and kept, so the close reason can still be read
    // without going through the connection table again.
    const auto connection = nodeB->connections().find(idOfA);
    nodeB->connections().unlock();
    ASSERT_TRUE(connection);
    EXPECT_FALSE(connection->closeReason());
    // Keeping alive must end with the request. The wait is far longer than the idle timeout, so a
    // connection still open after it is being held up by something.
    ASSERT_TRUE(eventually([&] { return connection->closeReason().has_value(); }, std::chrono::seconds(5)));
    EXPECT_EQ(connection->closeReason(), "the connection went quiet and timed out");
}

TEST_F(FetchTest, EachAnswerEndsTheFetchAndLeavesThePartialFilesAsItShould) {
    const std::string content = contentOf(100'000, 9);
    const std::string hash = hashOf(content);
    const std::string otherHash = hashOf("another file");
    const fs::path dest = folder / "song.file";
    auto& peer = scriptedPeer();
    // Builds a script that gives the same answer whatever was asked. The frame is encoded once,
    // when the case is made.
    const auto answer = [](Response response, Bytes raw = {}, ScriptedAnswer::End end = ScriptedAnswer::End::Finish) {
        return [frame = frameOf(response), raw, end](const Request&, std::size_t) { return ScriptedAnswer{frame, raw, end}; };
    };
    const Response song{Response::Song{content.size(), hash, 0}};
    // 40,000 of 100,000 bytes with the matching hash. Cases that start from this state show
    // whether an answer touches the saved progress.
    const OnDisk interrupted{std::nullopt, content.substr(0, 40'000), hash};

    // At most one of `error` and `errorHas` is set; with neither, the fetch has to succeed.
    // `request` and `progress` are compared only where a case gives them.
    struct Case {
        std::string name;
        OnDisk before;
        Script script;
        std::optional<SyncError> error;  // nothing: success, unless errorHas says otherwise
        std::optional<std::string> errorHas;  // a Failed whose text is not ours: a part of it
        OnDisk after;
        std::optional<Request::Song> request = std::nullopt;
        std::optional<std::vector<Progress>> progress = std::nullopt;
    };
    // Three outcomes for P and H are covered. Success and a failed hash check remove both, an
    // answer that is no usable song leaves them as they were, and a song of the wrong length keeps
    // what arrived. In the case starting past the end, P holds 30,000 bytes and 60,000 are added,
    // so the file has 90,000 although the announced offset plus the sent bytes make 100,000.
    const std::vector<Case> cases = {
        {"nothing left to send", {std::nullopt, content, hash},
         answer(Response{Response::Song{content.size(), hash, content.size()}}), std::nullopt, std::nullopt,
         {content, std::nullopt, std::nullopt}, Request::Song{"S", content.size(), hash},
         std::vector<Progress>{{content.size(), content.size()}}},
        {"a resumed transfer", interrupted, honestSender(content), std::nullopt, std::nullopt, {content, std::nullopt, std::nullopt},
         Request::Song{"S", 40'000, hash}},
        {"the file changed since", {std::nullopt, "old bytes", otherHash}, honestSender(content), std::nullopt, std::nullopt,
         {content, std::nullopt, std::nullopt}, Request::Song{"S", 9, otherHash}},
        {"a saved hash without P", {std::nullopt, std::nullopt, otherHash}, honestSender(content), std::nullopt, std::nullopt,
         {content, std::nullopt, std::nullopt}, Request::Song{"S", 0, otherHash}},
        {"P without a saved hash", {std::nullopt, "stray bytes", std::nullopt}, honestSender(content), std::nullopt,
         std::nullopt, {content, std::nullopt, std::nullopt}, Request::Song{"S", 0, std::nullopt}},
        {"a wrong hash", interrupted, answer(Response{Response::Song{content.size(), otherHash, 0}}, bytesOf(content)),
         SyncError::failed("the song arrived damaged"), std::nullopt, {}},
        // The bytes already in P count as they are: a start that does not meet them shows in the check.
        {"a start past the partial file's end", {std::nullopt, content.substr(0, 30'000), hash},
         answer(Response{Response::Song{content.size(), hash, 40'000}}, bytesOf(content.substr(40'000))),
         SyncError::failed("the song arrived damaged"), std::nullopt, {}},
        {"missing", interrupted, answer(Response{Response::Missing{}}), SyncError::notFound(), std::nullopt, interrupted},
        {"a song list", interrupted, answer(Response{Response::Catalog{}}), SyncError::failed("an answer that isn't a song"),
         std::nullopt, interrupted},
        {"more bytes than announced", {}, answer(song, bytesOf(content + "xy")),
         SyncError::failed("the song stopped arriving partway"), std::nullopt, {std::nullopt, content + "xy", hash}},
        {"a frame too long", interrupted,
         [](const Request&, std::size_t) { return ScriptedAnswer{frameOf("{}", MAX_FRAME_LEN + 1)}; },
         SyncError::failed("a frame too long to be ours"), std::nullopt, interrupted},
        {"no JSON", interrupted, [](const Request&, std::size_t) { return ScriptedAnswer{frameOf("song!")}; },
         std::nullopt, " at line 1 column ", interrupted},
        {"a stream that ends inside the answer frame", interrupted,
         [](const Request&, std::size_t) { return ScriptedAnswer{frameOf("{\"type\":\"missing\"}", 40)}; },
         std::nullopt, "", interrupted},
        {"a stream reset partway", {},
         [&](const Request&, std::size_t) {
             // A stream reset can discard bytes that were sent but not yet read. Resetting at once
             // would leave P at a length that depends on timing, so the reset is held back by a
             // condition.
             ScriptedAnswer reset(frameOf(song), bytesOf(content.substr(0, 30'000)), ScriptedAnswer::End::Reset);
             // Once the fetch has written every byte sent.
             reset.resetOnce = [partial = dest.string() + ".partial"] {
                 // P may not exist yet when this is polled. The overload with an error code
                 // returns the largest value instead of throwing, which is simply not 30,000, and
                 // the poll goes on.
                 std::error_code error;
                 return fs::file_size(partial, error) == 30'000;
             };
             return reset;
         },
         std::nullopt, "", {std::nullopt, content.substr(0, 30'000), hash}},
    };
    for (const Case& c : cases) {
        putOnDisk(dest, c.before);
        setScript(c.script);
        // The device keeps its requests across cases, so this count is the index of the request
        // this case is about to make.
        const std::size_t asked = peer.requests().size();
        auto progress = std::make_shared<RecordingProgress>(dest);
        const auto fetched = fetch(peer.id(), "S", dest, progress);
        if (c.error) {
            EXPECT_FALSE(fetched) << c.name;
            // The expectations do not stop the test, so the error is read only when there is one,
            // and the remaining cases still run.
            if (!fetched) {
                EXPECT_EQ(fetched.error(), *c.error) << c.name << ": " << fetched.error().text();
            }
        } else if (c.errorHas) {
            EXPECT_FALSE(fetched) << c.name;
            if (!fetched) {
                EXPECT_EQ(fetched.error().kind, SyncError::Kind::Failed) << c.name;
                EXPECT_FALSE(fetched.error().message.empty()) << c.name;
                EXPECT_NE(fetched.error().message.find(*c.errorHas), std::string::npos)
                    << c.name << ": " << fetched.error().message;
            }
        } else {
            EXPECT_TRUE(fetched) << c.name << ": " << fetched.error().text();
        }
        const OnDisk after = onDisk(dest);
        EXPECT_EQ(after, c.after) << c.name << ": " << describe(after);
        // Each case costs exactly one request, so no failure here is retried behind the caller's
        // back. It also has to hold before the request is read by index below.
        ASSERT_EQ(peer.requests().size(), asked + 1) << c.name;
        if (c.request) {
            EXPECT_EQ(songRequest(peer.requests()[asked]), *c.request) << c.name;
        }
        if (c.progress) {
            EXPECT_EQ(progress->calls(), *c.progress) << c.name;
        }
    }

    // After a damaged file, the next fetch starts over.
    setScript(honestSender(content));
    // An empty state stands for what a damaged transfer leaves behind, so the request has to ask
    // from 0 without a hash.
    putOnDisk(dest, {});
    ASSERT_TRUE(fetch(peer.id(), "S", dest));
    EXPECT_EQ(songRequest(peer.requests().back()), (Request::Song{"S", 0, std::nullopt}));
}

TEST_F(FetchTest, AStreamThatGoesOnPastTheAnnouncedSizeIsNotTakenToItsEnd) {
    const std::string content = contentOf(100'000, 4);
    // The announced 100,000 bytes followed by 3,000,000 more, so reading on to the end would be
    // plain from the size of P.
    const std::string endless = content + contentOf(3'000'000, 5);
    auto& peer = scriptedPeer();
    // The stream is never finished: only stopping at the size ends the fetch.
    setScript([frame = frameOf(Response{Response::Song{content.size(), hashOf(content), 0}}),
               raw = bytesOf(endless)](const Request&, std::size_t) {
        return ScriptedAnswer(frame, raw, ScriptedAnswer::End::Hold);
    });
    const fs::path dest = folder / "song.file";
    const auto fetched = fetch(peer.id(), "S", dest);
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error(), SyncError::failed("the song stopped arriving partway"));
    const OnDisk after = onDisk(dest);
    ASSERT_TRUE(after.partial);
    // The fetch notices the excess once it has read past the size, so P ends up longer than the
    // song, but by no more than one chunk.
    EXPECT_GT(after.partial->size(), content.size());
    EXPECT_LE(after.partial->size(), content.size() + COPY_CHUNK);
    EXPECT_EQ(*after.partial, endless.substr(0, after.partial->size()));
    EXPECT_EQ(after.hash, hashOf(content));
    EXPECT_FALSE(after.dest);
}

TEST_F(FetchTest, ASongListRequestTakesOnlyASongListAsItsAnswer) {
    auto& peer = scriptedPeer();
    // Both wrong answers are valid responses in themselves; the fetch must reject them by their
    // kind.
    for (const Response& wrong : {Response{Response::Missing{}}, Response{Response::Song{1, hashOf("x"), 0}}}) {
        setScript([frame = frameOf(wrong)](const Request&, std::size_t) { return ScriptedAnswer{frame, bytesOf("x")}; });
        const auto listed = finish(nodeB->fetch_catalog(peer.id()));
        ASSERT_FALSE(listed);
        EXPECT_EQ(listed.error(), SyncError::failed("an answer that isn't a song list"));
    }
    // One request for each wrong answer: an unsuitable reply is not asked for again.
    EXPECT_EQ(peer.requests(), (std::vector<Request>(2, Request{Request::Catalog{}})));
}

TEST_F(FetchTest, APeerTextThatIsNoIdFailsBeforeAnyFileIsRead) {
    const fs::path dest = folder / "song.file";
    // Opening a FIFO for reading waits for a writer: a fetch that read the saved hash would hang.
    ASSERT_EQ(::mkfifo((dest.string() + ".partial.hash").c_str(), 0600), 0);
    // An empty text, a text that is no key at all, and a valid id with one digit too many, which
    // must not be accepted by cutting it short.
    for (const std::string& peer : {std::string(), std::string("not an id"), idA + "0"}) {
        // Called directly instead of through fetch() to give it a limit of five seconds, so a
        // fetch that blocks on the FIFO is reported as a failure.
        const auto fetched = finish(nodeB->fetch_song(peer, "S", dest.string(), std::make_shared<RecordingProgress>(dest)),
                                    std::chrono::seconds(5));
        ASSERT_FALSE(fetched) << peer;
        EXPECT_EQ(fetched.error(), SyncError::failed("not a device id")) << peer;
        const auto listed = finish(nodeB->fetch_catalog(peer), std::chrono::seconds(5));
        ASSERT_FALSE(listed) << peer;
        EXPECT_EQ(listed.error(), SyncError::failed("not a device id")) << peer;
    }
}

TEST_F(FetchTest, ADeviceThatRefusesThisOneGivesNotAllowed) {
    shutDown(nodeA);
    auto refusing = std::make_shared<RecordingProvider>();
    refusing->entries = {{"A-1", "First", std::nullopt, hashOf("a"), std::nullopt}};
    // Slow to answer, so that the request is on its way before the refusal closes the connection.
    refusing->allow = [](const std::string&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        return false;
    };
    nodeA = startNode(secretKey(63), refusing);
    ASSERT_TRUE(nodeB->add_peer_address(encodeDeviceAddress(loopbackAddress(*nodeA->endpoint(), IpSocketAddress::Family::V4))));
    const fs::path dest = folder / "song.file";
    putOnDisk(dest, {std::nullopt, "partial", hashOf("x")});

    // Checked before each request: a refusal that left the lock held would make the next lookup
    // wait.
    ASSERT_TRUE(connectionsLockIsFree());
    const auto listed = finish(nodeB->fetch_catalog(nodeA->node_id()));
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error(), SyncError::notAllowed()) << listed.error().text();
    ASSERT_TRUE(connectionsLockIsFree());
    const auto fetched = fetch(nodeA->node_id(), "S", dest);
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error(), SyncError::notAllowed()) << fetched.error().text();
    // A refusal says nothing about the song, so the saved progress must survive it for a time when
    // the device is allowed.
    EXPECT_EQ(onDisk(dest), (OnDisk{std::nullopt, "partial", hashOf("x")}));
}

TEST_F(FetchTest, AThrowingProgressFailsTheFetchWithTheTaskFailureAndKeepsThePartialFiles) {
    const std::string content = contentOf(3'000'000, 1);
    offer("S", content);
    const fs::path dest = folder / "song.file";
    auto progress = std::make_shared<RecordingProgress>(dest);
    // The first report comes before any bytes, so the second is the earliest at which P holds
    // something worth keeping.
    progress->throwOnCall = 2;
    const auto fetched = fetch(idA, "S", dest, progress);
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error().kind, SyncError::Kind::Failed);
    // The text between the two checked ends varies from run to run, so it is not compared.
    EXPECT_TRUE(fetched.error().message.starts_with("task ")) << fetched.error().message;
    EXPECT_TRUE(fetched.error().message.ends_with(" panicked with message \"the progress bar broke\""))
        << fetched.error().message;
    const OnDisk after = onDisk(dest);
    EXPECT_FALSE(after.dest);
    ASSERT_TRUE(after.partial);
    // The bytes are written before they are reported: P is exactly as long as the throwing call
    // said, neither a chunk behind nor ahead.
    EXPECT_EQ(*after.partial, content.substr(0, progress->calls()[1].first));
    EXPECT_EQ(after.hash, hashOf(content));

    // The next fetch resumes from there.
    const auto resumed = fetch(idA, "S", dest);
    ASSERT_TRUE(resumed) << resumed.error().text();
    EXPECT_EQ(onDisk(dest), (OnDisk{content, std::nullopt, std::nullopt}));
}

TEST_F(FetchTest, FileSystemFaultsFailWithTheSystemsText) {
    const std::string content = contentOf(10'000);
    offer("S", content);
    // Under a regular file: H can't be written.
    writeFile(folder / "plain", "x");
    // A path below a regular file cannot be opened, and the system's own message and number must
    // come through unchanged.
    const auto underFile = fetch(idA, "S", folder / "plain" / "song.file");
    ASSERT_FALSE(underFile);
    EXPECT_EQ(underFile.error(), SyncError::failed("Not a directory (os error 20)"));

    // A folder at dest: the rename fails, and P and H stay for another try.
    const fs::path folderDest = folder / "taken";
    fs::create_directory(folderDest);
    writeFile(folderDest / "inside", "kept");
    // The song arrives in full and fails at the last step. P then holds the complete content, so a
    // later try need not transfer it again.
    const auto onFolder = fetch(idA, "S", folderDest);
    ASSERT_FALSE(onFolder);
    EXPECT_EQ(onFolder.error(), SyncError::failed("Is a directory (os error 21)"));
    EXPECT_EQ(contentsIfAny(folderDest.string() + ".partial"), content);
    EXPECT_EQ(contentsIfAny(folderDest.string() + ".partial.hash"), hashOf(content));
    EXPECT_EQ(readFile(folderDest / "inside"), "kept");
}

TEST_F(FetchTest, AFetchThatWasLetGoOfStillWritesItsDestination) {
    const std::string content = contentOf(2'000'000, 3);
    offer("S", content);
    const fs::path dest = folder / "song.file";
    // The result handle is dropped as soon as the fetch is started, before anything has waited on
    // it. The work must not depend on its caller still listening.
    nodeB->fetch_song(idA, "S", dest.string(), std::make_shared<RecordingProgress>(dest)).reset();
    // Waits for H to go as well as for the destination to appear, because the destination alone
    // does not show that the clean-up is finished.
    EXPECT_TRUE(eventually([&] { return fs::exists(dest) && !fs::exists(dest.string() + ".partial.hash"); },
                           std::chrono::seconds(20)));
    EXPECT_EQ(readFile(dest), content);
}

TEST_F(FetchTest, AfterAShutdownAFetchIsUnreachable) {
    offer("S", "bytes");
    // Leaves an open connection to A in place, so the failures below show that shutting down also
    // puts an end to cached connections.
    ASSERT_TRUE(finish(nodeB->fetch_catalog(idA))) << "with a cached connection";
    shutDown(nodeB);
    const fs::path dest = folder / "song.file";
    EXPECT_EQ(fetch(idA, "S", dest).error(), SyncError::unreachable());
    EXPECT_EQ(finish(nodeB->fetch_catalog(idA)).error(), SyncError::unreachable());
    // The fetch fails before it writes anything, so not even an H is left behind.
    EXPECT_EQ(onDisk(dest), OnDisk{});
}

TEST_F(FetchTest, AConnectionThePeerClosedIsReplacedByANewDial) {
    auto& peer = scriptedPeer();
    setScript([](const Request&, std::size_t) { return ScriptedAnswer{frameOf(Response{Response::Catalog{}})}; });
    ASSERT_TRUE(finish(nodeB->fetch_catalog(peer.id())));
    ASSERT_EQ(peer.connectionCount(), 1u);
    peer.closeConnections(7, "going away");
    // B must have seen the close before the next request; otherwise the request would find a
    // connection that still looks open, which is the situation of the next test. A lock that is
    // busy counts as not yet and is tried again.
    ASSERT_TRUE(eventually([&] {
        if (!nodeB->connections().try_lock()) return false;
        const auto reason = nodeB->connections().closeReason(*PeerId::fromText(peer.id()));
        nodeB->connections().unlock();
        return reason.has_value();
    }));
    const auto listed = finish(nodeB->fetch_catalog(peer.id()));
    ASSERT_TRUE(listed) << listed.error().text();
    // The device counts the connections it has had, so 2 means one new dial.
    EXPECT_EQ(peer.connectionCount(), 2u);
    EXPECT_EQ(finish(nodeB->connection_kind(peer.id())), "direct");
}

TEST_F(FetchTest, AStreamThatCannotBeOpenedIsTriedOnceMoreOnAFreshConnection) {
    auto& peer = scriptedPeer();
    setScript([](const Request&, std::size_t) { return ScriptedAnswer{frameOf(Response{Response::Catalog{}})}; });
    ASSERT_TRUE(finish(nodeB->fetch_catalog(peer.id())));
    std::shared_ptr<quic::Connection> cached;
    ASSERT_TRUE(nodeB->connections().try_lock());
    cached = nodeB->connections().find(*PeerId::fromText(peer.id()));
    nodeB->connections().unlock();
    ASSERT_TRUE(cached);

    // The peer's close reaches B's endpoint while its strand is held: the connection still looks open
    // when the fetch finds it, and opening the stream, queued behind the close, fails.
    StrandGate gate;
    // The order matters: hold the strand, close, start the fetch, then open the gate. The close is
    // thereby queued first but not handled, and the fetch still picks the cached connection.
    gate.hold(cached->strand());
    peer.closeConnections(7, "going away");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Confirms that the close is still waiting behind the gate. If it had been handled already,
    // the fetch would dial afresh and the retry would go untested.
    EXPECT_FALSE(cached->closeReason());
    auto listing = nodeB->fetch_catalog(peer.id());
    // Gives the fetch time to find the cached connection and queue its stream before the gate
    // opens.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    gate.open();
    const auto listed = finish(std::move(listing));
    ASSERT_TRUE(listed) << listed.error().text();
    EXPECT_EQ(peer.connectionCount(), 2u);
    EXPECT_TRUE(cached->closeReason());
    // One request from the first list and one from the retry. The stream that failed to open never
    // carried a request to the device.
    EXPECT_EQ(peer.requests().size(), 2u);
}

TEST_F(FetchTest, APeerThatNeverAnswersIsUnreachableAtTheTimeoutWhileOtherConnectionLookupsWait) {
    // A socket that takes the dial's packets and never answers.
    const int silent = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero, so the system picks a free one. getsockname then reads it back for
    // the address given to B.
    ASSERT_EQ(::bind(silent, reinterpret_cast<const sockaddr*>(&where), sizeof where), 0);
    socklen_t length = sizeof where;
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&where), &length), 0);
    const std::string silentId(validKeyHex);
    ASSERT_TRUE(nodeB->add_peer_address(R"({"id":")" + silentId + R"(","addrs":[{"Ip":"127.0.0.1:)" +
                                        std::to_string(ntohs(where.sin_port)) + R"("}]})"));
    // Done before the silent dial so that connection_kind has an existing connection to report on
    // later.
    ASSERT_TRUE(finish(nodeB->fetch_catalog(idA)));

    nodeB->shortenConnectTimeout(std::chrono::milliseconds(1500));
    const auto started = Clock::now();
    auto fetching = nodeB->fetch_song(silentId, "S", (folder / "song.file").string(),
                                      std::make_shared<RecordingProgress>(folder / "song.file"));
    // Gives the dial time to start and take the connections lock before the lookup is made.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto kind = nodeB->connection_kind(idA);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // About 800 ms have passed, well inside the 1500 ms timeout, so the dial is still running and
    // the lookup must still be pending.
    EXPECT_FALSE(kind->poll([] {}).isReady()) << "connection_kind did not wait for the dial";
    const auto fetched = finish(std::move(fetching));
    const auto took = Clock::now() - started;
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error(), SyncError::unreachable());
    // Leaves 100 ms of slack for timer inaccuracy, while still ruling out a dial that gave up
    // early.
    EXPECT_GE(took, std::chrono::milliseconds(1400));
    // The lookup was delayed and not failed: once the dial has given up the lock, it answers for A
    // as usual.
    EXPECT_EQ(finish(std::move(kind)), "direct");
    ::close(silent);
}

}  // namespace
