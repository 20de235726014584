#include "remote/OscServer.h"

#include "platform/SystemErrors.h"

#include <QMetaObject>
#include <QPointer>

#include <arpa/inet.h>
#include <cerrno>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zevor {

namespace {

QString hostText(const sockaddr_storage& from) {
    char buf[INET6_ADDRSTRLEN] = {};
    if (from.ss_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&from);
        inet_ntop(AF_INET, &a->sin_addr, buf, sizeof buf);
    } else if (from.ss_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&from);
        if (IN6_IS_ADDR_V4MAPPED(&a->sin6_addr))
            inet_ntop(AF_INET, reinterpret_cast<const uint8_t*>(&a->sin6_addr) + 12, buf, sizeof buf);
        else
            inet_ntop(AF_INET6, &a->sin6_addr, buf, sizeof buf);
    }
    return QString::fromLatin1(buf);
}

// One unconnected socket bound without address sharing, so that a port
// another program (or listener) holds is refused. Dual stack when the
// system has IPv6.
int openSocket(uint16_t port, int& error) {
    int fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0) {
        int off = 0;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_any;
        a.sin6_port = htons(port);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
        error = errno;
        ::close(fd);
        if (error != EAFNOSUPPORT && error != EADDRNOTAVAIL) return -1;
    }
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    error = errno;
    ::close(fd);
    return -1;
}

}  // namespace

// Reads datagrams until told to stop through its event descriptor.
struct OSCServer::Reader {
    int socket = -1;
    int wake = -1;
    std::thread thread;

    ~Reader() {
        if (thread.joinable()) {
            const uint64_t one = 1;
            (void)!::write(wake, &one, sizeof one);
            thread.join();
        }
        if (socket >= 0) ::close(socket);
        if (wake >= 0) ::close(wake);
    }

    void run(QPointer<OSCServer> owner, uint64_t generation) {
        pthread_setname_np(pthread_self(), "vostrane.osc");
        std::vector<uint8_t> buf(65536);
        pollfd fds[2] = {{socket, POLLIN, 0}, {wake, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents) return;
            // Drain what is queued before polling again.
            for (;;) {
                sockaddr_storage from{};
                socklen_t len = sizeof from;
                const ssize_t n = ::recvfrom(socket, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
                if (n < 0) break;  // EAGAIN, or an error reported for an earlier send: read on
                if (n == 0) continue;
                std::vector<OSCMessage> messages = OSCParser::parsePacket({buf.data(), size_t(n)});
                if (messages.empty()) continue;
                const QString host = hostText(from);
                QMetaObject::invokeMethod(
                    owner.data(),
                    [owner, generation, host, m = std::move(messages)]() mutable {
                        if (owner) owner->deliver(generation, std::move(m), host);
                    },
                    Qt::QueuedConnection);
            }
        }
    }
};

OSCServer::OSCServer(QObject* parent) : QObject(parent) {}

OSCServer::~OSCServer() { reader_.reset(); }

void OSCServer::start(uint16_t port) {
    stop();
    if (port == 0) {
        report(false, QStringLiteral("Porta non valida"));
        return;
    }
    int error = 0;
    const int fd = openSocket(port, error);
    if (fd < 0) {
        report(false, QStringLiteral("Impossibile aprire la porta %1: %2").arg(port).arg(systemErrorText(error)));
        return;
    }
    auto r = std::make_unique<Reader>();
    r->socket = fd;
    r->wake = ::eventfd(0, EFD_CLOEXEC);
    if (r->wake < 0) {
        const int e = errno;
        report(false, QStringLiteral("Impossibile aprire la porta %1: %2").arg(port).arg(systemErrorText(e)));
        return;
    }
    const uint64_t generation = ++generation_;
    Reader* raw = r.get();
    raw->thread = std::thread([raw, owner = QPointer<OSCServer>(this), generation] { raw->run(owner, generation); });
    reader_ = std::move(r);
    report(true, QStringLiteral("In ascolto su UDP %1").arg(port));
}

void OSCServer::stop() {
    // The reader wakes at once; messages it had already posted are dropped
    // by their generation.
    reader_.reset();
    ++generation_;
    report(false, QStringLiteral("Spento"));
}

void OSCServer::report(bool listening, const QString& text) {
    QMetaObject::invokeMethod(
        this,
        [this, listening, text] {
            listening_ = listening;
            stateText_ = text;
            emit stateChanged(listening, text);
        },
        Qt::QueuedConnection);
}

void OSCServer::deliver(uint64_t generation, std::vector<OSCMessage> messages, const QString& host) {
    if (generation != generation_) return;
    for (const auto& m : messages) {
        emit messageReceived(m, host);
        if (generation != generation_) return;  // a receiver stopped or restarted the listener
    }
}

QStringList OSCServer::localIPv4Addresses() {
    QStringList out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
        char buf[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, buf, sizeof buf))
            out << QString::fromLatin1(buf);
    }
    ::freeifaddrs(list);
    return out;
}

}  // namespace zevor
