/*
 * Checks how a reply's announced length is read from its headers and compared with the bytes
 * received, using a reply object that carries headers and nothing else, so no network is involved.
 */
#include <optional>

#include <QNetworkReply>
#include <gtest/gtest.h>

#include "shared/sources/SourceReplies.h"

using namespace harmolade::sourcing;

namespace {

// A finished reply with the given headers, as Qt hands it over.
class HeadersOnlyReply : public QNetworkReply {
public:
    // setRawHeader and setFinished are protected in QNetworkReply, so a subclass has to call them.
    explicit HeadersOnlyReply(const QList<std::pair<QByteArray, QByteArray>>& headers) {
        for (const auto& [name, value] : headers) setRawHeader(name, value);
        setFinished(true);
    }
    void abort() override {}

protected:
    qint64 readData(char*, qint64) override { return -1; }
};

}  // namespace

TEST(SourceReplies, ABodyIsWholeWhenItsAnnouncedLengthArrived) {
    struct Case {
        const char* what;
        QList<std::pair<QByteArray, QByteArray>> headers;
        qint64 received;
        qint64 announced;
        bool whole;
    };
    // An announced length of -1 means none is usable, and the body then counts as whole. With gzip
    // the 13 would count compressed bytes, so 40 received is no contradiction. Of "0, 13" the last
    // value is taken.
    const Case cases[] = {
        {"as announced", {{"Content-Length", "13"}}, 13, 13, true},
        {"cut short", {{"Content-Length", "13"}}, 5, 13, false},
        {"no length", {}, 5, -1, true},
        {"compressed", {{"Content-Length", "13"}, {"Content-Encoding", "gzip"}}, 40, -1, true},
        // Qt can keep a followed redirection's headers beside the final answer's.
        {"after a redirection", {{"Location", "/here"}, {"Content-Length", "0, 13"}}, 13, 13, true},
        {"after a redirection, cut short", {{"Content-Length", "0, 13"}}, 0, 13, false},
        {"not a number", {{"Content-Length", "many"}}, 5, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HeadersOnlyReply reply(c.headers);
        EXPECT_EQ(announcedLength(reply), c.announced);
        EXPECT_EQ(arrivedWhole(reply, c.received), c.whole);
    }
}
