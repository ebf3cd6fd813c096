// Keeping the computer awake while a song is separated, against a stand-in for logind on a private
// bus: the lock is asked for and released by closing the descriptor logind handed out.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <gtest/gtest.h>

#include "app/preparation/IdleSleepInhibitor.h"
#include "app/preparation/SongPreparer.h"
#include "tests/app/preparation/PreparationTestSupport.h"
#include "tests/app/shell/LibraryTestSupport.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/PrivateDBus.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

// Stands in for logind's manager: each lock is a pipe whose write end goes to the caller, so the
// lock counts as released once the read end sees the end of the pipe.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    // Closes only the read ends, which this object owns. The write ends belong to whoever asked
    // for the locks.
    ~FakeLogind() override {
        for (int fd : locks_) ::close(fd);
    }

    QStringList calls;

    int lockCount() const { return static_cast<int>(locks_.size()); }
    // Looks without waiting, thanks to the zero timeout. While a write end is open and nothing was
    // written, poll reports nothing and the lock counts as held. Once the last write end is
    // closed, poll returns 1 and read gives 0, the end of the pipe.
    bool isReleased(int lock) const {
        pollfd entry{locks_.at(static_cast<std::size_t>(lock)), POLLIN, 0};
        if (::poll(&entry, 1, 0) != 1) return false;
        char byte = 0;
        return ::read(entry.fd, &byte, 1) == 0;
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode) {
        calls.append(QStringList{what, who, why, mode}.join(QStringLiteral(" / ")));
        int ends[2] = {-1, -1};
        // O_CLOEXEC keeps a child process from inheriting a write end, which would hold the lock
        // open after the app closed its own.
        if (::pipe2(ends, O_CLOEXEC) != 0) return {};
        locks_.push_back(ends[0]);
        QDBusUnixFileDescriptor handed(ends[1]);  // keeps a copy of its own
        ::close(ends[1]);
        return handed;
    }

private:
    std::vector<int> locks_;
};

struct LogindOnPrivateBus {
    PrivateDBus bus;
    FakeLogind logind;
    bool ready = false;

    LogindOnPrivateBus() {
        if (bus.address.isEmpty()) return;
        auto system = QDBusConnection::connectToBus(bus.address, QStringLiteral("logind"));
        // The object is registered before the name, so whoever finds the service on the bus finds
        // the object behind it too.
        ready = system.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind, QDBusConnection::ExportAllSlots) &&
                system.registerService(QStringLiteral("org.freedesktop.login1"));
    }
    ~LogindOnPrivateBus() {
        // Qt keeps connections by name for the whole process. Left in place, the next test would
        // be handed the old connection to a bus that is gone.
        QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
        QDBusConnection::disconnectFromBus(QStringLiteral("app"));
    }
    QDBusConnection appConnection() { return QDBusConnection::connectToBus(bus.address, QStringLiteral("app")); }
};

TEST(IdleSleepInhibitor, TakesAnIdleSleepLockAndReleasesItByClosingIt) {
    LogindOnPrivateBus system;
    if (!system.ready) HARMOLADE_SKIP_WITHOUT_TOOL("no dbus-daemon");
    IdleSleepInhibitor inhibitor(system.appConnection());

    inhibitor.hold(QStringLiteral("Separating a song"));
    inhibitor.hold(QStringLiteral("Separating a song"));  // held once
    ASSERT_TRUE(waitUntil([&] { return system.logind.lockCount() == 1; }));
    EXPECT_EQ(system.logind.calls.front(),
              QStringLiteral("idle:sleep / %1 / Separating a song / block").arg(QCoreApplication::applicationName()));
    // Gives a lock closed too early time to show before the check that it is still held.
    spinEvents();
    EXPECT_FALSE(system.logind.isReleased(0));
    inhibitor.release();
    EXPECT_TRUE(waitUntil([&] { return system.logind.isReleased(0); }));

    // Released before logind answered: the late lock is closed as it arrives.
    inhibitor.hold(QStringLiteral("Separating a song"));
    inhibitor.release();
    // hold() and release() ran without the event loop turning in between, so the reply couldn't
    // have been handled yet. The request still reaches logind and produces a second lock, which
    // must then be closed.
    ASSERT_TRUE(waitUntil([&] { return system.logind.lockCount() == 2; }));
    EXPECT_TRUE(waitUntil([&] { return system.logind.isReleased(1); }));
    EXPECT_FALSE(inhibitor.isHeld());
}

TEST(IdleSleepInhibitor, DoesNothingWithoutLogind) {
    PrivateDBus bus;
    if (bus.address.isEmpty()) HARMOLADE_SKIP_WITHOUT_TOOL("no dbus-daemon");
    {
        // The inner block destroys the inhibitor before its connection is taken down.
        IdleSleepInhibitor inhibitor(QDBusConnection::connectToBus(bus.address, QStringLiteral("alone")));
        inhibitor.hold(QStringLiteral("Separating a song"));
        // isHeld() tells that a hold was asked for, not that logind granted it.
        EXPECT_TRUE(inhibitor.isHeld());
        spinEvents(std::chrono::milliseconds(200));  // the error reply arrives
        inhibitor.release();
        EXPECT_FALSE(inhibitor.isHeld());
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("alone"));
}

TEST(IdleSleepInhibitor, IsHeldForTheLengthOfASeparation) {
    LogindOnPrivateBus system;
    if (!system.ready) HARMOLADE_SKIP_WITHOUT_TOOL("no dbus-daemon");
    LibraryFixture files;
    Song song = makeSong("A");
    song.audioFileName = "original.caf";
    files.storeSong(song);
    writeRecording(files.folderOf(song) / song.audioFileName, kThreeSegments);
    // The gate keeps the separation running until open(), leaving time to look at the lock.
    auto model = std::make_shared<GatedSeparationModel>();
    SongPreparer preparer(files.openLibrary(), [model] { return Result<std::shared_ptr<StemSeparationModel>>(model); },
                          nullptr, std::make_unique<IdleSleepInhibitor>(system.appConnection()));

    preparer.prepare(song);
    // Already true when prepare() returns, before logind has had a chance to answer.
    EXPECT_TRUE(preparer.sleepInhibitor().isHeld());
    ASSERT_TRUE(waitUntil([&] { return system.logind.lockCount() == 1; }));
    EXPECT_TRUE(system.logind.calls.front().contains(QStringLiteral(" / Separating a song / ")));
    spinEvents();
    EXPECT_FALSE(system.logind.isReleased(0));

    model->open();
    ASSERT_TRUE(waitUntil([&] { return !preparer.isBusy(); }));
    EXPECT_FALSE(preparer.sleepInhibitor().isHeld());
    EXPECT_TRUE(waitUntil([&] { return system.logind.isReleased(0); }));
}

}  // namespace

#include "IdleSleepInhibitorTest.moc"
