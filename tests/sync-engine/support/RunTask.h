#pragma once
// Runs a coroutine to its end on a test's io_context and returns its result.

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

namespace harmolade::engine::test {

template <class T>
T runTask(asio::io_context& context, asio::awaitable<T> task) {
    auto result = asio::co_spawn(context, std::move(task), asio::use_future);
    context.restart();
    context.run();
    return result.get();
}

}  // namespace harmolade::engine::test
