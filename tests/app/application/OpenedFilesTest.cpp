// Opened files: which go to the import queue, which to the intake, command-line arguments and the
// messages of a second start.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <future>

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <gtest/gtest.h>

#include "app/application/OpenedFiles.h"
#include "app/application/SingleInstance.h"
#include "tests/app/application/ApplicationFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

// Checks where opened files and addresses go, and how a second start passes them to a running
// instance over a local socket. Routed gives openedFiles::route callbacks that write each call
// down as text, so a test compares the whole sequence, order included. The SingleInstance tests
// keep their socket in a temporary folder. The listening side lives on the test's thread while the
// start under test blocks on another, and waitUntil keeps the listener's events running meanwhile.
// Where an exact message or reply matters, a plain QLocalSocket or QLocalServer plays one of the
// two sides.
struct Routed {
    std::vector<std::string> calls;
    bool addFails = false;
    std::vector<std::string> failing;  // names of files whose addition fails

    // The callbacks hold `this`, so the Routed must outlive whatever route() still has pending.
    // The addition gives back a future that is already finished, either with a song or with an
    // error.
    openedFiles::Routes routes() {
        return {
            [this](const std::filesystem::path& file) {
                calls.push_back("add " + file.string());
                // `addFails` refuses every file; `failing` is compared with the bare file name, so
                // "c.flac" refuses /m/c.flac.
                if (addFails || std::find(failing.begin(), failing.end(), file.filename().string()) != failing.end())
                    return QtFuture::makeReadyFuture(Result<Song>(
                        makeError("ImportQueue", "That file isn't an audio file Harmolade can open.", 1)));
                Song song;
                // The title is the file name without its extension, which is how a later call can
                // be told apart: /music/a.mp3 is opened as "open a".
                song.title = file.stem().string();
                return QtFuture::makeReadyFuture(Result<Song>(song));
            },
            [this](const Song& song) { calls.push_back("open " + song.title); },
            [this](const QUrl& url) { calls.push_back("handle " + url.toString().toStdString()); },
            [this](const QString& message) { calls.push_back("refused: " + message.toStdString()); },
        };
    }
};

TEST(OpenedFiles, AudioFilesBecomeSongsEverythingElseGoesToTheIntake) {
    struct Case {
        QString url;
        std::vector<std::string> calls;
    };
    // The extension decides, in capitals too (b.FLAC). A video, an unknown extension and none at
    // all go to the intake, and so does the mp3 on a web address, since it is not a local file.
    const std::vector<Case> cases = {
        {"file:///music/a.mp3", {"add /music/a.mp3", "open a"}},
        {"file:///music/b.FLAC", {"add /music/b.FLAC", "open b"}},
        {"file:///music/c.m4a", {"add /music/c.m4a", "open c"}},
        {"file:///music/d.wav", {"add /music/d.wav", "open d"}},
        {"file:///music/e.ogg", {"add /music/e.ogg", "open e"}},
        {"file:///tabs/t.gp5", {"handle file:///tabs/t.gp5"}},
        {"file:///songs/s.harmolade", {"handle file:///songs/s.harmolade"}},
        {"file:///x.unknownext", {"handle file:///x.unknownext"}},
        {"file:///notes.txt", {"handle file:///notes.txt"}},
        {"file:///video/v.mp4", {"handle file:///video/v.mp4"}},
        {"file:///music/noextension", {"handle file:///music/noextension"}},
        {"https://example.org/a.mp3", {"handle https://example.org/a.mp3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // New for each case, so the calls start empty. It is declared before `context` and so
        // destroyed after it: the callbacks' pointer holds for as long as the context exists.
        Routed routed;
        QObject context;
        openedFiles::route(QUrl(c.url), routed.routes(), &context);
        spinEvents();  // the song opens once its addition has ended
        EXPECT_EQ(routed.calls, c.calls);
    }
}

TEST(OpenedFiles, AFailedAddSaysWhy) {
    Routed routed;
    routed.addFails = true;
    QObject context;
    openedFiles::route(QUrl(QStringLiteral("file:///music/a.mp3")), routed.routes(), &context);
    spinEvents();
    // The refusal carries the error's own words, and no "open" follows it.
    EXPECT_EQ(routed.calls, (std::vector<std::string>{"add /music/a.mp3",
                                                      "refused: That file isn't an audio file Harmolade can open."}));
}

// Several files opened at once: each is routed in order, and of the songs added only the last opens,
// once all additions have ended, so the window builds no song screen that is replaced at once.
TEST(OpenedFiles, OfSeveralAudioFilesOnlyTheLastAddedOpens) {
    struct Case {
        std::string name;
        std::vector<std::string> failing;
        std::vector<std::string> calls;
    };
    // The tab is handled in its place between a.mp3 and b.wav, while refusals and the opening come
    // after all four calls. With c.flac refused, b.wav is the last song really added, so "open b"
    // ends the list. With all three refused, each gives its own message and nothing opens.
    const std::vector<Case> cases = {
        {"all added",
         {},
         {"add /m/a.mp3", "handle file:///t/x.gp5", "add /m/b.wav", "add /m/c.flac", "open c"}},
        {"the last refused",
         {"c.flac"},
         {"add /m/a.mp3", "handle file:///t/x.gp5", "add /m/b.wav", "add /m/c.flac",
          "refused: That file isn't an audio file Harmolade can open.", "open b"}},
        {"all refused",
         {"a.mp3", "b.wav", "c.flac"},
         {"add /m/a.mp3", "handle file:///t/x.gp5", "add /m/b.wav", "add /m/c.flac",
          "refused: That file isn't an audio file Harmolade can open.",
          "refused: That file isn't an audio file Harmolade can open.",
          "refused: That file isn't an audio file Harmolade can open."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Routed routed;
        routed.failing = c.failing;
        QObject context;
        openedFiles::route(QList<QUrl>{QUrl(QStringLiteral("file:///m/a.mp3")), QUrl(QStringLiteral("file:///t/x.gp5")),
                                       QUrl(QStringLiteral("file:///m/b.wav")), QUrl(QStringLiteral("file:///m/c.flac"))},
                           routed.routes(), &context);
        spinEvents();
        EXPECT_EQ(routed.calls, c.calls);
    }
}

TEST(OpenedFiles, ArgumentsBecomeAbsoluteAddresses) {
    // Relative paths are resolved against the folder given last: "../x/c d.flac" from
    // /home/u/music becomes /home/u/x/c d.flac, its space kept. Full addresses pass unchanged, and
    // the empty argument is dropped: six go in, five come out.
    const QList<QUrl> urls = openedFiles::urlsFromArguments(
        {QStringLiteral("b.mp3"), QStringLiteral("../x/c d.flac"), QStringLiteral("/abs/e.wav"),
         QStringLiteral("https://example.org/tab?id=1"), QStringLiteral("file:///f.gp5"), QString()},
        QStringLiteral("/home/u/music"));
    EXPECT_EQ(urls, (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/home/u/music/b.mp3")),
                                 QUrl::fromLocalFile(QStringLiteral("/home/u/x/c d.flac")),
                                 QUrl::fromLocalFile(QStringLiteral("/abs/e.wav")),
                                 QUrl(QStringLiteral("https://example.org/tab?id=1")),
                                 QUrl(QStringLiteral("file:///f.gp5"))}));
}

TEST(SingleInstance, MessagesAreOnlyListsOfAbsoluteAddresses) {
    const QList<QUrl> urls{QUrl::fromLocalFile(QStringLiteral("/m/a b.mp3")), QUrl(QStringLiteral("https://x.org/t"))};
    EXPECT_EQ(SingleInstance::decode(SingleInstance::encode(urls)), urls);
    // An empty list is a valid message, a start without files. It must stay distinct from
    // std::nullopt, which stands for a message that can't be read.
    EXPECT_EQ(SingleInstance::decode("[]\n"), QList<QUrl>{});
    // In order: no JSON, an object in place of a list, a number as an entry, a relative path, a
    // file address whose path is not absolute, and a good entry followed by null. The last shows
    // that one bad entry refuses the whole message and not only itself.
    for (const QByteArray& bad : {QByteArray("not json"), QByteArray(R"({"open":[]})"), QByteArray(R"([1])"),
                                 QByteArray(R"(["relative/a.mp3"])"), QByteArray(R"(["file:a.mp3"])"),
                                 QByteArray(R"(["file:///ok.mp3", null])")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_EQ(SingleInstance::decode(bad), std::nullopt);
    }
}

TEST(SingleInstance, HandsOverOnlyWhileOneListens) {
    TemporaryFolder folder;
    const QString path = QString::fromStdString((folder / "instance.socket").string());
    SingleInstance second(path);
    // Nothing listens at the path yet, so there is no one to hand over to.
    EXPECT_EQ(second.handOver({}, std::chrono::milliseconds(500)), SingleInstance::HandOver::noInstance);

    SingleInstance first(path);
    std::vector<QList<QUrl>> received;
    ASSERT_TRUE(first.listen([&](const QList<QUrl>& urls) { received.push_back(urls); }));
    EXPECT_TRUE(std::filesystem::exists(folder / "instance.socket"));
    // Other users of the computer get no permission at all on the socket.
    EXPECT_EQ(std::filesystem::status(folder / "instance.socket").permissions() & std::filesystem::perms::others_all,
              std::filesystem::perms::none);

    // The other start runs in another process; here a raw client stands in for it.
    QLocalSocket client;
    client.connectToServer(path);
    ASSERT_TRUE(waitUntil([&] { return client.state() == QLocalSocket::ConnectedState; }));
    client.write(SingleInstance::encode({QUrl::fromLocalFile(QStringLiteral("/m/b.mp3"))}));
    QByteArray answer;
    // The answer may arrive in pieces, so they are gathered until the newline that ends it.
    ASSERT_TRUE(waitUntil([&] {
        answer += client.readAll();
        return answer.contains('\n');
    }));
    EXPECT_EQ(answer, "ok\n");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.front(), QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/m/b.mp3"))});

    QLocalSocket hostile;
    hostile.connectToServer(path);
    ASSERT_TRUE(waitUntil([&] { return hostile.state() == QLocalSocket::ConnectedState; }));
    // Well-formed JSON, but a relative path. It is answered, so that the sender need not wait, yet
    // never reaches the callback: `received` keeps its one entry.
    hostile.write("[\"../../etc/passwd\"]\n");
    answer.clear();
    ASSERT_TRUE(waitUntil([&] {
        answer += hostile.readAll();
        return answer.contains('\n');
    }));
    EXPECT_EQ(answer, "refused\n");
    EXPECT_EQ(received.size(), 1u);
}

TEST(SingleInstance, ASocketLeftByAnEndedInstanceIsTakenOver) {
    TemporaryFolder folder;
    const QString path = QString::fromStdString((folder / "instance.socket").string());
    // A plain empty file stands in for the leftover. Its presence alone must not keep a new
    // instance from listening.
    writeFile(folder / "instance.socket", "");
    SingleInstance instance(path);
    EXPECT_TRUE(instance.listen([](const QList<QUrl>&) {}));
}

TEST(SingleInstance, AMessageBeyondTheLimitIsDroppedAndTheNextStartIsAnswered) {
    TemporaryFolder folder;
    const QString path = QString::fromStdString((folder / "instance.socket").string());
    SingleInstance first(path);
    std::vector<QList<QUrl>> received;
    ASSERT_TRUE(first.listen([&](const QList<QUrl>& urls) { received.push_back(urls); }));

    // 2 MiB without a newline, twice the limit.
    QLocalSocket flood;
    flood.connectToServer(path);
    ASSERT_TRUE(waitUntil([&] { return flood.state() == QLocalSocket::ConnectedState; }));
    // No newline ever ends this message, so an instance that went on reading until one came would
    // gather it without bound.
    flood.write(QByteArray(2 << 20, '['));
    EXPECT_TRUE(waitUntil([&] { return flood.state() == QLocalSocket::UnconnectedState; }, std::chrono::seconds(10)))
        << "the connection was kept";
    EXPECT_TRUE(flood.readAll().isEmpty()) << "no answer to a message that was not read";
    EXPECT_TRUE(received.empty());

    // The next start, from a thread of its own as from another process.
    const QList<QUrl> urls{QUrl::fromLocalFile(QStringLiteral("/m/c.mp3"))};
    // handOver() blocks until it is answered, and `first` answers from the test's thread. Called
    // directly here, it would wait for an answer that could not be given.
    auto next = std::async(std::launch::async, [&] { return SingleInstance(path).handOver(urls); });
    // Asked with a wait of zero, so that the listener's events run between the looks. Going
    // straight to next.get() would block the thread that has to answer.
    ASSERT_TRUE(waitUntil([&] { return next.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(next.get(), SingleInstance::HandOver::taken);
    EXPECT_EQ(received, std::vector<QList<QUrl>>{urls});
}

// Taking the files in may take longer than the other start waits (a file decoded whole, on a busy
// computer): the other start is answered first, so it ends instead of running as a second
// application.
TEST(SingleInstance, TheOtherStartIsAnsweredBeforeItsFilesAreTakenIn) {
    TemporaryFolder folder;
    const QString path = QString::fromStdString((folder / "instance.socket").string());
    SingleInstance first(path);
    int received = 0;
    ASSERT_TRUE(first.listen([&](const QList<QUrl>&) {
        ++received;
        // Half a second longer than the 1000 ms the other start allows. An answer sent only after
        // this callback returned would come too late, and handOver() would not report `taken`.
        QThread::msleep(1500);
    }));
    const QList<QUrl> urls{QUrl::fromLocalFile(QStringLiteral("/m/slow.wav"))};
    auto next = std::async(std::launch::async, [&] { return SingleInstance(path).handOver(urls, std::chrono::milliseconds(1000)); });
    ASSERT_TRUE(waitUntil([&] { return next.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(next.get(), SingleInstance::HandOver::taken) << "the other start gave up waiting";
    EXPECT_EQ(received, 1);
}

TEST(SingleInstance, ARefusalOrNoAnswerIsNoHandOver) {
    // A running instance that cannot read the message answers "refused"; one that is ending (or stuck)
    // answers nothing. Either way the files were not taken: a refused start ends, an unanswered one
    // waits for the instance to go (SingleInstance::start).
    const std::pair<QByteArray, SingleInstance::HandOver> cases[] = {
        {QByteArray("refused\n"), SingleInstance::HandOver::refused},
        {QByteArray(), SingleInstance::HandOver::unanswered},
    };
    for (const auto& [reply, expected] : cases) {
        SCOPED_TRACE(reply.toStdString());
        TemporaryFolder folder;
        const QString path = QString::fromStdString((folder / "instance.socket").string());
        // A bare server plays the running instance, so that the test decides what is answered, or
        // that nothing is.
        QLocalServer running;
        ASSERT_TRUE(running.listen(path));
        QObject::connect(&running, &QLocalServer::newConnection, [&] {
            QLocalSocket* socket = running.nextPendingConnection();
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, reply] {
                // Waits for the newline that ends the message. With an empty reply it returns
                // without writing and leaves the connection open, so the other start sees neither
                // an answer nor an end and uses up its 1000 ms.
                if (!socket->readAll().contains('\n') || reply.isEmpty()) return;
                socket->write(reply);
                // Qt sends what is still waiting to be written before it closes, so the reply is
                // not lost.
                socket->disconnectFromServer();
            });
        });
        const QList<QUrl> urls{QUrl::fromLocalFile(QStringLiteral("/m/d.mp3"))};
        auto next = std::async(std::launch::async,
                               [&] { return SingleInstance(path).handOver(urls, std::chrono::milliseconds(1000)); });
        ASSERT_TRUE(waitUntil([&] { return next.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        EXPECT_EQ(next.get(), expected);
    }
}

// What a start does as it finds the other instance: hands over to one that takes the files, ends at a
// refusal, and runs where there is none.
TEST(SingleInstance, AStartHandsOverEndsAtARefusalOrRuns) {
    enum class Other { none, taking, refusing };
    const std::pair<Other, SingleInstance::Start> cases[] = {
        {Other::none, SingleInstance::Start::running},
        {Other::taking, SingleInstance::Start::handedOver},
        {Other::refusing, SingleInstance::Start::refused},
    };
    for (const auto& [other, expected] : cases) {
        SCOPED_TRACE(static_cast<int>(other));
        TemporaryFolder folder;
        const QString path = QString::fromStdString((folder / "instance.socket").string());
        // Made in all three cases but listening only in one: until listen() is called nobody can
        // be reached through it. In the `none` case nothing at all is at the path.
        SingleInstance taking(path);
        std::vector<QList<QUrl>> received;
        QLocalServer refusing;
        if (other == Other::taking) {
            ASSERT_TRUE(taking.listen([&](const QList<QUrl>& urls) { received.push_back(urls); }));
        }
        if (other == Other::refusing) {
            ASSERT_TRUE(refusing.listen(path));
            QObject::connect(&refusing, &QLocalServer::newConnection, [&] {
                QLocalSocket* socket = refusing.nextPendingConnection();
                // Refuses at the first bytes, whatever they say; the message itself does not
                // matter here.
                QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                    socket->write("refused\n");
                    socket->disconnectFromServer();
                });
            });
        }
        const QList<QUrl> urls{QUrl::fromLocalFile(QStringLiteral("/m/e.mp3"))};
        // start() blocks like handOver(), so it too runs on its own thread while the test's thread
        // serves whichever instance is listening. The instance lasts only for this call; its
        // result is all that is kept.
        auto next = std::async(std::launch::async, [&] { return SingleInstance(path).start(urls); });
        ASSERT_TRUE(waitUntil([&] { return next.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        EXPECT_EQ(next.get(), expected);
        // Only the instance that takes the files gets them, and once. After a refusal or a plain
        // run the list stays empty.
        EXPECT_EQ(received, other == Other::taking ? std::vector<QList<QUrl>>{urls} : std::vector<QList<QUrl>>{});
    }
}

// An instance that begins to quit closes its socket at once: the next start no longer reaches it.
TEST(SingleInstance, AnInstanceThatStopsListeningIsNoLongerReached) {
    TemporaryFolder folder;
    const QString path = QString::fromStdString((folder / "instance.socket").string());
    SingleInstance ending(path);
    std::vector<QList<QUrl>> received;
    ASSERT_TRUE(ending.listen([&](const QList<QUrl>& urls) { received.push_back(urls); }));
    // The object itself lives on to the end of the test, so it is this call, and not the
    // destructor, that has to close the socket.
    ending.stopListening();
    EXPECT_FALSE(std::filesystem::exists(folder / "instance.socket"));
    auto next = std::async(std::launch::async, [&] {
        return SingleInstance(path).handOver({QUrl::fromLocalFile(QStringLiteral("/m/f.mp3"))}, std::chrono::milliseconds(500));
    });
    ASSERT_TRUE(waitUntil([&] { return next.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    // Reported as no instance, and not as an unanswered one: the path is gone, so no connection is
    // made that could be left waiting.
    EXPECT_EQ(next.get(), SingleInstance::HandOver::noInstance);
    EXPECT_TRUE(received.empty());
}

// A start that meets an instance that is ending (its process still holds the instance's lock, its
// socket closed, or taking connections it never answers) waits for it to go and then runs in its
// place; one that meets an instance that never goes runs after the wait all the same, so that a start
// never ends without a window.
TEST(SingleInstance, AStartWaitsForAnEndingInstanceAndThenRuns) {
    // Four combinations: socket closed or open, each with an instance that goes and one that never
    // does. All of them must end in `running`; they differ in when.
    for (const bool socketOpen : {false, true}) {
        for (const bool goes : {true, false}) {
            SCOPED_TRACE(std::string(socketOpen ? "taking connections" : "socket closed") + (goes ? ", goes" : ", never goes"));
            TemporaryFolder folder;
            const QString path = QString::fromStdString((folder / "instance.socket").string());
            // The ending process's lock.
            const int held = ::open(QFile::encodeName(SingleInstance::lockPath(path)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(held, 0);
            // An flock belongs to the opened file and not to the process. A lock asked for through
            // another opening of the same file conflicts with this one even inside this test, just
            // as it would between two processes.
            ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
            // Nothing is connected to its newConnection signal: a client gets its connection but
            // never a reply.
            QLocalServer silent;
            if (socketOpen) {
                ASSERT_TRUE(silent.listen(path));
            }

            // An instance that goes does so after about 600 ms, far inside the 30 s, so the start
            // returns because the lock was freed. One that never goes outlasts 300 ms, so the
            // start returns because its wait ran out.
            const auto endingWait = goes ? std::chrono::milliseconds(30000) : std::chrono::milliseconds(300);
            // Both flags are shared between the test's thread and the start's, hence atomic.
            std::atomic<bool> released{false};
            std::atomic<bool> ranBeforeRelease{false};
            auto next = std::async(std::launch::async, [&] {
                const auto result = SingleInstance(path).start({}, endingWait, std::chrono::milliseconds(200));
                // Read straight after start() returns, to record whether the lock was still held
                // by then.
                if (!released) ranBeforeRelease = true;
                return result;
            });
            if (goes) {
                // Longer than the 200 ms given as the start's last argument, so a start that
                // stopped at the first unanswered attempt would be found finished here.
                spinEvents(std::chrono::milliseconds(600));
                EXPECT_NE(next.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "it did not wait";
                // Set before the lock is freed. The other way round, a start that returned at once
                // could still read false and be recorded as having run too early.
                released = true;
                ::close(held);
            }
            ASSERT_TRUE(waitUntil([&] { return next.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
            EXPECT_EQ(next.get(), SingleInstance::Start::running);
            // False where the instance went, since the start had to wait for it; true where it
            // never did, since the start ran with the lock still held.
            EXPECT_EQ(ranBeforeRelease.load(), !goes);
            // Held until the start has returned, as this case needs; closed only now so that the
            // descriptor is not left open.
            if (!goes) ::close(held);
        }
    }
}

}  // namespace
