#pragma once
// One connection of the sync between computers, at either end: on the principal an accepted link
// connection (its TLS and reads on the service's I/O thread), on a follower the connection it
// dials (SyncDialer). Sending is fire and forget; the owner learns of the end once.

#include "devicelink/LinkTransport.h"
#include "devicelink/Tls.h"
#include "sync/SyncProtocol.h"

#include <QHostAddress>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

namespace zevor::sync {

class SyncConnection {
public:
    virtual ~SyncConnection() = default;
    // A message framed with its kind; an empty payload stands for one that could not be encoded.
    virtual void send(SyncKind kind, QByteArrayView payload) = 0;
    virtual void close() = 0;
    virtual bool isClosed() const = 0;
    virtual bool client() const = 0;
    // The TLS binding the proofs cover, once the TLS handshake is done.
    virtual std::optional<QString> binding() const = 0;
    virtual QString address() const = 0;
};

// The principal's end over an accepted link connection.
class AcceptedSyncConnection final : public SyncConnection {
public:
    explicit AcceptedSyncConnection(std::shared_ptr<devicelink::LinkConnection> link) : link_(std::move(link)) {}
    void send(SyncKind kind, QByteArrayView payload) override;
    void close() override { link_->close(); }
    bool isClosed() const override { return link_->isClosed(); }
    bool client() const override { return false; }
    std::optional<QString> binding() const override { return link_->binding(); }
    QString address() const override { return link_->address(); }
    // Lifts the gate; the reader's limit becomes 64 MiB after the frames already being read.
    void authenticate() { link_->authenticate(SyncProtocol::kLinkedLimit); }
    const std::shared_ptr<devicelink::LinkConnection>& link() const { return link_; }

private:
    std::shared_ptr<devicelink::LinkConnection> link_;
};

// A follower's own connection to a principal, on the thread that makes it: TLS (or plain TCP for
// tests of refusal), TCP keepalive, reads of up to 1 MiB, every kind handed on, limit 64 MiB.
class SyncDialer final : public QObject, public SyncConnection {
    Q_OBJECT
public:
    struct Options {
        bool tls = true;
        devicelink::TlsPsk psk = devicelink::tls::defaultSyncPsk();
        uint32_t limit = SyncProtocol::kLinkedLimit;
        // A follower's own link: until authenticate() only welcome, paired and authResult pass,
        // with the pending limit.
        bool gated = false;
    };
    explicit SyncDialer(Options options, QObject* parent = nullptr);
    ~SyncDialer() override;

    // Ready: TCP connected and, with TLS, the TLS handshake done.
    std::function<void()> onReady;
    // A frame (kind none: a byte that names no kind is skipped before this).
    std::function<void(SyncKind, const QByteArray&)> onFrame;
    // Once: the connection ended (by the peer, an error or a bad frame), with a reason for a log.
    std::function<void(const QString& reason)> onClosed;

    void connectTo(const QHostAddress& host, quint16 port);
    void send(SyncKind kind, QByteArrayView payload) override;
    // Raw bytes into the stream (tests of injection), through TLS when it runs.
    void sendRaw(QByteArrayView bytes);
    void close() override;
    bool isClosed() const override { return closed_; }
    bool client() const override { return true; }
    std::optional<QString> binding() const override;
    QString address() const override;
    bool ready() const { return ready_; }
    // Stops reading (a follower that no longer takes what it is sent); the socket's buffer fills.
    void pauseReading();
    // Lifts the gate: every kind, the 64 MiB limit, from the next frame on.
    void authenticate();
    bool authenticated() const { return !gate_; }

private:
    void readSocket();
    void deliver(QByteArrayView plain);
    void end(const QString& reason);
    void flush();

    Options options_;
    QTcpSocket* socket_;
    std::unique_ptr<devicelink::TlsSession> tls_;
    devicelink::FrameReader reader_;
    bool ready_ = false;
    bool closed_ = false;
    bool gate_ = false;
    QByteArray waiting_;  // plain bytes sent before ready
};

}  // namespace zevor::sync
