// Track downloads against a fake server: progress, status texts, cancellation, and file placement.

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "shared/AppPaths.h"
#include "shared/sources/MusicSourceClient.h"
#include "tests/shared/sources/SourcesTestSupport.h"
#include "tests/support/FakeHttpServer.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
using Reply = FakeHttpServer::Reply;
namespace fs = std::filesystem;

namespace {

// The download belongs to every client and uses nothing of it but the track.
class AnyClient final : public MusicSourceClient {
public:
    // Overrides only what the base class demands, so that it can be created; download() is
    // inherited unchanged, and that is what the tests call.
    explicit AnyClient(const MusicSources& sources) : MusicSourceClient(sources) {}
    const SourceAccount& account() const override { return account_; }
    QFuture<SourceResult<std::vector<SourceTrack>>> search(const QString&, int, std::stop_token) const override {
        return QtFuture::makeReadyFuture(SourceResult<std::vector<SourceTrack>>(std::vector<SourceTrack>{}));
    }

private:
    SourceAccount account_;
};

// Every file under `folder`, in its subfolders too.
std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    // A recursive_directory_iterator throws for a missing folder, and a download that wrote
    // nothing may not have created `into`. Such a folder counts as empty.
    if (fs::exists(folder))
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (!entry.is_directory()) files.push_back(entry.path());
    return files;
}

class DownloadTest : public SourcesTest {
protected:
    DownloadTest() {
        auto temporary = paths::privateTemporaryFolder();
        // ASSERT macros return from the function they stand in and can't be used in a constructor,
        // hence EXPECT.
        EXPECT_TRUE(temporary.ok());
        base = temporary.value();
        // Only the path is made here. Most tests leave it to the download to create the folder,
        // and the random part keeps tests from meeting each other's files.
        into = base / ("download-" + Uuid::random().toString());
    }
    ~DownloadTest() override {
        std::error_code ignored;
        // The overload with an error code, because an exception leaving a destructor would end the
        // whole test program.
        fs::remove_all(into, ignored);
    }

    SourceTrack track(const QString& title, std::optional<QString> extension, const QString& path = "/file") {
        SourceTrack t;
        t.id = "t1";
        t.title = title;
        // No extension and an empty one are different inputs with different file names:
        // "Song.audio" and "Song.".
        t.fileExtension = std::move(extension);
        t.downloadURL = server.url(path);
        t.downloadHeaders = {{"Authorization", "MediaBrowser Token=\"tok\""}};
        return t;
    }

    SourceResult<fs::path> download(const SourceTrack& t, std::stop_token stop = {}) {
        // Cleared each time, so `progress` describes only the latest download even when a test
        // runs several in a loop.
        progress.clear();
        return await(client.download(t, into, [this](double p) { progress.push_back(p); }, stop));
    }

    FakeHttpServer server;
    AnyClient client{sources};
    fs::path base;
    fs::path into;  // a new folder inside the private temporary folder
    std::vector<double> progress;
};

TEST_F(DownloadTest, WritesTheFileWithRisingProgress) {
    // Streamed: the server keeps only about a megabyte on its way, so even a slow reader sees the body
    // arrive in several parts.
    const qint64 size = 8 * 1024 * 1024 + 3;
    server.route("GET", "/file", Reply::streamed(size, "audio/mpeg"));
    const auto result = download(track("AC/DC: Live?", "mp3"));
    ASSERT_TRUE(result.ok()) << result.failureText().toStdString();
    // The characters "/", ":" and "?" each become "-", so "AC/DC: Live?" turns into "AC-DC- Live-"
    // and its slash does not create a folder.
    EXPECT_EQ(result.value(), into / "AC-DC- Live-.mp3");
    const std::string written = readFile(result.value());
    ASSERT_EQ(static_cast<qint64>(written.size()), size);
    // Looking at both ends and the middle shows a shifted, repeated or cut body without a separate
    // check for each of the eight million bytes.
    for (const qint64 offset : {qint64{0}, qint64{1}, size / 2, size - 1})
        EXPECT_EQ(written[static_cast<std::size_t>(offset)], Reply::streamedByte(offset)) << offset;
    EXPECT_EQ(filesIn(into), std::vector<fs::path>{into / "AC-DC- Live-.mp3"}) << "no temporary file is left";

    ASSERT_GE(progress.size(), 2u) << "progress while the body arrives";
    EXPECT_EQ(progress.back(), 1.0);
    // 1.0 stands for a finished download, so it may be reported once only, at the end, and not
    // also when the last bytes arrive.
    EXPECT_EQ(std::count(progress.begin(), progress.end(), 1.0), 1);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GT(progress.front(), 0.0);

    const auto seen = server.requests().at(0);
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.header("Authorization"), "MediaBrowser Token=\"tok\"");
}

TEST_F(DownloadTest, WithoutLengthOnlyTheFinalProgress) {
    server.route("GET", "/file", Reply::text(QByteArray(512 * 1024, 'b'), 200, "audio/flac").withoutContentLength());
    // A title of blanks leaves nothing to name the file by, so "track" is used instead.
    const auto result = download(track("   ", "flac"));
    ASSERT_TRUE(result.ok()) << result.failureText().toStdString();
    EXPECT_EQ(result.value(), into / "track.flac");
    EXPECT_EQ(fs::file_size(result.value()), 512u * 1024u);
    // Without a length there is no total to divide by, so no fraction is reported while the body
    // arrives, only the final 1.0.
    EXPECT_EQ(progress, std::vector<double>{1.0});
}

TEST_F(DownloadTest, FailedAnswersKeepAnEarlierFile) {
    fs::create_directories(into);
    // Has the very name the downloads below will use, so writing an error page straight to the
    // target would destroy it.
    writeFile(into / "Song.mp3", "earlier");
    struct Case {
        int status;
        SourceError error;
    } cases[] = {
        {404, SourceError::server(404)},
        {401, SourceError::signInFailed()},
        {403, SourceError::downloadsNotAllowed()},
        {500, SourceError::server(500)},
    };
    for (const Case& c : cases) {
        server.enqueue(Reply::text("<html>error page</html>", c.status, "text/html"));
        const auto result = download(track("Song", "mp3"));
        EXPECT_EQ(errorOf(result), c.error) << c.status;
        EXPECT_EQ(readFile(into / "Song.mp3"), "earlier") << c.status;
        // One file means that no temporary file was left beside the earlier one.
        EXPECT_EQ(filesIn(into).size(), 1u) << c.status;
        EXPECT_TRUE(progress.empty()) << c.status;
    }
    server.enqueue(Reply::text("", 403));
    EXPECT_EQ(download(track("Song", "mp3")).failureText(),
              "This server doesn't allow downloads for your account. Its owner can turn them on.");

    // A whole new file replaces the earlier one.
    server.enqueue(Reply::text("new"));
    ASSERT_TRUE(download(track("Song", "mp3")).ok());
    EXPECT_EQ(readFile(into / "Song.mp3"), "new");
}

TEST_F(DownloadTest, CancelMidBodyLeavesNoFile) {
    // The server sends 1 MiB of the 4 MiB and then goes quiet, so the download can't finish before
    // the stop request reaches it.
    server.route("GET", "/file", Reply::streamed(4 * 1024 * 1024).stallingAfter(1024 * 1024));
    std::stop_source stop;
    progress.clear();
    // Calls the client directly, because the helper waits for the result and the test has to act
    // while the download is running.
    auto future = client.download(track("Song", "mp3"), into, [this](double p) { progress.push_back(p); }, stop.get_token());
    ASSERT_TRUE(waitUntil([&] { return !progress.empty(); })) << "the body started";
    stop.request_stop();
    // The stalled body would never complete, so only the stop request can end the download this
    // quickly.
    const auto result = await(future, 3s);
    EXPECT_TRUE(result.isCancelled());
    // Being cancelled is a state of its own and carries no error, so callers have to ask
    // isCancelled() before they look for one.
    EXPECT_EQ(result.sourceError(), nullptr);
    EXPECT_TRUE(filesIn(into).empty()) << "neither the file nor its temporary file";
}

TEST_F(DownloadTest, BrokenTransfersAreUnreachable) {
    server.route("GET", "/cut", Reply::streamed(1024 * 1024).cutAfter(100 * 1024));
    // Qt may send the request again when the connection closes, and join the pieces: still no file.
    EXPECT_EQ(errorOf(download(track("Song", "mp3", "/cut"))), SourceError::unreachable("127.0.0.1"));

    // The time-out is the request's own: here a short one, where the body stalls.
    server.route("GET", "/stall", Reply::streamed(1024 * 1024).stallingAfter(100 * 1024));
    // Goes past the client and builds the request by hand, since the client would set its own
    // time-out on it. 300 ms keeps the wait for the stalled body short.
    QNetworkRequest stalling(server.url("/stall"));
    stalling.setTransferTimeout(300);
    const auto stalled = await(FileDownloader::download(network, stalling, into / "x.mp3", {}));
    EXPECT_EQ(errorOf(stalled), SourceError::unreachable("127.0.0.1"));

    const auto refused = await(FileDownloader::download(network, QNetworkRequest(FakeHttpServer::refusingUrl("/x")),
                                                        into / "x.mp3", {}));
    // A cut body, a stalled body and a refused connection all end in the same error, which names
    // only the host.
    EXPECT_EQ(errorOf(refused), SourceError::unreachable("127.0.0.1"));
    EXPECT_TRUE(filesIn(into).empty());
}

TEST_F(DownloadTest, NamesFromTheServerStayInsideTheFolder) {
    server.setHandler([](const FakeHttpServer::Request&) { return Reply::text("audio"); });
    // An absent extension, or one with characters such as "/", "." or a blank, becomes "audio"; an
    // empty one is kept. In titles each slash and each leading dot becomes "-": "../../etc/passwd"
    // gives "---..-etc-passwd", where the inner dots may stay because no slash is left beside
    // them.
    struct Case {
        QString title;
        std::optional<QString> extension;
        const char* file;
    } cases[] = {
        {"Song", std::nullopt, "Song.audio"},
        {"Song", "mp3/../../x", "Song.audio"},
        {"Song", "../", "Song.audio"},
        {"Song", "m p3", "Song.audio"},
        {"Song", "", "Song."},
        {"Song", "FLAC", "Song.FLAC"},
        {"../../etc/passwd", "mp3", "---..-etc-passwd.mp3"},
        {"..", "mp3", "--.mp3"},
        {".hidden", "m4a", "-hidden.m4a"},
    };
    for (const Case& c : cases) {
        const auto result = download(track(c.title, c.extension));
        ASSERT_TRUE(result.ok()) << c.file << ": " << result.failureText().toStdString();
        EXPECT_EQ(result.value(), into / c.file);
        EXPECT_EQ(result.value().parent_path(), into);
    }
    // Searches from the parent folder, because a file that got out of `into` by one level would
    // not show up in a listing of `into` itself.
    for (const fs::path& file : filesIn(base)) EXPECT_EQ(file.parent_path(), into) << file;
}

TEST(DownloadTimeoutsTest, ProductionValues) {
    // Default-constructed on purpose: the defaults are the values under test, not those a test
    // setup may put in their place.
    const SourceTimeouts timeouts;
    EXPECT_EQ(timeouts.request, 20s);
    EXPECT_EQ(timeouts.download, 60s);
    EXPECT_EQ(timeouts.fallback, 6s) << "a Plex address with another after it, and each probe";
}

TEST_F(DownloadTest, TheRequestCarriesTheTrackHeadersAndTheDownloadTimeout) {
    MusicSources::Setup setup = testSetup();
    // Puts the default time-outs back into the test setup, so the request below is built with the
    // same values as in use.
    setup.timeouts = SourceTimeouts{};
    MusicSources production(network, settings, setup);
    const QNetworkRequest request = trackDownloadRequest(track("Song", "mp3"), production);
    // Qt counts the transfer time-out in milliseconds, so the 60 s for downloads appear as 60'000.
    // The request is only built here and never sent.
    EXPECT_EQ(request.transferTimeout(), 60'000);
    EXPECT_EQ(request.rawHeader("Authorization"), "MediaBrowser Token=\"tok\"");
    EXPECT_EQ(request.url(), server.url("/file"));
}

}  // namespace
