/*
 * Receives OSC datagrams on a thread of its own and hands their messages to the main thread. The
 * reader parses each datagram and calls receive(), which files the messages in the inbox and posts
 * pass() unless one is pending; pass() emits them and posts itself again while messages are left.
 * Both threads change the inbox, so it is touched under its lock, and no signal is emitted while
 * that is held. start() stops the old reader first, and state changes are announced later through
 * the event loop.
 */
#include "remote/OscServer.h"

#include "platform/NetworkInterfaces.h"
#include "platform/SystemErrors.h"
#include "platform/Time.h"

#include <QMetaObject>

#include <arpa/inet.h>
#include <cerrno>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <optional>
#include <mutex>
#include <thread>

namespace zevor {

namespace {

// An IPv4 sender reaches a dual-stack socket as a mapped IPv6 address; taking its last four bytes
// gives the same dotted text an IPv4 socket would. Another address family leaves the zeroed
// buffer, hence an empty text.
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
        // Saved before close, which may overwrite errno.
        error = errno;
        ::close(fd);
        // Only these two errors, IPv6 missing or without a usable address, go on to IPv4; a port
        // in use is final.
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

// What a waiting message holds on to, roughly: its record, texts and arguments.
size_t footprint(const OSCMessage& m, const QString& host) {
    // Text counts two bytes a character: a 3-character address from a 9-character host adds 24 to
    // the fixed part.
    size_t n = sizeof(OSCMessage) + sizeof(QString) + 64 + size_t(m.address.size() + host.size()) * sizeof(QChar) +
               m.arguments.size() * sizeof(OSCArgument);
    for (const auto& a : m.arguments)
        if (const auto* text = std::get_if<QString>(&a.value)) n += size_t(text->size()) * sizeof(QChar);
    return n;
}

}  // namespace

// The messages between the listener thread and the main thread.
struct OSCServer::Inbox {
    struct Item {
        OSCMessage message;
        QString host;
        size_t bytes = 0;
    };
    mutable std::mutex lock;
    std::deque<Item> items;
    size_t bytes = 0;
    uint64_t dropped = 0;
    // A pass is posted or running; the listener posts another only when not.
    bool passPending = false;
    // A backlog built up (or some was dropped) since the heap was last trimmed.
    bool swelled = false;

    // Leaves `dropped` alone: a caller that wants the loss counted adds the items first.
    void clear() {
        items.clear();
        bytes = 0;
    }
};

// Reads datagrams until told to stop through its event descriptor.
struct OSCServer::Reader {
    int socket = -1;
    int wake = -1;
    std::thread thread;

    // The thread polls both descriptors, so they are closed only after the join. A Reader whose
    // thread was not started just closes what it has.
    ~Reader() {
        if (thread.joinable()) {
            const uint64_t one = 1;
            (void)!::write(wake, &one, sizeof one);
            thread.join();
        }
        if (socket >= 0) ::close(socket);
        if (wake >= 0) ::close(wake);
    }

    void run(OSCServer* owner) {
        pthread_setname_np(pthread_self(), "vostrane.osc");
        // Larger than any length the 16-bit UDP field can state, so no datagram is cut.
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
                // An empty datagram, not an end of stream as on TCP.
                if (n == 0) continue;
                std::vector<OSCMessage> messages = OSCParser::parsePacket({buf.data(), size_t(n)});
                if (messages.empty()) continue;
                owner->receive(std::move(messages), hostText(from));
            }
        }
    }
};

OSCServer::OSCServer(QObject* parent, const MediaClock* clock)
    : QObject(parent), clock_(clock ? *clock : systemMediaClock()), inbox_(std::make_unique<Inbox>()) {}

// Joins the thread while the members it uses through receive() still exist.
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
        // Returning destroys r, whose destructor closes the socket.
        return;
    }
    // The thread gets the object's address, which stays the same when the unique_ptr moves into
    // reader_.
    Reader* raw = r.get();
    raw->thread = std::thread([raw, this] { raw->run(this); });
    reader_ = std::move(r);
    report(true, QStringLiteral("In ascolto su UDP %1").arg(port));
}

void OSCServer::stop() {
    // The reader wakes at once; what it had queued goes with it.
    reader_.reset();
    {
        std::lock_guard g(inbox_->lock);
        inbox_->clear();
    }
    report(false, QStringLiteral("Spento"));
}

// Queued even when called on the owner's own thread: right after start(), listening() still gives
// the old state, and the "Spento" from its stop() arrives before the new outcome.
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

void OSCServer::receive(std::vector<OSCMessage> messages, const QString& host) {
    // Asked before the lock: the main thread may be waiting for it.
    std::vector<char> urgent(messages.size(), 0);
    if (urgent_)
        for (size_t i = 0; i < messages.size(); ++i) urgent[i] = urgent_(messages[i]);
    bool post = false;
    {
        std::lock_guard g(inbox_->lock);
        Inbox& in = *inbox_;
        for (size_t i = 0; i < messages.size(); ++i) {
            const size_t bytes = footprint(messages[i], host);
            // An urgent message also skips the limits, as the queue is emptied for it. With 10
            // waiting and a datagram of A, stop, B, 11 count as dropped, and stop and B wait.
            if (urgent[i]) {
                // Sent before the stop: running it afterwards would undo the stop.
                in.dropped += in.items.size();
                in.clear();
            } else if (in.items.size() >= kMaxQueued || in.bytes + bytes > kMaxQueuedBytes) {
                ++in.dropped;
                continue;
            }
            in.items.push_back({std::move(messages[i]), host, bytes});
            in.bytes += bytes;
        }
        if (in.items.size() >= kSwelling || in.dropped) in.swelled = true;
        // Drops alone also need a pass, for it is what reports them. The flag stays set while
        // items wait, so no second pass is posted beside the first.
        if (!in.passPending && (!in.items.empty() || in.dropped)) post = in.passPending = true;
    }
    if (post) QMetaObject::invokeMethod(this, [this] { pass(); }, Qt::QueuedConnection);
}

void OSCServer::pass() {
    ++passes_;
    reportDrops();
    const double start = clock_.now();
    bool more = false;
    bool drained = false;
    for (size_t taken = 0;; ++taken) {
        // The first message goes out whatever the clock says, so a pass with messages waiting
        // makes progress.
        const bool spent = taken > 0 && clock_.now() - start >= kPassBudget;
        std::optional<Inbox::Item> item;
        {
            std::lock_guard g(inbox_->lock);
            // Tested before the budget, so that a queue emptied just as time ran out needs no
            // further pass. Clearing the flag under the same lock means that a message arriving
            // next posts a new one.
            if (inbox_->items.empty()) {
                inbox_->passPending = false;
                drained = std::exchange(inbox_->swelled, false);
                break;
            }
            if (spent) {
                // passPending stays true, which keeps the listener from posting a second pass
                // beside the one posted below.
                more = true;
                break;
            }
            item = std::move(inbox_->items.front());
            inbox_->items.pop_front();
            inbox_->bytes -= item->bytes;
        }
        // Emitted outside the lock, since a slot may call dropQueued(), which takes it again.
        emit messageReceived(item->message, item->host);
    }
    // The next slice after whatever else waits in the main loop.
    if (more) QMetaObject::invokeMethod(this, [this] { pass(); }, Qt::QueuedConnection);
    reportDrops();
    if (drained) emit floodOver();
}

void OSCServer::reportDrops() {
    uint64_t n = 0;
    {
        std::lock_guard g(inbox_->lock);
        n = std::exchange(inbox_->dropped, 0);
    }
    if (n) emit messagesDropped(n);
}

// A pass already posted still runs, finds nothing and clears the flag, so a later message is not
// left waiting.
void OSCServer::dropQueued() {
    {
        std::lock_guard g(inbox_->lock);
        inbox_->dropped += inbox_->items.size();
        inbox_->clear();
    }
    reportDrops();
}

size_t OSCServer::queued() const {
    std::lock_guard g(inbox_->lock);
    return inbox_->items.size();
}

size_t OSCServer::queuedBytes() const {
    std::lock_guard g(inbox_->lock);
    return inbox_->bytes;
}

QStringList OSCServer::localIPv4Addresses() {
    QStringList out;
    for (const auto& a : ipv4InterfaceAddresses())
        if (a.up && !a.loopback) out << a.address;
    return out;
}

}  // namespace zevor
