#pragma once
// Dialling a device at several direct addresses at once ("happy eyeballs"): the first address is tried
// at once and each further one 250 ms later, or as soon as every attempt so far has failed. The first
// connection whose handshake is confirmed wins; the others are closed. All of it ends by the deadline.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <asio/steady_timer.hpp>

#include "sync-engine/quic/QuicConnection.h"

namespace harmolade::engine::quic {

class EndpointCore;

class DialAttempts : public std::enable_shared_from_this<DialAttempts> {
public:
    static constexpr auto STAGGER = std::chrono::milliseconds(250);

    DialAttempts(std::shared_ptr<EndpointCore> endpoint, const PeerId& id, std::vector<SocketAddress> targets,
                 std::chrono::steady_clock::time_point deadline,
                 Completion<Expected<std::shared_ptr<ConnectionCore>>> done);

    // The strand, from here on.
    void start();
    // The endpoint is closing: fail with `reason`.
    void abandon(const std::string& reason);

private:
    void launchNext();
    void won(std::size_t index);
    void lost(std::size_t index, const std::string& reason);
    void finish(Expected<std::shared_ptr<ConnectionCore>> outcome);

    std::shared_ptr<EndpointCore> endpoint_;
    PeerId id_;
    std::vector<SocketAddress> targets_;
    std::chrono::steady_clock::time_point deadline_;
    Completion<Expected<std::shared_ptr<ConnectionCore>>> done_;

    std::vector<std::shared_ptr<ConnectionCore>> attempts_;  // by target; empty until launched
    std::vector<std::string> failures_;
    std::size_t launched_ = 0;
    std::size_t failed_ = 0;
    bool finished_ = false;
    asio::steady_timer stagger_;
    asio::steady_timer expiry_;
};

}  // namespace harmolade::engine::quic
