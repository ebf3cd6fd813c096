// A device for tests that run in network namespaces: started in a namespace with `ip netns exec`, it
// takes one command per line on its standard input and answers each with one line.
//
//   sync-peer node <seed> [<song id> <file>]
//     A node under the test key of <seed> that allows every device and offers nothing, or the one song
//     in <file>. Prints "id <its id>", then answers:
//       online <seconds>     "online true" or "online false" (wait_until_online)
//       resolve <id> <ms>    "resolved <address JSON>" or "failed <text>" (the lookup alone)
//       dial <id> <ms>       "connected <the remote id>" or "failed <text>" (dialling the bare id)
//       fetch <id> <song id> <dest>
//                            "fetched" or "failed <text>" (fetch_song, by the bare id)
//       quit                 shuts the node down and prints "bye"
//
//   sync-peer forge <seed> <bad address> <good address>
//     No node: answers lookups for the id of <seed> on every interface, as a hostile device would. To
//     the first query of each nonce it sends two answers with <bad address> that must not count: one
//     signed by another key, one for another nonce. Only when the same query comes again does it send a
//     true answer with <good address>. Prints "ready <id>" once listening, then "answered bad" and
//     "answered good" as it sends them; ends when its input ends.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "sync-engine/lookup/LookupDatagram.h"
#include "sync-engine/lookup/LookupSettings.h"
#include "sync-engine/lookup/MulticastInterfaces.h"
#include "tests/sync-engine/support/Nodes.h"
#include "tests/sync-engine/support/RecordingProvider.h"

using namespace harmolade::engine;
using namespace harmolade::engine::test;

namespace {

using Clock = std::chrono::steady_clock;

void say(const std::string& line) { std::cout << line << std::endl; }

std::uint8_t seedOf(const std::string& text) { return static_cast<std::uint8_t>(std::stoi(text)); }

asio::awaitable<Expected<DeviceAddress>> resolve(std::shared_ptr<SyncNode> node, PeerId id, Clock::duration limit) {
    auto resolving = node->lookup()->resolve(id, Clock::now() + limit);
    co_return co_await std::move(resolving);
}

asio::awaitable<Expected<std::shared_ptr<quic::Connection>>> dialBareId(std::shared_ptr<SyncNode> node, PeerId id,
                                                                        Clock::duration limit) {
    DeviceAddress bare;
    bare.id = id;
    auto dialling = node->endpoint()->dial(bare, Clock::now() + limit);
    co_return co_await std::move(dialling);
}

class NoProgress final : public TransferProgress {
public:
    void on_progress(std::uint64_t, std::uint64_t) override {}
};

int runNode(std::uint8_t seed, const std::vector<std::string>& song) {
    auto provider = std::make_shared<RecordingProvider>();
    if (song.size() == 2) provider->files[song[0]] = song[1];
    auto node = startNode(secretKey(seed), provider);
    say("id " + node->node_id());
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command, peer;
        long number = 0;
        words >> command >> peer >> number;
        if (command == "online") {
            const bool online = finish(node->wait_until_online(static_cast<std::uint32_t>(std::stoul(peer))));
            say(online ? "online true" : "online false");
        } else if (command == "resolve" || command == "dial") {
            const auto id = PeerId::fromText(peer);
            if (!id) {
                say("failed " + id.error());
                continue;
            }
            const auto limit = std::chrono::milliseconds(number);
            if (command == "resolve") {
                const auto found = run(resolve(node, *id, limit));
                say(found ? "resolved " + encodeDeviceAddress(*found) : "failed " + found.error());
            } else {
                const auto connected = run(dialBareId(node, *id, limit));
                say(connected ? "connected " + (*connected)->remoteId().text() : "failed " + connected.error());
            }
        } else if (command == "fetch") {
            std::string songId, dest;
            std::istringstream(line) >> command >> peer >> songId >> dest;
            const auto fetched = finish(node->fetch_song(peer, songId, dest, std::make_shared<NoProgress>()));
            say(fetched ? "fetched" : "failed " + fetched.error().text());
        } else if (command == "quit") {
            break;
        } else {
            say("failed unknown command " + command);
        }
    }
    shutDown(node);
    say("bye");
    return 0;
}

DeviceAddress addressWith(const PeerId& id, const std::string& socket) {
    DeviceAddress address;
    address.id = id;
    if (const auto ip = IpSocketAddress::parse(socket)) address.addrs.insert(*ip);
    return address;
}

int runForger(std::uint8_t seed, const std::string& bad, const std::string& good) {
    const lookup::SigningKey device(secretKey(seed));
    const lookup::SigningKey stranger(secretKey(static_cast<std::uint8_t>(seed + 1)));
    const auto settings = lookup::LookupSettings::fromEnvironment();
    const auto interfaces = lookup::multicastInterfaces();

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_addr = settings.group;
    group.sin_port = htons(settings.port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&group), sizeof group) != 0) {
        say("failed to bind");
        return 1;
    }
    for (const auto& interface : interfaces) {
        ip_mreqn request{};
        request.imr_multiaddr = settings.group;
        request.imr_ifindex = static_cast<int>(interface.index);
        ::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request);
    }
    const auto sendAll = [&](const std::vector<std::uint8_t>& datagram) {
        for (const auto& interface : interfaces) {
            ip_mreqn choice{};
            choice.imr_ifindex = static_cast<int>(interface.index);
            ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &choice, sizeof choice);
            ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&group), sizeof group);
        }
    };
    say("ready " + device.id().text());

    std::map<lookup::Nonce, int> seen;
    std::vector<std::uint8_t> buffer(lookup::MAX_DATAGRAM + 1);
    for (;;) {
        pollfd waits[] = {{fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) continue;
        if (waits[1].revents != 0) {
            char ignored[64];
            if (::read(STDIN_FILENO, ignored, sizeof ignored) <= 0) return 0;  // the test let go
        }
        if ((waits[0].revents & POLLIN) == 0) continue;
        const ssize_t size = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (size <= 0) continue;
        const auto datagram = lookup::decodeDatagram(std::span(buffer.data(), static_cast<std::size_t>(size)));
        if (!datagram || !std::holds_alternative<lookup::Query>(*datagram)) continue;
        const auto& query = std::get<lookup::Query>(*datagram);
        if (query.id != device.id()) continue;
        if (seen[query.nonce]++ == 0) {
            sendAll(lookup::encodeAnswer(query.nonce, addressWith(device.id(), bad), stranger));
            lookup::Nonce another = query.nonce;
            another[0] ^= 0xff;
            sendAll(lookup::encodeAnswer(another, addressWith(device.id(), bad), device));
            say("answered bad");
        } else {
            sendAll(lookup::encodeAnswer(query.nonce, addressWith(device.id(), good), device));
            say("answered good");
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if ((args.size() == 2 || args.size() == 4) && args[0] == "node")
        return runNode(seedOf(args[1]), std::vector<std::string>(args.begin() + 2, args.end()));
    if (args.size() == 4 && args[0] == "forge") return runForger(seedOf(args[1]), args[2], args[3]);
    std::cerr << "usage: sync-peer node <seed> [<song id> <file>] | sync-peer forge <seed> <bad address> <good address>\n";
    return 2;
}
