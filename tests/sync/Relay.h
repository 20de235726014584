#pragma once
// Relays between a follower and the principal on 127.0.0.1. Blind: bytes pass as they are, and
// the test may inject bytes of its own towards the principal. Terminating: TLS ends on both sides
// with the documented key, the frames pass in plain between the two TLS connections.
#include "devicelink/Tls.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace zevor::test {

class Relay : public QObject {
public:
    Relay(quint16 target, bool terminate) : target_(target), terminate_(terminate) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] { accept(); });
    }
    quint16 port() const { return server_.serverPort(); }
    // Bytes towards the principal, as they are (blind) or inside the TLS towards it (terminating).
    void inject(const QByteArray& bytes) {
        if (!out_) return;
        if (outTls_) {
            outTls_->send(bytes);
            out_->write(outTls_->takeWire());
        } else {
            out_->write(bytes);
        }
    }
    bool connected() const { return out_ && out_->state() == QAbstractSocket::ConnectedState; }

private:
    void accept() {
        in_ = server_.nextPendingConnection();
        out_ = new QTcpSocket(this);
        if (terminate_) {
            const auto psk = devicelink::tls::defaultSyncPsk();
            inTls_ = std::make_unique<devicelink::TlsSession>(devicelink::TlsSession::Side::server, psk);
            outTls_ = std::make_unique<devicelink::TlsSession>(devicelink::TlsSession::Side::client, psk);
        }
        QObject::connect(out_, &QTcpSocket::connected, this, [this] {
            if (outTls_) {
                outTls_->start();
                out_->write(outTls_->takeWire());
            }
        });
        QObject::connect(in_, &QTcpSocket::readyRead, this, [this] { pass(in_, out_, inTls_.get(), outTls_.get()); });
        QObject::connect(out_, &QTcpSocket::readyRead, this, [this] { pass(out_, in_, outTls_.get(), inTls_.get()); });
        QObject::connect(in_, &QTcpSocket::disconnected, out_, &QTcpSocket::disconnectFromHost);
        QObject::connect(out_, &QTcpSocket::disconnected, in_, &QTcpSocket::disconnectFromHost);
        out_->connectToHost(QHostAddress::LocalHost, target_);
    }

    // Bytes from `from` to `to`: through both TLS sessions when terminating.
    void pass(QTcpSocket* from, QTcpSocket* to, devicelink::TlsSession* fromTls, devicelink::TlsSession* toTls) {
        const QByteArray bytes = from->readAll();
        if (!fromTls) {
            if (to->state() == QAbstractSocket::ConnectedState) to->write(bytes);
            else early_ += bytes;
            return;
        }
        QByteArray plain;
        fromTls->receive(bytes, plain);
        from->write(fromTls->takeWire());
        if (!plain.isEmpty()) toTls->send(plain);
        to->write(toTls->takeWire());
    }

    QTcpServer server_;
    quint16 target_;
    bool terminate_;
    QTcpSocket* in_ = nullptr;
    QTcpSocket* out_ = nullptr;
    std::unique_ptr<devicelink::TlsSession> inTls_, outTls_;
    QByteArray early_;
};

}  // namespace zevor::test
