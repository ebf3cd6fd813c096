// The Subsonic client against a real server: Debian's supysonic, served by waitress on 127.0.0.1,
// over a music folder of two short FLAC files with tags and a cover, all made here with ffmpeg.

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <gtest/gtest.h>

#include "shared/AppPaths.h"
#include "shared/sources/SubsonicClient.h"
#include "tests/shared/sources/SourcesTestSupport.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;

namespace {

// The plus sign matters: form decoding turns an unescaped "+" in a query into a space, so a
// password sent that way would no longer match.
const QString kUser = QStringLiteral("alice");
const QString kServerPassword = QStringLiteral("s3cret+pw");

// Runs a program of this test's making to its end; its output when it failed.
std::optional<QString> run(const QString& program, const QStringList& arguments, const std::filesystem::path& folder) {
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(folder.string()));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // False from waitForFinished covers both a program that could not start and one still running
    // after 60 seconds. The exit code means something only after a normal exit, so the exit status
    // is tested before it.
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + u' ' + arguments.join(u' ') + QStringLiteral(": ") + QString::fromUtf8(process.readAll());
    return std::nullopt;
}

// The package that is missing for this test, if any.
std::optional<QString> missingPackage() {
    if (!QFile::exists("/usr/bin/supysonic-cli") || !QFile::exists("/usr/bin/supysonic-server")) return "supysonic";
    const std::filesystem::path here = std::filesystem::current_path();
    // run() returns text only on failure, so an engaged optional here means the import or the
    // version call did not work. The import goes through /usr/bin/python3 because Debian's
    // packaged modules belong to that interpreter.
    if (run("/usr/bin/python3", {"-c", "import waitress"}, here)) return "python3-waitress";
    if (run("/usr/bin/ffmpeg", {"-version"}, here)) return "ffmpeg";
    return std::nullopt;
}

// Listening on port 0 lets the system choose an unused port. The probe closes its socket when it
// goes out of scope, which frees the number for the server to bind; 0 comes back when listening
// failed, and start() rejects it.
quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

class SubsonicServerTest : public SourcesTest {
protected:
    // Stops the server while the folder holding its database, cache and socket still exists, since
    // this body runs before the base fixture is destroyed. It asks politely first and kills only
    // after five seconds; a server that never started is left alone.
    ~SubsonicServerTest() override {
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            if (!server.waitForFinished(5000)) {
                server.kill();
                server.waitForFinished(5000);
            }
        }
    }

    std::filesystem::path music() const { return folder / "music"; }

    // The music folder, the configuration, the user and the scanned library.
    void prepare() {
        std::filesystem::create_directories(music());
        // Only the first title holds "Hello" and a plus sign, so the search has to tell the two
        // songs apart and carry the plus through intact.
        const std::pair<const char*, const char*> songs[] = {{"01.flac", "Hello + World"}, {"02.flac", "Paper Lanterns"}};
        int track = 1;
        for (const auto& [file, title] : songs) {
            const auto failure = run("/usr/bin/ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                                                         QStringLiteral("sine=frequency=%1:duration=1").arg(330 * track),
                                                         "-metadata", QStringLiteral("title=%1").arg(title), "-metadata",
                                                         "artist=The Tidewaters", "-metadata", "album=Harbour",
                                                         "-metadata", QStringLiteral("track=%1").arg(track), "-c:a", "flac",
                                                         QString::fromStdString((music() / file).string())},
                                     folder.path());
            ASSERT_FALSE(failure) << failure->toStdString();
            ++track;
        }
        // 600 pixels square is deliberately larger than the 300 the test expects back, so a scaled
        // picture can be told from the original.
        const auto cover = run("/usr/bin/ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "color=c=orange:s=600x600", "-frames:v",
                                                   "1", QString::fromStdString((music() / "cover.jpg").string())},
                               folder.path());
        ASSERT_FALSE(cover) << cover->toStdString();

        const std::string root = folder.path().string();
        writeFile(folder / "supysonic.conf", "[base]\n"
                                             "database_uri = sqlite:///" + root + "/supysonic.db\n"
                                             "[webapp]\n"
                                             "cache_dir = " + root + "/cache\n"
                                             "mount_webui = no\n"
                                             "log_level = ERROR\n"
                                             "[daemon]\n"
                                             "socket = " + root + "/daemon.sock\n"
                                             "run_watcher = no\n");
        // The order counts: a folder must be registered before it can be scanned. With
        // --foreground the scan runs inside the command itself instead of being handed to the
        // daemon, which is not running here, so the library is complete once run() returns.
        for (const QStringList& arguments : {QStringList{"user", "add", kUser, "-p", kServerPassword},
                                             QStringList{"folder", "add", "Music", QString::fromStdString(music().string())},
                                             QStringList{"folder", "scan", "--foreground", "Music"}}) {
            const auto failure = run("/usr/bin/supysonic-cli", arguments, folder.path());
            ASSERT_FALSE(failure) << failure->toStdString();
        }
    }

    // Starts the server and waits until it answers a ping (with any answer).
    void start() {
        const quint16 port = freePort();
        ASSERT_NE(port, 0);
        base = QStringLiteral("http://127.0.0.1:%1").arg(port);
        server.setWorkingDirectory(QString::fromStdString(folder.path().string()));
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start("/usr/bin/supysonic-server", {"-S", "waitress", "-h", "127.0.0.1", "-p", QString::number(port)});
        ASSERT_TRUE(server.waitForStarted(10'000)) << "supysonic-server did not start";
        // The account is put together by hand, with the older sign-in form already set, so that
        // waiting for the server does not depend on SubsonicClient::connect, which the test
        // examines later.
        SourceAccount probe = sources.newAccount(SourceKind::subsonic, {}, QUrl(base), kUser, std::nullopt);
        probe.legacyAuth = true;
        const SubsonicClient client(sources, probe, kServerPassword);
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        // Ends early when the server process is no longer running, so a failed launch need not use
        // up the 30 seconds. Only a successful ping returns; every other way out reaches FAIL with
        // the server's output.
        while (std::chrono::steady_clock::now() < deadline && server.state() == QProcess::Running) {
            if (await(client.request("ping", {})).ok()) return;
            spinEvents(200ms);
        }
        FAIL() << "supysonic never answered: " << server.readAll().toStdString();
    }

    QProcess server;
    QString base;
};

TEST_F(SubsonicServerTest, ConnectSearchDownloadAndArtwork) {
    if (const auto missing = missingPackage()) FAIL() << missing->toStdString() << " is not installed (scripts/setup installs it)";
    // A fatal assertion leaves only the function it stands in, so without this wrapper the test
    // would carry on after a failed prepare() or start().
    ASSERT_NO_FATAL_FAILURE(prepare());
    ASSERT_NO_FATAL_FAILURE(start());

    // supysonic 0.7.2 accepts only passwords: connecting falls back to the older form.
    const auto connected = await(SubsonicClient::connect(sources, base, kUser, kServerPassword));
    ASSERT_TRUE(connected.ok()) << connected.failureText().toStdString();
    const SourceAccount& account = connected.value();
    EXPECT_EQ(account.legacyAuth, true);
    // The account is named after the host alone, without scheme or port.
    EXPECT_EQ(account.name, "127.0.0.1");

    const SubsonicClient client(sources, account, kServerPassword);
    const auto found = await(client.search("Hello +", 25));
    ASSERT_TRUE(found.ok()) << found.failureText().toStdString();
    ASSERT_EQ(found.value().size(), 1u);
    const SourceTrack& track = found.value().front();
    EXPECT_EQ(track.title, "Hello + World");
    EXPECT_EQ(track.artist, "The Tidewaters");
    EXPECT_EQ(track.album, "Harbour");
    EXPECT_EQ(track.fileExtension, "flac");
    // Compared with the file on disk because the encoded size is ffmpeg's to decide.
    EXPECT_EQ(track.size, static_cast<std::int64_t>(std::filesystem::file_size(music() / "01.flac")));

    const TemporaryFolder downloads;
    const auto file = await(client.download(track, downloads.path(), {}));
    ASSERT_TRUE(file.ok()) << file.failureText().toStdString();
    // The name comes from the title and extension, not from the server's own 01.flac.
    EXPECT_EQ(file.value().filename(), "Hello + World.flac");
    EXPECT_TRUE(readFile(file.value()) == readFile(music() / "01.flac")) << "the download is the file, byte for byte";

    ASSERT_TRUE(track.artworkURL);
    SourceRequest artwork;
    artwork.request = QNetworkRequest(*track.artworkURL);
    const auto picture = await(sources.data(artwork, 10s));
    ASSERT_TRUE(picture.ok()) << picture.failureText().toStdString();
    EXPECT_TRUE(picture.value().startsWith("\xFF\xD8\xFF")) << "a JPEG";
    const QImage image = QImage::fromData(picture.value());
    // Half the 600 pixels of cover.jpg, which shows that the artwork address yields a scaled
    // picture.
    EXPECT_EQ(image.width(), 300);
    EXPECT_EQ(image.height(), 300);

    // The same server has just accepted the right password, so the refusal must be reported as a
    // failed sign-in and not as a connection problem.
    EXPECT_EQ(errorOf(await(SubsonicClient::connect(sources, base, kUser, "wrong"))), SourceError::signInFailed());
}

}  // namespace
