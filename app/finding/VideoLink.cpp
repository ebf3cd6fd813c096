/*
 * Reduces typed text to a host and path, then accepts an identifier only at the places where a
 * known host keeps it. Every failed test ends in nullopt, so a caller can treat the text as an
 * ordinary search.
 */
#include "app/finding/VideoLink.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace harmolade::VideoLink {

namespace {

bool isVideoID(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{11}$"));
    return pattern.match(text).hasMatch();
}

bool isHostOrSubdomain(const QString& host, const QString& domain) {
    // The added dot demands a whole label: "m.youtube.com" passes, "notyoutube.com" does not.
    return host == domain || host.endsWith(QLatin1Char('.') + domain);
}

}  // namespace

std::optional<QString> videoID(const QString& text) {
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.contains(QLatin1Char(' '))) return std::nullopt;
    // Without a scheme QUrl would take "youtu.be/..." as a path and leave the host empty.
    if (!trimmed.contains(QStringLiteral("://"))) trimmed.prepend(QStringLiteral("https://"));
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QStringLiteral("https") && scheme != QStringLiteral("http")) return std::nullopt;
    const QString host = url.host().toLower();
    // Empty parts are dropped, so "/watch/" still counts as the single part "watch".
    const QStringList path = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);

    if (host == QStringLiteral("youtu.be")) {
        if (!path.isEmpty() && isVideoID(path.first())) return path.first();
        return std::nullopt;
    }
    if (!isHostOrSubdomain(host, QStringLiteral("youtube.com")) &&
        !isHostOrSubdomain(host, QStringLiteral("youtube-nocookie.com")))
        return std::nullopt;
    if (path.size() == 1 && path.first() == QStringLiteral("watch")) {
        const QString v = QUrlQuery(url).queryItemValue(QStringLiteral("v"));
        if (isVideoID(v)) return v;
        return std::nullopt;
    }
    static const QStringList prefixes = {QStringLiteral("shorts"), QStringLiteral("live"), QStringLiteral("embed"),
                                         QStringLiteral("v")};
    // The size test must precede at(1); parts after the identifier are ignored.
    if (path.size() >= 2 && prefixes.contains(path.first()) && isVideoID(path.at(1))) return path.at(1);
    return std::nullopt;
}

}  // namespace harmolade::VideoLink
