/*
 * Fetches an appcast, compares the highest version it offers with the configured one, and turns
 * the outcome into a message and possibly a page to open. checkForUpdates starts the request and
 * returns; the reply handler later passes the body to newestOffer. Checks that end, early or late,
 * do so through finish, which stores message and page together before it emits stateChanged.
 * openUpdate uses the page finish left behind.
 */
#include "app/shell/SoftwareUpdater.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QVersionNumber>
#include <QXmlStreamReader>

#include "app/shell/AppConfig.h"
#include "app/shell/UrlOpener.h"

namespace harmolade {

namespace {

constexpr int kTimeoutMs = 30'000;

// Compares local names, so an element or attribute with a namespace prefix matches too.
bool isVersionName(QStringView name) {
    return name == QLatin1String("shortVersionString") || name == QLatin1String("version");
}

}  // namespace

SoftwareUpdater::SoftwareUpdater(const AppConfig& config, QNetworkAccessManager& network, UrlOpener& opener,
                                 QObject* parent)
    : QObject(parent), config_(config), network_(network), opener_(opener) {}

bool SoftwareUpdater::hasFeed() const { return !config_.updateFeed.trimmed().isEmpty(); }

void SoftwareUpdater::checkForUpdates() {
    // One request at a time; a call during a check changes nothing.
    if (checking_) return;
    if (!hasFeed()) return finish(kPackageManagerText);
    const QUrl feed(config_.updateFeed.trimmed(), QUrl::StrictMode);
    if (!feed.isValid() || (feed.scheme() != QLatin1String("https") && feed.scheme() != QLatin1String("http")))
        return finish(kFailedText);
    checking_ = true;
    emit stateChanged();
    QNetworkRequest request(feed);
    // A stalled transfer ends in an error, so checking_ is cleared and later checks aren't
    // blocked.
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply* reply = network_.get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        checking_ = false;
        if (reply->error() != QNetworkReply::NoError) return finish(kFailedText);
        const auto offer = newestOffer(reply->readAll());
        const auto offered = offer ? QVersionNumber::fromString(offer->version) : QVersionNumber();
        if (offered.isNull()) return finish(kFailedText);
        if (offered <= QVersionNumber::fromString(config_.version)) return finish(kUpToDateText);
        finish(QStringLiteral("Harmolade %1 is available.").arg(offered.toString()), offer->page);
    });
}

void SoftwareUpdater::openUpdate() {
    if (update_.isValid()) opener_.open(update_);
}

// Replaces the previous result whole: without an update, the page from an earlier check is
// cleared.
void SoftwareUpdater::finish(QString message, QUrl update) {
    checking_ = false;
    message_ = std::move(message);
    // A page with another scheme, or none, is dropped, while the message still names the version.
    const bool web = update.scheme() == QLatin1String("https") || update.scheme() == QLatin1String("http");
    update_ = web ? std::move(update) : QUrl();
    emit stateChanged();
}

std::optional<SoftwareUpdater::Offer> SoftwareUpdater::newestOffer(const QByteArray& appcast) {
    QXmlStreamReader xml(appcast);
    std::optional<Offer> newest;
    std::optional<Offer> item;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("item")) {
                item = Offer{};
            } else if (item && name == QLatin1String("link")) {
                // Stops at the link's end tag; a child element inside raises an error, which
                // rejects the feed below.
                item->page = QUrl(xml.readElementText().trimmed(), QUrl::StrictMode);
            } else if (item && isVersionName(name) && item->version.isEmpty()) {
                item->version = xml.readElementText().trimmed();
            } else if (item && name == QLatin1String("enclosure")) {
                for (const auto& attribute : xml.attributes())
                    if (isVersionName(attribute.name()) && item->version.isEmpty())
                        item->version = attribute.value().toString().trimmed();
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("item") && item) {
            const auto version = QVersionNumber::fromString(item->version);
            // Segments compare as numbers and a tie keeps the earlier item: of 1.9, 1.10 and a
            // second 1.10, the first 1.10 stays.
            if (!version.isNull() && (!newest || version > QVersionNumber::fromString(newest->version))) newest = item;
            item.reset();
        }
    }
    // A feed cut short is refused even after good items, since a newer one may have been lost.
    if (xml.hasError()) return std::nullopt;
    return newest;
}

}  // namespace harmolade
