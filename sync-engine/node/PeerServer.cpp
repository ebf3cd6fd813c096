#include "sync-engine/node/PeerServer.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sync-engine/HashFile.h"
#include "sync-engine/node/ReadOnlyFile.h"
#include "sync-engine/quic/Streams.h"
#include "sync-engine/runtime/ProviderCalls.h"
#include "sync-engine/runtime/Spawn.h"
#include "sync-engine/wire/Frame.h"

namespace harmolade::engine {

namespace {

// Finishes the sending half. After a song list or a song's bytes the task then waits until the peer has
// everything (or stopped the stream), so the stream outlives the last write until the data is there;
// how that wait ends does not matter.
asio::awaitable<Expected<void>> finishStream(SendStream& send, bool waitForDelivery) {
    auto finishing = send.finish();
    auto finished = co_await std::move(finishing);
    if (!finished) co_return finished;
    if (waitForDelivery) {
        auto waiting = send.waitUntilReceived();
        (void)co_await std::move(waiting);
    }
    co_return Expected<void>();
}

asio::awaitable<Expected<void>> answerCatalog(std::shared_ptr<SongProvider> provider, SendStream& send) {
    auto asking = askCatalog(provider);
    auto entries = co_await std::move(asking);
    if (!entries) co_return unexpected(std::move(entries).error());
    const Response answer{Response::Catalog{std::move(*entries)}};
    auto writing = write_frame(send, answer);
    auto written = co_await std::move(writing);
    if (!written) co_return written;
    auto finishing = finishStream(send, true);
    co_return co_await std::move(finishing);
}

// Where the bytes start: the asked offset only when the asking device holds bytes of this very file
// (the same hash, byte for byte) and no more of them than the file has; from the start otherwise.
std::uint64_t startOffset(const Request::Song& request, const std::string& fileHash, std::uint64_t size) {
    if (!request.hash || *request.hash != fileHash) return 0;
    return request.offset <= size ? request.offset : 0;
}

asio::awaitable<Expected<void>> answerSong(std::shared_ptr<SongProvider> provider, Request::Song request,
                                           SendStream& send) {
    auto asking = askSongFile(provider, request.id);
    auto path = co_await std::move(asking);
    if (!path) co_return unexpected(std::move(path).error());
    if (!*path) {
        tellLog(*provider, NO_SONG_FILE);
        const Response missing{Response::Missing{}};
        auto writing = write_frame(send, missing);
        auto written = co_await std::move(writing);
        if (!written) co_return written;
        auto finishing = finishStream(send, false);
        co_return co_await std::move(finishing);
    }

    const auto hashing = [file = **path] { return hash_file(file); };
    auto hashJob = runFileJob(hashing);
    auto fileHash = co_await std::move(hashJob);
    if (!fileHash) co_return unexpected(fileHash.error().text());

    auto opening = ReadOnlyFile::open(**path);
    auto file = co_await std::move(opening);
    if (!file) co_return unexpected(file.error().text());

    const std::uint64_t size = file->size();
    const std::uint64_t start = startOffset(request, *fileHash, size);
    const Response answer{Response::Song{size, *fileHash, start}};
    auto writing = write_frame(send, answer);
    auto written = co_await std::move(writing);
    if (!written) co_return written;

    if (start != 0) {
        auto seeking = file->seek(start);
        auto sought = co_await std::move(seeking);
        if (!sought) co_return unexpected(sought.error().text());
    }

    // The file as it is now, to its end: the bytes are neither counted against the size nor checked.
    std::vector<std::uint8_t> chunk(COPY_CHUNK);
    for (;;) {
        auto reading = file->read(chunk);
        auto read = co_await std::move(reading);
        if (!read) co_return unexpected(read.error().text());
        if (*read == 0) break;
        auto sending = send.writeAll(std::span<const std::uint8_t>(chunk.data(), *read));
        auto sent = co_await std::move(sending);
        if (!sent) co_return sent;
    }
    auto finishing = finishStream(send, true);
    co_return co_await std::move(finishing);
}

// One stream's task: it owns the stream's halves and drops them when it ends.
asio::awaitable<void> serveStreamTask(std::shared_ptr<SongProvider> provider, quic::StreamPair stream) {
    auto serving = serve_stream(provider, *stream.send, *stream.receive);
    auto served = co_await std::move(serving);
    if (!served) tellLog(*provider, ANSWER_FAILED + served.error());
}

}  // namespace

asio::awaitable<void> PeerServer::operator()(std::shared_ptr<quic::Connection> connection) const {
    return serve_connection(provider_, std::move(connection));
}

asio::awaitable<void> serve_connection(std::shared_ptr<SongProvider> provider,
                                       std::shared_ptr<quic::Connection> connection) {
    const std::string peer = connection->remoteId().text();
    auto asking = askIsAllowed(provider, peer);
    auto allowed = co_await std::move(asking);
    if (!allowed || !*allowed) {
        connection->close(REFUSAL_CODE, REFUSAL_REASON);
        co_return;
    }
    for (;;) {
        auto accepting = connection->acceptBidirectionalStream();
        auto stream = co_await std::move(accepting);
        if (!stream) co_return;  // the peer left, the connection was lost, or the node went off the network
        auto serving = serveStreamTask(provider, std::move(*stream));
        spawn(std::move(serving)).detach();
    }
}

asio::awaitable<Expected<void>> serve_stream(std::shared_ptr<SongProvider> provider, SendStream& send,
                                             ReceiveStream& receive) {
    auto reading = read_frame<Request>(receive);
    auto request = co_await std::move(reading);
    if (!request) co_return unexpected(std::move(request).error());
    if (auto* song = std::get_if<Request::Song>(&request->kind)) {
        auto answering = answerSong(std::move(provider), std::move(*song), send);
        co_return co_await std::move(answering);
    }
    auto answering = answerCatalog(std::move(provider), send);
    co_return co_await std::move(answering);
}

}  // namespace harmolade::engine
