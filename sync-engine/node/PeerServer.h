#pragma once
// How a running node answers the other devices of its account. Each incoming connection is first
// checked with the application (`is_allowed`); a device it does not allow is refused with code 403
// before any of its streams is read. An allowed device may open any number of streams, each carrying
// one request and getting one answer: the song list, or one song file, whole or from where an earlier,
// interrupted transfer stopped. Nothing is ever reported to the asking device as an error: a stream
// that fails is dropped, and the failure goes to the application's `log` as one line.

#include <cstddef>
#include <cstdint>
#include <memory>

#include <asio/awaitable.hpp>

#include "sync-engine/Expected.h"
#include "sync-engine/SongProvider.h"
#include "sync-engine/quic/Connection.h"
#include "sync-engine/wire/ByteStream.h"

namespace harmolade::engine {

// How a device that is not this account's is turned away: an application close with this code and
// reason, which the asking side reads.
inline constexpr std::uint64_t REFUSAL_CODE = 403;
inline constexpr char REFUSAL_REASON[] = "not this account's device";

// Song bytes go out in reads of at most this many bytes, through one buffer per answer.
inline constexpr std::size_t COPY_CHUNK = 262'144;

// The log line of a stream that ended with an error is this prefix and the error's text.
inline constexpr char ANSWER_FAILED[] = "answering a peer: ";
// The log line of a song request for which the application gave no file.
inline constexpr char NO_SONG_FILE[] = "asked for a song it couldn't make a file of";

// The node's handler of incoming connections. It holds the application's provider, which every task it
// starts holds too, so a task still running keeps the provider after the handler is gone.
class PeerServer {
public:
    explicit PeerServer(std::shared_ptr<SongProvider> provider) : provider_(std::move(provider)) {}

    // The router calls it once per connection that negotiated the node's ALPN.
    asio::awaitable<void> operator()(std::shared_ptr<quic::Connection> connection) const;

private:
    std::shared_ptr<SongProvider> provider_;
};

// Admits a connection or refuses it (a failing `is_allowed` refuses too); then spawns a task per stream
// the peer opens, until waiting for the next stream fails. Always ends quietly.
asio::awaitable<void> serve_connection(std::shared_ptr<SongProvider> provider,
                                       std::shared_ptr<quic::Connection> connection);

// Reads one request from `receive` and answers it on `send`. The error is the text of what ended the
// stream; the halves must outlive the call.
asio::awaitable<Expected<void>> serve_stream(std::shared_ptr<SongProvider> provider, SendStream& send,
                                             ReceiveStream& receive);

}  // namespace harmolade::engine
