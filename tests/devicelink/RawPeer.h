#pragma once
// A peer that speaks bytes, not the protocol: a POSIX socket from a chosen loopback address.
#include "devicelink/Frames.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

namespace zevor::test {

class RawPeer {
public:
    RawPeer(quint16 port, const char* from = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~RawPeer() { close(); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool connected() const { return connected_; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    bool send(const QByteArray& bytes) {
        qsizetype at = 0;
        while (at < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            at += n;
        }
        return true;
    }

    // The next frame, pumping the main loop meanwhile; none when the stream ends or time runs out.
    std::optional<devicelink::RawFrame> frame(int timeoutMs = 30000) {
        QElapsedTimer t;
        t.start();
        while (true) {
            if (auto f = reader_.next()) return f;
            if (ended_ || t.elapsed() > timeoutMs) return std::nullopt;
            pumpOnce();
        }
    }

    // True once the server has closed the connection (waits up to the deadline).
    bool closedByServer(int timeoutMs = 30000) {
        QElapsedTimer t;
        t.start();
        while (!ended_ && t.elapsed() < timeoutMs) pumpOnce();
        return ended_;
    }

    // Still open after the main loop has run for `ms`.
    bool staysOpen(int ms) {
        QElapsedTimer t;
        t.start();
        while (!ended_ && t.elapsed() < ms) pumpOnce();
        return !ended_;
    }

private:
    void pumpOnce() {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 5) > 0) {
            char buf[65536];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) ended_ = true;
            else reader_.append(QByteArrayView(buf, n));
        }
    }

    int fd_ = -1;
    bool connected_ = false;
    bool ended_ = false;
    devicelink::FrameReader reader_{devicelink::kHandshakeFrameLimit * 1024};
};

}  // namespace zevor::test
