#pragma once
// Frames: every message on a stream is a 4-byte big-endian length N followed by N bytes of compact
// JSON. No magic number, version, checksum or padding.

#include <cstdint>

#include <asio/awaitable.hpp>

#include "sync-engine/Expected.h"
#include "sync-engine/wire/ByteStream.h"
#include "sync-engine/wire/Messages.h"

namespace harmolade::engine {

// The longest body a reader accepts (16 MiB); a longer frame costs it neither memory nor reading.
inline constexpr std::uint32_t MAX_FRAME_LEN = 16 * 1024 * 1024;

// Encodes the message and writes the length, then the body, each with one "write all". It neither
// checks MAX_FRAME_LEN nor finishes the stream. Fails with the transport's text (bytes handed over
// stay sent).
asio::awaitable<Expected<void>> write_frame(SendStream& stream, const Request& message);
asio::awaitable<Expected<void>> write_frame(SendStream& stream, const Response& message);

// Reads one frame and decodes the expected message from it, and not a byte beyond the frame (the raw
// bytes after a "song" answer stay in the stream). A length above MAX_FRAME_LEN fails with "a frame
// too long to be ours" before anything more is read or set aside; transport failures keep their text.
template <class Message>
asio::awaitable<Expected<Message>> read_frame(ReceiveStream& stream);

extern template asio::awaitable<Expected<Request>> read_frame<Request>(ReceiveStream&);
extern template asio::awaitable<Expected<Response>> read_frame<Response>(ReceiveStream&);

}  // namespace harmolade::engine
