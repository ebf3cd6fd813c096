/*
 * Turns a device's Ed25519 seed into what GnuTLS needs for a handshake, and reads a peer's
 * identity out of a session. TlsContext::make derives the id, sets up the policy and credentials,
 * then signs a certificate for its own key and hands both to the credentials. peerKeyOf takes the
 * key from the peer's certificate through the same ed25519KeyOf that make uses to check its own
 * key, so both directions arrive at an id in the same way.
 */
#include "sync-engine/quic/TlsContext.h"

#include <cstring>
#include <ctime>

#include <gnutls/abstract.h>
#include <gnutls/x509.h>
#include <sodium.h>

namespace harmolade::engine::quic {

namespace {

// Applied from left to right, so each -ALL empties a group before the + entries fill it. With
// Ed25519 as the only signature, a peer holding another kind of key cannot authenticate with its
// certificate. The last flag drops TLS 1.3's middlebox compatibility mode, which QUIC does not
// allow.
constexpr char PRIORITY[] =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:+CHACHA20-POLY1305:"
    "-SIGN-ALL:+SIGN-EDDSA-ED25519:-GROUP-ALL:+GROUP-X25519:+GROUP-SECP256R1:%DISABLE_TLS13_COMPAT_MODE";

std::string tlsText(const char* what, int code) { return std::string(what) + ": " + gnutls_strerror(code); }

// Frees a GnuTLS object at the end of a scope.
template <class T, void (*Free)(T)>
struct Owned {
    T value = nullptr;
    ~Owned() {
        if (value) Free(value);
    }
};

Expected<PeerId> ed25519KeyOf(gnutls_pubkey_t key) {
    if (gnutls_pubkey_get_pk_algorithm(key, nullptr) != GNUTLS_PK_EDDSA_ED25519)
        return unexpected(std::string("that device's key isn't an Ed25519 key"));
    gnutls_ecc_curve_t curve{};
    gnutls_datum_t x{};
    gnutls_datum_t y{};
    // GnuTLS allocates x and y here, so both are freed below before either outcome returns.
    // Ed25519 has a single coordinate, which arrives in x.
    if (const int rc = gnutls_pubkey_export_ecc_raw2(key, &curve, &x, &y, 0); rc < 0)
        return unexpected(tlsText("that device's key", rc));
    PeerId::Bytes bytes{};
    // The copy runs only when x is exactly as long as an id, so it neither reads past x nor leaves
    // part of the id zero.
    const bool ok = curve == GNUTLS_ECC_CURVE_ED25519 && x.size == bytes.size();
    if (ok) std::memcpy(bytes.data(), x.data, bytes.size());
    gnutls_free(x.data);
    gnutls_free(y.data);
    if (!ok) return unexpected(std::string("that device's key isn't an Ed25519 key"));
    return PeerId(bytes);
}

}  // namespace

Expected<std::unique_ptr<TlsContext>> TlsContext::make(const SecretKey& secret, std::string alpn,
                                                       bool presentCertificate) {
    // sodium_init returns 1 when the library is already running, so only a negative result is a
    // failure.
    if (sodium_init() < 0) return unexpected(std::string("the device key: libsodium failed to start"));
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(publicKey, secretKey, secret.data());
    // libsodium's secret key contains a copy of the seed. Only the public half is needed from here
    // on, so the copy is wiped at once.
    sodium_memzero(secretKey, sizeof secretKey);
    PeerId::Bytes idBytes{};
    std::memcpy(idBytes.data(), publicKey, idBytes.size());

    // From here an early return destroys the context, and its destructor frees whichever of the
    // two handles was already set.
    std::unique_ptr<TlsContext> context(new TlsContext(PeerId(idBytes), std::move(alpn)));
    if (const int rc = gnutls_priority_init(&context->priority_, PRIORITY, nullptr); rc < 0)
        return unexpected(tlsText("the TLS policy", rc));
    if (const int rc = gnutls_certificate_allocate_credentials(&context->credentials_); rc < 0)
        return unexpected(tlsText("the TLS credentials", rc));
    if (!presentCertificate) return context;

    // The private key: GnuTLS takes the Ed25519 seed as k and the public key as x.
    gnutls_privkey_t key = nullptr;
    if (const int rc = gnutls_privkey_init(&key); rc < 0) return unexpected(tlsText("the device key", rc));
    // The key changes owner at the end, so it is freed by hand: each failure return below calls
    // freeKey first.
    bool keyOwned = true;
    const auto freeKey = [&] {
        if (keyOwned) gnutls_privkey_deinit(key);
    };
    gnutls_datum_t x{publicKey, crypto_sign_PUBLICKEYBYTES};
    gnutls_datum_t k{const_cast<unsigned char*>(secret.data()), static_cast<unsigned>(secret.size())};
    if (const int rc = gnutls_privkey_import_ecc_raw(key, GNUTLS_ECC_CURVE_ED25519, &x, nullptr, &k); rc < 0) {
        freeKey();
        return unexpected(tlsText("the device key", rc));
    }

    // Both libraries must see the same public key, or peers would know this device by another id.
    Owned<gnutls_pubkey_t, gnutls_pubkey_deinit> publicPart;
    if (const int rc = gnutls_pubkey_init(&publicPart.value); rc < 0) {
        freeKey();
        return unexpected(tlsText("the device key", rc));
    }
    if (const int rc = gnutls_pubkey_import_privkey(publicPart.value, key, 0, 0); rc < 0) {
        freeKey();
        return unexpected(tlsText("the device key", rc));
    }
    const auto exported = ed25519KeyOf(publicPart.value);
    if (!exported || !(*exported == context->id_)) {
        freeKey();
        return unexpected(std::string("the device key: the TLS library derives another public key"));
    }

    Owned<gnutls_x509_crt_t, gnutls_x509_crt_deinit> certificate;
    int rc = gnutls_x509_crt_init(&certificate.value);
    // DER integers are signed, so the top bit is cleared below: a first byte of 0xc3 becomes 0x43.
    unsigned char serial[16];
    randombytes_buf(serial, sizeof serial);
    serial[0] &= 0x7f;  // a positive number
    const std::time_t now = std::time(nullptr);
    const std::string name = "CN=" + context->id_.text();
    // Each step runs only if those before it succeeded, so rc keeps the first error and one check
    // after the chain handles them all.
    if (rc >= 0) rc = gnutls_x509_crt_set_version(certificate.value, 3);
    if (rc >= 0) rc = gnutls_x509_crt_set_serial(certificate.value, serial, sizeof serial);
    if (rc >= 0) rc = gnutls_x509_crt_set_activation_time(certificate.value, now - 24 * 3600);
    // The sum is 315,360,000 seconds, ten years of 365 days, which still fits in an int.
    if (rc >= 0) rc = gnutls_x509_crt_set_expiration_time(certificate.value, now + 10 * 365 * 24 * 3600);
    if (rc >= 0) rc = gnutls_x509_crt_set_dn(certificate.value, name.c_str(), nullptr);
    if (rc >= 0) rc = gnutls_x509_crt_set_pubkey(certificate.value, publicPart.value);
    // Signing follows the setters because the signature covers the fields they fill. Passing the
    // certificate as its own issuer makes it self-signed.
    if (rc >= 0) rc = gnutls_x509_crt_privkey_sign(certificate.value, certificate.value, key, GNUTLS_DIG_SHA512, 0);
    gnutls_pcert_st pcert{};
    if (rc >= 0) rc = gnutls_pcert_import_x509(&pcert, certificate.value, 0);
    if (rc < 0) {
        freeKey();
        return unexpected(tlsText("the device certificate", rc));
    }
    // The credentials take the certificate and the key over.
    rc = gnutls_certificate_set_key(context->credentials_, nullptr, 0, &pcert, 1, key);
    if (rc < 0) {
        gnutls_pcert_deinit(&pcert);
        freeKey();
        return unexpected(tlsText("the device certificate", rc));
    }
    keyOwned = false;
    return context;
}

TlsContext::~TlsContext() {
    // Sessions use these credentials without owning them, so they must end before the context
    // does.
    if (credentials_) gnutls_certificate_free_credentials(credentials_);
    if (priority_) gnutls_priority_deinit(priority_);
}

Expected<PeerId> peerKeyOf(gnutls_session_t session) {
    if (gnutls_certificate_type_get2(session, GNUTLS_CTYPE_PEERS) != GNUTLS_CRT_X509)
        return unexpected(std::string("that device sent no certificate"));
    unsigned count = 0;
    const gnutls_datum_t* certificates = gnutls_certificate_get_peers(session, &count);
    if (certificates == nullptr || count == 0) return unexpected(std::string("that device sent no certificate"));
    // The id is read from the first certificate alone, so a chain is refused rather than having
    // its other entries ignored.
    if (count != 1) return unexpected(std::string("that device sent more than one certificate"));

    Owned<gnutls_x509_crt_t, gnutls_x509_crt_deinit> certificate;
    if (const int rc = gnutls_x509_crt_init(&certificate.value); rc < 0)
        return unexpected(tlsText("that device's certificate", rc));
    if (const int rc = gnutls_x509_crt_import(certificate.value, &certificates[0], GNUTLS_X509_FMT_DER); rc < 0)
        return unexpected(tlsText("that device's certificate", rc));
    Owned<gnutls_pubkey_t, gnutls_pubkey_deinit> key;
    if (const int rc = gnutls_pubkey_init(&key.value); rc < 0) return unexpected(tlsText("that device's key", rc));
    if (const int rc = gnutls_pubkey_import_x509(key.value, certificate.value, 0); rc < 0)
        return unexpected(tlsText("that device's key", rc));
    return ed25519KeyOf(key.value);
}

bool negotiated(gnutls_session_t session, const std::string& alpn) {
    gnutls_datum_t selected{};
    if (gnutls_alpn_get_selected_protocol(session, &selected) != 0) return false;
    // Sizes are compared first, so memcmp stays inside both buffers and a prefix is no match: "h3"
    // differs from "h3-29".
    return selected.size == alpn.size() && std::memcmp(selected.data, alpn.data(), alpn.size()) == 0;
}

}  // namespace harmolade::engine::quic
