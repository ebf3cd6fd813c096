// Whether a typed host names a machine on the local network.

#include <QHostAddress>
#include <QStringList>

#include "shared/sources/MusicSources.h"
#include "shared/sources/SourceText.h"

namespace harmolade {

namespace {

// An IPv6 literal, bracketed ("[fe80::1]:8096") or bare ("fe80::1"); a null address for a bracket
// that holds none; nothing for other hosts.
std::optional<QHostAddress> ipv6Literal(QStringView text) {
    QStringView inside;
    if (text.startsWith(u'[')) {
        const qsizetype end = text.indexOf(u']');
        if (end < 0) return QHostAddress();  // an unclosed bracket is no host at all
        inside = text.mid(1, end - 1);
    } else if (text.count(u':') >= 2) {
        inside = text;
    } else {
        return std::nullopt;
    }
    QHostAddress address;
    if (address.setAddress(inside.toString()) && address.protocol() == QAbstractSocket::IPv6Protocol)
        return address;
    // A bracket promises an IPv6 address; without one, the text is read as a host name.
    return text.startsWith(u'[') ? std::optional<QHostAddress>(QHostAddress()) : std::nullopt;
}

}  // namespace

bool MusicSources::isLocalHost(QStringView host) {
    // Plain http carries passwords and tokens in the clear, so an IPv6 address counts as local only
    // when it cannot leave the site: loopback, link-local (fe80::/10) or unique-local (fc00::/7).
    if (const auto address = ipv6Literal(host))
        return address->isLoopback() || address->isLinkLocal() || address->isUniqueLocalUnicast();

    const QString name = host.toString().split(u':', Qt::SkipEmptyParts).value(0).toLower();
    if (name == QLatin1String("localhost") || name.endsWith(QLatin1String(".local")) || !name.contains(u'.'))
        return true;

    // Pieces that are not numbers are dropped, not refused: "10.0.0.x.7" reads as 10, 0, 0, 7.
    std::vector<qint64> numbers;
    for (const QString& piece : name.split(u'.', Qt::SkipEmptyParts)) {
        qint64 number = 0;
        if (sourcing::readDecimalInteger(piece, &number)) numbers.push_back(number);
    }
    if (numbers.size() != 4) return false;
    const qint64 first = numbers[0];
    const qint64 second = numbers[1];
    return first == 10 || first == 127 || (first == 172 && second >= 16 && second <= 31) ||
           (first == 192 && second == 168);
}

}  // namespace harmolade
