#pragma once
// One UDP socket of the endpoint, bound to every address of its family on an ephemeral port. Sending
// hands the kernel a run of equal-sized packets at once (generic segmentation offload, GSO) and
// receiving takes runs of them back (GRO), which cuts the system calls per packet that otherwise cap
// QUIC far below TCP. Each datagram's real local address travels with it (packet info), so replies
// leave from the address the peer wrote to.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include <asio/any_io_executor.hpp>
#include <asio/ip/udp.hpp>

#include "sync-engine/Expected.h"
#include "sync-engine/quic/SocketAddress.h"

namespace harmolade::engine::quic {

class UdpSocket {
public:
    // A socket of `family` (AF_INET or AF_INET6; IPv6 only, no mapped IPv4) whose waits run on
    // `executor`. The error is the errno of the call that failed.
    static Expected<std::unique_ptr<UdpSocket>, int> open(const asio::any_io_executor& executor, int family);

    int family() const { return family_; }
    std::uint16_t port() const { return port_; }
    bool isOpen() const { return socket_.is_open(); }

    enum class Sent { Done, WouldBlock, Failed };
    // `packets` holds packets of `segmentSize` bytes back to back, the last one maybe shorter; all go
    // from `from` (its address; the port is ours) to `to`.
    Sent send(const SocketAddress& from, const SocketAddress& to, std::span<const std::uint8_t> packets,
              std::size_t segmentSize);

    struct Received {
        std::size_t size = 0;         // bytes in the buffer
        std::size_t segmentSize = 0;  // each packet's size, the last one maybe shorter
        SocketAddress local;          // the address the datagram was sent to, with our port
        SocketAddress remote;
    };
    // One datagram (with GRO, several packets back to back) if one is waiting.
    std::optional<Received> receive(std::span<std::uint8_t> buffer);

    template <class Handler>
    void whenReadable(Handler handler) {
        socket_.async_wait(asio::ip::udp::socket::wait_read, std::move(handler));
    }
    template <class Handler>
    void whenWritable(Handler handler) {
        socket_.async_wait(asio::ip::udp::socket::wait_write, std::move(handler));
    }

    // Cancels the waits (their handlers see operation_aborted) and releases the port.
    void close();

    // The largest run of packets one send takes: the kernel's 64 KiB datagram limit.
    static constexpr std::size_t MAX_SEND_BYTES = 65000;

private:
    UdpSocket(asio::ip::udp::socket socket, int family, std::uint16_t port);

    bool sendOne(const SocketAddress& from, const SocketAddress& to, std::span<const std::uint8_t> bytes,
                 std::size_t segmentSize, int& error);

    asio::ip::udp::socket socket_;
    int family_;
    std::uint16_t port_;
    bool segmentation_ = true;  // off once the kernel refuses it
};

}  // namespace harmolade::engine::quic
