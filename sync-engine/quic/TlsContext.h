#pragma once
// The TLS side of an endpoint: its Ed25519 identity from the device's secret key (a self-signed
// certificate carrying the public key), the one ALPN it speaks, and the handshake policy every session
// shares (TLS 1.3 only, Ed25519 signatures). Who the peer is comes from its certificate's key alone:
// TLS 1.3's CertificateVerify proves the peer holds that key, so dates and chains are not looked at.

#include <memory>
#include <string>

#include <gnutls/gnutls.h>

#include "sync-engine/Expected.h"
#include "sync-engine/PeerId.h"
#include "sync-engine/SecretKey.h"

namespace harmolade::engine::quic {

class TlsContext {
public:
    // `presentCertificate` false makes an endpoint that offers no certificate (tests of a peer without
    // one). Fails with the TLS library's text.
    static Expected<std::unique_ptr<TlsContext>> make(const SecretKey& secret, std::string alpn,
                                                      bool presentCertificate = true);
    ~TlsContext();

    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    const PeerId& id() const { return id_; }
    const std::string& alpn() const { return alpn_; }
    gnutls_certificate_credentials_t credentials() const { return credentials_; }
    gnutls_priority_t priority() const { return priority_; }

private:
    TlsContext(PeerId id, std::string alpn) : id_(id), alpn_(std::move(alpn)) {}

    PeerId id_;
    std::string alpn_;
    gnutls_certificate_credentials_t credentials_ = nullptr;
    gnutls_priority_t priority_ = nullptr;
};

// The key of the one certificate the peer presented in `session`, if it is an Ed25519 key; otherwise the
// reason it is refused.
Expected<PeerId> peerKeyOf(gnutls_session_t session);

// True when `session` negotiated exactly `alpn`.
bool negotiated(gnutls_session_t session, const std::string& alpn);

}  // namespace harmolade::engine::quic
