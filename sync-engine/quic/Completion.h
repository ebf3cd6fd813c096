#pragma once
// How the QUIC layer's suspending operations finish. An operation starts on the endpoint's strand, where
// all connection state lives, and is finished there, maybe much later (when data arrives, or an ack
// frees room). The awaiting task always resumes on its own executor, never inside the strand.

#include <memory>
#include <optional>
#include <utility>

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>

namespace harmolade::engine::quic {

// The one-shot resumption of a waiting task: copyable, and calling it a second time does nothing. Every
// completion the layer takes is called exactly once, if only with a failure when the connection or the
// endpoint closes, since a task whose completion is dropped would never resume.
template <class T>
class Completion {
public:
    Completion() = default;

    template <class Handler>
    static Completion of(Handler handler) {
        Completion completion;
        completion.waiting_ = std::make_shared<Holder<Handler>>(std::move(handler));
        return completion;
    }

    explicit operator bool() const { return waiting_ && !waiting_->done; }

    void operator()(T value) const {
        if (!waiting_ || waiting_->done) return;
        waiting_->done = true;
        waiting_->resume(std::move(value));
    }

private:
    struct Waiting {
        virtual ~Waiting() = default;
        virtual void resume(T value) = 0;
        bool done = false;
    };

    template <class Handler>
    struct Holder final : Waiting {
        explicit Holder(Handler h)
            : executor(asio::prefer(asio::get_associated_executor(h), asio::execution::outstanding_work.tracked)),
              handler(std::move(h)) {}

        void resume(T value) override {
            asio::post(executor, [h = std::move(*handler), v = std::move(value)]() mutable { std::move(h)(std::move(v)); });
            handler.reset();
        }

        decltype(asio::prefer(asio::get_associated_executor(std::declval<Handler&>()),
                              asio::execution::outstanding_work.tracked)) executor;
        std::optional<Handler> handler;
    };

    std::shared_ptr<Waiting> waiting_;
};

// Runs `start(completion)` on `strand` and suspends the calling task until the completion is called.
template <class T, class Strand, class Start>
asio::awaitable<T> onStrand(const Strand& strand, Start start) {
    return asio::async_initiate<const asio::use_awaitable_t<>&, void(T)>(
        [strand](auto handler, Start begin) {
            auto completion = Completion<T>::of(std::move(handler));
            asio::post(strand, [begin = std::move(begin), completion]() mutable { begin(completion); });
        },
        asio::use_awaitable, std::move(start));
}

}  // namespace harmolade::engine::quic
