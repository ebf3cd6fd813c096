#include "shared/sources/SourceUrl.h"

#include <string_view>

#include <QStringList>

#include "shared/sources/MusicSources.h"

namespace harmolade {

namespace {

bool isAsciiAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Every UTF-8 byte outside the letters, digits and `kept` as "%" and two upper-case hex digits.
QByteArray percentEncoded(const QString& text, std::string_view kept) {
    static constexpr char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const char c : text.toUtf8()) {
        if (isAsciiAlphanumeric(c) || kept.find(c) != std::string_view::npos) {
            out += c;
        } else {
            // A plain char may be signed, and a byte above 0x7F would then give a negative index
            // into the table. "é" is the bytes C3 A9 and becomes "%C3%A9".
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    return out;
}

constexpr std::string_view kPathKept = "-._~!$&'()*+,;=:@/";
// Unlike in a path, "&" and "=" are encoded here, because they separate the items. "%" is in
// neither set, so text that is already encoded gets encoded a second time.
constexpr std::string_view kQueryKept = "-._~!$'()*+,;:@/?";

}  // namespace

QUrl withPath(const QUrl& base, const QString& path, const QueryItems& query) {
    QUrl url = base;
    QString joined = base.path(QUrl::FullyEncoded);
    while (joined.endsWith(u'/')) joined.chop(1);
    QString added = QString::fromLatin1(percentEncoded(path, kPathKept));
    while (added.startsWith(u'/')) added.remove(0, 1);
    url.setPath(joined + u'/' + added, QUrl::StrictMode);

    if (!query.empty()) {
        QByteArray encoded;
        for (const auto& [name, value] : query) {
            if (!encoded.isEmpty()) encoded += '&';
            encoded += percentEncoded(name, kQueryKept) + '=' + percentEncoded(value, kQueryKept);
        }
        url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    }
    // Works on the finished query, so it covers both a "+" that kQueryKept let through and one in
    // a query the base brought along.
    if (url.hasQuery()) {
        QString encoded = url.query(QUrl::FullyEncoded);
        encoded.replace(u'+', QStringLiteral("%2B"));
        url.setQuery(encoded, QUrl::StrictMode);
    }
    return url;
}

std::optional<QUrl> fromServerAddress(const QString& typed) {
    QString text = typed.trimmed();
    while (text.endsWith(u'/')) text.chop(1);
    if (text.isEmpty() || text.contains(u' ')) return std::nullopt;
    if (!text.contains(QStringLiteral("://"))) {
        // The part before the first slash, with any port: "nas:4533/music" is tested as
        // "nas:4533". The scheme has to be added before parsing, because QUrl would read a bare
        // "nas/music" as a relative path without a host.
        const QString host = text.split(u'/', Qt::SkipEmptyParts).value(0, text);
        text.prepend(MusicSources::isLocalHost(host) ? QStringLiteral("http://") : QStringLiteral("https://"));
    }
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    // QUrl writes the scheme in lower case; the one typed must already be.
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    if (!text.startsWith(scheme + u':')) return std::nullopt;
    return url;
}

}  // namespace harmolade
