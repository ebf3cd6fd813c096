/*
 * Checks how messages are framed on a stream: four length bytes, highest first, then that many
 * bytes of JSON. The fixture holds one io_context and one in-memory pipe, and its helpers each run
 * a coroutine through runTask, so a test reads as plain steps. Bytes put in at the sender come out
 * at the receiver; drain needs the sender finished first, so the usual order is write, send,
 * drain. RecordingStream takes the pipe's place where the size of each read matters.
 */
#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include "sync-engine/wire/Frame.h"
#include "tests/sync-engine/support/MemoryPipe.h"
#include "tests/sync-engine/support/RunTask.h"

using namespace harmolade::engine;
using namespace harmolade::engine::test;

namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Shifts put the highest byte first and the casts keep the low eight bits, so 18 becomes 0, 0, 0,
// 18.
std::vector<std::uint8_t> lengthField(std::uint32_t length) {
    return {static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
            static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
}

// The data is taken by value so that the coroutine's own frame holds it while the write is
// suspended; the stream is a reference and must outlive the task.
asio::awaitable<void> writeBytes(SendStream& stream, std::vector<std::uint8_t> data, bool thenFinish) {
    (void)co_await stream.writeAll(data);
    if (thenFinish) (void)co_await stream.finish();
}

class FrameTest : public ::testing::Test {
protected:
    // Everything the pipe holds, read after the sender finished.
    std::vector<std::uint8_t> drain() {
        // The stream comes in as a parameter, not a capture, so the coroutine does not depend on
        // the lambda object it was called on.
        return runTask(context, [](ReceiveStream& stream) -> asio::awaitable<std::vector<std::uint8_t>> {
            std::vector<std::uint8_t> all;
            std::array<std::uint8_t, 4096> buffer{};
            for (;;) {
                auto got = co_await stream.readSome(buffer);
                // A failed read ends the loop just like the finish, so a broken stream shows up as
                // missing bytes in the comparison.
                if (!got || *got == 0) co_return all;
                all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*got));
            }
        }(pipe.receiver()));
    }

    // With thenFinish false the stream stays open, which lets a test tell a refused length from an
    // early end.
    void send(std::vector<std::uint8_t> data, bool thenFinish = true) {
        runTask(context, writeBytes(pipe.sender(), std::move(data), thenFinish));
    }

    template <class Message>
    Expected<Message> read() {
        return runTask(context, read_frame<Message>(pipe.receiver()));
    }

    template <class Message>
    Expected<void> write(const Message& message) {
        return runTask(context, write_frame(pipe.sender(), message));
    }

    asio::io_context context;
    // Built from the context's executor, so it has to be declared after the context.
    MemoryPipe pipe{context.get_executor()};
};

// Answers reads from fixed bytes and records how much each read asked for.
class RecordingStream : public ReceiveStream {
public:
    explicit RecordingStream(std::vector<std::uint8_t> data) : data_(std::move(data)) {}
    std::vector<std::size_t> asked;

    asio::awaitable<Expected<void>> readExact(std::span<std::uint8_t> buffer) override {
        // Noted before the size check, so a read that then fails is recorded too.
        asked.push_back(buffer.size());
        // position_ never passes the end of data_, so the subtraction cannot wrap. A read that
        // asks for too much consumes nothing.
        if (buffer.size() > data_.size() - position_) co_return unexpected(finishedEarlyText(data_.size() - position_));
        std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(position_), buffer.size(), buffer.begin());
        position_ += buffer.size();
        co_return Expected<void>{};
    }
    asio::awaitable<Expected<std::size_t>> readSome(std::span<std::uint8_t>) override {
        co_return unexpected(std::string("not used"));
    }

private:
    std::vector<std::uint8_t> data_;
    std::size_t position_ = 0;
};

}  // namespace

TEST_F(FrameTest, ACatalogueRequestIsItsLengthAndEighteenBytesOfJson) {
    ASSERT_TRUE(write(Request{Request::Catalog{}}).ok());
    // Sends no bytes and only finishes the stream, so that drain comes to an end.
    send({}, true);
    auto expected = lengthField(18);
    const auto body = bytes(R"({"type":"catalog"})");
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(drain(), expected);
}

TEST_F(FrameTest, FramesReadBackAndLeaveTheRawSongBytesInTheStream) {
    // Size 10 from offset 4 leaves six bytes, which are the "456789" sent after the frame. Reading
    // the frame must not swallow them.
    const Response answer{Response::Song{10, "h", 4}};
    ASSERT_TRUE(write(answer).ok());
    send(bytes("456789"));
    EXPECT_EQ(read<Response>().value(), answer);
    EXPECT_EQ(drain(), bytes("456789"));

    const Request request{Request::Song{"a", 7, std::nullopt}};
    MemoryPipe second(context.get_executor());
    ASSERT_TRUE(runTask(context, write_frame(second.sender(), request)).ok());
    // Four length bytes and 47 of JSON, 51 in all.
    EXPECT_EQ(second.buffered(), 4 + std::string(R"({"type":"song","id":"a","offset":7,"hash":null})").size());
    EXPECT_EQ(runTask(context, read_frame<Request>(second.receiver())).value(), request);
}

TEST_F(FrameTest, AFrameOfExactlyTheLimitIsRead) {
    std::string body = R"({"type":"catalog","pad":")";
    // The opening takes 25 bytes and the closing quote and brace 2, so the padding fills the body
    // to exactly the limit.
    body += std::string(MAX_FRAME_LEN - body.size() - 2, 'x') + "\"}";
    ASSERT_EQ(body.size(), 16777216u);
    auto data = lengthField(MAX_FRAME_LEN);
    data.insert(data.end(), body.begin(), body.end());
    send(data);
    EXPECT_EQ(read<Request>().value(), Request{Request::Catalog{}});
}

TEST_F(FrameTest, ALongerFrameIsRefusedBeforeItsBodyIsRead) {
    auto data = lengthField(MAX_FRAME_LEN + 1);
    data.resize(data.size() + 100, '{');
    RecordingStream stream(data);
    const auto read = runTask(context, read_frame<Request>(stream));
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), "a frame too long to be ours");
    // A single read of four bytes: the length was refused before the body was asked for.
    EXPECT_EQ(stream.asked, std::vector<std::size_t>{4});

    send(lengthField(0xffffffff), false);
    // The local variable named read hides the fixture's template, hence this->.
    EXPECT_EQ(this->read<Response>().error(), "a frame too long to be ours");
}

TEST_F(FrameTest, ShortStreamsAndEmptyBodiesFailWithTheirTexts) {
    send({0, 0});
    EXPECT_EQ(read<Request>().error(), "the stream finished early (2 bytes read)");

    MemoryPipe cut(context.get_executor());
    // Ten bytes are announced and five follow. The error counts the body's bytes alone, so it says
    // 5 and not 9.
    auto data = lengthField(10);
    data.resize(data.size() + 5, ' ');
    runTask(context, writeBytes(cut.sender(), data, true));
    EXPECT_EQ(runTask(context, read_frame<Request>(cut.receiver())).error(), "the stream finished early (5 bytes read)");

    MemoryPipe empty(context.get_executor());
    // A length of zero is a valid frame with an empty body; it is the JSON reader that refuses it.
    runTask(context, writeBytes(empty.sender(), lengthField(0), false));
    const auto read = runTask(context, read_frame<Response>(empty.receiver()));
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.error().find("unexpected end of input"), std::string::npos) << read.error();
    EXPECT_TRUE(read.error().ends_with(" at line 1 column 0")) << read.error();
}

TEST_F(FrameTest, TransportFailuresKeepTheTransportsText) {
    pipe.reset("connection lost");
    EXPECT_EQ(write(Request{Request::Catalog{}}).error(), "connection lost");
    EXPECT_EQ(read<Request>().error(), "connection lost");
}
