/*
 * Runs guest connections on one dedicated thread, from the accepted descriptor to the end of the
 * TLS socket. CallService posts listener changes to that thread through context_, and
 * QueueScheduler sends timed tasks the same way. For an accepted peer the listener builds a
 * socket, a transport that owns it and a connection that takes the transport, then starts
 * encryption. Incoming bytes go from socket to transport to connection; outgoing ones come back
 * through send(), with callbacks held until their bytes have left. Teardown goes listener,
 * context, thread.
 */
#include "calls/CallService.h"

#include "calls/CallCertificate.h"
#include "calls/CallConnection.h"
#include "calls/CallProtocol.h"
#include "calls/GuestPage.h"
#include "calls/Texts.h"
#include "remote/RemoteSettings.h"

#include <QMetaObject>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>

#include <deque>

#include <sys/socket.h>
#include <unistd.h>

namespace zevor::calls {

// ---- QueueScheduler ----

Scheduler::TaskId QueueScheduler::after(double seconds, std::function<void()> fn) {
    return start(seconds, std::move(fn), false);
}

Scheduler::TaskId QueueScheduler::every(double seconds, std::function<void()> fn) {
    return start(seconds, std::move(fn), true);
}

void QueueScheduler::cancel(TaskId id) {
    std::lock_guard g(mutex_);
    live_.erase(id);
}

// Decides whether a task may still run: its id must be in live_, from which cancel() erases it. A
// one-shot gives up its id here, a repeating task keeps it. The lock is released before the caller
// runs fn, so fn may itself schedule or cancel.
bool QueueScheduler::take(TaskId id, bool keep) {
    std::lock_guard g(mutex_);
    auto it = live_.find(id);
    if (it == live_.end()) return false;
    if (!keep) live_.erase(it);
    return true;
}

Scheduler::TaskId QueueScheduler::start(double seconds, std::function<void()> fn, bool repeat) {
    const TaskId id = ++next_;
    {
        std::lock_guard g(mutex_);
        // Registered before anything is posted, or the task could reach the context thread first
        // and take itself for cancelled.
        live_.insert(id);
    }
    if (seconds <= 0 && !repeat) {
        QMetaObject::invokeMethod(context_, [this, id, fn = std::move(fn)] {
            if (take(id, false)) fn();
        }, Qt::QueuedConnection);
        return id;
    }
    // Rounds to the nearest millisecond: 0.0016 s gives int(2.1) = 2. A repeating task with a zero
    // or negative period ends up with 0 ms.
    const int ms = std::max(0, int(seconds * 1000.0 + 0.5));
    // A QTimer must be started on the thread it lives on, so this step is posted too; the delay
    // counts from when that thread gets to it.
    QMetaObject::invokeMethod(context_, [this, id, ms, repeat, fn = std::move(fn)]() mutable {
        if (!take(id, true)) return;
        auto* timer = new QTimer(context_);
        timer->setTimerType(Qt::PreciseTimer);
        timer->setSingleShot(!repeat);
        timer->setInterval(ms);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, repeat, timer, fn = std::move(fn)] {
            // cancel() only erases the id; the timer itself goes at its next timeout, without
            // running fn.
            if (!take(id, repeat)) {
                timer->stop();
                timer->deleteLater();
                return;
            }
            // deleteLater() waits for the event loop, so the timer and the closure holding fn
            // outlive the call below.
            if (!repeat) timer->deleteLater();
            fn();
        });
        timer->start();
    }, Qt::QueuedConnection);
    return id;
}

// ---- the transport over a QSslSocket ----

namespace {

class SslTransport final : public QObject, public CallTransport {
public:
    explicit SslTransport(QSslSocket* socket) : socket_(socket) {}
    // Deleted later: the socket may still be inside its own signal when its connection goes.
    ~SslTransport() override {
        cancel();
        socket_->deleteLater();
    }

    void attach(CallConnection* connection) {
        connection_ = connection;
        connect(socket_, &QIODevice::readyRead, this, &SslTransport::read);
        connect(socket_, &QAbstractSocket::disconnected, this, &SslTransport::ended);
        connect(socket_, &QAbstractSocket::errorOccurred, this, &SslTransport::ended);
        connect(socket_, &QSslSocket::encryptedBytesWritten, this, &SslTransport::progress);
    }

    void send(QByteArray bytes, std::function<void()> written) override {
        if (cancelled_) return;
        socket_->write(bytes);
        // A running total of the bytes handed over; each callback waits for the total reached at
        // its own send. Sends of 100 and 50 bytes leave marks 100 and 150.
        queued_ += bytes.size();
        if (written) pending_.push_back({queued_, std::move(written)});
    }

    void cancel() override {
        if (cancelled_) return;
        cancelled_ = true;
        socket_->disconnect(this);
        // Never inside the socket's own signal: its TLS state must outlive the emission.
        QMetaObject::invokeMethod(socket_, &QAbstractSocket::abort, Qt::QueuedConnection);
        pending_.clear();
    }

private:
    void read() {
        while (!cancelled_ && connection_ && socket_->bytesAvailable() > 0) {
            const QByteArray chunk = socket_->read(std::min<qint64>(socket_->bytesAvailable(), kReadLimit));
            if (chunk.isEmpty()) break;
            connection_->received(chunk);
        }
    }

    void ended() {
        if (cancelled_ || !connection_) return;
        connection_->transportEnded();
    }

    // Only on encryptedBytesWritten: bytesWritten comes while the encrypted bytes are still
    // inside TLS. What the socket still holds, plain or encrypted, has not left yet.
    void progress() {
        // With marks 100 and 150 and 30 bytes still held, 120 have left: the first callback runs,
        // the second waits for a later signal.
        const qint64 left = queued_ - socket_->bytesToWrite() - socket_->encryptedBytesToWrite();
        while (!cancelled_ && !pending_.empty() && pending_.front().end <= left) {
            auto fn = std::move(pending_.front().written);
            // Popped before the call, since the callback may send more or cancel, and both change
            // pending_.
            pending_.pop_front();
            fn();
        }
    }

    struct Pending {
        qint64 end;
        std::function<void()> written;
    };
    QSslSocket* socket_;
    CallConnection* connection_ = nullptr;
    qint64 queued_ = 0;
    std::deque<Pending> pending_;
    bool cancelled_ = false;
};

// Works on the bare descriptor, so a host can be judged before any socket object exists; empty
// when the address can't be read.
QString peerHost(qintptr descriptor) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
    QHostAddress host(reinterpret_cast<const sockaddr*>(&address));
    if (host.isNull()) return {};
    return RemoteSettings::normalizedHost(host.toString());
}

}  // namespace

// ---- CallListener ----

CallListener::CallListener(CallHub& hub, Scheduler& queue, MediaClock& clock, const GuestPage& page, QObject* parent)
    : QSslServer(parent), hub_(hub), queue_(queue), clock_(clock), page_(page) {
    // The connection's own 15 s deadline covers the handshake too.
    setHandshakeTimeout(int(kUpgradeDeadline * 1000) + 5000);
}

CallListener::~CallListener() {
    // Moved to a local first, with onGone cleared below, so no ending connection erases from a set
    // being walked.
    auto all = std::move(connections_);
    for (const auto& c : all) {
        c->onGone = nullptr;
        c->transportEnded();
    }
}

void CallListener::incomingConnection(qintptr descriptor) {
    const QString host = peerHost(descriptor);
    // Dropped before any TLS byte: nothing is read or written.
    if (hub_.openConnections() >= kConnectionLimit || hub_.isBlocked(host)) {
        ::close(int(descriptor));
        return;
    }
    auto* socket = new QSslSocket;
    socket->setSslConfiguration(sslConfiguration());
    // Until this succeeds the descriptor is ours to close; afterwards the socket closes it.
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(int(descriptor));
        return;
    }
    socket->setReadBufferSize(0);
    auto transport = std::make_unique<SslTransport>(socket);
    SslTransport* raw = transport.get();
    auto connection = std::make_shared<CallConnection>(
        CallConnection::Context{&hub_, &queue_, &clock_, &page_}, std::move(transport), host);
    raw->attach(connection.get());
    connections_.insert(connection);
    // Held weakly: a strong pointer inside the connection's own onGone would make it keep itself
    // alive.
    std::weak_ptr<CallConnection> weak = connection;
    connection->onGone = [self = QPointer<CallListener>(this), weak] {
        if (auto c = weak.lock(); c && self) self->connections_.erase(c);
    };
    if (connection->start()) socket->startServerEncryption();
}

// ---- CallService ----

CallService::CallService(MediaClock& clock, CallHub::MediaFactory makeMedia)
    : page_(std::make_unique<GuestPage>()), clock_(clock) {
    thread_.setObjectName(QStringLiteral("dorbel.calls"));
    context_ = new QObject;
    context_->moveToThread(&thread_);
    queue_ = std::make_unique<QueueScheduler>(context_);
    hub_ = std::make_unique<CallHub>(clock, std::move(makeMedia));
    thread_.start();
}

CallService::~CallService() {
    QMetaObject::invokeMethod(context_, [this] {
        // Deleted here, on the thread they live on: the listener while hub_, queue_ and page_
        // still exist, then context_ with the timers parented to it.
        delete listener_;
        listener_ = nullptr;
        delete context_;
        context_ = nullptr;
        QThread::currentThread()->quit();
    }, Qt::QueuedConnection);
    thread_.wait();
}

void CallService::listen(const QHostAddress& address, quint16 port, const CallIdentity& identity,
                         std::function<void(const QString&, quint16)> done) {
    open(address, port, identity, [this, port, done = std::move(done)](const QString& reason) {
        if (!done) return;
        // On the hub thread: the listener is there until the next task.
        if (!reason.isEmpty()) done(QString::fromUtf8(texts::kPortBusy).arg(port).arg(reason), 0);
        else done(QString(), listener_ ? listener_->serverPort() : port);
    });
}

void CallService::open(const QHostAddress& address, quint16 port, const CallIdentity& identity,
                       std::function<void(const QString&)> done) {
    QMetaObject::invokeMethod(context_, [this, address, port, identity, done = std::move(done)] {
        // The old listener goes first, freeing its port for the new one; its connections end with
        // it.
        delete listener_;
        listener_ = new CallListener(*hub_, *queue_, clock_, *page_, context_);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(identity.certificate);
        config.setPrivateKey(identity.key);
        config.setProtocol(QSsl::TlsV1_2OrLater);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        // Set before listen(), since incomingConnection() gives this configuration to each new
        // socket.
        listener_->setSslConfiguration(config);
        if (!listener_->listen(address, port)) {
            QString why = listener_->errorString();
            // An empty reason means success to done, so a failure must carry some text.
            if (why.isEmpty()) why = QStringLiteral("errore sconosciuto");
            delete listener_;
            listener_ = nullptr;
            if (done) done(why);
            return;
        }
        if (done) done(QString());
    }, Qt::QueuedConnection);
}

void CallService::stopListening() {
    QMetaObject::invokeMethod(context_, [this] {
        delete listener_;
        listener_ = nullptr;
    }, Qt::QueuedConnection);
}

}  // namespace zevor::calls
