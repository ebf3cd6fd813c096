#pragma once
// The failure of a media-server operation, with the sentence the user reads.

#include <QString>

namespace harmolade {

class SourceError {
public:
    enum class Kind { unreachable, server, badAddress, signInFailed, unexpectedResponse, notAudio, downloadsNotAllowed };

    // `host` is the server's host, or "the server" when the address has none.
    static SourceError unreachable(const QString& host);
    // `status` is the HTTP status, 0 when the answer was not an HTTP answer.
    static SourceError server(int status);
    static SourceError badAddress() { return SourceError(Kind::badAddress); }
    static SourceError signInFailed() { return SourceError(Kind::signInFailed); }
    static SourceError unexpectedResponse() { return SourceError(Kind::unexpectedResponse); }
    static SourceError notAudio() { return SourceError(Kind::notAudio); }
    static SourceError downloadsNotAllowed() { return SourceError(Kind::downloadsNotAllowed); }

    Kind kind() const { return kind_; }
    const QString& host() const { return host_; }  // unreachable only
    int status() const { return status_; }         // server only

    // The short sentence shown to the user.
    QString text() const;

    bool operator==(const SourceError&) const = default;

private:
    explicit SourceError(Kind kind) : kind_(kind) {}

    Kind kind_ = Kind::server;
    QString host_;
    int status_ = 0;
};

}  // namespace harmolade
