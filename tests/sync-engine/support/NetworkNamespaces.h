#pragma once
// Separate networks on one machine for tests: network namespaces joined by veth pairs, made with
// iproute2's `ip`, and test programs run inside them. All of it needs root; `available()` says whether
// this machine lets the test make them, so a test can skip instead.

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace harmolade::engine::test {

// Runs `ip` with `arguments`; true when it succeeded. Its complaints go to the test's output.
bool ip(const std::vector<std::string>& arguments);

bool ipInstalled();
// Why namespaces can't be made here (not root, no `ip`, refused), or nothing when they can.
std::optional<std::string> namespacesUnavailable();

// A namespace with its loopback up, deleted (with its interfaces) when this ends.
class NetworkNamespace {
public:
    explicit NetworkNamespace(std::string name);
    ~NetworkNamespace();
    NetworkNamespace(const NetworkNamespace&) = delete;
    NetworkNamespace& operator=(const NetworkNamespace&) = delete;

    const std::string& name() const { return name_; }
    bool made() const { return made_; }

private:
    std::string name_;
    bool made_ = false;
};

// A program running inside a namespace, spoken to a line at a time. Ending it closes its input and, if
// it has not left after a few seconds, kills it.
class NamespacedProcess {
public:
    NamespacedProcess(const std::string& space, const std::string& program, const std::vector<std::string>& arguments);
    ~NamespacedProcess();
    NamespacedProcess(const NamespacedProcess&) = delete;
    NamespacedProcess& operator=(const NamespacedProcess&) = delete;

    void send(const std::string& line);
    // The next line it writes, or nothing when none comes within `limit`.
    std::optional<std::string> readLine(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // send, then readLine; the empty text when no answer comes.
    std::string ask(const std::string& line, std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
};

}  // namespace harmolade::engine::test
