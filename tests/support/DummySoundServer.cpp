#include "tests/support/DummySoundServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <utility>

#include <QThread>

#include "app/playback/engine/AudioControlThread.h"

namespace harmolade::test {

namespace {
std::atomic<int> dummyServersMade{0};

// JACK keeps one machine-wide registry of at most eight servers, and servers starting side by side
// (tests run in parallel, and by other checkouts on the machine) push each other out of it. One test
// process at a time holds servers; the others wait for it. Held per process, so a test may hold two.
// As only one process holds servers, their names repeat from process to process: the entry a killed
// test process left behind (a timeout, a crash) is taken over by the next server of that name, where
// names of their own would fill the registry for good.
std::mutex machineLockMutex;
int machineLockHolders = 0;
int machineLockFile = -1;

void takeMachineLock() {
    std::lock_guard lock(machineLockMutex);
    if (machineLockHolders++ > 0) return;
    machineLockFile = ::open("/tmp/harmolade-test-sound-server.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (machineLockFile >= 0) {
        while (::flock(machineLockFile, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
}

void releaseMachineLock() {
    std::lock_guard lock(machineLockMutex);
    if (--machineLockHolders > 0) return;
    if (machineLockFile >= 0) ::close(machineLockFile);  // closing releases the lock
    machineLockFile = -1;
}
}  // namespace

DummySoundServer::DummySoundServer(int sampleRate, QStringList driverArguments, QStringList serverArguments,
                                   bool realTime)
    : name_(QStringLiteral("harmolade-test-%1").arg(dummyServersMade++)),
      sampleRate_(sampleRate),
      driverArguments_(std::move(driverArguments)),
      serverArguments_(std::move(serverArguments)),
      realTime_(realTime) {
    qputenv("JACK_DEFAULT_SERVER", name_.toUtf8());
    qputenv("JACK_NO_START_SERVER", "1");
    server_.setProcessChannelMode(QProcess::MergedChannels);
    // The server dies with the test process, however that ends, so none outlives it under a name the
    // next test process uses.
    server_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    takeMachineLock();
    start();
}

bool DummySoundServer::start() {
    running_ = false;
    if (server_.state() != QProcess::NotRunning) server_.waitForFinished(10000);  // reaps a killed one
    // A server of this name that a killed test process left may not be reaped yet (it still holds the
    // name): tried again for a few seconds.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (startOnce()) return true;
        if (server_.state() != QProcess::NotRunning) return false;
        QThread::msleep(250);
    }
    return false;
}

bool DummySoundServer::startOnce() {
    // Real-time, as a user's server runs: its cycles then come on time on a busy machine, and its
    // clients' threads are real-time too. Where the system refuses it, the server says so and runs
    // on without it.
    const QStringList scheduling = realTime_ ? QStringList{} : QStringList{QStringLiteral("--no-realtime")};
    server_.start(QStringLiteral("jackd"), scheduling + QStringList{QStringLiteral("--name"), name_} +
                                               serverArguments_ +
                                               QStringList{QStringLiteral("-d"), QStringLiteral("dummy"), QStringLiteral("-r"),
                                                           QString::number(sampleRate_), QStringLiteral("-p"), QStringLiteral("512")} +
                                               driverArguments_);
    if (!server_.waitForStarted(10000)) return false;
    // Ready once a client can reach it.
    for (int attempt = 0; attempt < 100 && !server_.waitForFinished(0); ++attempt) {  // notices an exit
        QProcess probe;
        probe.start(QStringLiteral("jack_lsp"), {});
        if (probe.waitForFinished(5000) && probe.exitCode() == 0 &&
            probe.readAllStandardOutput().contains("system:playback")) {
            running_ = true;
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

void DummySoundServer::kill() {
    running_ = false;
    if (server_.state() == QProcess::NotRunning) return;
    killed_ = true;
    ::kill(static_cast<pid_t>(server_.processId()), SIGKILL);
}

DummySoundServer::~DummySoundServer() {
    // A killed server keeps its entry in JACK's machine-wide registry of servers (eight at most), until a
    // server of the same name starts: started again, it is stopped cleanly and frees the entry.
    if (killed_ && !running_) start();  // reaps the killed one first
    if (server_.state() != QProcess::NotRunning) {
        // The application closes its clients on its audio control thread, after the test has let go
        // of them: a server stopped under a client still closing leaves that close stuck in libjack
        // for good, holding a C library lock the test process's exit then waits on.
        audio::AudioControlThread::settleShared(std::chrono::seconds(10));
        ::kill(static_cast<pid_t>(server_.processId()), SIGTERM);
        if (!server_.waitForFinished(10000)) server_.kill();
    }
    releaseMachineLock();
}

QString DummySoundServer::output() { return QString::fromLocal8Bit(server_.readAll()); }

}  // namespace harmolade::test
