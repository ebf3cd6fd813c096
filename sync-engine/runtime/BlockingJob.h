#pragma once
// A plain function for the blocking pool: run once, moved but never copied, so it may own what it uses.

#include <memory>
#include <type_traits>
#include <utility>

namespace harmolade::engine {

class BlockingJob {
public:
    BlockingJob() = default;
    template <class F>
        requires(!std::is_same_v<std::decay_t<F>, BlockingJob> && std::is_invocable_r_v<void, std::decay_t<F>&>)
    BlockingJob(F&& function)  // NOLINT: implicit, so a lambda can be handed in as it is
        : body_(std::make_unique<Body<std::decay_t<F>>>(std::forward<F>(function))) {}

    explicit operator bool() const { return body_ != nullptr; }
    void operator()() { body_->run(); }

private:
    struct Base {
        virtual ~Base() = default;
        virtual void run() = 0;
    };
    template <class F>
    struct Body final : Base {
        explicit Body(F&& f) : function(std::move(f)) {}
        explicit Body(const F& f) : function(f) {}
        void run() override { function(); }
        F function;
    };

    std::unique_ptr<Base> body_;
};

}  // namespace harmolade::engine
