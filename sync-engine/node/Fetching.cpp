#include "sync-engine/node/Fetching.h"

#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "sync-engine/PeerId.h"
#include "sync-engine/Refusal.h"
#include "sync-engine/node/PartialFiles.h"
#include "sync-engine/node/PeerConnections.h"
#include "sync-engine/node/PeerServer.h"
#include "sync-engine/node/ReceivingFile.h"
#include "sync-engine/node/SyncNode.h"
#include "sync-engine/quic/Streams.h"
#include "sync-engine/runtime/ProviderCalls.h"
#include "sync-engine/runtime/Spawn.h"
#include "sync-engine/wire/Frame.h"

// GCC 12 takes asio's coroutine frames (allocated and freed by asio's own pair of functions) for memory
// freed with the wrong function once the receiving loop below is inlined into its frame.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace harmolade::engine {

namespace {

// Writes the request and ends the sending half; the answer is read after that.
asio::awaitable<Expected<void, SyncError>> sendRequest(SendStream& send, Request request) {
    auto writing = write_frame(send, request);
    auto written = co_await std::move(writing);
    if (!written) co_return unexpected(SyncError::failed(std::move(written).error()));
    auto finishing = send.finish();
    auto finished = co_await std::move(finishing);
    if (!finished) co_return unexpected(SyncError::failed(std::move(finished).error()));
    co_return Expected<void, SyncError>();
}

// One request on a new stream, and the answer frame. A failure after the connection was made (opening
// the stream, writing the request, reading the answer) is a refusal when the cached connection to the
// peer was closed with 403: the refusing side's close may overtake any of these steps.
struct Asked {
    quic::StreamPair stream;
    Response answer;
};

// A Failed step as a refusal when it was one; Unreachable stays (a dial that failed says nothing new
// about an old connection's close).
SyncError failedOrRefused(SyncNode& node, const PeerId& peer, SyncError error) {
    if (error.kind != SyncError::Kind::Failed) return error;
    return refusal_or(node.connections(), peer, std::move(error));
}

asio::awaitable<Expected<Asked, SyncError>> ask(std::shared_ptr<SyncNode> node, PeerId peer, Request request) {
    auto opening = open_request_stream(node, peer);
    auto stream = co_await std::move(opening);
    if (!stream) co_return unexpected(failedOrRefused(*node, peer, std::move(stream).error()));
    auto sending = sendRequest(*stream->send, std::move(request));
    auto sent = co_await std::move(sending);
    if (!sent) co_return unexpected(failedOrRefused(*node, peer, std::move(sent).error()));
    auto reading = read_frame<Response>(*stream->receive);
    auto answer = co_await std::move(reading);
    if (!answer) co_return unexpected(refusal_or(node->connections(), peer, SyncError::failed(std::move(answer).error())));
    co_return Asked{std::move(*stream), std::move(*answer)};
}

void report(const std::shared_ptr<TransferProgress>& progress, std::uint64_t received, std::uint64_t total) {
    if (progress) reportProgress(*progress, received, total);
}

// Receives the song's bytes after the answer into the partial files, syncs them, checks the whole file
// and moves it to `dest`.
asio::awaitable<Expected<void, SyncError>> receiveSong(ReceiveStream& stream, Response::Song song,
                                                       const std::string& dest, PartialPaths paths,
                                                       std::shared_ptr<TransferProgress> progress) {
    auto savingHash = writeWholeFile(paths.hash, song.hash);
    auto saved = co_await std::move(savingHash);
    if (!saved) co_return saved;
    auto opening = ReceivingFile::open(paths.data, song.offset == 0);
    auto file = co_await std::move(opening);
    if (!file) co_return unexpected(std::move(file).error());

    std::uint64_t received = song.offset;
    report(progress, received, song.size);
    // Two buffers: one is written (and hashed) on the blocking pool while the next piece is received
    // into the other. A piece is what fills a buffer (or ends the song), not what one read brings: reads
    // bring what the last packets held, and pieces that small would cost a write, a hand-over to the
    // pool and a hash of a few chunks each.
    std::array<std::shared_ptr<std::vector<std::uint8_t>>, 2> buffers = {
        std::make_shared<std::vector<std::uint8_t>>(COPY_CHUNK), std::make_shared<std::vector<std::uint8_t>>(COPY_CHUNK)};
    for (std::size_t turn = 0;; turn ^= 1) {
        std::span<std::uint8_t> piece(*buffers[turn]);
        std::size_t filled = 0;
        bool ended = false;
        std::optional<std::string> readFailure;
        // More than was announced can only fail: stop taking it, so a peer can't fill the disk.
        while (filled < piece.size() && received + filled <= song.size) {
            auto reading = stream.readSome(piece.subspan(filled));
            auto read = co_await std::move(reading);
            if (!read) {
                readFailure = std::move(read).error();
                break;
            }
            if (*read == 0) {
                ended = true;
                break;
            }
            filled += *read;
        }
        auto writing = file->finishWrite();
        auto written = co_await std::move(writing);
        if (!written) co_return written;
        if (readFailure) {
            // What arrived before the failure is kept for the next fetch to resume after.
            if (filled != 0) {
                file->startWrite(buffers[turn], filled);
                auto keeping = file->finishWrite();
                auto kept = co_await std::move(keeping);
                if (!kept) co_return kept;
            }
            co_return unexpected(SyncError::failed(std::move(*readFailure)));
        }
        if (filled == 0) break;
        file->startWrite(buffers[turn], filled);
        received += filled;
        std::exception_ptr progressFailure;
        try {
            report(progress, received, song.size);
        } catch (...) {
            progressFailure = std::current_exception();
        }
        if (progressFailure) {
            // The piece just reported lands before the failure ends the task, so the partial file holds
            // every byte that was reported and a later fetch resumes from a length that no longer changes.
            auto finishing = file->finishWrite();
            co_await std::move(finishing);
            std::rethrow_exception(progressFailure);
        }
        if (ended || received > song.size) break;
    }
    auto writing = file->finishWrite();
    auto written = co_await std::move(writing);
    if (!written) co_return written;
    auto closing = file->syncAndClose();
    auto closed = co_await std::move(closing);
    if (!closed) co_return closed;
    if (received != song.size) co_return unexpected(SyncError::failed(SONG_CUT_SHORT));

    // The hash of the whole partial file, kept as it was written.
    if (file->hash() != song.hash) {
        auto removingData = removeFileQuietly(paths.data);
        co_await std::move(removingData);
        auto removingHash = removeFileQuietly(paths.hash);
        co_await std::move(removingHash);
        co_return unexpected(SyncError::failed(SONG_DAMAGED));
    }
    auto moving = renameFile(paths.data, dest);
    auto moved = co_await std::move(moving);
    if (!moved) co_return moved;
    auto forgetting = removeFileQuietly(paths.hash);
    co_await std::move(forgetting);
    co_return Expected<void, SyncError>();
}

}  // namespace

asio::awaitable<Expected<std::vector<SongEntry>, SyncError>> fetch_catalog_task(std::shared_ptr<SyncNode> node,
                                                                                std::string peer) {
    auto id = parse_peer(peer);
    if (!id) co_return unexpected(std::move(id).error());
    auto asking = ask(std::move(node), *id, Request{Request::Catalog{}});
    auto asked = co_await std::move(asking);
    if (!asked) co_return unexpected(std::move(asked).error());
    auto* catalog = std::get_if<Response::Catalog>(&asked->answer.kind);
    if (catalog == nullptr) co_return unexpected(SyncError::failed(NOT_A_SONG_LIST));
    co_return std::move(catalog->entries);
}

asio::awaitable<Expected<void, SyncError>> fetch_song_task(std::shared_ptr<SyncNode> node, std::string peer,
                                                           std::string song_id, std::string dest,
                                                           std::shared_ptr<TransferProgress> progress) {
    auto id = parse_peer(peer);
    if (!id) co_return unexpected(std::move(id).error());
    const PartialPaths paths = partial_paths(dest);

    // Resume only bytes whose file is known: without a saved hash, the partial file counts for nothing.
    auto readingHash = readSavedHash(paths.hash);
    std::optional<std::string> savedHash = co_await std::move(readingHash);
    auto measuring = fileLength(paths.data);
    const std::optional<std::uint64_t> partialLength = co_await std::move(measuring);
    const std::uint64_t offset = savedHash && partialLength ? *partialLength : 0;

    auto asking = ask(std::move(node), *id, Request{Request::Song{std::move(song_id), offset, std::move(savedHash)}});
    auto asked = co_await std::move(asking);
    if (!asked) co_return unexpected(std::move(asked).error());
    if (std::holds_alternative<Response::Missing>(asked->answer.kind)) co_return unexpected(SyncError::notFound());
    auto* song = std::get_if<Response::Song>(&asked->answer.kind);
    if (song == nullptr) co_return unexpected(SyncError::failed(NOT_A_SONG));

    auto receiving = receiveSong(*asked->stream.receive, std::move(*song), dest, paths, std::move(progress));
    co_return co_await std::move(receiving);
}

}  // namespace harmolade::engine

#pragma GCC diagnostic pop
