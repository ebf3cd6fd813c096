/*
 * Passes bytes from a writing coroutine to a reading one through one shared State. Writes append
 * and return without waiting; a read that finds nothing sleeps on a timer, which a write, finish
 * or reset cancels, and then looks at the state afresh. Nothing here locks, so the two halves and
 * reset must not run at the same moment.
 */
#include "tests/sync-engine/support/MemoryPipe.h"

#include <algorithm>

#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

namespace harmolade::engine::test {

// Both halves keep references to State, so state_ must stay declared ahead of them.
MemoryPipe::MemoryPipe(const asio::any_io_executor& executor)
    : state_(std::make_unique<State>(executor)), sender_(*state_), receiver_(*state_) {}

void MemoryPipe::reset(std::string reason) {
    state_->resetReason = std::move(reason);
    state_->wake.cancel();
}

asio::awaitable<Expected<void>> MemoryPipe::Sender::writeAll(std::span<const std::uint8_t> bytes) {
    if (state_.resetReason) co_return unexpected(*state_.resetReason);
    if (state_.finished) co_return unexpected(std::string("the stream was finished already"));
    state_.bytes.insert(state_.bytes.end(), bytes.begin(), bytes.end());
    state_.wake.cancel();
    co_return Expected<void>{};
}

asio::awaitable<Expected<void>> MemoryPipe::Sender::finish() {
    if (state_.resetReason) co_return unexpected(*state_.resetReason);
    if (state_.finished) co_return unexpected(std::string("the stream was finished already"));
    state_.finished = true;
    state_.wake.cancel();
    co_return Expected<void>{};
}

// Bytes in memory are received as soon as they are written.
asio::awaitable<Expected<void>> MemoryPipe::Sender::waitUntilReceived() {
    if (state_.resetReason) co_return unexpected(*state_.resetReason);
    if (!state_.finished) co_return unexpected(std::string("the stream isn't finished"));
    co_return Expected<void>{};
}

asio::awaitable<Expected<std::size_t>> MemoryPipe::Receiver::readSome(std::span<std::uint8_t> buffer) {
    for (;;) {
        // Checked before the bytes, so a reset hides whatever was still unread.
        if (state_.resetReason) co_return unexpected(*state_.resetReason);
        // An empty buffer gets 0 at once instead of sleeping; for other buffers 0 means the end,
        // reported only after the last byte is read.
        if (!state_.bytes.empty() || buffer.empty()) {
            const std::size_t n = std::min(buffer.size(), state_.bytes.size());
            std::copy_n(state_.bytes.begin(), n, buffer.begin());
            state_.bytes.erase(state_.bytes.begin(), state_.bytes.begin() + static_cast<std::ptrdiff_t>(n));
            co_return n;
        }
        if (state_.finished) co_return std::size_t{0};
        std::error_code ignored;
        // Only a cancel ends this wait, and its error goes into `ignored` instead of being thrown.
        state_.wake.expires_at(asio::steady_timer::time_point::max());
        co_await state_.wake.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
}

asio::awaitable<Expected<void>> MemoryPipe::Receiver::readExact(std::span<std::uint8_t> buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        // With a buffer of 5 and writes of 3 and 2, filled goes 0, 3, 5; a finish after the first
        // write fails with 3.
        auto got = co_await readSome(buffer.subspan(filled));
        if (!got) co_return unexpected(std::move(got).error());
        if (*got == 0) co_return unexpected(finishedEarlyText(filled));
        filled += *got;
    }
    co_return Expected<void>{};
}

}  // namespace harmolade::engine::test
