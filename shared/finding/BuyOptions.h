#pragma once
// Ways to get a song that a search did not find: one track of the iTunes Store, looked up through its
// public search service, and the search pages of Bandcamp and Amazon's digital-music store for the
// same text. Nothing here keeps state; every call does its work anew. The hosts come from the
// application's configuration.

#include <array>
#include <chrono>
#include <optional>
#include <stop_token>

#include <QByteArray>
#include <QFuture>
#include <QLocale>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace harmolade::BuyOptions {

// One way to buy or find the song; the view shows it as a button that opens `url` in the browser.
struct Offer {
    enum class Store { iTunes, bandcamp, amazon };

    Store store = Store::iTunes;
    QString title;                    // the track's name, or the search link's button text
    std::optional<QString> artist;    // the iTunes offer only
    std::optional<QString> price;     // the iTunes offer only, as a currency amount
    std::optional<QUrl> artworkURL;   // the iTunes offer only: the cover at 300 × 300
    QUrl url;                         // the track's store page, or the store's search page

    // The store's raw text immediately followed by the whole address.
    QString id() const;

    bool operator==(const Offer&) const = default;
};

// "iTunes", "bandcamp", "amazon".
QString rawValue(Offer::Store store);
// Exactly one of the three raw texts, letter case included; anything else is no store.
std::optional<Offer::Store> storeFromRawValue(const QString& text);

// How long the lookup may go without data moving.
inline constexpr std::chrono::milliseconds lookupTimeout{std::chrono::seconds(60)};

// The lookup's address: "<searchBase>/search" with country, entity "song", limit "5", media "music"
// and the text as term, sorted by name.
QUrl iTunesSearchUrl(const QUrl& searchBase, const QString& text, const QString& country);

// The offer in a search answer: the first result with a "trackViewUrl" and a positive numeric
// "trackPrice", if its store page is a web address and it has a name. The price is written for
// `locale` in the result's "currency" (else US dollars).
std::optional<Offer> iTunesOfferIn(const QByteArray& answer, const QLocale& locale = QLocale());

// Looks the text up in the store of `country` (a region code such as "US"), on the network
// manager's thread. Every failure (no connection, an error answer, a body that holds no offer, a
// stop) yields no offer, and nothing is logged. A blank or non-web `searchBase` asks nobody.
QFuture<std::optional<Offer>> iTunesOffer(const QString& text, const QString& country, QNetworkAccessManager& network,
                                          const QUrl& searchBase, std::stop_token stop = {},
                                          std::chrono::milliseconds timeout = lookupTimeout);

// "Search Bandcamp" and "Search Amazon Digital Music" for the text, in that order. The text is the
// only part of either address that varies; all but ASCII letters and digits is percent-encoded.
std::array<Offer, 2> storeSearches(const QString& text, const QUrl& bandcampBase, const QUrl& amazonBase);

}  // namespace harmolade::BuyOptions

template <>
struct std::hash<harmolade::BuyOptions::Offer> {
    std::size_t operator()(const harmolade::BuyOptions::Offer& offer) const noexcept;
};
