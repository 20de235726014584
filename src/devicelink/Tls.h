#pragma once
// TLS 1.3 over memory buffers for the links that encrypt (the sync between computers): one
// external pre-shared key, X25519, TLS_AES_128_GCM_SHA256, no certificates, no tickets. The key is
// a documented default kept in a setting, so TLS here hides the traffic (PIN and pairing key
// included) and proves nothing; the handshake's proofs bind themselves to the TLS connection with
// `binding()`, the exporter value both ends compute, so a relay that terminates TLS on both sides
// cannot authenticate.

#include "devicelink/LinkTransport.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>

namespace zevor {
class SettingsStore;
}

namespace zevor::devicelink {

struct TlsPsk {
    QByteArray identity;
    QByteArray key;  // raw bytes
};

namespace tls {
// The exporter label of the proofs' binding.
inline constexpr const char* kExporterLabel = "EXPORTER-KIVO-Zevor-sync";
inline constexpr int kBindingBytes = 32;
// Settings of the sync's key and identity; their defaults are the documented values.
inline constexpr const char* kPskSetting = "syncTlsPsk";
inline constexpr const char* kIdentitySetting = "syncTlsIdentity";
inline constexpr const char* kDefaultPskHex = "ac76314e3f2dcd43677dbc37837e3d2723097f0e0ba7aa275145477c2a81e355";
inline constexpr const char* kDefaultIdentity = "kivo-zevor-sync";
// The documented values.
TlsPsk defaultSyncPsk();
// The settings' values; a key that is not 16 to 64 bytes of hex, or an empty identity, gives the
// default.
TlsPsk syncPsk(const SettingsStore& settings);
}  // namespace tls

// The settings every connection of one side shares (made once: making them costs more than a
// connection).
class TlsContext {
public:
    explicit TlsContext(bool server);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;
    void* native() const { return ctx_; }  // SSL_CTX*
    bool server() const { return server_; }

private:
    void* ctx_;
    bool server_;
};

// One TLS connection's state machine. Nothing here touches a socket: wire bytes go in through
// receive() and come out of takeWire(); plain bytes sent before the handshake ends wait.
class TlsSession {
public:
    enum class Side { server, client };
    TlsSession(Side side, TlsPsk psk, std::shared_ptr<TlsContext> context = nullptr);
    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    // The client's first flight (ClientHello); nothing for a server.
    void start();
    // Wire bytes from the peer; decrypted bytes are appended to `plain`. False once the stream is
    // broken (a TLS alert, bytes that are not TLS, a failed handshake) or the peer closed it.
    bool receive(QByteArrayView wire, QByteArray& plain);
    void send(QByteArrayView plain);
    // Wire bytes to write now.
    QByteArray takeWire();
    bool established() const { return established_; }
    bool closedByPeer() const { return peerClosed_; }
    // Base64 of the 32 exporter bytes, once established.
    const std::optional<QString>& binding() const { return binding_; }
    // The library's reason of the last failure (for a log line).
    const QString& error() const { return error_; }

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    bool established_ = false;
    bool failed_ = false;
    bool peerClosed_ = false;
    std::optional<QString> binding_;
    QByteArray waiting_;
    QString error_;
    bool handshake();
    bool drain(QByteArray& plain);
    bool fail();
};

// The link transport's layer for a TLS server.
class TlsServerLayer final : public ByteLayer {
public:
    explicit TlsServerLayer(TlsPsk psk) : psk_(std::move(psk)), context_(std::make_shared<TlsContext>(true)) {}
    QTcpSocket* adopt(qintptr descriptor, QObject* parent) override;
    std::unique_ptr<StreamFilter> filter() override;

private:
    TlsPsk psk_;
    std::shared_ptr<TlsContext> context_;
};

// A StreamFilter over a TlsSession (either side).
std::unique_ptr<StreamFilter> tlsFilter(TlsSession::Side side, TlsPsk psk, std::shared_ptr<TlsContext> context = nullptr);

}  // namespace zevor::devicelink
