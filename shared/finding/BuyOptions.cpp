/*
 * Builds the offers for buying a song. iTunesOffer asks the search service over the network: it
 * takes the address from iTunesSearchUrl and, when the reply finishes, passes the body to
 * iTunesOfferIn, which picks one result and turns it into an Offer. storeSearches needs no network
 * and only composes two search-page addresses. A lookup that fails ends as an empty optional, and
 * its future is finished on the early path as well as on the reply path.
 */
#include "shared/finding/BuyOptions.h"

#include <memory>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>

#include "core/Hash.h"
#include "core/JsonCoding.h"
#include "shared/IcuText.h"
#include "shared/sources/SourceReplies.h"
#include "shared/sources/SourceUrl.h"

namespace harmolade::BuyOptions {

namespace {

// A member that is missing, null or of another type counts as absent, so get is called only on a
// string.
std::optional<QString> textMember(const json::Json& object, const char* key) {
    const auto member = object.find(key);
    if (member == object.end() || !member->is_string()) return std::nullopt;
    return QString::fromStdString(member->get<std::string>());
}

// The desktop opens what the answer names, so only web addresses are taken from it: never a local
// file, a script or another program's scheme.
std::optional<QUrl> webAddress(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !sourcing::isHttpUrl(url)) return std::nullopt;
    return url;
}

// Only the presence of the address is asked for here; its value is checked after the pick. A price
// of 0, a negative one or one given as text does not qualify.
bool qualifies(const json::Json& result) {
    if (!result.contains("trackViewUrl")) return false;
    const auto price = result.find("trackPrice");
    return price != result.end() && price->is_number() && price->get<double>() > 0;
}

// The base address with `pathAndQuery` joined as text, so the query stands exactly as written.
QUrl joined(const QUrl& base, const QString& pathAndQuery) {
    // Trailing slashes go because the path brings its own: a base ending in "/" plus "/s?k=a"
    // would otherwise hold "//".
    QString address = base.toString(QUrl::FullyEncoded);
    while (address.endsWith(u'/')) address.chop(1);
    return QUrl(address + pathAndQuery, QUrl::StrictMode);
}

}  // namespace

QString Offer::id() const { return rawValue(store) + url.toString(QUrl::FullyEncoded); }

QString rawValue(Offer::Store store) {
    switch (store) {
    case Offer::Store::iTunes: return QStringLiteral("iTunes");
    case Offer::Store::bandcamp: return QStringLiteral("bandcamp");
    case Offer::Store::amazon: return QStringLiteral("amazon");
    }
    Q_UNREACHABLE();
}

// Compares with rawValue, so the texts are written in one place; a new store must be added to this
// list as well as to the switch there.
std::optional<Offer::Store> storeFromRawValue(const QString& text) {
    for (const Offer::Store store : {Offer::Store::iTunes, Offer::Store::bandcamp, Offer::Store::amazon})
        if (rawValue(store) == text) return store;
    return std::nullopt;
}

QUrl iTunesSearchUrl(const QUrl& searchBase, const QString& text, const QString& country) {
    return withPath(searchBase, QStringLiteral("search"),
                    {{QStringLiteral("term"), text},
                     {QStringLiteral("media"), QStringLiteral("music")},
                     {QStringLiteral("entity"), QStringLiteral("song")},
                     {QStringLiteral("limit"), QStringLiteral("5")},
                     {QStringLiteral("country"), country}});
}

std::optional<Offer> iTunesOfferIn(const QByteArray& answer, const QLocale& locale) {
    json::Json root;
    try {
        root = json::parse(std::string_view(answer.constData(), static_cast<std::size_t>(answer.size())));
    } catch (const json::JsonDecodeError&) {
        return std::nullopt;
    }
    if (!root.is_object()) return std::nullopt;
    // The results must be an array of objects. One entry of another kind makes the whole answer
    // unusable, even if a good result stands before it.
    const auto results = root.find("results");
    if (results == root.end() || !results->is_array()) return std::nullopt;
    for (const json::Json& result : *results)
        if (!result.is_object()) return std::nullopt;

    const json::Json* picked = nullptr;
    for (const json::Json& result : *results) {
        if (qualifies(result)) {
            picked = &result;
            break;
        }
    }
    // Only the first priced result counts: when it is unusable, later ones are not tried.
    if (!picked) return std::nullopt;
    const std::optional<QUrl> url = webAddress(textMember(*picked, "trackViewUrl"));
    const std::optional<QString> title = textMember(*picked, "trackName");
    if (!url || !title) return std::nullopt;

    Offer offer;
    offer.store = Offer::Store::iTunes;
    offer.title = *title;
    offer.artist = textMember(*picked, "artistName");
    offer.price = currencyAmount(picked->at("trackPrice").get<double>(),
                                 textMember(*picked, "currency").value_or(QStringLiteral("USD")), locale);
    if (std::optional<QString> artwork = textMember(*picked, "artworkUrl100")) {
        // An address ending in "100x100bb.jpg" becomes one ending in "300x300bb.jpg"; one without
        // that text is kept as it is. An unusable cover address only leaves the offer without a
        // cover.
        artwork->replace(QStringLiteral("100x100bb"), QStringLiteral("300x300bb"));
        offer.artworkURL = webAddress(artwork);
    }
    offer.url = *url;
    return offer;
}

QFuture<std::optional<Offer>> iTunesOffer(const QString& text, const QString& country, QNetworkAccessManager& network,
                                          const QUrl& searchBase, std::stop_token stop,
                                          std::chrono::milliseconds timeout) {
    struct Pending {
        QPromise<std::optional<Offer>> promise;
        std::unique_ptr<sourcing::ReplyStopper> stopper;
    };
    // Shared with the handler, which keeps the promise alive after this function has returned.
    auto pending = std::make_shared<Pending>();
    pending->promise.start();
    QFuture<std::optional<Offer>> offer = pending->promise.future();

    if (!searchBase.isValid() || searchBase.host().isEmpty() || !sourcing::isHttpUrl(searchBase) ||
        stop.stop_requested()) {
        // The future is finished here too, so a caller waiting on it gets an empty answer.
        pending->promise.addResult(std::nullopt);
        pending->promise.finish();
        return offer;
    }

    // A plain GET: no headers or cache policy of its own.
    QNetworkRequest request(iTunesSearchUrl(searchBase, text, country));
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    QNetworkReply* reply = network.get(request);
    pending->stopper = std::make_unique<sourcing::ReplyStopper>(reply, std::move(stop));
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, pending] {
        // The status is not looked at: an error answer's body holds no results either.
        std::optional<Offer> found;
        // A stop wins even over a complete answer. The price is written for the default locale, as
        // none is passed.
        if (!pending->stopper->requested()) found = iTunesOfferIn(reply->readAll());
        // The stopper was given the reply, so it goes first; the reply is deleted later because it
        // is still emitting the signal that runs this code.
        pending->stopper.reset();
        pending->promise.addResult(std::move(found));
        pending->promise.finish();
        reply->deleteLater();
    });
    return offer;
}

// The text is encoded before it joins the address, so an "&" or "=" in it cannot begin another
// parameter: "a&b c" becomes "a%26b%20c". The characters "-._~" are named because
// toPercentEncoding would otherwise leave them alone.
std::array<Offer, 2> storeSearches(const QString& text, const QUrl& bandcampBase, const QUrl& amazonBase) {
    // Only ASCII letters and digits stay as they are.
    const QString encoded = QString::fromLatin1(text.toUtf8().toPercentEncoding(QByteArray(), "-._~"));
    Offer bandcamp;
    bandcamp.store = Offer::Store::bandcamp;
    bandcamp.title = QStringLiteral("Search Bandcamp");
    bandcamp.url = joined(bandcampBase, QStringLiteral("/search?q=") + encoded + QStringLiteral("&item_type=t"));
    Offer amazon;
    amazon.store = Offer::Store::amazon;
    amazon.title = QStringLiteral("Search Amazon Digital Music");
    amazon.url = joined(amazonBase, QStringLiteral("/s?k=") + encoded + QStringLiteral("&i=digital-music"));
    return {bandcamp, amazon};
}

}  // namespace harmolade::BuyOptions

std::size_t std::hash<harmolade::BuyOptions::Offer>::operator()(const harmolade::BuyOptions::Offer& o) const noexcept {
    // A cover gives its hash plus 1, so one whose hash is 0 still differs from no cover. The
    // fields hashed are those that operator== compares, so equal offers hash alike.
    const std::size_t artwork = o.artworkURL ? qHash(*o.artworkURL) + 1 : 0;
    return harmolade::hashing::all(static_cast<int>(o.store), o.title, o.artist, o.price, artwork,
                                   static_cast<std::size_t>(qHash(o.url)));
}
