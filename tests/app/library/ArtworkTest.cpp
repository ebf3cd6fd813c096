// Artwork: which address a song's cover comes from, which addresses may be loaded at all, and the two
// views loading from a local HTTP server through the engine's network (placeholder, failures, limits).

#include <filesystem>
#include <memory>
#include <optional>
#include <random>

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QThread>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/shell/Artwork.h"
#include "app/library/ArtworkNetwork.h"
#include "tests/support/CollectedWarnings.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;
using namespace std::chrono_literals;
using Reply = FakeHttpServer::Reply;

namespace {

// The base for the address cases, which then set both cover fields themselves.
Song untitledSong() {
    Song s;
    s.id = Uuid::random();
    s.title = "Song";
    return s;
}

// One flat colour, so the result stays small and well below the fixture's size limit. The buffer
// writes straight into the byte array, which is declared first and so outlives it.
QByteArray png(int width, int height, QColor color = QColor(0xE8, 0xA3, 0x3D)) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Random pixels: a valid PNG that does not compress (about 1 MB at 600 × 600).
QByteArray noisePng(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // The fixed seed gives the same pixels on every run, so the file's size does not vary between
    // runs with the same encoder.
    std::mt19937 random(11);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, random());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The checksum that PNG puts after each chunk, worked out bit by bit, as speed does not matter for
// a few bytes.
quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFU;
    for (const char byte : bytes) {
        // The cast stops sign extension: where char is signed, a byte of 0x89 would otherwise
        // enter as 0xFFFFFF89 and spoil the upper bits.
        crc ^= static_cast<quint8>(byte);
        // Subtracting the lowest bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is applied just when that bit is set.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
    return ~crc;
}

// A small PNG whose header claims 40,000 × 40,000 pixels.
QByteArray pngClaimingHugeSize() {
    QByteArray bytes = png(8, 8);
    // PNG stores numbers with the highest byte first: 40000 is 0x9C40 and is written as 00 00 9C
    // 40.
    const auto put32 = [&bytes](int at, quint32 value) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
    };
    put32(16, 40000);  // IHDR data starts after the signature (8), length (4) and type (4)
    put32(20, 40000);
    // Has to follow both size changes, as it covers them. With a stale checksum the file could be
    // refused as damaged, and the claimed size would go untested. The offset is 16 + 13 = 29,
    // right after the header data.
    put32(29, crc32(bytes.mid(12, 17)));  // over type and the 13 data bytes
    return bytes;
}

// The max-age makes the reply cacheable, which the test that counts a single request for several
// views relies on.
Reply pngReply(QByteArray body) {
    return Reply::text(std::move(body), 200, "image/png").withHeader("Cache-Control", "max-age=3600");
}

// Leaves `body` in the artwork cache under `url`, fresh for an hour and without a stated length, as an
// earlier load may have left it.
void keepInCache(const std::filesystem::path& folder, const QUrl& url, const QByteArray& body) {
    // A separate cache object on the folder that the fixture's network also uses, so the entry is
    // found there later as if a load had stored it.
    QNetworkDiskCache cache;
    cache.setCacheDirectory(QString::fromStdString(folder.string()));
    QNetworkCacheMetaData entry;
    entry.setUrl(url);
    entry.setRawHeaders({{"Content-Type", "image/png"}});
    entry.setAttributes({{QNetworkRequest::HttpStatusCodeAttribute, 200}});
    // While the entry is fresh it can be used without asking the server, which is why the case
    // built on it expects no request.
    entry.setExpirationDate(QDateTime::currentDateTimeUtc().addSecs(3600));
    entry.setSaveToDisk(true);
    QIODevice* device = cache.prepare(entry);
    // Going on without the entry would turn the cache case into an ordinary request, so the run
    // ends here.
    if (!device) qFatal("the artwork cache took no entry");
    device->write(body);
    cache.insert(device);
}

}  // namespace

// An empty string stands for "no address". An artwork address that is refused does not fall back
// to the video: the local file given together with a video id gives nothing.
TEST(ArtworkAddresses, ImageOfASong) {
    struct Case {
        const char* name;
        std::optional<std::string> artworkURL;
        std::optional<std::string> youtubeID;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"artwork", "https://is1.example/600x600bb.jpg", std::nullopt, "https://is1.example/600x600bb.jpg"},
        {"artwork wins over the video", "http://covers.example/a.png", "dQw4w9WgXcQ", "http://covers.example/a.png"},
        {"video only", std::nullopt, "dQw4w9WgXcQ", "https://i.ytimg.com/vi/dQw4w9WgXcQ/mqdefault.jpg"},
        {"video id with _ and -", std::nullopt, "a_b-C9", "https://i.ytimg.com/vi/a_b-C9/mqdefault.jpg"},
        {"neither", std::nullopt, std::nullopt, ""},
        {"a local file", "file:///etc/passwd", std::nullopt, ""},
        {"a local file over a video", "file:///home/u/cover.png", "dQw4w9WgXcQ", ""},
        {"a resource", "qrc:/Harmolade/Shell/RevaDiz.png", std::nullopt, ""},
        {"inline data", "data:image/png;base64,iVBORw0KGgo=", std::nullopt, ""},
        {"another scheme", "ftp://files.example/cover.png", std::nullopt, ""},
        {"no host", "https:cover.png", std::nullopt, ""},
        {"a script", "javascript:alert(1)", std::nullopt, ""},
        {"video id with a slash", std::nullopt, "../../evil", ""},
        {"video id with a query", std::nullopt, "abc?x=1", ""},
        {"video id with a space", std::nullopt, "abc def", ""},
        {"video id of other letters", std::nullopt, "\u00E9t\u00E9", ""},
        {"empty video id", std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Song s = untitledSong();
        s.artworkURL = c.artworkURL;
        s.youtubeID = c.youtubeID;
        EXPECT_EQ(Artwork::imageURL(s).toString(), c.expected);
    }
    // QUrl turns the scheme into lower case, so an address written with HTTPS has to pass as well.
    EXPECT_TRUE(Artwork::loadable(QUrl("HTTPS://Example.com/x.png")).isValid());
}

// Ties a local server, a cache folder and the network under test to a QML engine. A test sets a
// route, calls show() and then polls the view's status while the event loop runs.
class ArtworkViewTest : public ::testing::Test {
protected:
    // The second limit is 256 << 10 = 262,144 bytes. The noise image of 600 × 600 holds about 600
    // × 600 × 3 = 1,080,000 bytes of colour that do not compress, so it lies beyond that limit.
    ArtworkViewTest() : network_(cache_.path(), ArtworkNetwork::Limits{800ms, 256 << 10, 4 << 20}) {
        engine_ = std::make_unique<QQmlEngine>();
        engine_->addImportPath(QStringLiteral("qrc:/"));
        // Has to be set before the engine loads anything, since the engine makes its network
        // managers through this factory.
        engine_->setNetworkAccessManagerFactory(&network_);
    }

    // An ArtworkImage (or Artwork, framed size × size) showing `url`.
    QQuickItem* show(const QString& type, const QUrl& url, int size = 36) {
        QQmlComponent component(engine_.get());
        component.setData(QStringLiteral("import QtQuick\nimport Harmolade.Shell\nimport Harmolade.Library\n"
                                         "%1 { width: %2; height: %2 }")
                              .arg(type)
                              .arg(size)
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/tests/Artwork.qml")));
        // The address is given as an initial property, so it is in place before the component
        // completes.
        QObject* created = component.createWithInitialProperties({{QStringLiteral("url"), url}});
        EXPECT_NE(created, nullptr) << component.errorString().toStdString();
        // The fixture owns the view; the returned pointer is borrowed and ends with items_.clear()
        // or the fixture.
        items_.emplace_back(qobject_cast<QQuickItem*>(created));
        return items_.back().get();
    }

    // Finds an inner item by objectName at any depth, so the names used in the tests are part of
    // what the views must keep.
    static QQuickItem* part(QQuickItem* view, const char* name) {
        return view->findChild<QQuickItem*>(QString::fromLatin1(name));
    }
    static int status(QQuickItem* view) { return part(view, "image")->property("status").toInt(); }
    static bool placeholderShown(QQuickItem* view) { return part(view, "placeholder")->isVisible(); }

    // Image.Null, Ready, Loading, Error
    enum { null = 0, ready = 1, loading = 2, error = 3 };

    // The order matters, as members are destroyed from the last to the first: the views go before
    // their engine, the engine before the network it uses as a factory, and the network before the
    // cache folder.
    FakeHttpServer server_;
    TemporaryFolder cache_;
    ArtworkNetwork network_;
    std::unique_ptr<QQmlEngine> engine_;
    std::vector<std::unique_ptr<QQuickItem>> items_;
};

TEST_F(ArtworkViewTest, APngLoadsAtTheDrawnSize) {
    server_.route("GET", "/cover.png", pngReply(png(300, 200)));
    QQuickItem* view = show(QStringLiteral("ArtworkImage"), server_.url(QStringLiteral("/cover.png")));
    // Loading takes turns of the event loop, and none has been run yet, so the placeholder still
    // has to be there.
    EXPECT_TRUE(placeholderShown(view));
    ASSERT_TRUE(waitUntil([&] { return status(view) == ready; }));
    EXPECT_FALSE(placeholderShown(view));
    EXPECT_TRUE(part(view, "image")->isVisible());
    // Decoded to cover 36 × 36, not at 300 × 200.
    EXPECT_LE(part(view, "image")->implicitHeight(), 36);
    // Scaled to a height of 36, an image of 300 × 200 is 54 wide, which stays within 60.
    EXPECT_LE(part(view, "image")->implicitWidth(), 60);

    // A frame of fractional size loads too, decoded at the whole pixels that cover it.
    QQmlComponent fractional(engine_.get());
    fractional.setData("import QtQuick\nimport Harmolade.Library\nArtwork { width: 47.5; height: 30.25 }",
                       QUrl(QStringLiteral("qrc:/tests/Fractional.qml")));
    items_.emplace_back(qobject_cast<QQuickItem*>(
        fractional.createWithInitialProperties({{QStringLiteral("url"), server_.url(QStringLiteral("/cover.png"))}})));
    ASSERT_TRUE(waitUntil([&] { return status(items_.back().get()) == ready; }));
    // Both sides are rounded up: 47.5 becomes 48 and 30.25 becomes 31.
    EXPECT_EQ(part(items_.back().get(), "image")->property("sourceSize").toSize(), QSize(48, 31));

    // A second view of the same address, in another engine, is served from the disk cache.
    items_.clear();
    // The old views had to be cleared first, because this assignment destroys their engine. Import
    // path and network factory belong to an engine and must be set again.
    engine_ = std::make_unique<QQmlEngine>();
    engine_->addImportPath(QStringLiteral("qrc:/"));
    engine_->setNetworkAccessManagerFactory(&network_);
    QQuickItem* again = show(QStringLiteral("Artwork"), server_.url(QStringLiteral("/cover.png")), 48);
    ASSERT_TRUE(waitUntil([&] { return status(again) == ready; }));
    EXPECT_EQ(server_.requestCount(), 1);  // every load after the first came from the disk cache
}

// Runs each kind of failure through the same steps: the placeholder shows while loading and after
// the error, the server sees no extra request, and no warning is logged.
TEST_F(ArtworkViewTest, FailedLoadsKeepThePlaceholderWithoutRetrying) {
    // Half the bytes leave the start of a real PNG whose end is missing, under headers that still
    // promise an image.
    QByteArray truncated = png(64, 64);
    truncated.truncate(truncated.size() / 2);
    struct Case {
        const char* name;
        std::optional<Reply> reply;  // none: the body is in the cache already
        // How many requests the case adds to the server's total: one unless the row says
        // otherwise.
        int requests = 1;
    };
    const std::vector<Case> cases = {
        {"not found", Reply::text("Not Found", 404)},
        {"a PNG with an error status", Reply::text(png(8, 8), 500, "image/png")},
        {"a text body", Reply::text("hello, this is not an image")},
        {"a truncated PNG", pngReply(truncated)},
        {"a PNG claiming 40000 × 40000", pngReply(pngClaimingHugeSize())},
        {"a real PNG beyond the size limit", pngReply(noisePng(600, 600))},
        // All of it is there before any stop could come.
        {"a real PNG beyond the size limit, from the cache", std::nullopt, 0},
        {"an endless body without a length", Reply::streamed(1LL << 40, "image/png").withoutContentLength()},
        {"a reply that never comes", Reply::silence()},
        // Qt's HTTP client itself sends a request once more when the connection closes unanswered.
        {"a hang-up", Reply::hangingUp(), 2},
    };
    // A cover that cannot be had is no fault: the placeholder says enough, the log nothing.
    CollectedWarnings warnings;
    // The server counts over the whole test, so this is a running total. Eight cases add 1, the
    // cached one adds 0 and the hang-up adds 2, which makes 10 at the end.
    int expectedRequests = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // A path of its own for each case keeps a reply cached for one from answering another.
        const QString path = QStringLiteral("/case%1.png").arg(i);
        if (c.reply)
            server_.route("GET", path.toUtf8(), *c.reply);
        else
            keepInCache(cache_.path(), server_.url(path), noisePng(600, 600));
        // The two view types take turns: even rows use ArtworkImage and odd rows Artwork.
        QQuickItem* view =
            show(i % 2 ? QStringLiteral("Artwork") : QStringLiteral("ArtworkImage"), server_.url(path));
        expectedRequests += c.requests;
        // Waiting for the request first makes sure that the load has really started before the
        // error is awaited.
        ASSERT_TRUE(server_.waitForRequests(expectedRequests));
        EXPECT_TRUE(placeholderShown(view));
        ASSERT_TRUE(waitUntil([&] { return status(view) == error; })) << status(view);
        EXPECT_TRUE(placeholderShown(view));
        EXPECT_FALSE(part(view, "image")->isVisible());
        // Gives a retry time to show itself; the count and the status are then compared again.
        spinEvents(200ms);
        EXPECT_EQ(server_.requestCount(), expectedRequests);
        EXPECT_EQ(status(view), error);
        EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
        // Emptied so that a warning is reported under the case that caused it.
        warnings.clear();
    }
    // Nor a server that is not there, as offline.
    QQuickItem* view = show(QStringLiteral("Artwork"), FakeHttpServer::refusingUrl(QStringLiteral("/x.png")));
    ASSERT_TRUE(waitUntil([&] { return status(view) == error; }));
    EXPECT_TRUE(placeholderShown(view));
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
}

// The counterpart to the failing noise image above: the same picture loads once the limits are
// raised, so its failure there was not due to the file itself.
TEST_F(ArtworkViewTest, TheSizeLimitIsWhatStopsALargeImage) {
    const QByteArray large = noisePng(600, 600);
    // A precondition: an image within 262,144 bytes would have passed the fixture's limit too, and
    // the comparison would show nothing.
    ASSERT_GT(large.size(), 256 << 10);
    // A cache folder of its own keeps this network's entries apart from the fixture's.
    ArtworkNetwork generous(cache_.path() / "generous", ArtworkNetwork::Limits{1500ms, 4 << 20, 4 << 20});
    engine_ = std::make_unique<QQmlEngine>();
    engine_->addImportPath(QStringLiteral("qrc:/"));
    engine_->setNetworkAccessManagerFactory(&generous);
    server_.route("GET", "/large.png", pngReply(large));
    QQuickItem* view = show(QStringLiteral("ArtworkImage"), server_.url(QStringLiteral("/large.png")));
    EXPECT_TRUE(waitUntil([&] { return status(view) == ready; }));
    // This network is a local and ends before the fixture's members do. The views and then the
    // engine must go first, or the engine would be left with a factory that no longer exists.
    items_.clear();
    engine_.reset();
}

// The engine reads a reply once it has finished, and must then get nothing of a body beyond the
// limit, whether the stop or the end came first; nor is such a body kept in the cache. The test's
// thread sleeps right after asking, as a busy machine's image thread may, so that a body ending with
// its connection has often come whole, and finished, before the reply's first signal is handled.
TEST_F(ArtworkViewTest, AReplyHandsOverNothingOfABodyBeyondTheLimit) {
    const QByteArray large = noisePng(600, 600);
    server_.route("GET", "/stated.png", pngReply(large));
    server_.route("GET", "/unstated.png", pngReply(large).withoutContentLength());
    // With a stated length the headers already reveal the excess; without one it shows only as the
    // bytes arrive.
    for (const char* path : {"/stated.png", "/unstated.png"}) {
        SCOPED_TRACE(path);
        const QUrl url = server_.url(QString::fromLatin1(path));
        // Made without a parent, so the test owns the manager. The reply is declared after it and
        // is therefore destroyed first.
        std::unique_ptr<QNetworkAccessManager> manager(network_.create(nullptr));
        std::unique_ptr<QNetworkReply> reply(manager->get(QNetworkRequest(url)));
        bool finished = false;
        QByteArray handedOver;
        QObject::connect(reply.get(), &QNetworkReply::finished, [&] {
            finished = true;
            // Reads the body on success only, as a consumer would. A reply that ends in an error
            // leaves the array empty, which also meets the check below.
            if (reply->error() == QNetworkReply::NoError) handedOver = reply->readAll();
        });
        QThread::msleep(500);
        ASSERT_TRUE(waitUntil([&] { return finished; }));
        EXPECT_EQ(handedOver.size(), 0);
        // Asks the manager's own cache for the address; invalid metadata means that it holds no
        // entry.
        EXPECT_FALSE(manager->cache()->metaData(url).isValid()) << "kept in the cache";
    }
}

TEST_F(ArtworkViewTest, OnlyWebAddressesAreLoaded) {
    // A real image on disk, which a file address would otherwise show.
    TemporaryFolder folder;
    const auto file = folder / "cover.png";
    writeFile(file, png(16, 16).toStdString());
    // The file and the inline data are valid images, so a missing picture can only come from the
    // address being refused, not from a failed decode. The last entry is an empty address.
    for (const QUrl& url : {QUrl::fromLocalFile(QString::fromStdString(file.string())),
                            QUrl(QStringLiteral("qrc:/Harmolade/Shell/RevaDiz.png")),
                            QUrl(QStringLiteral("data:image/png;base64,") + png(4, 4).toBase64()), QUrl()}) {
        SCOPED_TRACE(url.toString().left(60).toStdString());
        for (const QString& type : {QStringLiteral("Artwork"), QStringLiteral("ArtworkImage")}) {
            QQuickItem* view = show(type, url);
            // Time for a wrongly started load to get somewhere before the status is read.
            spinEvents(100ms);
            // Null and not Error: the load was never begun, rather than begun and failed.
            EXPECT_EQ(status(view), null);
            EXPECT_TRUE(placeholderShown(view));
        }
    }
    EXPECT_EQ(server_.requestCount(), 0);
}

TEST_F(ArtworkViewTest, ArtworkImageFramesItself) {
    QQmlComponent component(engine_.get());
    component.setData("import QtQuick\nimport Harmolade.Shell\nArtworkImage {}",
                      QUrl(QStringLiteral("qrc:/tests/A.qml")));
    // No address is set, so the size and the placeholder seen here are the type's own defaults.
    std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_NE(view, nullptr) << component.errorString().toStdString();
    EXPECT_DOUBLE_EQ(view->width(), 36);
    EXPECT_DOUBLE_EQ(view->height(), 36);
    // The parts scale with the size: the radius is 0.15 of it, 36 × 0.15 = 5.4, and the symbol 0.4
    // of it, 36 × 0.4 = 14.4.
    EXPECT_DOUBLE_EQ(part(view.get(), "frame")->property("radius").toDouble(), 5.4);
    QQuickItem* symbol = part(view.get(), "placeholderSymbol");
    EXPECT_DOUBLE_EQ(symbol->width(), 14.4);
    EXPECT_DOUBLE_EQ(symbol->height(), 14.4);
    EXPECT_EQ(symbol->property("source").toUrl(), QUrl(QStringLiteral("qrc:/Harmolade/icons/guitars.svg")));
    EXPECT_TRUE(placeholderShown(view.get()));
    EXPECT_EQ(status(view.get()), null);

    // Changed after creation, so the parts have to follow the property: 120 × 0.15 = 18 and 120 ×
    // 0.4 = 48.
    view->setProperty("size", 120);
    EXPECT_DOUBLE_EQ(view->width(), 120);
    EXPECT_DOUBLE_EQ(part(view.get(), "frame")->property("radius").toDouble(), 18);
    EXPECT_DOUBLE_EQ(symbol->width(), 48);
}

// Calls the rule from QML without any view or server, one address that passes and one that does
// not. The refused one arrives as an empty url.
TEST(ArtworkAddressesFromQml, TheSingletonAppliesTheSameRule) {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Harmolade.Shell
QtObject {
    property url web: ArtworkAddress.loadable("https://example.com/a.png")
    property url local: ArtworkAddress.loadable("file:///etc/passwd")
}
)",
                      QUrl(QStringLiteral("qrc:/tests/Addresses.qml")));
    // Declared after the engine and the component, so the object is destroyed before either of
    // them.
    std::unique_ptr<QObject> object(component.create());
    ASSERT_NE(object, nullptr) << component.errorString().toStdString();
    EXPECT_EQ(object->property("web").toUrl(), QUrl(QStringLiteral("https://example.com/a.png")));
    EXPECT_TRUE(object->property("local").toUrl().isEmpty());
}
