/*
 * Runs the sleep inhibitor against a private bus daemon, so the real desktop is never asked. In
 * the first test a fake screen saver and the inhibitor sit on two separate connections, and calls
 * between them get through only while the event loop is pumped. The assertions read the fake's
 * record of calls and of cookies still out. The second test leaves the bus without a screen saver.
 */
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>

#include <functional>

#include <gtest/gtest.h>

#include "app/playback/DisplaySleepInhibitor.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/PrivateDBus.h"

using namespace harmolade;

namespace {

// Stands in for the desktop's screen saver on a private bus and records what it is asked.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QStringList calls;
    QList<uint> held;

public slots:
    uint Inhibit(const QString& application, const QString& reason) {
        calls.append(QStringLiteral("Inhibit %1 / %2").arg(application, reason));
        // Counts up before use: the first cookie is 41, the next 42, so no two holds share one.
        held.append(++cookie_);
        return cookie_;
    }
    void UnInhibit(uint cookie) {
        calls.append(QStringLiteral("UnInhibit %1").arg(cookie));
        held.removeAll(cookie);
    }

private:
    uint cookie_ = 40;
};

using PrivateBus = harmolade::test::PrivateDBus;

// Tests the condition once more after the deadline, so one met by the last batch of events still
// counts.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 5000) {
    QDeadlineTimer deadline(milliseconds);
    while (!condition() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

}  // namespace

TEST(DisplaySleepInhibitor, HoldsAndReleasesThroughTheScreenSaverInterface) {
    PrivateBus bus;
    if (bus.address.isEmpty()) HARMOLADE_SKIP_WITHOUT_TOOL("no dbus-daemon");
    auto desktop = QDBusConnection::connectToBus(bus.address, QStringLiteral("desktop"));
    FakeScreenSaver screenSaver;
    // The object goes up before the service name, so whoever finds the name finds the object
    // behind it.
    ASSERT_TRUE(desktop.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &screenSaver,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(desktop.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

    DisplaySleepInhibitor inhibitor(QDBusConnection::connectToBus(bus.address, QStringLiteral("player")));
    inhibitor.hold(QStringLiteral("Playing a song"));
    inhibitor.hold(QStringLiteral("Playing a song"));  // held once
    ASSERT_TRUE(waitFor([&] { return screenSaver.held.size() == 1; }));
    EXPECT_TRUE(screenSaver.calls.front().endsWith(QStringLiteral("/ Playing a song")));
    inhibitor.release();
    ASSERT_TRUE(waitFor([&] { return screenSaver.held.isEmpty(); }));

    // Released before the desktop answered: the late cookie is handed back too.
    inhibitor.hold(QStringLiteral("Playing a song"));
    inhibitor.release();
    // Two calls from the first round, two from this one; an extra Inhibit from the repeated hold
    // would raise the count.
    ASSERT_TRUE(waitFor([&] { return screenSaver.calls.size() == 4; }));
    EXPECT_TRUE(screenSaver.held.isEmpty());
    EXPECT_EQ(screenSaver.calls.size(), 4);

    QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
    QDBusConnection::disconnectFromBus(QStringLiteral("player"));
}

TEST(DisplaySleepInhibitor, DoesNothingWithoutTheInterface) {
    PrivateBus bus;
    if (bus.address.isEmpty()) HARMOLADE_SKIP_WITHOUT_TOOL("no dbus-daemon");
    DisplaySleepInhibitor inhibitor(QDBusConnection::connectToBus(bus.address, QStringLiteral("alone")));
    inhibitor.hold(QStringLiteral("Playing a song"));
    // Nobody on this bus can grant the hold, so this reports the request, not an answer.
    EXPECT_TRUE(inhibitor.isHeld());
    waitFor([] { return false; }, 200);  // let the error reply arrive
    inhibitor.release();
    EXPECT_FALSE(inhibitor.isHeld());
    QDBusConnection::disconnectFromBus(QStringLiteral("alone"));
}

#include "DisplaySleepInhibitorTest.moc"
