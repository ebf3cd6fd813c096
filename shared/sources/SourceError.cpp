/*
 * Builds the errors that carry a detail, a host or an HTTP status, and turns each kind into its
 * sentence for the user. Only those two kinds put their detail into the text; the others are fixed
 * sentences.
 */
#include "shared/sources/SourceError.h"

namespace harmolade {

SourceError SourceError::unreachable(const QString& host) {
    SourceError error(Kind::unreachable);
    // Filled in here rather than in text(), so host() gives the same words and two errors without
    // a host compare equal.
    error.host_ = host.isEmpty() ? QStringLiteral("the server") : host;
    return error;
}

SourceError SourceError::server(int status) {
    SourceError error(Kind::server);
    error.status_ = status;
    return error;
}

QString SourceError::text() const {
    switch (kind_) {
    case Kind::unreachable:
        return QStringLiteral("Couldn't reach %1. Check the address, and that this device can reach it.").arg(host_);
    case Kind::server: return QStringLiteral("The server returned an error (HTTP %1).").arg(status_);
    case Kind::badAddress: return QStringLiteral("That doesn't look like a server address.");
    case Kind::signInFailed: return QStringLiteral("The server didn't accept that username and password.");
    case Kind::unexpectedResponse: return QStringLiteral("The server answered in a way Harmolade doesn't understand.");
    case Kind::notAudio: return QStringLiteral("That track isn't an audio file Harmolade can open.");
    case Kind::downloadsNotAllowed:
        return QStringLiteral("This server doesn't allow downloads for your account. Its owner can turn them on.");
    }
    return {};
}

}  // namespace harmolade
