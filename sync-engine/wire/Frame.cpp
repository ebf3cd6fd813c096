/*
 * Turns messages into length-prefixed frames and back. Both writers encode their message to text
 * and share one routine that sends the header and then the text; the reader takes the header,
 * checks the length, reads that many bytes and decodes them. The first failure ends the work, so a
 * failed call can leave the stream in the middle of a frame.
 */
#include "sync-engine/wire/Frame.h"

#include <array>
#include <limits>
#include <string>
#include <vector>

namespace harmolade::engine {

namespace {

asio::awaitable<Expected<void>> writeBody(SendStream& stream, const std::string& body) {
    // A length field cannot say more; sending a cut length would garble the stream.
    if (body.size() > std::numeric_limits<std::uint32_t>::max())
        co_return unexpected(std::string("a frame too long to send"));
    const auto length = static_cast<std::uint32_t>(body.size());
    // Shifting gives the same byte order on every machine: a body of 300 bytes is sent as 00 00 01
    // 2C.
    const std::array<std::uint8_t, 4> header = {
        static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
        static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    auto written = co_await stream.writeAll(header);
    if (!written) co_return written;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
    written = co_await stream.writeAll(bytes);
    co_return written;
}

}  // namespace

asio::awaitable<Expected<void>> write_frame(SendStream& stream, const Request& message) {
    // writeBody and the stream get a view of this text across suspensions, so it has to stay alive
    // in this coroutine until the write is done.
    const std::string body = encodeMessage(message);
    co_return co_await writeBody(stream, body);
}

asio::awaitable<Expected<void>> write_frame(SendStream& stream, const Response& message) {
    const std::string body = encodeMessage(message);
    co_return co_await writeBody(stream, body);
}

template <class Message>
asio::awaitable<Expected<Message>> read_frame(ReceiveStream& stream) {
    std::array<std::uint8_t, 4> header{};
    auto got = co_await stream.readExact(header);
    if (!got) co_return unexpected(std::move(got).error());
    // Each byte is widened to 32 unsigned bits first; otherwise it would be shifted as a signed
    // int.
    const std::uint32_t length = std::uint32_t{header[0]} << 24 | std::uint32_t{header[1]} << 16 |
                                 std::uint32_t{header[2]} << 8 | std::uint32_t{header[3]};
    if (length > MAX_FRAME_LEN) co_return unexpected(std::string("a frame too long to be ours"));
    std::vector<std::uint8_t> body(length);
    got = co_await stream.readExact(body);
    if (!got) co_return unexpected(std::move(got).error());
    co_return decodeMessage<Message>(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

// The template's body is visible in this file alone, so both message types must be instantiated
// here for the extern declarations in the header to link.
template asio::awaitable<Expected<Request>> read_frame<Request>(ReceiveStream&);
template asio::awaitable<Expected<Response>> read_frame<Response>(ReceiveStream&);

}  // namespace harmolade::engine
