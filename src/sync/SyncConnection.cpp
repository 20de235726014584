/*
 * Carries framed sync messages over TCP, with optional TLS on the dialling side. Outgoing bytes
 * wait until the link is ready; incoming ones are decrypted if need be, cut into frames and handed
 * to `onFrame`. A gated dialer lets through just a few kinds of frame until authenticate is
 * called. Once closed, a dialer sends and delivers nothing more.
 */
#include "sync/SyncConnection.h"

#include <QTcpSocket>

namespace zevor::sync {

void AcceptedSyncConnection::send(SyncKind kind, QByteArrayView payload) { link_->send(SyncProtocol::frame(kind, payload)); }

SyncDialer::SyncDialer(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), socket_(new QTcpSocket(this)), reader_(options_.limit) {
    socket_->setReadBufferSize(devicelink::kReadChunk);
    if (options_.gated) {
        gate_ = true;
        reader_.setLimit(SyncProtocol::kPendingLimit);
    }
    if (options_.tls) tls_ = std::make_unique<devicelink::TlsSession>(devicelink::TlsSession::Side::client, options_.psk);
    connect(socket_, &QTcpSocket::connected, this, [this] {
        socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // With TLS the TCP connection is only the beginning: this sends the first handshake bytes,
        // and readSocket marks the link ready once the handshake is done.
        if (tls_) {
            tls_->start();
            flush();
            return;
        }
        ready_ = true;
        // Written before `onReady`, so whatever that callback sends follows the bytes already
        // waiting.
        if (!waiting_.isEmpty()) socket_->write(std::exchange(waiting_, {}));
        if (onReady) onReady();
    });
    connect(socket_, &QTcpSocket::readyRead, this, [this] { readSocket(); });
    connect(socket_, &QTcpSocket::disconnected, this, [this] { end(QStringLiteral("chiuso dall'altro computer")); });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        end(socket_->errorString());
    });
}

SyncDialer::~SyncDialer() {
    // The socket is a child and outlives this body, so its signals are cut off before they could
    // reach a half-destroyed dialer.
    closed_ = true;
    socket_->disconnect(this);
}

void SyncDialer::authenticate() {
    gate_ = false;
    reader_.setLimit(SyncProtocol::kLinkedLimit);
}

// Unread data then fills the socket's limited buffer, after which TCP holds the sender back.
void SyncDialer::pauseReading() { disconnect(socket_, &QTcpSocket::readyRead, this, nullptr); }

void SyncDialer::connectTo(const QHostAddress& host, quint16 port) { socket_->connectToHost(host, port); }

void SyncDialer::flush() {
    if (tls_) {
        if (const QByteArray wire = tls_->takeWire(); !wire.isEmpty()) socket_->write(wire);
    }
}

void SyncDialer::sendRaw(QByteArrayView bytes) {
    if (closed_) return;
    if (!ready_) {
        waiting_.append(bytes.data(), bytes.size());
        return;
    }
    if (tls_) {
        tls_->send(bytes);
        flush();
    } else {
        socket_->write(bytes.data(), bytes.size());
    }
}

void SyncDialer::send(SyncKind kind, QByteArrayView payload) { sendRaw(SyncProtocol::frame(kind, payload)); }

void SyncDialer::close() {
    if (closed_) return;
    // Set before the abort, whose disconnected signal leads to `end`; that returns at once, so a
    // local close does not call `onClosed`.
    closed_ = true;
    socket_->abort();
}

std::optional<QString> SyncDialer::binding() const {
    if (!tls_) return std::nullopt;
    return tls_->binding();
}

QString SyncDialer::address() const { return socket_->peerAddress().toString(); }

void SyncDialer::readSocket() {
    while (!closed_ && socket_->bytesAvailable() > 0) {
        const QByteArray chunk = socket_->read(devicelink::kReadChunk);
        if (chunk.isEmpty()) break;
        if (!tls_) {
            deliver(chunk);
            continue;
        }
        QByteArray plain;
        const bool ok = tls_->receive(chunk, plain);
        // Receiving can itself produce bytes to send, such as handshake answers.
        flush();
        if (!ready_ && tls_->established()) {
            ready_ = true;
            if (!waiting_.isEmpty()) {
                tls_->send(std::exchange(waiting_, {}));
                flush();
            }
            if (onReady) onReady();
        }
        // Delivered before the failure is handled, so frames that arrived ahead of a close still
        // get through.
        if (!plain.isEmpty()) deliver(plain);
        if (!ok) {
            end(tls_->closedByPeer() ? QStringLiteral("chiuso dall'altro computer")
                                     : QStringLiteral("TLS: ") + tls_->error());
            return;
        }
    }
}

void SyncDialer::deliver(QByteArrayView plain) {
    reader_.append(plain);
    try {
        while (!closed_) {
            auto f = reader_.next();
            if (!f) break;
            const auto kind = SyncProtocol::kind(f->kind);
            if (!kind) continue;
            // The gate is read anew for each frame, so calling authenticate from `onFrame` already
            // frees the next frame of the same chunk.
            if (gate_ && *kind != SyncKind::welcome && *kind != SyncKind::paired && *kind != SyncKind::authResult)
                continue;
            if (onFrame) onFrame(*kind, f->payload);
        }
    } catch (const devicelink::BadFrame&) {
        end(QStringLiteral("dati non validi"));
    }
}

void SyncDialer::end(const QString& reason) {
    // The first reason wins: an error followed by a disconnect is reported once.
    if (closed_) return;
    closed_ = true;
    socket_->abort();
    if (onClosed) onClosed(reason);
}

}  // namespace zevor::sync
