/*
 * Runs the `ip` tool as a child process to make and delete network namespaces, and keeps a
 * longer-lived child inside one, joined to the test by two pipes. The short `ip` calls block until
 * the tool exits and reduce its status to true or false. The long-lived child gets lines on its
 * standard input and answers on its standard output, read against a deadline; its destructor
 * closes that input first, then waits, and kills only as a last resort.
 */
#include "tests/sync-engine/support/NetworkNamespaces.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace harmolade::engine::test {

namespace {

const char* ipProgram() {
    for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
        if (::access(path, X_OK) == 0) return path;
    return nullptr;
}

// The pointers lead into the strings of `words`, which must stay alive and unchanged until execv;
// the closing null marks the end of the list for it.
std::vector<char*> argv(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (auto& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

bool waitUntilGone(pid_t pid, std::chrono::milliseconds limit, int& status) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // A waitpid error other than an interruption also counts as gone, since there is no child
        // left to wait for; `status` is then not filled in.
        if (done == pid || (done < 0 && errno != EINTR)) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

// No shell is involved, so each argument reaches `ip` exactly as given. If execv fails the child
// exits with 127, which comes back as false.
bool ip(const std::vector<std::string>& arguments) {
    const char* program = ipProgram();
    if (program == nullptr) return false;
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        auto pointers = argv(words);
        ::execv(program, pointers.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit code and counts as a failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ipInstalled() { return ipProgram() != nullptr; }

std::optional<std::string> namespacesUnavailable() {
    if (::geteuid() != 0) return "network namespaces need root";
    if (ipProgram() == nullptr) return "iproute2's ip is not installed";
    // The process id keeps test programs running side by side from probing with the same name.
    const std::string probe = "hmprobe" + std::to_string(::getpid());
    if (!ip({"netns", "add", probe})) return "this machine refuses to make a network namespace";
    ip({"netns", "delete", probe});
    return std::nullopt;
}

NetworkNamespace::NetworkNamespace(std::string name) : name_(std::move(name)) {
    made_ = ip({"netns", "add", name_}) && ip({"-n", name_, "link", "set", "lo", "up"});
}

NetworkNamespace::~NetworkNamespace() {
    // Adding a name that exists already fails, so a namespace made by someone else is not deleted
    // here.
    if (made_) ip({"netns", "delete", name_});
}

NamespacedProcess::NamespacedProcess(const std::string& space, const std::string& program,
                                     const std::vector<std::string>& arguments) {
    ::signal(SIGPIPE, SIG_IGN);  // a peer that died fails a write instead of ending the test
    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps the pipe ends out of the programs started later; the dup2 copies below
    // lose that flag and survive as the child's standard input and output. Without it the child
    // would hold the writing end of its own input and never see it close.
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return;
    std::vector<std::string> words = {ipProgram() ? ipProgram() : "ip", "netns", "exec", space, program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // Taken before the fork so the child can tell whether its parent died before prctl took
    // effect, in which case the death signal would never come.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test that crashed
        if (::getppid() != parent) ::_exit(1);
        ::dup2(toChild[0], STDIN_FILENO);
        ::dup2(fromChild[1], STDOUT_FILENO);
        auto pointers = argv(words);
        ::execv(words[0].c_str(), pointers.data());
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    input_ = toChild[1];
    output_ = fromChild[0];
}

NamespacedProcess::~NamespacedProcess() {
    // Must come before the wait: the end of its input is what tells the program to leave.
    if (input_ >= 0) ::close(input_);
    if (pid_ > 0) {
        int status = 0;
        if (!waitUntilGone(pid_, std::chrono::seconds(5), status)) {
            ::kill(pid_, SIGKILL);
            // Collects the killed child so that it doesn't stay behind as a zombie.
            waitUntilGone(pid_, std::chrono::seconds(5), status);
        }
    }
    if (output_ >= 0) ::close(output_);
}

void NamespacedProcess::send(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t written = 0;
    while (input_ >= 0 && written < text.size()) {
        // A pipe may take only part of the text, so the loop goes on from `written`; any error but
        // an interruption drops the rest silently.
        const ssize_t n = ::write(input_, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        written += static_cast<std::size_t>(n);
    }
}

std::optional<std::string> NamespacedProcess::readLine(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Looked at before the deadline, so a line already received is returned even with a limit
        // of 0. If one read brings "a\nb", "a" is returned and "b" stays in pending_ for a later
        // call, as does a part line when time runs out.
        const auto end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || output_ < 0) return std::nullopt;
        pollfd wait = {output_, POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char buffer[4096];
        const ssize_t n = ::read(output_, buffer, sizeof buffer);
        // At the end of the output, a last line without a newline is not returned.
        if (n <= 0) return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

// Takes the next unread line, whatever it answers: a late reply to an earlier ask that timed out
// would be returned here.
std::string NamespacedProcess::ask(const std::string& line, std::chrono::milliseconds limit) {
    send(line);
    return readLine(limit).value_or("");
}

}  // namespace harmolade::engine::test
