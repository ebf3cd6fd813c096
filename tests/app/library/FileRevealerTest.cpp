// Showing a song's folder or a written song file where no file manager answers on the session bus:
// the folder goes to the desktop's opener, and only its outcome says whether anything showed it.

#include <filesystem>
#include <optional>

#include <QDBusConnection>
#include <gtest/gtest.h>

#include "app/library/FileRevealer.h"
#include "app/shell/UrlOpener.h"
#include "tests/support/PrivateDBus.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// An xdg-open first on PATH that notes what it was asked to open and ends as told, as the real one
// ends with 3 or 4 when nothing on the computer can open the folder.
class FakeOpener {
public:
    explicit FakeOpener(int exitCode) : path_(qgetenv("PATH")) {
        // Written whole, then named: the test reads "asked" as soon as it is there.
        writeFile(bin_ / "xdg-open", "#!/bin/sh\nd=\"$(dirname \"$0\")\"\nprintf '%s' \"$1\" > \"$d/asked.part\"\n"
                                     "mv \"$d/asked.part\" \"$d/asked\"\nexit " +
                                         std::to_string(exitCode) + "\n");
        fs::permissions(bin_ / "xdg-open", fs::perms::owner_all);
        qputenv("PATH", QByteArray::fromStdString(bin_.path().string()) + ":" + path_);
    }
    ~FakeOpener() { qputenv("PATH", path_); }

    std::optional<std::string> asked() const {
        if (!fs::exists(bin_ / "asked")) return std::nullopt;
        return readFile(bin_ / "asked");
    }

private:
    TemporaryFolder bin_;
    QByteArray path_;
};

}  // namespace

TEST(FileRevealer, WithoutAFileManagerTheOpenersOutcomeSaysWhetherTheFolderShowed) {
    PrivateDBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "no dbus-daemon";
    const QDBusConnection privateBus = QDBusConnection::connectToBus(bus.address, QStringLiteral("revealer-test"));
    ASSERT_TRUE(privateBus.isConnected());
    const struct {
        const char* name;
        QDBusConnection bus;
    } buses[] = {
        {"no session bus", QDBusConnection(QStringLiteral("no bus"))},
        {"a session bus without a file manager", privateBus},
    };
    const struct {
        int exitCode;
        bool shown;
    } openers[] = {{0, true}, {3, false}, {4, false}};

    TemporaryFolder songs;
    fs::create_directories(songs / "Song");
    for (const auto& b : buses)
        for (const auto& o : openers) {
            SCOPED_TRACE(std::string(b.name) + ", opener ends with " + std::to_string(o.exitCode));
            FakeOpener opener(o.exitCode);
            DesktopUrlOpener desktop;
            FileManagerRevealer revealer(desktop, b.bus);
            bool cannotShow = false;
            revealer.reveal(songs / "Song", [&] { cannotShow = true; });
            ASSERT_TRUE(waitUntil([&] { return opener.asked().has_value(); }, 10s));
            EXPECT_EQ(*opener.asked(), songs.path().string());
            if (o.shown) {
                spinEvents(300ms);
                EXPECT_FALSE(cannotShow);
            } else {
                EXPECT_TRUE(waitUntil([&] { return cannotShow; }, 10s));
            }
        }
    QDBusConnection::disconnectFromBus(QStringLiteral("revealer-test"));
}
