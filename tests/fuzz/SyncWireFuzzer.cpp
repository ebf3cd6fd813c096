// Fuzz target: what peers and callers hand the sync engine. The first byte chooses: even, the rest is
// a stream read as one request frame and, separately, as one answer frame; odd, the rest is a device
// address text. Every input must be read or refused with a text, and whatever reads must come back
// unchanged from writing it and reading it again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string_view>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include "sync-engine/DeviceAddress.h"
#include "sync-engine/wire/Frame.h"

namespace {

using namespace harmolade::engine;

// The input as a finished stream.
class BytesStream : public ReceiveStream {
public:
    explicit BytesStream(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    asio::awaitable<Expected<void>> readExact(std::span<std::uint8_t> buffer) override {
        const std::size_t left = bytes_.size() - position_;
        if (buffer.size() > left) {
            position_ = bytes_.size();
            co_return unexpected(finishedEarlyText(left));
        }
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), buffer.size(), buffer.begin());
        position_ += buffer.size();
        co_return Expected<void>{};
    }
    asio::awaitable<Expected<std::size_t>> readSome(std::span<std::uint8_t> buffer) override {
        const std::size_t n = std::min(buffer.size(), bytes_.size() - position_);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), n, buffer.begin());
        position_ += n;
        co_return n;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

template <class Message>
asio::awaitable<void> readFrame(std::span<const std::uint8_t> bytes) {
    BytesStream stream(bytes);
    auto read = co_await read_frame<Message>(stream);
    if (!read) {
        if (read.error().empty()) std::abort();
        co_return;
    }
    auto again = decodeMessage<Message>(encodeMessage(*read));
    if (!again || !(*again == *read)) std::abort();
}

void readAddress(std::string_view text) {
    auto read = decodeDeviceAddress(text);
    if (!read) {
        if (read.error().empty()) std::abort();
        return;
    }
    const std::string written = encodeDeviceAddress(*read);
    auto again = decodeDeviceAddress(written);
    if (!again || !(*again == *read) || encodeDeviceAddress(*again) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    if (data[0] & 1) {
        readAddress(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
        return 0;
    }
    asio::io_context context;
    const auto rethrow = [](const std::exception_ptr& failure) {
        if (failure) std::rethrow_exception(failure);
    };
    asio::co_spawn(context, readFrame<Request>(rest), rethrow);
    asio::co_spawn(context, readFrame<Response>(rest), rethrow);
    context.run();
    return 0;
}
