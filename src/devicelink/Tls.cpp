/*
 * Drives a TLS 1.3 connection as a pure byte converter over two OpenSSL memory BIOs. Wire bytes
 * given to receive() go into one BIO, and whatever OpenSSL wants to transmit collects in the other
 * until takeWire() empties it, so the owner has to call takeWire() after start(), receive() and
 * send(). The pre-shared key travels with the SSL object in an ex-data slot, where the server or
 * client callback finds it during the handshake. TlsFilter and TlsServerLayer fit this session
 * into the link transport.
 */
#include "devicelink/Tls.h"

#include "platform/Settings.h"

#include <QTcpSocket>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace zevor::devicelink {

namespace tls {

TlsPsk defaultSyncPsk() {
    return TlsPsk{QByteArray(kDefaultIdentity), QByteArray::fromHex(kDefaultPskHex)};
}

// The two settings are judged separately: an unusable key leaves the default key in place while a
// valid identity still applies, and the other way round.
TlsPsk syncPsk(const SettingsStore& settings) {
    TlsPsk psk = defaultSyncPsk();
    if (auto hex = settings.text(QString::fromLatin1(kPskSetting))) {
        const QByteArray text = hex->trimmed().toLatin1();
        bool allHex = !text.isEmpty() && text.size() % 2 == 0;
        // fromHex() skips characters that are not hex, so the text is checked before the decoded
        // size counts. For example "zz" followed by 32 digits decodes to 16 bytes and would
        // otherwise pass.
        for (char c : text) allHex = allHex && std::isxdigit(static_cast<unsigned char>(c));
        const QByteArray key = QByteArray::fromHex(text);
        if (allHex && key.size() >= 16 && key.size() <= 64) psk.key = key;
    }
    if (auto id = settings.text(QString::fromLatin1(kIdentitySetting)); id && !id->isEmpty() && id->size() <= 128)
        psk.identity = id->toUtf8();
    return psk;
}

}  // namespace tls

namespace {

// TLS_AES_128_GCM_SHA256
constexpr unsigned char kCipherID[2] = {0x13, 0x01};
// One slot number for the whole process, reserved on first use. The constructor stores the TlsPsk
// pointer under it and both callbacks read it back, as OpenSSL passes them only the SSL.
int sessionIndex() {
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// Wraps the raw key in the SSL_SESSION form OpenSSL expects for an external PSK; key, cipher and
// version must all be set. The caller owns the result and passes that ownership on through the
// callback's `out`.
SSL_SESSION* pskSession(SSL* ssl, const TlsPsk& psk) {
    const SSL_CIPHER* cipher = SSL_CIPHER_find(ssl, kCipherID);
    if (!cipher) return nullptr;
    SSL_SESSION* session = SSL_SESSION_new();
    if (!session) return nullptr;
    if (!SSL_SESSION_set1_master_key(session, reinterpret_cast<const unsigned char*>(psk.key.constData()),
                                     size_t(psk.key.size())) ||
        !SSL_SESSION_set_cipher(session, cipher) || !SSL_SESSION_set_protocol_version(session, TLS1_3_VERSION)) {
        SSL_SESSION_free(session);
        return nullptr;
    }
    return session;
}

// Server side. Returning 0 aborts the handshake; returning 1 with a null `*out` continues without
// a PSK.
int findSession(SSL* ssl, const unsigned char* identity, size_t length, SSL_SESSION** out) {
    *out = nullptr;
    const auto* psk = static_cast<const TlsPsk*>(SSL_get_ex_data(ssl, sessionIndex()));
    if (!psk) return 0;
    const QByteArrayView given(reinterpret_cast<const char*>(identity), qsizetype(length));
    // An unknown identity is no PSK: without a certificate the handshake then fails.
    if (given != QByteArrayView(psk->identity)) return 1;
    *out = pskSession(ssl, *psk);
    return *out ? 1 : 0;
}

int useSession(SSL* ssl, const EVP_MD* md, const unsigned char** id, size_t* idLength, SSL_SESSION** out) {
    *out = nullptr;
    const auto* psk = static_cast<const TlsPsk*>(SSL_get_ex_data(ssl, sessionIndex()));
    if (!psk) return 0;
    SSL_SESSION* session = pskSession(ssl, *psk);
    if (!session) return 0;
    // `md` is set once a handshake digest has been chosen, as after a HelloRetryRequest. A PSK
    // tied to another digest cannot be offered then, so none is, and the handshake goes on.
    if (md && md != SSL_CIPHER_get_handshake_digest(SSL_SESSION_get0_cipher(session))) {
        SSL_SESSION_free(session);
        return 1;
    }
    *id = reinterpret_cast<const unsigned char*>(psk->identity.constData());
    *idLength = size_t(psk->identity.size());
    *out = session;
    return 1;
}

SSL_CTX* makeContext(TlsSession::Side side) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_method());
    if (!ctx) return nullptr;
    bool ok = SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION) && SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION) &&
              SSL_CTX_set_ciphersuites(ctx, "TLS_AES_128_GCM_SHA256") && SSL_CTX_set1_groups_list(ctx, "X25519");
    SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
    // In TLS 1.3 SSL_OP_NO_TICKET only switches to stateful tickets; the zero count is what stops
    // them from being sent.
    ok = ok && SSL_CTX_set_num_tickets(ctx, 0);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    if (side == TlsSession::Side::server) SSL_CTX_set_psk_find_session_callback(ctx, findSession);
    else SSL_CTX_set_psk_use_session_callback(ctx, useSession);
    if (!ok) {
        SSL_CTX_free(ctx);
        return nullptr;
    }
    return ctx;
}

// Reports the oldest queued error and empties the queue, because SSL_get_error() also consults it
// and a leftover entry would distort the next result.
QString lastError() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (!code) return QStringLiteral("errore TLS");
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromLatin1(text);
}

}  // namespace

TlsContext::TlsContext(bool server)
    : ctx_(makeContext(server ? TlsSession::Side::server : TlsSession::Side::client)), server_(server) {}

TlsContext::~TlsContext() {
    if (ctx_) SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

struct TlsSession::Impl {
    TlsPsk psk;
    std::shared_ptr<TlsContext> context;
    SSL* ssl = nullptr;
    BIO* in = nullptr;   // owned by ssl
    BIO* out = nullptr;  // owned by ssl
    // Runs before the members are destroyed, so the key and context outlive the SSL that refers to
    // them.
    ~Impl() {
        if (ssl) SSL_free(ssl);
    }
};

TlsSession::TlsSession(Side side, TlsPsk psk, std::shared_ptr<TlsContext> context) : d_(std::make_unique<Impl>()) {
    d_->psk = std::move(psk);
    // The PSK callback is installed per side, so a context made for the other side is replaced by
    // a private one.
    if (!context || context->server() != (side == Side::server)) context = std::make_shared<TlsContext>(side == Side::server);
    d_->context = std::move(context);
    if (d_->context->native()) d_->ssl = SSL_new(static_cast<SSL_CTX*>(d_->context->native()));
    if (d_->ssl) {
        d_->in = BIO_new(BIO_s_mem());
        d_->out = BIO_new(BIO_s_mem());
    }
    // Until SSL_set_bio() the BIOs belong to this code and are freed here. A null `out` makes
    // takeWire() return nothing.
    if (!d_->ssl || !d_->in || !d_->out) {
        if (d_->in) BIO_free(d_->in);
        if (d_->out) BIO_free(d_->out);
        d_->in = d_->out = nullptr;
        failed_ = true;
        error_ = lastError();
        return;
    }
    SSL_set_bio(d_->ssl, d_->in, d_->out);
    SSL_set_ex_data(d_->ssl, sessionIndex(), &d_->psk);
    if (side == Side::server) SSL_set_accept_state(d_->ssl);
    else SSL_set_connect_state(d_->ssl);
}

TlsSession::~TlsSession() = default;

// Keeps the reason of the first failure, and returns false so that callers can write `return
// fail()`.
bool TlsSession::fail() {
    if (!failed_) error_ = lastError();
    failed_ = true;
    return false;
}

void TlsSession::start() {
    if (!failed_ && !established_) handshake();
}

// True means "not broken", which includes a handshake still waiting for bytes; callers check
// established_ to tell the two apart.
bool TlsSession::handshake() {
    const int r = SSL_do_handshake(d_->ssl);
    if (r == 1) {
        established_ = true;
        unsigned char material[tls::kBindingBytes];
        if (SSL_export_keying_material(d_->ssl, material, sizeof material, tls::kExporterLabel,
                                       std::strlen(tls::kExporterLabel), nullptr, 0, 0) != 1)
            return fail();
        binding_ = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(material), sizeof material).toBase64());
        if (!waiting_.isEmpty()) {
            // established_ is already true here, otherwise send() would queue these bytes again.
            const QByteArray w = std::exchange(waiting_, {});
            send(w);
        }
        return true;
    }
    const int e = SSL_get_error(d_->ssl, r);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return true;
    return fail();
}

// Reads until OpenSSL wants more input, since one chunk of wire bytes can hold several records.
// Bytes decrypted before a close or an error stay in `plain` even though the result is false.
bool TlsSession::drain(QByteArray& plain) {
    char buffer[16384];
    for (;;) {
        const int n = SSL_read(d_->ssl, buffer, sizeof buffer);
        if (n > 0) {
            plain.append(buffer, n);
            continue;
        }
        const int e = SSL_get_error(d_->ssl, n);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return true;
        if (e == SSL_ERROR_ZERO_RETURN) {
            peerClosed_ = true;
            return false;
        }
        return fail();
    }
}

bool TlsSession::receive(QByteArrayView wire, QByteArray& plain) {
    if (failed_ || peerClosed_) return false;
    if (!wire.isEmpty() && BIO_write(d_->in, wire.data(), int(wire.size())) != int(wire.size())) return fail();
    if (!established_) {
        if (!handshake()) return false;
        // Once established, control falls through to drain(): the chunk that ended the handshake
        // may also carry application data.
        if (!established_) return true;
    }
    return drain(plain);
}

void TlsSession::send(QByteArrayView plain) {
    if (failed_ || plain.isEmpty()) return;
    if (!established_) {
        waiting_.append(plain.data(), plain.size());
        return;
    }
    qsizetype at = 0;
    while (at < plain.size()) {
        // SSL_write() takes an int length, so large data goes in pieces of at most 1 MiB; 2.5 MiB
        // takes three writes.
        const int chunk = int(std::min<qsizetype>(plain.size() - at, 1 << 20));
        const int n = SSL_write(d_->ssl, plain.data() + at, chunk);
        if (n <= 0) {
            fail();
            return;
        }
        at += n;
    }
}

// Does not look at failed_, so an alert written just before a failure can still be sent.
QByteArray TlsSession::takeWire() {
    QByteArray out;
    if (!d_->out) return out;
    const size_t pending = BIO_ctrl_pending(d_->out);
    if (pending == 0) return out;
    out.resize(qsizetype(pending));
    const int n = BIO_read(d_->out, out.data(), int(pending));
    out.resize(n > 0 ? n : 0);
    return out;
}

namespace {

class TlsFilter final : public StreamFilter {
public:
    TlsFilter(TlsSession::Side side, TlsPsk psk, std::shared_ptr<TlsContext> context)
        : session_(side, std::move(psk), std::move(context)) {}
    void start() override { session_.start(); }
    bool receive(QByteArrayView wire, QByteArray& plain) override { return session_.receive(wire, plain); }
    void send(QByteArrayView plain) override { session_.send(plain); }
    QByteArray takeWire() override { return session_.takeWire(); }
    std::optional<QString> binding() const override { return session_.binding(); }
    bool endedByPeer() const override { return session_.closedByPeer(); }

private:
    TlsSession session_;
};

}  // namespace

std::unique_ptr<StreamFilter> tlsFilter(TlsSession::Side side, TlsPsk psk, std::shared_ptr<TlsContext> context) {
    return std::make_unique<TlsFilter>(side, std::move(psk), std::move(context));
}

// The socket is an ordinary one; encryption comes from filter(), whose sessions share this layer's
// context.
QTcpSocket* TlsServerLayer::adopt(qintptr descriptor, QObject* parent) { return PlainByteLayer().adopt(descriptor, parent); }

std::unique_ptr<StreamFilter> TlsServerLayer::filter() { return tlsFilter(TlsSession::Side::server, psk_, context_); }

}  // namespace zevor::devicelink
