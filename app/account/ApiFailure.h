#pragma once
// Why a call to the maker's server failed, and the sentence the user reads for it.

#include <QString>

namespace harmolade {

struct ApiFailure {
    enum class Kind {
        server,         // the server refused the call; `message` is its own word, or a default
        notConfigured,  // this build has no server address; nothing was sent
        unauthorized,   // the server no longer accepts the session token
        unreachable,    // no answer at all: no connection, a time-out, a broken transfer, a cancelled call
    };

    Kind kind = Kind::unreachable;
    QString message;  // only for `server`, as the server sent it

    static ApiFailure server(QString message) { return {Kind::server, std::move(message)}; }
    static ApiFailure notConfigured() { return {Kind::notConfigured, {}}; }
    static ApiFailure unauthorized() { return {Kind::unauthorized, {}}; }
    static ApiFailure unreachable() { return {Kind::unreachable, {}}; }

    // The server's default words when its answer carries none.
    static inline const QString codeRefused = QStringLiteral("that code isn't right");
    static inline const QString somethingWentWrong = QStringLiteral("something went wrong");

    // What the user reads: a server message with its first letter upper-cased and a full stop, or the
    // fixed sentence of the other kinds.
    QString text() const;

    bool operator==(const ApiFailure&) const = default;
};

}  // namespace harmolade
