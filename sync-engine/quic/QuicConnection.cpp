/*
 * Carries one QUIC connection, client or server, over ngtcp2 with GnuTLS. Packets enter through
 * receive, where library callbacks mostly record what happened; settle then acts on those records
 * and completes waiting tasks, and flush writes what the library wants to send. Calls that queue
 * data or grant credit schedule a flush on the strand. One timer serves both the library's expiry
 * and the closing period. Every ending goes through endEverything, which fails the waiting tasks
 * with the first reason recorded. The close reason has a mutex and the two counters are atomic,
 * because other threads read them.
 */
#include "sync-engine/quic/QuicConnection.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>
#include <sodium.h>

#include "sync-engine/ValidUtf8.h"
#include "sync-engine/quic/TlsContext.h"
#include "sync-engine/quic/UdpSocket.h"
#include "sync-engine/wire/ByteStream.h"

namespace harmolade::engine::quic {

namespace {

using std::chrono::duration_cast;
using std::chrono::nanoseconds;
using std::chrono::steady_clock;

// Short headers don't carry the id's length, so packetIds has to assume this one. Ids handed out
// with another length would be cut wrongly and miss their route.
constexpr std::size_t CONNECTION_ID_BYTES = 18;  // every id this endpoint hands out has this length
constexpr auto CLOSING_PERIOD = std::chrono::milliseconds(500);
constexpr std::size_t MAX_PACKETS_PER_TURN = 64;  // then let the strand read before writing more
// Bounds the answers to a peer that keeps sending while this side is closing, so the two can't
// keep each other busy.
constexpr std::size_t MAX_CLOSE_REPLIES = 16;
// The most chunks of one stream's buffer offered in a single library call; longer data goes on in
// a later one.
constexpr std::size_t MAX_PIECES = 16;
constexpr std::size_t MAX_REASON_BYTES = 200;
constexpr char SHUTDOWN_REASON[] = "going off the network";
// The library resets a stream by itself when the peer asks it to stop sending, and tells of it only by
// refusing further writes.
constexpr char STOPPED_BY_PEER[] = "that device stopped the stream";

// Nanoseconds on steady_clock. Every time given to the library must come from here, since it
// compares them with each other, and timePointOf turns its expiry back into the same clock for the
// timer.
ngtcp2_tstamp timestamp() {
    return static_cast<ngtcp2_tstamp>(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

steady_clock::time_point timePointOf(ngtcp2_tstamp ts) {
    return steady_clock::time_point(duration_cast<steady_clock::duration>(nanoseconds(ts)));
}

ConnectionIdKey keyOf(const std::uint8_t* data, std::size_t length) {
    ConnectionIdKey key;
    // An id longer than the key is cut to fit instead of being written past the array.
    key.length = static_cast<std::uint8_t>(std::min(length, key.bytes.size()));
    std::copy_n(data, key.length, key.bytes.begin());
    return key;
}

ConnectionIdKey keyOf(const ngtcp2_cid& id) { return keyOf(id.data, id.datalen); }

ngtcp2_cid randomConnectionId() {
    ngtcp2_cid id{};
    id.datalen = CONNECTION_ID_BYTES;
    randombytes_buf(id.data, id.datalen);
    return id;
}

void randomBytes(std::uint8_t* destination, std::size_t length, const ngtcp2_rand_ctx*) {
    randombytes_buf(destination, length);
}

std::string hex(std::uint64_t value) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    // Digits are put in front, lowest first: 0x128 grows as 8, 28, 128. The test at the end gives
    // 0 its one digit, so it shows as 0x0.
    do {
        text.insert(text.begin(), digits[value & 0xf]);
        value >>= 4;
    } while (value != 0);
    return "0x" + text;
}

// A peer's reason text as this side shows it: valid UTF-8 without control characters, and short.
std::string printable(const std::uint8_t* bytes, std::size_t length) {
    std::string text = validUtf8(std::string_view(reinterpret_cast<const char*>(bytes), length));
    // Bytes of multi-byte characters are 0x80 and above, so this test by byte replaces ASCII
    // control characters and leaves the others whole.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    if (text.size() > MAX_REASON_BYTES) {
        // The cut steps back over continuation bytes so that no character is split. If bytes 199
        // to 201 are one character, text[200] is a continuation byte and the cut moves to 199. The
        // ellipsis comes on top of the limit.
        std::size_t cut = MAX_REASON_BYTES;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) --cut;
        text.resize(cut);
        text += "…";
    }
    return text;
}

std::string closedByPeerText(const ngtcp2_connection_close_error& error) {
    const std::string reason = printable(error.reason, error.reasonlen);
    const std::string head = reason.empty() ? "closed by peer" : "closed by peer: " + reason;
    if (error.type == NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_APPLICATION)
        return head + " (code " + std::to_string(error.error_code) + ")";
    // TLS alerts travel in a block of 256 transport codes with the alert in the low byte:
    // NGTCP2_CRYPTO_ERROR + 42 shows as TLS alert 42. Transport codes outside the block are shown
    // in hex.
    if (error.error_code >= NGTCP2_CRYPTO_ERROR && error.error_code <= NGTCP2_CRYPTO_ERROR + 0xff)
        return head + " (TLS alert " + std::to_string(error.error_code - NGTCP2_CRYPTO_ERROR) + ")";
    return head + " (transport error " + hex(error.error_code) + ")";
}

// Code 7 with the reason "done" gives "closed locally: done (code 7)"; an empty reason leaves out
// the colon as well.
std::string localCloseText(std::uint64_t code, const std::string& reason) {
    return (reason.empty() ? std::string("closed locally") : "closed locally: " + reason) + " (code " +
           std::to_string(code) + ")";
}

// The library and the TLS session hold raw pointers to this object, so it must stay where it was
// made. The host's tables, the timer and posted handlers hold shared references that keep it
// alive; vanish takes it out of the host's tables.
class Ngtcp2Connection final : public ConnectionCore {
public:
    enum class Role { Client, Server };

    Ngtcp2Connection(std::shared_ptr<ConnectionHost> host, const Strand& strand, const TlsContext& tls,
                     const TransportSettings& settings, Role role)
        : host_(std::move(host)), strand_(strand), tls_(tls), settings_(settings), role_(role), timer_(strand) {
        // The crypto helpers are given only the TLS session and find the ngtcp2 connection through
        // this reference, whose address must therefore last as long as the session.
        reference_.get_conn = &Ngtcp2Connection::connectionOf;
        reference_.user_data = this;
    }

    // Handlers still queued hold references, so this may run well after vanish. Either pointer is
    // null when the start failed early.
    ~Ngtcp2Connection() override {
        if (conn_) ngtcp2_conn_del(conn_);
        if (session_) gnutls_deinit(session_);
    }

    // Makes the library connection, attaches the TLS session, routes the source id and sends the
    // first flight, in that order: the first write already needs the session, and the server's
    // answer is addressed to the source id.
    Expected<void> startClient(const PeerId& expected, const SocketAddress& local, const SocketAddress& remote) {
        expected_ = expected;
        local_ = local;
        remote_ = remote;
        // A client makes up the first destination id at random; the server's own id takes its
        // place once the server has answered.
        const ngtcp2_cid destination = randomConnectionId();
        const ngtcp2_cid source = randomConnectionId();
        ngtcp2_settings settings = baseSettings();
        settings.handshake_timeout = UINT64_MAX;  // the dial's deadline ends the attempt
        ngtcp2_transport_params params = baseParams();
        const ngtcp2_path path = pathOf(local_, remote_);
        const ngtcp2_callbacks callbacks = callbacksFor(Role::Client);
        if (const int rc = ngtcp2_conn_client_new(&conn_, &destination, &source, &path, NGTCP2_PROTO_VER_V1,
                                                  &callbacks, &settings, &params, nullptr, this);
            rc != 0)
            return unexpected(std::string("a connection: ") + ngtcp2_strerror(rc));
        if (auto session = startSession(); !session) return session;
        route(keyOf(source));
        flush();
        // A flush that ended the connection outright has left its reason behind. If it still got a
        // close packet out, the phase is Closing, this returns success, and onHandshake reports
        // the failure at once.
        if (phase_ == Phase::Gone) return unexpected(closeReason().value_or("the connection failed"));
        return {};
    }

    bool startServer(const ngtcp2_pkt_hd& header, const SocketAddress& local, const SocketAddress& remote) {
        local_ = local;
        remote_ = remote;
        const ngtcp2_cid source = randomConnectionId();
        ngtcp2_settings settings = baseSettings();
        settings.handshake_timeout =
            static_cast<ngtcp2_duration>(duration_cast<nanoseconds>(settings_.serverHandshakeTimeout).count());
        ngtcp2_transport_params params = baseParams();
        // The client compares this transport parameter with the destination id it first sent and
        // breaks off on a mismatch, so it has to come from the header of its packet.
        params.original_dcid = header.dcid;
        // The reset token belongs to the source id chosen above. onNewConnectionId makes the
        // tokens of later ids in the same way.
        params.stateless_reset_token_present = 1;
        const auto secret = host_->resetSecret();
        if (ngtcp2_crypto_generate_stateless_reset_token(params.stateless_reset_token, secret.data(), secret.size(),
                                                         &source) != 0)
            return false;
        const ngtcp2_path path = pathOf(local_, remote_);
        const ngtcp2_callbacks callbacks = callbacksFor(Role::Server);
        if (ngtcp2_conn_server_new(&conn_, &header.scid, &source, &path, header.version, &callbacks, &settings,
                                   &params, nullptr, this) != 0)
            return false;
        if (!startSession()) return false;
        route(keyOf(source));
        // Until the client has seen the server's id it keeps addressing packets to the one it made
        // up. Without this route the rest of its first flight would look like further new
        // connections.
        route(keyOf(header.dcid));
        return true;
    }

    // Any thread.

    const PeerId& remoteId() const override { return peer_; }
    IpSocketAddress remoteAddress() const override { return remote_.ip(); }

    std::optional<std::string> closeReason() const override {
        const std::lock_guard lock(reasonMutex_);
        return closeReason_;
    }

    ConnectionStats stats() const override {
        // The two figures are loaded one after the other and may stem from slightly different
        // moments.
        return {waitingToBeRead_.load(std::memory_order_relaxed), notYetAcknowledged_.load(std::memory_order_relaxed)};
    }

    void recordLocalClose(std::uint64_t code, const std::string& reason) override {
        // Lets a caller on another thread fix the reason before its close reaches the strand. As
        // the first reason is kept, a close by the peer in between can't replace it.
        recordCloseReason(localCloseText(code, reason));
    }

    // The strand, from here on.

    void receive(std::span<const std::uint8_t> packet, const SocketAddress& local,
                 const SocketAddress& remote) override {
        if (phase_ == Phase::Closing) {
            // The peer has not heard yet: say it again, a few times at most.
            if (closeReplies_ < MAX_CLOSE_REPLIES) {
                ++closeReplies_;
                // The stored packet goes out again as it is; the library isn't asked for another.
                sendRaw(closePacket_, closeFrom_, closeTo_);
            }
            return;
        }
        if (phase_ != Phase::Handshaking && phase_ != Phase::Open) return;
        // The path names the addresses of this very packet, not local_ and remote_, so the library
        // can notice a peer whose address has changed. Copies are needed because its path takes
        // mutable pointers.
        SocketAddress to = local;
        SocketAddress from = remote;
        const ngtcp2_path path = pathOf(to, from);
        const ngtcp2_pkt_info info{};
        const int rc = ngtcp2_conn_read_pkt(conn_, &path, &info, packet.data(), packet.size(), timestamp());
        if (rc == 0) {
            // Until this is set, readFailed lets a server connection go without an answer on
            // errors it has no special case for.
            anyPacketAccepted_ = true;
            return;
        }
        readFailed(rc);
    }

    void afterReceiving() override {
        // Any packet may have granted more window; a stream still blocked finds out on its next write.
        for (auto& [id, stream] : streams_) stream->flowBlocked = false;
        // settle comes first, so that credit it returns and streams it opens can go out in the
        // packets flush writes next.
        settle();
        flush();
    }

    void onHandshake(std::function<void(Expected<void>)> observer) override {
        if (isLive()) {
            // One observer is held, and tellHandshake calls it once; setting another replaces it.
            observer_ = std::move(observer);
        } else {
            observer(unexpected(reasonText()));  // it ended before anyone asked
        }
    }

    void close(std::uint64_t code, std::string reason) override {
        if (!isLive()) return;
        // Recorded before the close is sent, because closeWith runs endEverything, which hands the
        // recorded reason to the waiting tasks and would fill in a general text if there were
        // none.
        recordCloseReason(localCloseText(code, reason));
        closeWithApplicationError(code, reason);
    }

    // Differs from close in that it doesn't linger: the endpoint closes its sockets right after,
    // so no late packet could be answered. The close goes out once and vanish ends the connection
    // on the spot. In a closing or draining connection only vanish still has work to do.
    void shutDown() override {
        recordCloseReason("the endpoint was shut down");
        if (isLive()) closeWithApplicationError(0, SHUTDOWN_REASON);
        vanish();
    }

    void openStream(Completion<Expected<std::shared_ptr<StreamState>>> done) override {
        if (phase_ != Phase::Open) {
            done(unexpected(reasonText()));
            return;
        }
        // Each caller goes through the queue, even when a stream is free, so streams are given out
        // in the order they were asked for. At the peer's stream limit the caller simply stays
        // queued.
        openers_.push_back(std::move(done));
        serviceOpeners();
        scheduleFlush();
    }

    void acceptStream(Completion<Expected<std::shared_ptr<StreamState>>> done) override {
        if (phase_ != Phase::Open) {
            done(unexpected(reasonText()));
            return;
        }
        acceptors_.push_back(std::move(done));
        serviceAcceptors();
    }

    // bytes is only a span, and a write larger than the free send buffer waits with its rest, so
    // the caller's memory must stay valid until done is called. done then means that the stream
    // has taken all the bytes, not that the peer has them; waitUntilReceived tells that.
    void write(const std::shared_ptr<StreamState>& stream, std::span<const std::uint8_t> bytes,
               Completion<Expected<void>> done) override {
        if (auto problem = sendProblem(*stream)) {
            done(unexpected(std::move(*problem)));
            return;
        }
        if (bytes.empty()) {
            done({});
            return;
        }
        stream->writer = StreamState::Write{bytes, std::move(done)};
        serviceWriter(*stream);
    }

    // Completes at once; flush later sends the end with the last bytes or alone. sendProblem
    // refuses this while a write is waiting and refuses writes afterwards, so the stream's total
    // in written is final from here on.
    void finish(const std::shared_ptr<StreamState>& stream, Completion<Expected<void>> done) override {
        if (auto problem = sendProblem(*stream)) {
            done(unexpected(std::move(*problem)));
            return;
        }
        stream->finishing = true;
        scheduleFlush();
        done({});
    }

    void waitUntilReceived(const std::shared_ptr<StreamState>& stream, Completion<Expected<void>> done) override {
        // Success is tested before failure: a stream received in full says so even if the
        // connection has ended since.
        if (stream->allReceived()) {
            done({});
        } else if (stream->sendFailure) {
            done(unexpected(*stream->sendFailure));
        } else if (!stream->finishing) {
            done(unexpected(std::string("the stream isn't finished")));
        } else if (stream->receivedWaiter) {
            done(unexpected(std::string("another task already waits on this stream")));
        } else {
            stream->receivedWaiter = std::move(done);
        }
    }

    // An exact read completes when the buffer is full, or fails. Otherwise the first bytes to
    // arrive complete it, and a result of 0 for a non-empty buffer means that the peer finished
    // the stream.
    void read(const std::shared_ptr<StreamState>& stream, std::span<std::uint8_t> buffer, bool exact,
              Completion<Expected<std::size_t>> done) override {
        if (stream->reader) {
            const Expected<std::size_t> refused(unexpected(std::string("another read is waiting on this stream")));
            done(refused);
            return;
        }
        stream->reader = StreamState::Read{buffer, 0, exact, std::move(done)};
        serviceReader(*stream);
    }

    void dropSendHalf(const std::shared_ptr<StreamState>& stream) override {
        stream->sendHalfDropped = true;
        // Giving up an unfinished stream resets it, so the peer can't take a part for the whole.
        // After finish nothing is reset, and the remaining bytes and the end are still delivered.
        if (!stream->finishing && !stream->sendFailure && isLive() && !stream->closedByTransport) {
            ngtcp2_conn_shutdown_stream_write(conn_, stream->id, 0);
            stream->sendFailure = "the stream was reset";
            scheduleFlush();
        }
    }

    void dropReceiveHalf(const std::shared_ptr<StreamState>& stream) override {
        stream->receiveHalfDropped = true;
        // The peer is asked to stop only if something is still to come or unread. A stream read to
        // its end, or one that already failed, has nothing left to stop.
        const bool unread = !(stream->finArrived && stream->arrived.empty()) && !stream->receiveFailure;
        if (unread && isLive() && !stream->closedByTransport) {
            ngtcp2_conn_shutdown_stream_read(conn_, stream->id, 0);
            scheduleFlush();
        }
        discardArrived(*stream);
    }

private:
    // Phases only move forward. Handshaking becomes Open; a close sent by this side leads to
    // Closing, one from the peer to Draining, and both pass to Gone when the closing period is
    // over. Time-outs, dropped connections and shutDown go to Gone directly or right after the
    // close packet.
    enum class Phase { Handshaking, Open, Closing, Draining, Gone };

    static Ngtcp2Connection& self(void* userData) { return *static_cast<Ngtcp2Connection*>(userData); }

    static ngtcp2_conn* connectionOf(ngtcp2_crypto_conn_ref* reference) {
        return static_cast<Ngtcp2Connection*>(reference->user_data)->conn_;
    }

    std::shared_ptr<Ngtcp2Connection> shared() {
        return std::static_pointer_cast<Ngtcp2Connection>(shared_from_this());
    }

    // Guards the calls that write or grant through the library. Once a close was sent or received,
    // only the stored close packet may still go out.
    bool isLive() const { return phase_ == Phase::Handshaking || phase_ == Phase::Open; }

    std::string reasonText() const { return closeReason().value_or("the connection is closed"); }

    void recordCloseReason(std::string text) {
        const std::lock_guard lock(reasonMutex_);
        // The first reason wins, so the general text from endEverything, or a later step of the
        // same ending, doesn't cover the cause.
        if (!closeReason_) closeReason_ = std::move(text);
    }

    // Set-up.

    static ngtcp2_path pathOf(SocketAddress& local, SocketAddress& remote) {
        // The library's path only borrows the two addresses: both arguments must outlive the path
        // and each call that uses it.
        ngtcp2_path path{};
        path.local.addr = local.data();
        path.local.addrlen = local.length;
        path.remote.addr = remote.data();
        path.remote.addrlen = remote.length;
        return path;
    }

    ngtcp2_settings baseSettings() const {
        ngtcp2_settings settings;
        ngtcp2_settings_default(&settings);
        settings.initial_ts = timestamp();
        settings.cc_algo = NGTCP2_CC_ALGO_CUBIC;
        return settings;
    }

    ngtcp2_transport_params baseParams() const {
        ngtcp2_transport_params params;
        ngtcp2_transport_params_default(&params);
        // What the peer may use at first: the same window for streams opened by either side, and
        // no unidirectional streams. As bytes are read or discarded and streams end, the grants
        // are extended by as much, so these values bound what can be outstanding.
        params.initial_max_stream_data_bidi_local = settings_.streamWindow;
        params.initial_max_stream_data_bidi_remote = settings_.streamWindow;
        params.initial_max_stream_data_uni = 0;
        params.initial_max_data = settings_.connectionWindow;
        params.initial_max_streams_bidi = settings_.maxStreams;
        params.initial_max_streams_uni = 0;
        params.max_idle_timeout =
            static_cast<ngtcp2_duration>(duration_cast<nanoseconds>(settings_.idleTimeout).count());
        return params;
    }

    static ngtcp2_callbacks callbacksFor(Role role) {
        ngtcp2_callbacks callbacks{};
        // The helpers of ngtcp2's crypto library do the TLS and packet protection, and only the
        // first step of the handshake depends on the role. The callbacks set after them belong to
        // this class and feed settle.
        if (role == Role::Client) {
            callbacks.client_initial = ngtcp2_crypto_client_initial_cb;
            callbacks.recv_retry = ngtcp2_crypto_recv_retry_cb;
        } else {
            callbacks.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
        }
        callbacks.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
        callbacks.encrypt = ngtcp2_crypto_encrypt_cb;
        callbacks.decrypt = ngtcp2_crypto_decrypt_cb;
        callbacks.hp_mask = ngtcp2_crypto_hp_mask_cb;
        callbacks.update_key = ngtcp2_crypto_update_key_cb;
        callbacks.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
        callbacks.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
        callbacks.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
        callbacks.version_negotiation = ngtcp2_crypto_version_negotiation_cb;

        callbacks.rand = randomBytes;
        callbacks.get_new_connection_id = onNewConnectionId;
        callbacks.remove_connection_id = onRemoveConnectionId;
        callbacks.handshake_completed = onHandshakeCompleted;
        callbacks.handshake_confirmed = onHandshakeConfirmed;
        callbacks.stream_open = onStreamOpen;
        callbacks.recv_stream_data = onStreamData;
        callbacks.acked_stream_data_offset = onStreamDataAcked;
        callbacks.stream_close = onStreamClose;
        callbacks.stream_reset = onStreamReset;
        callbacks.extend_max_stream_data = onStreamWindow;
        callbacks.extend_max_local_streams_bidi = onMoreStreams;
        callbacks.recv_stateless_reset = onStatelessReset;
        return callbacks;
    }

    Expected<void> startSession() {
        const bool client = role_ == Role::Client;
        const auto fail = [](const char* what, int code) {
            return Expected<void>(unexpected(std::string(what) + ": " + gnutls_strerror(code)));
        };
        // Without tickets there is no session resumption, which would skip the certificate that
        // verifyPeer has to see. QUIC does not use TLS's end-of-early-data message.
        if (const int rc = gnutls_init(&session_, (client ? GNUTLS_CLIENT : GNUTLS_SERVER) |
                                                      GNUTLS_NO_END_OF_EARLY_DATA | GNUTLS_NO_TICKETS);
            rc < 0) {
            // Keeps the destructor from releasing a session that was never made.
            session_ = nullptr;
            return fail("a TLS session", rc);
        }
        if (const int rc = gnutls_priority_set(session_, tls_.priority()); rc < 0) return fail("the TLS policy", rc);
        const int configured = client ? ngtcp2_crypto_gnutls_configure_client_session(session_)
                                      : ngtcp2_crypto_gnutls_configure_server_session(session_);
        if (configured != 0) return unexpected(std::string("a TLS session: the QUIC hooks refused"));
        // The QUIC hooks expect exactly this type behind the session pointer, and verifyPeer reads
        // it too, which is why the session gets the reference and not the connection itself.
        gnutls_session_set_ptr(session_, &reference_);
        if (const int rc = gnutls_credentials_set(session_, GNUTLS_CRD_CERTIFICATE, tls_.credentials()); rc < 0)
            return fail("the TLS credentials", rc);
        gnutls_session_set_verify_function(session_, &Ngtcp2Connection::verifyPeer);
        // A TLS client shows a certificate only when asked, and the server knows who connected
        // from nothing else.
        if (!client) gnutls_certificate_server_set_request(session_, GNUTLS_CERT_REQUIRE);
        // One protocol is offered and marked mandatory, so a handshake without a common one is
        // broken off. onHandshakeCompleted still checks what was agreed.
        gnutls_datum_t alpn{reinterpret_cast<unsigned char*>(const_cast<char*>(tls_.alpn().data())),
                            static_cast<unsigned>(tls_.alpn().size())};
        if (const int rc = gnutls_alpn_set_protocols(session_, &alpn, 1, GNUTLS_ALPN_MANDATORY); rc < 0)
            return fail("the ALPN", rc);
        ngtcp2_conn_set_tls_native_handle(conn_, session_);
        return {};
    }

    // Both sides check the other's key as soon as its certificate arrives: a client the key it dialled,
    // a server that there is an Ed25519 key at all (and it then knows who connected).
    static int verifyPeer(gnutls_session_t session) {
        auto* reference = static_cast<ngtcp2_crypto_conn_ref*>(gnutls_session_get_ptr(session));
        auto& connection = *static_cast<Ngtcp2Connection*>(reference->user_data);
        // A non-zero return makes GnuTLS break off the handshake. The library reports that as a
        // crypto error, and readFailed then gives refusal_ as the reason instead of a bare alert
        // number. expected_ is empty on a server, so there a readable key is enough; peer_ is set
        // only for a key that passed.
        auto key = peerKeyOf(session);
        if (!key) {
            connection.refusal_ = key.error();
            return GNUTLS_E_CERTIFICATE_ERROR;
        }
        if (connection.expected_ && !(*key == *connection.expected_)) {
            connection.refusal_ = "the device there isn't the one dialled: its key is " + key->text();
            return GNUTLS_E_CERTIFICATE_ERROR;
        }
        connection.peer_ = *key;
        connection.peerKnown_ = true;
        return 0;
    }

    void route(const ConnectionIdKey& id) {
        // Kept here as well, so that vanish can remove every id still routed. Each route holds a
        // reference to this connection, so one left behind would keep it alive.
        routedIds_.push_back(id);
        host_->routeConnectionId(id, shared());
    }

    // Callbacks. They only record: nothing here calls back into the library.

    static int onNewConnectionId(ngtcp2_conn*, ngtcp2_cid* id, std::uint8_t* token, std::size_t length,
                                 void* userData) {
        auto& connection = self(userData);
        id->datalen = length;
        // The reset token is computed from the endpoint's secret and the id, so it needn't be
        // stored.
        randombytes_buf(id->data, length);
        const auto secret = connection.host_->resetSecret();
        if (ngtcp2_crypto_generate_stateless_reset_token(token, secret.data(), secret.size(), id) != 0)
            return NGTCP2_ERR_CALLBACK_FAILURE;
        connection.route(keyOf(*id));
        return 0;
    }

    static int onRemoveConnectionId(ngtcp2_conn*, const ngtcp2_cid* id, void* userData) {
        auto& connection = self(userData);
        const ConnectionIdKey key = keyOf(*id);
        std::erase(connection.routedIds_, key);
        connection.host_->unrouteConnectionId(key);
        return 0;
    }

    static int onHandshakeCompleted(ngtcp2_conn*, void* userData) {
        auto& connection = self(userData);
        connection.handshakeCompleted_ = true;
        // A refusal from verifyPeer stands. If the peer sent no certificate there was no key to
        // check, which peerKnown_ reveals. The verdict is only noted here; settle closes or opens
        // the connection once the library has returned.
        if (!connection.refusal_) {
            if (!connection.peerKnown_)
                connection.refusal_ = "that device sent no certificate";
            else if (!negotiated(connection.session_, connection.tls_.alpn()))
                connection.refusal_ = "that device speaks another protocol";
        }
        return 0;
    }

    static int onHandshakeConfirmed(ngtcp2_conn*, void* userData) {
        // In TLS 1.3 a client completes its handshake before the server has judged the client's
        // certificate. Only the confirmation shows that the server completed too, so a dial waits
        // for it.
        auto& connection = self(userData);
        // A dial is decided here and now: a close that follows in the same batch of packets then
        // ends an established connection instead of failing the dial.
        if (connection.role_ == Role::Client && !connection.refusal_ && connection.phase_ == Phase::Handshaking) {
            connection.phase_ = Phase::Open;
            connection.tellHandshake({});
        }
        return 0;
    }

    static int onStreamOpen(ngtcp2_conn*, std::int64_t id, void* userData) {
        auto& connection = self(userData);
        if ((id & 0x2) != 0) return 0;  // unidirectional: none are allowed
        auto stream = std::make_shared<StreamState>(id);
        // Entered at once, so data carried by the same packet finds the stream. The copy in
        // incoming_ waits for serviceAcceptors.
        connection.streams_[id] = stream;
        connection.incoming_.push_back(std::move(stream));
        return 0;
    }

    static int onStreamData(ngtcp2_conn*, std::uint32_t flags, std::int64_t id, std::uint64_t, const std::uint8_t* data,
                            std::size_t length, void* userData, void*) {
        auto& connection = self(userData);
        const auto stream = connection.find(id);
        if (!stream || stream->receiveHalfDropped || stream->receiveFailure) {
            // These bytes used up connection credit all the same. If it weren't returned,
            // abandoned streams would shrink the shared window until the others stalled.
            connection.creditToReturn_ += length;  // nobody will read it
            return 0;
        }
        stream->arrived.append({data, length});
        connection.waitingToBeRead_.fetch_add(length, std::memory_order_relaxed);
        if ((flags & NGTCP2_STREAM_DATA_FLAG_FIN) != 0) stream->finArrived = true;
        connection.touch(stream);
        return 0;
    }

    static int onStreamDataAcked(ngtcp2_conn*, std::int64_t id, std::uint64_t offset, std::uint64_t length,
                                 void* userData, void*) {
        auto& connection = self(userData);
        const auto stream = connection.find(id);
        if (!stream) return 0;
        // unacked starts at offset acked, so only what lies beyond it is released: with acked at
        // 1000, a report of offset 1000 and length 500 drops 500 bytes and moves acked to 1500.
        // The room this makes lets settle go on with a waiting write.
        if (offset + length > stream->acked) {
            const std::uint64_t newly = offset + length - stream->acked;
            stream->unacked.drop(newly);
            stream->acked += newly;
            connection.notYetAcknowledged_.fetch_sub(newly, std::memory_order_relaxed);
        }
        // Only a frame that carried the end is reported without new bytes; an end sent with the last bytes
        // is acknowledged with them.
        if (stream->finSent && (length == 0 || (stream->finSentWithData && stream->acked >= stream->written)))
            stream->finAcked = true;
        connection.touch(stream);
        return 0;
    }

    static int onStreamClose(ngtcp2_conn*, std::uint32_t flags, std::int64_t id, std::uint64_t code, void* userData,
                             void*) {
        auto& connection = self(userData);
        const auto stream = connection.find(id);
        if (!stream) return 0;
        // The library forgets the id with this callback, so serviceReader and both drop methods
        // check the flag before they name the stream to it.
        stream->closedByTransport = true;
        // The library does not grant the peer a new stream for each of its own that ends: this side does.
        const bool openedByPeer = ((id & 0x1) == 0) == (connection.role_ == Role::Server);
        // Bit 0 of a stream id is 0 when the client opened the stream. For id 4 the left side is
        // true, so it is the peer's on a server and this side's own on a client. settle hands out
        // the grants.
        if (openedByPeer) ++connection.streamsToGrant_;
        const bool clean = (flags & NGTCP2_STREAM_CLOSE_FLAG_APP_ERROR_CODE_SET) == 0;
        // A close without an error code counts as proof that an end already sent has arrived, so a
        // task in waitUntilReceived succeeds.
        if (clean && stream->finSent) stream->finAcked = true;
        // Our own reset set its text already: an unfinished sending half closed here was stopped by the peer.
        if (!stream->allReceived() && !stream->sendFailure) stream->sendFailure = STOPPED_BY_PEER;
        if (!stream->finArrived && !stream->receiveFailure)
            stream->receiveFailure = "that device reset the stream (code " + std::to_string(code) + ")";
        // The transport no longer points into the sent bytes.
        connection.notYetAcknowledged_.fetch_sub(stream->unacked.size(), std::memory_order_relaxed);
        stream->unacked.clear();
        // Leaves the map before its waiting tasks are served: touched_ keeps the stream until
        // settle has woken them, and whoever holds it can still read what arrived.
        connection.streams_.erase(id);
        connection.touch(stream);
        return 0;
    }

    static int onStreamReset(ngtcp2_conn*, std::int64_t id, std::uint64_t, std::uint64_t code, void* userData, void*) {
        auto& connection = self(userData);
        const auto stream = connection.find(id);
        if (!stream) return 0;
        if (!stream->receiveFailure)
            stream->receiveFailure = "that device reset the stream (code " + std::to_string(code) + ")";
        connection.discardArrivedLater(*stream);
        connection.touch(stream);
        return 0;
    }

    static int onStreamWindow(ngtcp2_conn*, std::int64_t id, std::uint64_t, void* userData, void*) {
        auto& connection = self(userData);
        // The peer has widened this stream's window, so flush may offer its data again.
        if (const auto stream = connection.find(id)) stream->flowBlocked = false;
        return 0;
    }

    static int onMoreStreams(ngtcp2_conn*, std::uint64_t, void* userData) {
        // serviceOpeners calls the library, so it has to wait for settle.
        self(userData).streamsGranted_ = true;
        return 0;
    }

    static int onStatelessReset(ngtcp2_conn*, const ngtcp2_pkt_stateless_reset*, void* userData) {
        // The read then fails like an ordinary close by the peer; this flag lets readFailed tell
        // the two apart.
        self(userData).peerReset_ = true;
        return 0;
    }

    // After the library returned: act on what the callbacks recorded.

    std::shared_ptr<StreamState> find(std::int64_t id) const {
        const auto found = streams_.find(id);
        return found == streams_.end() ? nullptr : found->second;
    }

    // A stream may be listed twice: the service methods return at once when no task is waiting.
    void touch(const std::shared_ptr<StreamState>& stream) { touched_.push_back(stream); }

    void settle() {
        // Decides the handshake once. With a refusal the TLS handshake itself went through but
        // this side won't have the peer, so it closes with a transport error and keeps the real
        // reason for its own callers.
        if (handshakeCompleted_ && !handshakeSettled_ && isLive()) {
            handshakeSettled_ = true;
            if (refusal_) {
                ngtcp2_connection_close_error error;
                ngtcp2_connection_close_error_default(&error);
                ngtcp2_connection_close_error_set_transport_error(&error, NGTCP2_CONNECTION_REFUSED, nullptr, 0);
                recordCloseReason(*refusal_);
                closeWith(error);
                return;
            }
            // For a server, completion is already the confirmation, so it opens here; a client
            // opens in onHandshakeConfirmed.
            if (role_ == Role::Server) {
                phase_ = Phase::Open;
                host_->established(shared());
            }
        }
        if (streamsGranted_) {
            streamsGranted_ = false;
            serviceOpeners();
        }
        serviceAcceptors();
        std::vector<std::shared_ptr<StreamState>> touched;
        // Swapped out, so streams touched while these are served go to a fresh list and not into
        // the one being walked.
        touched.swap(touched_);
        for (const auto& stream : touched) {
            serviceReader(*stream);
            serviceWriter(*stream);
            serviceReceived(*stream);
        }
        // Three streams ended since the last time raise the limit by three, so the peer can keep
        // having up to maxStreams open at once.
        if (streamsToGrant_ != 0 && isLive()) {
            ngtcp2_conn_extend_max_streams_bidi(conn_, streamsToGrant_);
            scheduleFlush();
        }
        streamsToGrant_ = 0;
        // Credit noted inside callbacks, for bytes that no one will read, goes back to the
        // connection window.
        if (creditToReturn_ != 0 && isLive()) {
            ngtcp2_conn_extend_max_offset(conn_, creditToReturn_);
            scheduleFlush();
        }
        creditToReturn_ = 0;
        keepAliveWhileStreamsAreOpen();
    }

    // A request may take longer to answer than the idle time-out (a song file made on demand): while any
    // stream is open the connection sends a ping whenever it has been quiet for a third of that time, so
    // neither side lets it lapse. Without streams it goes quiet and ends as before.
    void keepAliveWhileStreamsAreOpen() {
        const bool wanted = phase_ == Phase::Open && !streams_.empty();
        // The library is told only when the answer changes, though settle asks every time.
        if (wanted == keepingAlive_) return;
        keepingAlive_ = wanted;
        // An idle time-out of 30 seconds, for instance, gives a ping after 10 quiet ones, leaving
        // time for a lost ping to be made good.
        const auto interval = duration_cast<nanoseconds>(settings_.idleTimeout / 3).count();
        ngtcp2_conn_set_keep_alive_timeout(conn_, wanted ? static_cast<ngtcp2_duration>(interval) : 0);
        // The new setting can bring the library's expiry forward, so the timer has to be checked
        // again.
        armTimer();
    }

    void serviceOpeners() {
        while (!openers_.empty() && phase_ == Phase::Open) {
            std::int64_t id = -1;
            const int rc = ngtcp2_conn_open_bidi_stream(conn_, &id, nullptr);
            // The caller is still at the head of the queue here and keeps its place. settle tries
            // again once onMoreStreams has noted a higher limit.
            if (rc == NGTCP2_ERR_STREAM_ID_BLOCKED) return;  // until the peer allows more
            auto done = std::move(openers_.front());
            openers_.pop_front();
            if (rc != 0) {
                done(unexpected(std::string("a stream: ") + ngtcp2_strerror(rc)));
                continue;
            }
            auto stream = std::make_shared<StreamState>(id);
            streams_[id] = stream;
            done(std::move(stream));
        }
    }

    void serviceAcceptors() {
        while (!incoming_.empty() && !acceptors_.empty()) {
            auto done = std::move(acceptors_.front());
            acceptors_.pop_front();
            auto stream = std::move(incoming_.front());
            incoming_.pop_front();
            done(std::move(stream));
        }
    }

    std::optional<std::string> sendProblem(const StreamState& stream) const {
        // The stream's own failure comes before the connection's, so the caller hears what
        // happened to this stream.
        if (stream.sendFailure) return stream.sendFailure;
        if (!isLive()) return reasonText();
        if (stream.finishing) return std::string("the stream is already finished");
        if (stream.writer) return std::string("another write is waiting on this stream");
        return std::nullopt;
    }

    void serviceWriter(StreamState& stream) {
        if (!stream.writer) return;
        auto& writer = *stream.writer;
        if (stream.sendFailure) {
            // The completion is moved out and the slot emptied before the call, so code run by
            // done can start the next write. serviceReader does the same for reads.
            auto done = std::move(writer.done);
            stream.writer.reset();
            done(unexpected(*stream.sendFailure));
            return;
        }
        // Bytes count against the send buffer until they are acknowledged, not just until they are
        // sent. With a sendBuffer of 100, 70 held and 50 to write, 30 are taken now; the other 20
        // wait until an acknowledgement makes room and settle calls this again.
        const std::size_t held = stream.unacked.size();
        const std::size_t room = settings_.sendBuffer > held ? settings_.sendBuffer - held : 0;
        const std::size_t count = std::min(room, writer.rest.size());
        if (count != 0) {
            stream.unacked.append(writer.rest.first(count));
            stream.written += count;
            notYetAcknowledged_.fetch_add(count, std::memory_order_relaxed);
            writer.rest = writer.rest.subspan(count);
            scheduleFlush();
        }
        if (writer.rest.empty()) {
            auto done = std::move(writer.done);
            stream.writer.reset();
            done({});
        }
    }

    void serviceReceived(StreamState& stream) {
        if (!stream.receivedWaiter) return;
        if (stream.allReceived()) {
            std::exchange(stream.receivedWaiter, {})({});
        } else if (stream.sendFailure) {
            std::exchange(stream.receivedWaiter, {})(unexpected(*stream.sendFailure));
        }
    }

    void serviceReader(StreamState& stream) {
        if (!stream.reader) return;
        auto& reader = *stream.reader;
        // An exact read may need several calls, so each goes on behind what earlier ones filled
        // in.
        const std::size_t taken = stream.arrived.take(reader.buffer.subspan(reader.filled));
        if (taken != 0) {
            reader.filled += taken;
            waitingToBeRead_.fetch_sub(taken, std::memory_order_relaxed);
            // Credit goes back as the reader consumes, so a slow reader holds the sender to the window.
            if (isLive()) {
                // A byte counts against both the stream's window and the connection's, so both are
                // extended. Once the transport has closed the stream, only the connection's is
                // left.
                if (!stream.closedByTransport) ngtcp2_conn_extend_max_stream_offset(conn_, stream.id, taken);
                ngtcp2_conn_extend_max_offset(conn_, taken);
                scheduleFlush();
            }
        }
        const bool full = reader.filled == reader.buffer.size();
        const bool ended = stream.finArrived && stream.arrived.empty();
        // Bytes that arrived are handed out before a failure is reported. An exact read fails if
        // the stream ends or breaks before the buffer is full. Any other read waits only while it
        // has nothing, and at the end of the stream it completes with 0.
        Expected<std::size_t> outcome = reader.filled;
        if (reader.exact) {
            if (full) {
            } else if (ended) {
                outcome = unexpected(finishedEarlyText(reader.filled));
            } else if (stream.receiveFailure) {
                outcome = unexpected(*stream.receiveFailure);
            } else {
                return;
            }
        } else if (reader.filled == 0 && !reader.buffer.empty() && !ended) {
            if (!stream.receiveFailure) return;
            outcome = unexpected(*stream.receiveFailure);
        }
        auto done = std::move(reader.done);
        stream.reader.reset();
        done(std::move(outcome));
    }

    void discardArrived(StreamState& stream) {
        const std::size_t unread = stream.arrived.size();
        if (unread == 0) return;
        stream.arrived.clear();
        waitingToBeRead_.fetch_sub(unread, std::memory_order_relaxed);
        if (isLive()) {
            // Only the connection's credit goes back. The stream's own window stays as it is,
            // since no one wants more of this stream.
            ngtcp2_conn_extend_max_offset(conn_, unread);
            scheduleFlush();
        }
    }

    // The same, from inside a callback: the credit goes back once the library has returned.
    void discardArrivedLater(StreamState& stream) {
        const std::size_t unread = stream.arrived.size();
        stream.arrived.clear();
        waitingToBeRead_.fetch_sub(unread, std::memory_order_relaxed);
        creditToReturn_ += unread;
    }

    // Sending.

    void scheduleFlush() {
        // Any number of writes before the posted flush runs share that one flush, which can pack
        // their data into the same packets.
        if (flushScheduled_) return;
        flushScheduled_ = true;
        asio::post(strand_, [connection = shared()] { connection->flush(); });
    }

    struct Run {  // packets of one size to one address, sent with one call
        std::size_t start = 0;
        std::size_t end = 0;
        std::size_t segment = 0;
        bool closed = false;  // its last packet was shorter: nothing more can join
        SocketAddress from;
        SocketAddress to;
    };

    void flush() {
        flushScheduled_ = false;
        // While a run waits for the socket, nothing new is written. resumeSending calls flush
        // again when the run is out.
        if (!isLive() || waitingForSocket_) return;
        const ngtcp2_tstamp now = timestamp();
        const std::size_t size = ngtcp2_conn_get_path_max_tx_udp_payload_size(conn_);
        const std::size_t quantum = ngtcp2_conn_get_send_quantum(conn_);
        // The library suggests how many bytes to send in one burst: 15000 bytes at 1200 per packet
        // make 12 packets. At least one is tried even when the quantum is smaller than a packet.
        const std::size_t maxPackets = std::clamp<std::size_t>(quantum / size, 1, MAX_PACKETS_PER_TURN);
        // The packets of a turn lie one behind the other, run after run, so this is the most they
        // can need. Sizing it now also keeps the buffer from moving while it is being filled.
        if (buffer_.size() < maxPackets * size) buffer_.resize(maxPackets * size);

        std::vector<std::shared_ptr<StreamState>> candidates;
        for (const auto& [id, stream] : streams_)
            if (stream->hasSomethingToSend()) candidates.push_back(stream);
        // Each flush with candidates starts one stream further on: with three of them and turn_ at
        // 4, the second goes first. Otherwise a small congestion window could go to the lowest
        // stream id every time.
        if (!candidates.empty()) std::rotate(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(turn_++ % candidates.size()), candidates.end());
        std::size_t next = 0;

        Run run;
        std::size_t packets = 0;
        ngtcp2_path_storage storage;
        ngtcp2_path_storage_zero(&storage);
        ngtcp2_pkt_info info{};
        while (packets < maxPackets) {
            std::shared_ptr<StreamState> stream;
            while (!candidates.empty()) {
                // next may have run past the end after a step or a removal, so it wraps. Each
                // candidate is asked again, because an earlier round may have sent its last data
                // or found it blocked.
                next %= candidates.size();
                if (candidates[next]->hasSomethingToSend()) {
                    stream = candidates[next];
                    break;
                }
                candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(next));
            }
            ngtcp2_vec pieces[MAX_PIECES];
            std::size_t pieceCount = 0;
            // Lets the library leave a packet open after one stream's data so that the next stream
            // can fill it. When no stream has more, the call with stream id -1 completes the
            // packet with whatever else is due.
            std::uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_MORE;
            std::uint64_t offered = 0;
            if (stream) {
                std::span<const std::uint8_t> spans[MAX_PIECES];
                // unacked begins at the first unacknowledged byte, so unsent data starts sent
                // minus acked bytes in: with acked at 1000 and sent at 1600, at 600.
                pieceCount = stream->unacked.pieces(stream->sent - stream->acked, spans);
                for (std::size_t i = 0; i < pieceCount; ++i) {
                    pieces[i].base = const_cast<std::uint8_t*>(spans[i].data());
                    pieces[i].len = spans[i].size();
                    offered += spans[i].size();
                }
                // The end may be flagged only when this offer reaches the stream's last byte. If
                // the pieces don't cover the rest, a later call carries it.
                if (stream->finishing && stream->sent + offered == stream->written) flags |= NGTCP2_WRITE_STREAM_FLAG_FIN;
            }
            // run.end moves only when a packet is complete, so after WRITE_MORE the next call gets
            // the same place and goes on with the packet begun there.
            std::uint8_t* destination = buffer_.data() + run.end;
            ngtcp2_ssize taken = -1;
            const ngtcp2_ssize written =
                ngtcp2_conn_writev_stream(conn_, &storage.path, &info, destination, size, &taken, flags,
                                          stream ? stream->id : -1, pieces, pieceCount, now);
            if (written < 0) {
                if (written == NGTCP2_ERR_WRITE_MORE) {
                    // The data already sits in the open packet, so it is counted now; otherwise
                    // the next offer would repeat it.
                    account(*stream, taken, flags);
                    ++next;
                    continue;
                }
                if (written == NGTCP2_ERR_STREAM_DATA_BLOCKED) {
                    // The loop goes round without counting a packet and relies on
                    // hasSomethingToSend passing over a stream marked like this. The mark is
                    // lifted when a window update or a new batch of packets arrives.
                    stream->flowBlocked = true;
                    continue;
                }
                if (written == NGTCP2_ERR_STREAM_SHUT_WR || written == NGTCP2_ERR_STREAM_NOT_FOUND) {
                    if (!stream->sendFailure) stream->sendFailure = STOPPED_BY_PEER;
                    touch(stream);
                    continue;
                }
                // The library counts the packets built so far as sent, so they go out before the
                // connection ends.
                sendRun(run);
                failWith(static_cast<int>(written));
                return;
            }
            if (stream && taken >= 0) account(*stream, taken, flags);
            if (stream) ++next;
            if (written == 0) break;  // nothing more now: congestion, pacing, or nothing to say

            const auto from = SocketAddress::of(storage.path.local.addr, storage.path.local.addrlen);
            const auto to = SocketAddress::of(storage.path.remote.addr, storage.path.remote.addrlen);
            if (!from || !to) break;
            const auto length = static_cast<std::size_t>(written);
            // A run becomes one segmented send, so its packets share both addresses and one size,
            // and only the last may be shorter. Lengths of 1200, 1200, 700 and 1200 make a run of
            // three and start a second one.
            const bool joins = run.end > run.start && !run.closed && length <= run.segment &&
                               sameAddress(run.from, *from) && sameAddress(run.to, *to) &&
                               run.end - run.start + length <= UdpSocket::MAX_SEND_BYTES;
            if (!joins) {
                if (run.end > run.start && !sendRun(run)) break;
                run = Run{run.end, run.end, length, false, *from, *to};
            }
            run.end += length;
            if (length < run.segment) run.closed = true;
            ++packets;
        }
        sendRun(run);
        if (waitingForSocket_) return;
        // Pacing starts once the handshake is done: before the first RTT sample it would hold the
        // handshake's own flights back for tens of milliseconds.
        if (ngtcp2_conn_get_handshake_completed(conn_)) ngtcp2_conn_update_pkt_tx_time(conn_, now);
        armTimer();
        // A full turn may have stopped with data left, so another is posted behind the work
        // already waiting on the strand.
        if (packets == maxPackets) scheduleFlush();
        // Writing can uncover streams the peer has stopped; their waiting tasks are told here.
        settle();
    }

    void account(StreamState& stream, ngtcp2_ssize taken, std::uint32_t flags) {
        if (taken < 0) return;
        stream.sent += static_cast<std::uint64_t>(taken);
        // The library may take less than it was offered, and then it didn't send the end either:
        // with 500 bytes offered and 300 taken, sent stays below written and a later packet
        // carries the end.
        if ((flags & NGTCP2_WRITE_STREAM_FLAG_FIN) != 0 && stream.sent == stream.written) {
            stream.finSent = true;
            // onStreamDataAcked needs to know this: an end sent with data is acknowledged along
            // with the last bytes, one sent alone by a report of length 0.
            stream.finSentWithData = taken > 0;
        }
    }

    // False when the socket is full: the run waits for it, and so does everything after.
    bool sendRun(Run& run) {
        if (run.end <= run.start) return true;
        const std::span<const std::uint8_t> bytes(buffer_.data() + run.start, run.end - run.start);
        UdpSocket* socket = host_->socketFor(run.to.family());
        // Without a socket the packets count as lost on the way, and the transport deals with that
        // as with any loss.
        if (socket == nullptr) return true;
        const auto sent = socket->send(run.from, run.to, bytes, run.segment);
        if (sent == UdpSocket::Sent::WouldBlock) {
            waitingForSocket_ = true;
            // The waiting run gets memory of its own. Of heldRun_ only the addresses and the
            // segment size are used later, as its offsets refer to buffer_.
            held_.assign(bytes.begin(), bytes.end());
            heldRun_ = run;
            socket->whenWritable([connection = shared()](const asio::error_code& error) {
                connection->resumeSending(error);
            });
            run.start = run.end;
            return false;
        }
        run.start = run.end;  // sent, or lost to an error the transport recovers from
        return true;
    }

    void resumeSending(const asio::error_code& error) {
        waitingForSocket_ = false;
        // The held packets are given up here: the socket failed, or the connection ended while
        // they waited.
        if (error || !isLive()) return;
        if (UdpSocket* socket = host_->socketFor(heldRun_.to.family())) {
            if (socket->send(heldRun_.from, heldRun_.to, held_, heldRun_.segment) == UdpSocket::Sent::WouldBlock) {
                waitingForSocket_ = true;
                socket->whenWritable([connection = shared()](const asio::error_code& e) { connection->resumeSending(e); });
                return;
            }
        }
        // flush returned early all this time, so what has queued up since is written now.
        held_.clear();
        flush();
    }

    void sendRaw(std::span<const std::uint8_t> bytes, const SocketAddress& from, const SocketAddress& to) {
        if (bytes.empty()) return;
        // The result is ignored on purpose: while the connection is closing, the peer's next
        // packet brings the close out again.
        if (UdpSocket* socket = host_->socketFor(to.family())) (void)socket->send(from, to, bytes, bytes.size());
    }

    // Timers.

    // The expiry moves later with nearly every packet, and each re-arming costs a system call: a timer
    // already set for an earlier moment stays, and when it fires with nothing due it is set again.
    void armTimer() {
        const ngtcp2_tstamp expiry = ngtcp2_conn_get_expiry(conn_);
        if (expiry == timerAt_) return;
        // The library has nothing to wait for, so no timer runs.
        if (expiry == UINT64_MAX) {
            timerAt_ = expiry;
            timer_.cancel();
            return;
        }
        // With the timer set for 100 ms and the expiry moved to 130, the timer stays; onTimer
        // finds nothing due at 100 and sets it for 130. An expiry moved to 80 is set at once,
        // which cancels the older wait, and its handler ignores the error it then gets.
        if (timerAt_ != UINT64_MAX && timerAt_ < expiry) return;
        timerAt_ = expiry;
        timer_.expires_at(timePointOf(expiry));
        timer_.async_wait([connection = shared()](const asio::error_code& error) {
            if (!error) connection->onTimer();
        });
    }

    void onTimer() {
        // Cleared first, or armTimer would take the moment that just passed for a timer still
        // running and set none.
        timerAt_ = UINT64_MAX;
        // linger uses the same timer, so in these phases its firing means that the closing period
        // is over.
        if (phase_ == Phase::Closing || phase_ == Phase::Draining) {
            vanish();
            return;
        }
        if (!isLive()) return;
        const ngtcp2_tstamp now = timestamp();
        if (now < ngtcp2_conn_get_expiry(conn_)) {
            armTimer();
            return;
        }
        const int rc = ngtcp2_conn_handle_expiry(conn_, now);
        // Neither time-out sends a close: the connection ends here without a word to the peer.
        // Other errors go through failWith, which does tell it.
        if (rc == NGTCP2_ERR_IDLE_CLOSE) {
            recordCloseReason("the connection went quiet and timed out");
            vanish();
            return;
        }
        if (rc == NGTCP2_ERR_HANDSHAKE_TIMEOUT) {
            recordCloseReason("the handshake timed out");
            vanish();
            return;
        }
        if (rc != 0) {
            failWith(rc);
            return;
        }
        // Handling the expiry can declare packets lost or call for a probe. flush writes those and
        // then arms the timer for the next expiry.
        settle();
        flush();
    }

    // Ending.

    void readFailed(int rc) {
        // The peer has already ended the connection, so no close is sent back. The ids stay routed
        // through the lingering time, and receive ignores the packets that still arrive for them.
        if (rc == NGTCP2_ERR_DRAINING) {
            if (peerReset_) {
                recordCloseReason("that device reset the connection");
            } else {
                ngtcp2_connection_close_error error;
                ngtcp2_conn_get_connection_close_error(conn_, &error);
                recordCloseReason(closedByPeerText(error));
            }
            // The phase changes before endEverything runs, so a task that calls back in right away
            // finds the connection no longer live. closeWith and vanish keep the same order.
            phase_ = Phase::Draining;
            endEverything();
            linger();
            return;
        }
        // A refused handshake tells the peer its alert, even in answer to its very first packet.
        if (rc == NGTCP2_ERR_CRYPTO) {
            const std::uint8_t alert = ngtcp2_conn_get_tls_alert(conn_);
            // refusal_ is set when verifyPeer turned the peer away and says more than the alert.
            // Without it, the alert came from TLS itself.
            recordCloseReason(refusal_.value_or("the handshake failed (TLS alert " + std::to_string(alert) + ")"));
            ngtcp2_connection_close_error error;
            ngtcp2_connection_close_error_default(&error);
            ngtcp2_connection_close_error_set_transport_error_tls_alert(&error, alert, nullptr, 0);
            closeWith(error);
            return;
        }
        // A server that has not accepted a single packet yet ends without answering, so a stray
        // datagram that merely looks like a first packet gets no transport error in return.
        if (rc == NGTCP2_ERR_DROP_CONN || rc == NGTCP2_ERR_RETRY || (role_ == Role::Server && !anyPacketAccepted_)) {
            recordCloseReason("the connection was dropped");
            vanish();
            return;
        }
        failWith(rc);
    }

    // A failure of the library's own: tell the peer its transport error and end.
    void failWith(int rc) {
        ngtcp2_connection_close_error error;
        ngtcp2_connection_close_error_default(&error);
        ngtcp2_connection_close_error_set_transport_error_liberr(&error, rc, nullptr, 0);
        // Built after the call above, because that call translates the library's code into the
        // transport code shown here.
        recordCloseReason(std::string("the connection failed: ") + ngtcp2_strerror(rc) + " (transport error " +
                          hex(error.error_code) + ")");
        closeWith(error);
    }

    void closeWithApplicationError(std::uint64_t code, std::string_view reason) {
        ngtcp2_connection_close_error error;
        ngtcp2_connection_close_error_default(&error);
        // The peer gets at most the first 1024 bytes of the reason; the text recorded on this side
        // isn't shortened.
        ngtcp2_connection_close_error_set_application_error(
            &error, code, reinterpret_cast<const std::uint8_t*>(reason.data()), std::min<std::size_t>(reason.size(), 1024));
        closeWith(error);
    }

    // Sends the close and enters the closing period, in which the close answers whatever still arrives.
    void closeWith(const ngtcp2_connection_close_error& error) {
        // Only the first close counts. A later one finds the phase changed and leaves the stored
        // packet as it is.
        if (!isLive()) return;
        ngtcp2_path_storage storage;
        ngtcp2_path_storage_zero(&storage);
        ngtcp2_pkt_info info{};
        closePacket_.resize(std::max<std::size_t>(ngtcp2_conn_get_path_max_tx_udp_payload_size(conn_),
                                                  NGTCP2_MAX_UDP_PAYLOAD_SIZE));
        const ngtcp2_ssize written = ngtcp2_conn_write_connection_close(
            conn_, &storage.path, &info, closePacket_.data(), closePacket_.size(), &error, timestamp());
        // With no packet to send or repeat, a closing period would serve nothing, so the
        // connection ends at once.
        if (written <= 0) {
            closePacket_.clear();
            vanish();
            return;
        }
        closePacket_.resize(static_cast<std::size_t>(written));
        // The addresses are kept with the packet for the repeats in receive. The ones from the
        // start stand in if the library's can't be converted.
        closeFrom_ = SocketAddress::of(storage.path.local.addr, storage.path.local.addrlen).value_or(local_);
        closeTo_ = SocketAddress::of(storage.path.remote.addr, storage.path.remote.addrlen).value_or(remote_);
        sendRaw(closePacket_, closeFrom_, closeTo_);
        phase_ = Phase::Closing;
        endEverything();
        linger();
    }

    void linger() {
        // From here the timer no longer follows the library's expiry. Setting it anew cancels a
        // wait that was still running for one.
        timerAt_ = UINT64_MAX;
        timer_.expires_after(CLOSING_PERIOD);
        timer_.async_wait([connection = shared()](const asio::error_code& error) {
            if (!error) connection->onTimer();
        });
    }

    // Gone at once: nothing more is sent or taken in.
    void vanish() {
        // A repeated call does nothing. shutDown relies on that, since the close before it may
        // already have ended here.
        if (phase_ == Phase::Gone) return;
        phase_ = Phase::Gone;
        endEverything();
        timer_.cancel();
        for (const auto& id : routedIds_) host_->unrouteConnectionId(id);
        routedIds_.clear();
        // Comes last because the host gives up its references here. A caller that touches members
        // afterwards must hold a reference of its own.
        host_->forget(shared());
    }

    void tellHandshake(Expected<void> outcome) {
        if (!observer_) return;
        // Taken out before the call, so the observer hears one outcome even if it closes the
        // connection, which leads back here through endEverything.
        auto observer = std::move(observer_);
        observer_ = nullptr;
        observer(std::move(outcome));
    }

    // Every waiting task learns that the connection ended, and why.
    void endEverything() {
        // Has an effect only if no cause was recorded before.
        recordCloseReason("the connection is closed");
        const std::string text = reasonText();
        tellHandshake(unexpected(text));
        for (auto& [id, stream] : streams_) {
            // The failures are set before any task is served, and a stream that was received in
            // full keeps its success. serviceReader still hands out bytes that arrived earlier
            // before it reports the failure.
            if (!stream->allReceived() && !stream->sendFailure) stream->sendFailure = text;
            if (!stream->receiveFailure) stream->receiveFailure = text;
            touched_.push_back(stream);
        }
        std::vector<std::shared_ptr<StreamState>> touched;
        touched.swap(touched_);
        for (const auto& stream : touched) {
            serviceReader(*stream);
            serviceWriter(*stream);
            serviceReceived(*stream);
        }
        // Both queues are emptied before their completions run. A task that asks again from there
        // is refused by the phase check and joins no list being walked.
        for (auto& done : std::exchange(openers_, {})) done(unexpected(text));
        for (auto& done : std::exchange(acceptors_, {})) done(unexpected(text));
        incoming_.clear();
    }

    // Host and connection hold each other while the connection is routed; vanish breaks the
    // circle.
    std::shared_ptr<ConnectionHost> host_;
    Strand strand_;
    // Not owned: the context belongs to the endpoint core, which host_ keeps alive.
    const TlsContext& tls_;
    const TransportSettings settings_;
    const Role role_;

    ngtcp2_conn* conn_ = nullptr;
    gnutls_session_t session_ = nullptr;
    ngtcp2_crypto_conn_ref reference_{};
    SocketAddress local_;
    // Set once at the start. remoteAddress reports this one even if the peer's packets later come
    // from elsewhere.
    SocketAddress remote_;

    Phase phase_ = Phase::Handshaking;
    std::optional<PeerId> expected_;
    // Means something only once peerKnown_ is true.
    PeerId peer_;
    bool peerKnown_ = false;
    std::optional<std::string> refusal_;  // why this side refuses the handshake
    bool handshakeCompleted_ = false;
    bool handshakeSettled_ = false;
    bool anyPacketAccepted_ = false;
    bool peerReset_ = false;
    std::function<void(Expected<void>)> observer_;

    asio::steady_timer timer_;
    // The library expiry the timer is set for, or UINT64_MAX when it is set for none.
    ngtcp2_tstamp timerAt_ = UINT64_MAX;
    bool flushScheduled_ = false;
    bool keepingAlive_ = false;
    bool waitingForSocket_ = false;
    std::vector<std::uint8_t> buffer_;
    std::vector<std::uint8_t> held_;  // a run the socket had no room for
    Run heldRun_;
    std::uint64_t turn_ = 0;

    // The streams the library still knows. onStreamClose removes one while its user may still hold
    // it.
    std::map<std::int64_t, std::shared_ptr<StreamState>> streams_;
    // Streams with news for a waiting task, filled by callbacks and flush and emptied by settle or
    // endEverything.
    std::vector<std::shared_ptr<StreamState>> touched_;
    std::deque<std::shared_ptr<StreamState>> incoming_;  // opened by the peer, not accepted yet
    std::deque<Completion<Expected<std::shared_ptr<StreamState>>>> openers_;
    std::deque<Completion<Expected<std::shared_ptr<StreamState>>>> acceptors_;
    bool streamsGranted_ = false;
    std::size_t streamsToGrant_ = 0;  // streams of the peer that ended since the last grant
    std::uint64_t creditToReturn_ = 0;  // connection credit of bytes dropped unread
    std::vector<ConnectionIdKey> routedIds_;

    std::vector<std::uint8_t> closePacket_;
    SocketAddress closeFrom_;
    SocketAddress closeTo_;
    std::size_t closeReplies_ = 0;

    mutable std::mutex reasonMutex_;
    std::optional<std::string> closeReason_;
    // Changed on the strand and read by stats from any thread. Bytes are added when they arrive
    // and taken off when read or discarded.
    std::atomic<std::uint64_t> waitingToBeRead_{0};
    std::atomic<std::uint64_t> notYetAcknowledged_{0};
};

}  // namespace

Expected<std::shared_ptr<ConnectionCore>> connectTo(const std::shared_ptr<ConnectionHost>& host, const Strand& strand,
                                                    const TlsContext& tls, const TransportSettings& settings,
                                                    const PeerId& expected, const SocketAddress& local,
                                                    const SocketAddress& remote) {
    // Starting is a step of its own because routing needs shared_from_this, which a constructor
    // can't use.
    auto connection = std::make_shared<Ngtcp2Connection>(host, strand, tls, settings, Ngtcp2Connection::Role::Client);
    if (auto started = connection->startClient(expected, local, remote); !started)
        return unexpected(std::move(started).error());
    return std::shared_ptr<ConnectionCore>(std::move(connection));
}

std::shared_ptr<ConnectionCore> acceptFrom(const std::shared_ptr<ConnectionHost>& host, const Strand& strand,
                                           const TlsContext& tls, const TransportSettings& settings,
                                           std::span<const std::uint8_t> packet, const SocketAddress& local,
                                           const SocketAddress& remote) {
    ngtcp2_pkt_hd header{};
    // Succeeds only for a packet that can open a connection. The packet isn't used up by this:
    // dispatch passes it to receive next, where it is read in full.
    if (ngtcp2_accept(&header, packet.data(), packet.size()) != 0) return nullptr;
    auto connection = std::make_shared<Ngtcp2Connection>(host, strand, tls, settings, Ngtcp2Connection::Role::Server);
    if (!connection->startServer(header, local, remote)) return nullptr;  // nothing routed yet
    return connection;
}

std::optional<PacketIds> packetIds(std::span<const std::uint8_t> packet) {
    ngtcp2_version_cid ids{};
    // Any non-zero result drops the packet, including the one that calls for version negotiation,
    // so this endpoint doesn't answer unknown versions.
    if (ngtcp2_pkt_decode_version_cid(&ids, packet.data(), packet.size(), CONNECTION_ID_BYTES) != 0) return std::nullopt;
    if (ids.dcidlen > NGTCP2_MAX_CIDLEN) return std::nullopt;
    // drain passes on no empty datagram, so there is a first byte to read; its top bit marks a
    // long header.
    return PacketIds{keyOf(ids.dcid, ids.dcidlen), (packet[0] & 0x80) != 0};
}

}  // namespace harmolade::engine::quic
