#include "app/account/ApiFailure.h"

namespace harmolade {

namespace {

// The first character (a whole surrogate pair) upper-cased, the rest as it came.
QString capitalized(const QString& text) {
    if (text.isEmpty()) return text;
    const qsizetype first = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return text.left(first).toUpper() + text.mid(first);
}

}  // namespace

QString ApiFailure::text() const {
    switch (kind) {
    case Kind::server: return capitalized(message) + QLatin1Char('.');
    case Kind::notConfigured: return QStringLiteral("Harmolade can't reach its server from this build.");
    case Kind::unauthorized: return QStringLiteral("Please sign in again.");
    case Kind::unreachable: return QStringLiteral("Couldn't reach Harmolade. Check your connection and try again.");
    }
    return {};
}

}  // namespace harmolade
