/*
 * Wraps one non-blocking Linux UDP socket so that a run of QUIC packets can pass through a single
 * system call. open creates and binds the descriptor and gives it to asio, which supplies the
 * readiness waits, while send and receive call sendmsg and recvmsg on it directly. Local addresses
 * and segment sizes travel as control messages beside the data. The local address that receive
 * reports can be given to send as the source of a reply.
 */
#include "sync-engine/quic/UdpSocket.h"

#include <cerrno>
#include <cstring>

#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace harmolade::engine::quic {

namespace {

constexpr int BUFFER_BYTES = 4 * 1024 * 1024;  // room for bursts, so a busy receiver drops nothing

void setOption(int fd, int level, int name, int value) {
    // Best effort: a kernel without the option works, only slower or with smaller buffers.
    (void)::setsockopt(fd, level, name, &value, sizeof value);
}

struct ControlBuffer {
    // Room for the larger packet info structure plus one integer: on 64-bit Linux 40 + 24 = 64
    // bytes. The alignment lets the bytes be used as cmsghdr, and the zero fill matters when
    // sending, since CMSG_NXTHDR may read the length of a header not yet written.
    alignas(cmsghdr) unsigned char bytes[CMSG_SPACE(sizeof(in6_pktinfo)) + CMSG_SPACE(sizeof(int))] = {};
};

bool isUnspecified(const SocketAddress& address) {
    if (address.length == 0) return true;
    const IpSocketAddress ip = address.ip();
    for (std::size_t i = 0; i < (ip.family == IpSocketAddress::Family::V4 ? 4u : 16u); ++i)
        if (ip.address[i] != 0) return false;
    return true;
}

}  // namespace

Expected<std::unique_ptr<UdpSocket>, int> UdpSocket::open(const asio::any_io_executor& executor, int family) {
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return unexpected(errno);
    const auto fail = [fd] {
        // Saved first because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return unexpected(error);
    };

    setOption(fd, SOL_SOCKET, SO_RCVBUF, BUFFER_BYTES);
    setOption(fd, SOL_SOCKET, SO_SNDBUF, BUFFER_BYTES);
    setOption(fd, SOL_UDP, UDP_GRO, 1);
    if (family == AF_INET) {
        setOption(fd, IPPROTO_IP, IP_PKTINFO, 1);
        // Sets the don't-fragment bit but ignores the kernel's own path MTU estimate, so QUIC can
        // send probes larger than that estimate.
        setOption(fd, IPPROTO_IP, IP_MTU_DISCOVER, IP_PMTUDISC_PROBE);
    } else {
        setOption(fd, IPPROTO_IPV6, IPV6_V6ONLY, 1);
        setOption(fd, IPPROTO_IPV6, IPV6_RECVPKTINFO, 1);
        setOption(fd, IPPROTO_IPV6, IPV6_MTU_DISCOVER, IPV6_PMTUDISC_PROBE);
    }

    // The zeroed storage leaves the port at 0, which asks the kernel to pick one; getsockname
    // below reads which it chose.
    sockaddr_storage any{};
    socklen_t length = 0;
    if (family == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&any);
        v4->sin_family = AF_INET;
        v4->sin_addr.s_addr = htonl(INADDR_ANY);
        length = sizeof(sockaddr_in);
    } else {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&any);
        v6->sin6_family = AF_INET6;
        v6->sin6_addr = in6addr_any;
        length = sizeof(sockaddr_in6);
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&any), length) != 0) return fail();
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength) != 0) return fail();
    const auto boundAddress = SocketAddress::of(reinterpret_cast<sockaddr*>(&bound), boundLength);
    if (!boundAddress) return fail();

    try {
        const auto protocol = family == AF_INET ? asio::ip::udp::v4() : asio::ip::udp::v6();
        // The asio socket owns fd once this succeeds. If it throws, fd is still ours and the
        // handler below closes it.
        asio::ip::udp::socket socket(executor, protocol, fd);
        return std::unique_ptr<UdpSocket>(new UdpSocket(std::move(socket), family, boundAddress->port()));
    } catch (const std::system_error& error) {
        ::close(fd);
        return unexpected(error.code().value());
    }
}

UdpSocket::UdpSocket(asio::ip::udp::socket socket, int family, std::uint16_t port)
    : socket_(std::move(socket)), family_(family), port_(port) {}

void UdpSocket::close() {
    asio::error_code ignored;
    socket_.close(ignored);
}

UdpSocket::Sent UdpSocket::send(const SocketAddress& from, const SocketAddress& to,
                                std::span<const std::uint8_t> packets, std::size_t segmentSize) {
    if (!socket_.is_open()) return Sent::Failed;
    int error = 0;
    // A single packet, or a run while segmentation is on, goes out in one call. The run passes its
    // segment size; a single packet passes 0, which adds no segmentation message.
    if (packets.size() <= segmentSize || segmentation_) {
        if (sendOne(from, to, packets, packets.size() > segmentSize ? segmentSize : 0, error)) return Sent::Done;
        if (error == EAGAIN || error == EWOULDBLOCK) return Sent::WouldBlock;
        // A device that cannot segment refuses the whole run: fall back to one packet a call.
        if (packets.size() <= segmentSize || (error != EIO && error != EINVAL)) return Sent::Failed;
        // The flag is not set again, so later runs skip the attempt. This run is sent below from
        // its start, as the refused call sent none of it.
        segmentation_ = false;
    }
    // With 3000 bytes and segments of 1200, the offsets are 0, 1200 and 2400 and the sizes 1200,
    // 1200 and 600.
    for (std::size_t offset = 0; offset < packets.size(); offset += segmentSize) {
        const std::size_t size = std::min(segmentSize, packets.size() - offset);
        // WouldBlock is reported only while nothing has left, so a caller that retries the whole
        // run sends no packet twice.
        if (!sendOne(from, to, packets.subspan(offset, size), 0, error)) {
            // Packets already sent stay sent; QUIC recovers the rest as lost.
            if (error == EAGAIN || error == EWOULDBLOCK) return offset == 0 ? Sent::WouldBlock : Sent::Done;
            return Sent::Failed;
        }
    }
    return Sent::Done;
}

bool UdpSocket::sendOne(const SocketAddress& from, const SocketAddress& to, std::span<const std::uint8_t> bytes,
                        std::size_t segmentSize, int& error) {
    iovec vector{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_name = const_cast<sockaddr*>(to.data());
    message.msg_namelen = to.length;
    message.msg_iov = &vector;
    message.msg_iovlen = 1;

    ControlBuffer control;
    std::size_t controlLength = 0;
    message.msg_control = control.bytes;
    // The whole buffer is offered at first because the CMSG macros check against this length. It
    // is cut to the bytes really used before sendmsg.
    message.msg_controllen = sizeof control.bytes;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (!isUnspecified(from)) {
        if (family_ == AF_INET) {
            header->cmsg_level = IPPROTO_IP;
            header->cmsg_type = IP_PKTINFO;
            header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
            in_pktinfo info{};
            // When sending, ipi_spec_dst is the source address. The interface index stays 0, so
            // routing picks the interface.
            info.ipi_spec_dst = reinterpret_cast<const sockaddr_in*>(from.data())->sin_addr;
            std::memcpy(CMSG_DATA(header), &info, sizeof info);
            controlLength += CMSG_SPACE(sizeof(in_pktinfo));
        } else {
            const auto* local = reinterpret_cast<const sockaddr_in6*>(from.data());
            header->cmsg_level = IPPROTO_IPV6;
            header->cmsg_type = IPV6_PKTINFO;
            header->cmsg_len = CMSG_LEN(sizeof(in6_pktinfo));
            in6_pktinfo info{};
            info.ipi6_addr = local->sin6_addr;
            info.ipi6_ifindex = local->sin6_scope_id;
            std::memcpy(CMSG_DATA(header), &info, sizeof info);
            controlLength += CMSG_SPACE(sizeof(in6_pktinfo));
        }
        header = CMSG_NXTHDR(&message, header);
    }
    if (segmentSize != 0) {
        header->cmsg_level = SOL_UDP;
        header->cmsg_type = UDP_SEGMENT;
        header->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
        const auto size = static_cast<std::uint16_t>(segmentSize);
        std::memcpy(CMSG_DATA(header), &size, sizeof size);
        controlLength += CMSG_SPACE(sizeof(std::uint16_t));
    }
    message.msg_controllen = controlLength;
    if (controlLength == 0) message.msg_control = nullptr;

    for (;;) {
        if (::sendmsg(socket_.native_handle(), &message, 0) >= 0) return true;
        if (errno == EINTR) continue;
        error = errno;
        return false;
    }
}

std::optional<UdpSocket::Received> UdpSocket::receive(std::span<std::uint8_t> buffer) {
    if (!socket_.is_open()) return std::nullopt;
    for (;;) {
        sockaddr_storage remote{};
        iovec vector{buffer.data(), buffer.size()};
        ControlBuffer control;
        msghdr message{};
        message.msg_name = &remote;
        message.msg_namelen = sizeof remote;
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = control.bytes;
        message.msg_controllen = sizeof control.bytes;

        const ssize_t size = ::recvmsg(socket_.native_handle(), &message, 0);
        if (size < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;  // nothing waiting, or an error the next wait reports again
        }
        const auto from = SocketAddress::of(reinterpret_cast<sockaddr*>(&remote), message.msg_namelen);
        // A truncated datagram is dropped whole, since its tail is lost, and the loop tries the
        // next one.
        if (!from || (message.msg_flags & MSG_TRUNC) != 0) continue;  // not a datagram of ours

        Received received;
        received.size = static_cast<std::size_t>(size);
        // Without a GRO message the datagram is one packet. With one, size 3000 and segment 1200
        // mean packets of 1200, 1200 and 600 bytes.
        received.segmentSize = received.size;
        received.remote = *from;
        received.local.storage.ss_family = static_cast<sa_family_t>(family_);
        received.local.length = family_ == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == SOL_UDP && header->cmsg_type == UDP_GRO) {
                int segment = 0;
                std::memcpy(&segment, CMSG_DATA(header), sizeof segment);
                if (segment > 0) received.segmentSize = static_cast<std::size_t>(segment);
            } else if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
                in_pktinfo info{};
                std::memcpy(&info, CMSG_DATA(header), sizeof info);
                // ipi_addr is the destination in the packet's header, so it is the address the
                // peer wrote to.
                reinterpret_cast<sockaddr_in*>(received.local.data())->sin_addr = info.ipi_addr;
            } else if (header->cmsg_level == IPPROTO_IPV6 && header->cmsg_type == IPV6_PKTINFO) {
                in6_pktinfo info{};
                std::memcpy(&info, CMSG_DATA(header), sizeof info);
                auto* local = reinterpret_cast<sockaddr_in6*>(received.local.data());
                local->sin6_addr = info.ipi6_addr;
                // A link-local address is ambiguous without its interface, so the index is kept
                // for sendOne to put back into the packet info. Other addresses keep 0 and follow
                // routing.
                if (IN6_IS_ADDR_LINKLOCAL(&info.ipi6_addr)) local->sin6_scope_id = info.ipi6_ifindex;
            }
        }
        received.local.setPort(port_);
        return received;
    }
}

}  // namespace harmolade::engine::quic
