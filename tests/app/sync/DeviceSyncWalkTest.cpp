// Device sync as a user meets it, between two running instances of the application, each with its own
// home, signed in to one account through an account server of the walk's own on 127.0.0.1. Instance A
// is the executable, started with a D-Bus session and a keyring of its own that holds the account's
// session, as after an earlier sign-in there. Instance B is the application as main() assembles it, in
// this process on Xvfb: the walk signs it in through its sign-in screen and reads and clicks its
// window. The two find each other as two computers on one network do, through the local lookup, on a
// multicast group and port of the walk's own.
//
// A offers four songs, in title order: "Aardvark", whose tab file is gone, so that A cannot make its
// song file; "Nocturne", which B holds without stems and whose tab on A is no tab, so that B refuses
// A's update of it; "Prelude", made from a 150 s recording with six stems, whose song file A makes on
// request for longer than the connection's idle time-out on a busy machine; and "Zebra". One pass of B
// takes Prelude and Zebra past both failures; the next asks for Aardvark again, and not for Nocturne. The account server lists A under a long name: B's arrival
// banner at 900×600 wraps it and keeps its close button inside the sidebar, and that button closes
// it. Last, a video song whose page asks for the player's interface from an address that takes the
// connection and never answers says, once the page's load limit has passed, that it couldn't load.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "app/account/AccountSettings.h"
#include "app/account/AccountStore.h"
#include "app/account/SignInModel.h"
#include "app/application/HarmoladeApplication.h"
#include "app/shell/Settings.h"
#include "app/shell/SongLibrary.h"
#include "app/sync/LibrarySync.h"
#include "app/sync/LibrarySyncRowModel.h"
#include "app/web/YouTubeVideoController.h"
#include "core/Uuid.h"
#include "shared/songfile/SongBundle.h"
#include "shared/AppPaths.h"
#include "tests/app/application/AppWalk.h"
#include "tests/app/shell/SongFileMaker.h"
#include "tests/app/sync/PreparedSong.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestStems.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Reply = FakeHttpServer::Reply;

namespace {

constexpr char kAccountID[] = "8F4A5C1E-2B3D-4E5F-8A9B-0C1D2E3F4A5B";
constexpr char kEmail[] = "mara.vell@example.org";
constexpr char kToken[] = "w4lk-s3ss10n";
const QString kLongName = QStringLiteral("Kitchen Workstation in the Upstairs Recording Room Annex");

QByteArray accountJson() { return QByteArray(R"({"id":")") + kAccountID + R"(","email":")" + kEmail + R"("})"; }

// The maker's server as far as the two instances ask it: e-mail sign-in, the account, and the account's
// device list. Every device that registers is listed; those other than this process's instance as a
// Linux computer under the long name, as the server would list a computer its user named so.
class AccountServer {
public:
    AccountServer() {
        http.route("POST", "/v1/auth/email/start", Reply::json("{}"));
        http.route("POST", "/v1/auth/email/verify",
                   Reply::json(QByteArray(R"({"token":")") + kToken + R"(","created":false,"account":)" + accountJson() + "}"));
        http.route("GET", "/v1/me", Reply::json(R"({"account":)" + accountJson() + R"(,"experiments":{}})"));
        http.setHandler([this](const FakeHttpServer::Request& request) { return devices(request); });
    }

    void setHere(const QString& nodeId) {
        const std::lock_guard guard(mutex_);
        here_ = nodeId;
    }
    std::vector<QString> registered() const {
        const std::lock_guard guard(mutex_);
        return registered_;
    }

    FakeHttpServer http;

private:
    Reply devices(const FakeHttpServer::Request& request) {
        if (request.path() != "/v1/devices") return Reply::empty(404);
        const std::lock_guard guard(mutex_);
        if (request.method == "PUT") {
            const QString id = QJsonDocument::fromJson(request.body).object().value("node_id").toString();
            if (!id.isEmpty() && std::find(registered_.begin(), registered_.end(), id) == registered_.end())
                registered_.push_back(id);
            return Reply::empty(204);
        }
        QJsonArray listed;
        for (const QString& id : registered_) {
            const bool here = id == here_;
            listed.append(QJsonObject{{"node_id", id},
                                      {"platform", here ? "macos" : "linux"},
                                      {"name", here ? QStringLiteral("Studio") : kLongName}});
        }
        return Reply::json(QJsonDocument(QJsonObject{{"devices", listed}}).toJson(QJsonDocument::Compact));
    }

    mutable std::mutex mutex_;
    std::vector<QString> registered_;
    QString here_;
};

// A song made from a 150 s recording, separated into six stems (stereo float), its recording compressed
// as the application keeps one it was given compressed.
Song addLongSong(SongLibrary& library, const std::string& title) {
    Song song = addPreparedSong(library, title);
    const fs::path folder = library.folder(song.id);
    int channel = 1;
    for (const char* stem : {"vocals", "drums", "bass", "guitar", "piano", "other"}) {
        writeStem(folder / "stems" / (std::string(stem) + ".caf"),
                  {burstsAt(150, {}, 44100, channel), burstsAt(150, {}, 44100, channel + 1)});
        channel += 2;
    }
    fs::remove(folder / song.audioFileName);
    song.audioFileName = "original.m4a";
    EXPECT_TRUE(SongBundle::compressStem(folder / "stems" / "vocals.caf", folder / song.audioFileName, {}).ok());
    EXPECT_TRUE(library.save(song).ok());
    return song;
}

// Instance A: the executable in a home of its own, signed in, its output kept in a file there. It runs
// in a process group of its own (with its bus and keyring), which ends with the object.
class OtherComputer {
public:
    explicit OtherComputer(fs::path home) : home_(std::move(home)) {}
    ~OtherComputer() {
        if (process_.state() == QProcess::NotRunning) return;
        const auto group = static_cast<pid_t>(process_.processId());
        ::kill(-group, SIGTERM);
        if (!process_.waitForFinished(15'000)) {
            ::kill(-group, SIGKILL);
            process_.waitForFinished(5'000);
        }
    }

    const fs::path& home() const { return home_; }
    fs::path songsRoot() const { return home_ / ".local" / "share" / "Harmolade" / "Songs"; }
    fs::path settingsFile() const { return home_ / ".config" / "Harmolade" / "Harmolade.conf"; }

    bool start() {
        process_.setProgram(QStringLiteral(HARMOLADE_SIGNED_IN_INSTANCE));
        process_.setArguments({QString::fromStdString(home_.string()), QString::fromLatin1(kToken),
                               QStringLiteral(HARMOLADE_EXECUTABLE)});
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(QString::fromStdString((home_ / "harmolade.log").string()));
        process_.setChildProcessModifier([] { ::setsid(); });
        process_.start();
        return process_.waitForStarted();
    }
    bool running() const { return process_.state() == QProcess::Running; }
    std::string log() const { return readFile(home_ / "harmolade.log"); }

private:
    fs::path home_;
    QProcess process_;
};

// Whether the local lookup has an interface to speak on: up, running, able to multicast, not loopback,
// with an IPv4 address.
bool lookupHasAnInterface() {
    for (const QNetworkInterface& each : QNetworkInterface::allInterfaces()) {
        const auto flags = each.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            !flags.testFlag(QNetworkInterface::CanMulticast) || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& address : each.addressEntries())
            if (address.ip().protocol() == QAbstractSocket::IPv4Protocol) return true;
    }
    return false;
}

QQuickItem* childNamed(QQuickItem& parent, const QString& name) {
    for (QQuickItem* child : parent.childItems()) {
        if (child->objectName() == name) return child;
        if (QQuickItem* found = childNamed(*child, name)) return found;
    }
    return nullptr;
}

QRectF sceneRect(const QQuickItem& item) { return item.mapRectToScene(QRectF(0, 0, item.width(), item.height())); }

void resizeWindow(QQuickWindow& window, QSize size) {
    window.resize(size);
    ASSERT_TRUE(waitUntil([&] { return window.size() == size; }, 10s)) << window.width() << "×" << window.height();
    spinEvents(500ms);
}

// The library row of the song of this title, shown.
QQuickItem* songRow(QQuickWindow& window, const QString& title) {
    std::vector<QQuickItem*> rows;
    std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        if (item->objectName() == QStringLiteral("songRow") && reallyVisible(*item)) rows.push_back(item);
        for (QQuickItem* child : item->childItems()) collect(child);
    };
    collect(window.contentItem());
    for (QQuickItem* row : rows) {
        std::function<bool(QQuickItem*)> shows = [&](QQuickItem* item) {
            if (item->property("text").toString() == title) return true;
            for (QQuickItem* child : item->childItems())
                if (shows(child)) return true;
            return false;
        };
        if (shows(row)) return row;
    }
    return nullptr;
}

// Types the text key by key into the focused field of the item's window.
void typeInto(QQuickItem& field, const char* text) {
    for (const char* c = text; *c; ++c) QTest::keyClick(field.window(), *c);
    spinEvents(100ms);
}

// Signs in through the sign-in screen: the e-mail address, "Continue", the code from the e-mail.
void signInThroughTheScreen(HarmoladeApplication& app) {
    QQuickItem* field = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (field = shownNamed(QStringLiteral("signInField"))) != nullptr; }, 20s));
    click(*field);
    typeInto(*field, kEmail);
    spinEvents(100ms);
    QQuickItem* next = shownNamed(QStringLiteral("signInContinue"));
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(waitUntil([&] { return next->isEnabled(); })) << "Continue stays disabled";
    click(*next);
    ASSERT_TRUE(waitUntil([&] { return app.signIn().codeStep(); }, 20s)) << "no code step";
    ASSERT_TRUE(waitUntil([&] { return (field = shownNamed(QStringLiteral("signInField"))) != nullptr; }));
    click(*field);
    typeInto(*field, "424242");
    ASSERT_TRUE(waitUntil([&] { return app.account().isSignedIn(); }, 20s)) << "the code was not taken";
    // The question of what the user plays, a sheet over the window.
    if (!waitUntil([&] { return shownButton(QStringLiteral("Guitar")) != nullptr; }, 10s)) return;
    QQuickWindow* question = shownButton(QStringLiteral("Guitar"))->window();
    ASSERT_TRUE(answerInstrumentQuestion(*question)) << "the question of what the user plays was not answered";
}

TEST(DeviceSyncWalkTest, TwoInstancesOfOneAccountPassOverWhatCannotComeAndSayItInTheBanner) {
    ASSERT_TRUE(onXDisplay()) << "run through run_under_xvfb.sh";
    ASSERT_TRUE(lookupHasAnInterface()) << "no network interface but loopback multicasts: the instances can't find each other";
    // No sound server: nothing in this walk plays (a video song plays in its page), so it does not wait
    // its turn behind the tests that run one. The name is one nothing answers to.
    qputenv("JACK_DEFAULT_SERVER", QByteArray("harmolade-no-server-") + QByteArray::number(::getpid()));
    qputenv("JACK_NO_START_SERVER", "1");
    TemporaryFolder files;

    // Every address both instances use points at this walk's servers; no network files, so that no
    // song is separated meanwhile; a lookup group and port of this walk's own.
    AccountServer account;
    FakeHttpServer web;
    FakeHttpServer silentPlayer;  // takes the connection and never answers
    silentPlayer.route("GET", "/iframe_api", Reply::silence());
    qputenv("HARMOLADE_API_BASE", account.http.base().toUtf8());
    qputenv("HARMOLADE_SEARCH_BASE", web.base().toUtf8());
    qputenv("HARMOLADE_ANALYTICS_TOKEN", "");
    qputenv("HARMOLADE_ANALYTICS_HOST", web.base().toUtf8());
    qputenv("HARMOLADE_YOUTUBE_IFRAME_API", silentPlayer.url(QStringLiteral("/iframe_api")).toString().toUtf8());
    qputenv("HARMOLADE_YOUTUBE_OEMBED", web.url(QStringLiteral("/oembed")).toString().toUtf8());
    qputenv("HARMOLADE_YOUTUBE_THUMBNAILS", web.url(QStringLiteral("/vi/")).toString().toUtf8());
    qputenv("HARMOLADE_RESOURCES", QByteArray::fromStdString(makeWalkResourceFolder(files / "resources", {}).string()));
    const auto tag = static_cast<unsigned>(::getpid());
    qputenv("HARMOLADE_SYNC_LOOKUP_GROUP", QByteArray("239.255.") + QByteArray::number(1 + tag % 250) + "." +
                                               QByteArray::number(1 + (tag / 250) % 250));
    qputenv("HARMOLADE_SYNC_LOOKUP_PORT", QByteArray::number(20000 + tag % 30000));

    // A's songs, and B's copy of Nocturne without stems.
    OtherComputer a(files / "A");
    const Uuid nocturneID = Uuid::random();
    Song aardvark;
    Song prelude;
    Song zebra;
    {
        SongLibrary onA(a.songsRoot());
        aardvark = addPreparedSong(onA, "Aardvark");
        addPreparedSong(onA, "Nocturne", nocturneID);
        prelude = addLongSong(onA, "Prelude");
        zebra = addPreparedSong(onA, "Zebra");
        fs::remove(onA.folder(aardvark.id) / "tab.gp5");
        writeFile(onA.folder(nocturneID) / "tab.gp5", "not a tab at all");
        Settings settingsOfA(QString::fromStdString(a.settingsFile().string()));
        settingsOfA.setValue(keys::accountCurrent, accountJson());
        settingsOfA.sync();
    }
    {
        SongLibrary onB(paths::songsRoot());
        addPreparedSong(onB, "Nocturne", nocturneID, false);
    }

    AssembledApplication b;
    QQuickWindow* window = b.start();
    ASSERT_NE(window, nullptr);
    HarmoladeApplication& app = b.harmolade;
    resizeWindow(*window, {900, 600});
    LibrarySync& sync = app.sync();

    // Each of B's passes, and the titles it began to fetch in each.
    int passes = 0;
    std::vector<std::vector<QString>> fetchedInPass(1);
    QObject::connect(&sync, &LibrarySync::passFinished, [&] {
        ++passes;
        fetchedInPass.emplace_back();
    });
    // When Prelude was asked for, and when it was installed.
    std::optional<std::chrono::steady_clock::time_point> preludeAsked;
    std::optional<std::chrono::steady_clock::time_point> preludeInstalled;
    QObject::connect(&sync, &LibrarySync::arrivingChanged, [&] {
        if (const auto now = sync.arriving(); now && now->fraction == 0) {
            fetchedInPass.back().push_back(now->title);
            if (now->title == QStringLiteral("Prelude") && !preludeAsked) preludeAsked = std::chrono::steady_clock::now();
        }
    });
    QObject::connect(&app.library(), &SongLibrary::songsChanged, [&] {
        if (!preludeInstalled && app.library().song(prelude.id)) preludeInstalled = std::chrono::steady_clock::now();
    });

    signInThroughTheScreen(app);
    saveScreenshot(*window, QStringLiteral("device-sync-walk-signed-in"));
    ASSERT_TRUE(a.start());

    // B's node, once a pass has started it, is the one the server lists as this computer.
    ASSERT_TRUE(waitUntil([&] { return sync.node() != nullptr; }, 90s)) << "B's node never started";
    account.setHere(sync.node()->nodeId());
    ASSERT_TRUE(waitUntil([&] { return account.registered().size() == 2; }, 90s))
        << "the two instances never both registered; A's output:\n" << a.log();

    // The pass that takes Zebra took it and Prelude, on its first request, past Aardvark and Nocturne.
    ASSERT_TRUE(waitUntil([&] { return app.library().song(zebra.id).has_value(); }, 300s))
        << "Zebra never arrived on B; A's output:\n" << a.log();
    const int takingPass = passes;
    ASSERT_TRUE(waitUntil([&] { return passes > takingPass; }, 60s));
    EXPECT_EQ(fetchedInPass[std::size_t(takingPass)],
              (std::vector<QString>{"Aardvark", "Nocturne", "Prelude", "Zebra"}));
    ASSERT_TRUE(app.library().song(prelude.id));
    EXPECT_TRUE(app.library().song(prelude.id)->stemsReady);
    if (preludeAsked && preludeInstalled)
        std::printf("Prelude (150 s recording, six stems): %.1f s from request to installed\n",
                    std::chrono::duration<double>(*preludeInstalled - *preludeAsked).count());
    EXPECT_FALSE(app.library().song(aardvark.id)) << "a song A cannot make came over";
    EXPECT_GE(sync.songsPassedOver(), 2);
    EXPECT_EQ(sync.refused().count(QString::fromStdString(nocturneID.toString())), 1u);
    EXPECT_FALSE(app.library().song(nocturneID)->stemsReady) << "B took the update it refuses";
    EXPECT_EQ(readFile(app.library().folder(nocturneID) / "tab.gp5"), guitarProBytes("first tab"));

    // The banner says it once, under A's long name, wrapped inside the sidebar at 900×600.
    auto* row = qobject_cast<LibrarySyncRowModel*>(app.property("syncRow").value<QObject*>());
    ASSERT_NE(row, nullptr);
    const QString said = QStringLiteral("From your %1: 2 new songs\nFrom your %1: a song couldn't be taken").arg(kLongName);
    EXPECT_EQ(row->arrivedText(), said);
    EXPECT_EQ(sync.refusedFrom(), QStringList{kLongName});
    QQuickItem* banner = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (banner = shownNamed(QStringLiteral("arrived"))) != nullptr; }));
    QQuickItem* closeButton = childNamed(*banner, QStringLiteral("closeButton"));
    QQuickItem* text = childNamed(*banner, QStringLiteral("arrivedText"));
    QQuickItem* sidebar = shownNamed(QStringLiteral("sidebar"));
    ASSERT_TRUE(closeButton && text && sidebar);
    // At the window's smallest and at a large size: the text wraps beside the button, which stays
    // inside the sidebar.
    for (const QSize size : {QSize(1400, 900), QSize(900, 600)}) {
        resizeWindow(*window, size);
        const QString sizeName = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        SCOPED_TRACE(sizeName.toStdString());
        saveScreenshot(*window, QStringLiteral("device-sync-walk-%1-banner").arg(sizeName));
        const QRectF side = sceneRect(*sidebar);
        const QRectF button = sceneRect(*closeButton);
        EXPECT_TRUE(reallyVisible(*closeButton));
        EXPECT_TRUE(side.contains(button)) << "the close button at " << button.x() << "," << button.y() << " "
                                           << button.width() << "×" << button.height() << " leaves the sidebar, "
                                           << side.right() << " wide";
        EXPECT_LE(sceneRect(*text).right(), button.left()) << "the text runs under the close button";
        EXPECT_GE(text->property("lineCount").toInt(), 3) << "the long name is not wrapped";
    }

    // The next pass asks for Aardvark again, which A may be able to send by then, but not for the
    // refused Nocturne, which A still offers unchanged.
    const int nextPass = passes;
    ASSERT_TRUE(waitUntil([&] { return passes > nextPass; }, 90s));
    EXPECT_EQ(fetchedInPass[std::size_t(nextPass)], std::vector<QString>{"Aardvark"});
    EXPECT_EQ(row->arrivedText(), said) << "the banner says it once";

    // The close button closes the banner. While a pass fetches a song (Aardvark again) the row shows
    // that song instead, and a click meant for the button as the row turned finds it hidden: clicked
    // again once the banner is back.
    const auto closed = [&] { return sync.arrived().isEmpty() && sync.refusedFrom().isEmpty(); };
    for (int attempt = 0; attempt < 3 && !closed(); ++attempt) {
        ASSERT_TRUE(waitUntil([&] { return reallyVisible(*closeButton); }, 90s)) << "the banner never came back";
        click(*closeButton);
        waitUntil(closed, 5s);
    }
    EXPECT_TRUE(sync.arrived().isEmpty());
    EXPECT_TRUE(sync.refusedFrom().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !reallyVisible(*banner); })) << "the banner stays after its close button";
    saveScreenshot(*window, QStringLiteral("device-sync-walk-900x600-banner-closed"));

    // A video song whose page never hears from the player's interface says so after the load limit.
    const QString videoTitle = QStringLiteral("A Video Song");
    ASSERT_TRUE(app.library().addVideo("dQw4w9WgXcQ", videoTitle.toStdString(), std::nullopt));
    QQuickItem* videoRow = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (videoRow = songRow(*window, videoTitle)) != nullptr; }, 20s));
    const auto opened = std::chrono::steady_clock::now();
    click(*videoRow);
    const QString loadFailed = QString::fromLatin1(YouTubeVideoController::kLoadFailed);
    ASSERT_TRUE(silentPlayer.waitForRequests(1, 60s)) << "the video page never asked for the player's interface";
    spinEvents(2s);
    EXPECT_EQ(shownText(loadFailed), nullptr) << "the page failed before its limit";
    saveScreenshot(*window, QStringLiteral("device-sync-walk-900x600-video-waiting"));
    ASSERT_TRUE(waitUntil([&] { return shownText(loadFailed) != nullptr; },
                          YouTubeVideoController::kLoadLimit + 20s))
        << "the video area stays blank without a word";
    EXPECT_GE(std::chrono::steady_clock::now() - opened, YouTubeVideoController::kLoadLimit);
    spinEvents(500ms);
    saveScreenshot(*window, QStringLiteral("device-sync-walk-900x600-video-failed"));

    EXPECT_TRUE(a.running()) << "A ended during the walk:\n" << a.log();
    window->close();
    spinEvents(500ms);
}

}  // namespace
