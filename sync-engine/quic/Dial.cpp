/*
 * Dials one device at several addresses and delivers the first connection whose handshake
 * succeeds. `launchNext` starts the attempts one by one, STAGGER apart or sooner when none is in
 * flight, and each reports to `won` or `lost`. A win, the last failure, the deadline or `abandon`
 * leads to `finish`, which completes the dial once. The shared state has no lock: timers, posted
 * jobs and handshake callbacks run on the endpoint's strand.
 */
#include "sync-engine/quic/Dial.h"

#include <asio/post.hpp>

#include "sync-engine/quic/EndpointCore.h"

namespace harmolade::engine::quic {

DialAttempts::DialAttempts(std::shared_ptr<EndpointCore> endpoint, const PeerId& id,
                           std::vector<SocketAddress> targets, std::chrono::steady_clock::time_point deadline,
                           Completion<Expected<std::shared_ptr<ConnectionCore>>> done)
    : endpoint_(std::move(endpoint)),
      id_(id),
      targets_(std::move(targets)),
      deadline_(deadline),
      done_(std::move(done)),
      attempts_(targets_.size()),
      stagger_(endpoint_->strand()),
      expiry_(endpoint_->strand()) {}

void DialAttempts::start() {
    if (targets_.empty()) {
        finish(unexpected(std::string("no address to dial")));
        return;
    }
    if (std::chrono::steady_clock::now() >= deadline_) {
        finish(unexpected(std::string("couldn't reach that device in time")));
        return;
    }
    expiry_.expires_at(deadline_);
    // The pending wait keeps this object alive until the deadline, or until `finish` cancels it; a
    // cancelled wait arrives with an error and is ignored.
    expiry_.async_wait([self = shared_from_this()](const asio::error_code& error) {
        if (!error) self->finish(unexpected(std::string("couldn't reach that device in time")));
    });
    launchNext();
}

void DialAttempts::abandon(const std::string& reason) { finish(unexpected(reason)); }

void DialAttempts::launchNext() {
    // Cancelling a timer doesn't recall a handler that is already queued, so a late call can still
    // arrive here.
    if (finished_ || launched_ == targets_.size()) return;
    const std::size_t index = launched_++;
    // Armed before `connect`, so that when that fails at once, `lost` can cancel the wait and move
    // on.
    if (launched_ < targets_.size()) {
        stagger_.expires_after(STAGGER);
        stagger_.async_wait([self = shared_from_this()](const asio::error_code& error) {
            if (!error) self->launchNext();
        });
    }
    auto connection = endpoint_->connect(id_, targets_[index]);
    if (!connection) {
        lost(index, connection.error());
        return;
    }
    // Stored before the callback is set, as `won` reads it from here.
    attempts_[index] = *connection;
    // Called on the strand, for a win from inside the transport's own handling of the packet.
    (*connection)->onHandshake([weak = weak_from_this(), index](Expected<void> outcome) {
        const auto self = weak.lock();
        if (!self) return;
        if (outcome) self->won(index);
        else self->lost(index, outcome.error());
    });
}

void DialAttempts::won(std::size_t index) {
    if (!finished_) finish(attempts_[index]);  // a later win was already among the others being closed
}

void DialAttempts::lost(std::size_t index, const std::string& reason) {
    failures_.push_back(targets_[index].ip().text() + ": " + reason);
    ++failed_;
    if (finished_) return;
    // With three addresses and two launched, the first failure changes nothing, the second
    // launches the third address at once, and a third ends the dial.
    if (failed_ == targets_.size()) {
        finish(unexpected(failures_.size() == 1 ? reason : "couldn't reach that device: " + [this] {
            std::string all;
            for (const auto& failure : failures_) all += (all.empty() ? "" : "; ") + failure;
            return all;
        }()));
    } else if (failed_ == launched_) {
        // Nothing is in flight: the next address need not wait its turn.
        stagger_.cancel();
        // Posted rather than called, since `launchNext` can come straight back to `lost` and a run
        // of immediate failures would nest.
        asio::post(endpoint_->strand(), [self = shared_from_this()] { self->launchNext(); });
    }
}

void DialAttempts::finish(Expected<std::shared_ptr<ConnectionCore>> outcome) {
    if (finished_) return;
    finished_ = true;
    stagger_.cancel();
    expiry_.cancel();
    // Taken before `outcome` is moved away, to tell the winner from the attempts to close.
    const std::shared_ptr<ConnectionCore> winner = outcome ? *outcome : nullptr;
    done_(std::move(outcome));
    // The others are closed once the transport has returned: a win is decided inside its handling.
    std::vector<std::shared_ptr<ConnectionCore>> others;
    // An entry is null if its address was not launched or its `connect` failed.
    for (auto& attempt : attempts_)
        if (attempt && attempt != winner) others.push_back(attempt);
    attempts_.clear();
    if (!others.empty()) {
        asio::post(endpoint_->strand(), [others = std::move(others)] {
            for (const auto& connection : others) connection->close(0, "");
        });
    }
    endpoint_->dialEnded(shared_from_this());
}

}  // namespace harmolade::engine::quic
