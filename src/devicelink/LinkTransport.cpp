/*
 * Accepts TCP peers on an I/O thread and carries frames between each socket and its owner's
 * callbacks. LinkServer adopts an accepted descriptor, pairs a LinkConnection, which the owner
 * holds, with a LinkChannel, which touches the socket, and announces the connection on the
 * server's thread before reading begins. Incoming bytes pass the optional filter, the frame reader
 * and the gate. Outgoing calls become ops in the connection's queue, drained in order on whichever
 * thread has the channel, even across the move that follows authentication. The reasons to stop a
 * channel meet in end(), whose work runs once.
 */
#include "devicelink/LinkTransport.h"

#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace zevor::devicelink {

QTcpSocket* PlainByteLayer::adopt(qintptr descriptor, QObject* parent) {
    auto* socket = new QTcpSocket(parent);
    // A null result makes connectionOnIO() drop the peer before any connection object exists.
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return nullptr;
    }
    return socket;
}

// The I/O thread's half of a connection: the socket, the reader and the gate.
class LinkChannel final : public QObject {
public:
    LinkChannel(std::shared_ptr<LinkConnection> connection, QTcpSocket* socket, LinkTexts texts,
                std::unique_ptr<StreamFilter> filter, qint64 maxUnsent, bool keepAlive, bool lowDelay,
                const int keepAliveTimes[3], QObject* parent)
        : QObject(parent), connection_(std::move(connection)), socket_(socket), texts_(std::move(texts)),
          filter_(std::move(filter)), maxUnsent_(maxUnsent) {
        // The socket was adopted without a parent; as a child it follows the channel through
        // moveToThread() and is deleted with it.
        socket_->setParent(this);
        if (keepAlive) {
            socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
            const int fd = int(socket_->socketDescriptor());
            const int names[3] = {TCP_KEEPIDLE, TCP_KEEPINTVL, TCP_KEEPCNT};
            for (int i = 0; i < 3; ++i)
                if (keepAliveTimes[i] > 0 && fd >= 0)
                    ::setsockopt(fd, IPPROTO_TCP, names[i], &keepAliveTimes[i], sizeof keepAliveTimes[i]);
        }
        if (lowDelay) socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Qt reads no more from the system than one read may take.
        socket_->setReadBufferSize(kReadChunk);
        connection_->channel_ = this;
    }

    ~LinkChannel() override {
        // Ops still queued after this find no channel and are skipped.
        if (connection_) connection_->channel_ = nullptr;
    }

    // Signals raised before these connections were missed, so earlier bytes and an earlier
    // disconnect are picked up by hand below.
    void start() {
        connect(socket_, &QTcpSocket::readyRead, this, [this] { read(); });
        connect(socket_, &QTcpSocket::disconnected, this, [this] { end(std::nullopt); });
        connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            if (error == QAbstractSocket::RemoteHostClosedError) end(std::nullopt);
            else end(texts_.lostPrefix + socket_->errorString());
        });
        if (filter_) filter_->start();
        // A peer that has already left gives no further signal: its remaining bytes are delivered
        // first, then the end.
        if (socket_->state() != QAbstractSocket::ConnectedState) {
            read();
            end(std::nullopt);
            return;
        }
        read();
    }

    void send(const QByteArray& bytes) {
        if (ended_) return;
        if (filter_) {
            filter_->send(bytes);
            socket_->write(filter_->takeWire());
        } else {
            socket_->write(bytes);
        }
        // A peer that does not read is not given the memory of the whole service.
        if (maxUnsent_ > 0 && socket_->bytesToWrite() > maxUnsent_) end(texts_.tooMuchUnsent);
    }

    void authenticate(uint32_t limit) {
        authenticated_ = true;
        reader_.setLimit(limit);
    }

    // Hands the channel and its socket to the links' thread; their ops follow it there.
    void moveTo(QObject* linkIo) {
        if (ended_) return;
        // Qt does not move an object that has a parent, and parent and child must share a thread,
        // so the new parent is set by the lambda once it runs on linkIo's thread.
        setParent(nullptr);
        moveToThread(linkIo->thread());
        // The running drain sees this change right after the current op and stops with draining_
        // still true. New posts then only append until the lambda's drain() takes over, which
        // keeps the order across the move.
        connection_->io_.store(linkIo);
        QMetaObject::invokeMethod(linkIo, [self = QPointer<LinkChannel>(this), linkIo, connection = connection_] {
            if (self) self->setParent(linkIo);
            connection->drain();
        }, Qt::QueuedConnection);
    }

    // Closed from the main thread: nothing more is reported.
    void cancel() { end(std::nullopt); }
    // The same once what was sent has left (a refusal the peer should read before the close).
    void finish() {
        if (ended_) return;
        socket_->flush();
        end(std::nullopt);
    }

private:
    // Each pass takes one chunk through the filter, the byte allowance and the frame reader. end()
    // can be reached midway and aborts the socket, so ended_ is tested again before going on.
    void read() {
        bool peerEnded = false;
        while (!ended_ && socket_->bytesAvailable() > 0) {
            QByteArray chunk = socket_->read(kReadChunk);
            if (chunk.isEmpty()) break;
            if (filter_) {
                QByteArray plain;
                const bool ok = filter_->receive(chunk, plain);
                // The filter may have bytes of its own to answer with even when it yields no plain
                // ones.
                if (const QByteArray wire = filter_->takeWire(); !wire.isEmpty()) socket_->write(wire);
                // Stored before this chunk's frames are parsed, so an authentication frame among
                // them finds it. The mutex is there because binding() is called from another
                // thread.
                if (!connection_->hasBinding_) {
                    if (auto b = filter_->binding()) {
                        const std::lock_guard lock(connection_->bindingMutex_);
                        connection_->binding_ = std::move(b);
                        connection_->hasBinding_ = true;
                    }
                }
                // A broken stream gives nothing of its last read; one the peer closed gives what
                // came before its close.
                if (!ok && !filter_->endedByPeer()) {
                    end(texts_.invalidData);
                    return;
                }
                peerEnded = !ok;
                chunk = std::move(plain);
                if (chunk.isEmpty()) {
                    if (peerEnded) end(std::nullopt);
                    if (ended_) return;
                    continue;
                }
            }
            if (!authenticated_) {
                received_ += chunk.size();
                // The count adds up over all reads before authentication and includes frames the
                // gate drops. Exactly 65536 bytes pass; one more ends the connection before the
                // reader sees that chunk.
                if (received_ > kPreAuthBytes) {
                    end(texts_.invalidData);
                    return;
                }
            }
            reader_.append(chunk);
            try {
                // A chunk may complete several frames or none; an unfinished one stays in the
                // reader for a later pass.
                while (!ended_) {
                    auto f = reader_.next();
                    if (!f) break;
                    // Without a beforeAuth function every frame is dropped here until
                    // authentication. The flag changes through a queued op, not from within this
                    // loop, so the frames of one chunk are judged alike.
                    if (!authenticated_ && !(connection_->beforeAuth && connection_->beforeAuth(f->kind))) continue;
                    // The owner's close() sets closed_ ahead of its queued op, so frames parsed in
                    // between are held back.
                    if (connection_->onFrame && !connection_->closed_.load()) connection_->onFrame(*f, authenticated_);
                }
            } catch (const BadFrame&) {
                end(texts_.invalidData);
                return;
            }
            if (peerEnded) {
                end(std::nullopt);
                return;
            }
        }
    }

    void end(const std::optional<QString>& reason) {
        if (ended_) return;
        ended_ = true;
        // abort() emits disconnected; with the connections cut first it cannot lead back here.
        socket_->disconnect(this);
        socket_->abort();
        // If the flag was already true, the owner closed the connection itself and onEnd stays
        // silent.
        const bool wasClosed = connection_->closed_.exchange(true);
        if (!wasClosed && connection_->onEnd) connection_->onEnd(reason);
        // The callbacks may hold the service; they are not needed any more.
        connection_->onFrame = nullptr;
        connection_->onEnd = nullptr;
        // end() may be running under read() or a socket signal, so the channel must outlive the
        // current call.
        deleteLater();
    }

    std::shared_ptr<LinkConnection> connection_;
    QTcpSocket* socket_;
    LinkTexts texts_;
    std::unique_ptr<StreamFilter> filter_;
    qint64 maxUnsent_ = 0;
    FrameReader reader_{kHandshakeFrameLimit};
    bool authenticated_ = false;
    bool ended_ = false;
    qint64 received_ = 0;
};

// The first op on an idle queue schedules a drain; later ones find draining_ set and only append.
// Three sends before the drain runs therefore post one event and leave in their order.
void LinkConnection::post(std::function<void(LinkChannel&)> op) {
    QObject* io = nullptr;
    {
        const std::lock_guard lock(opsMutex_);
        ops_.push_back(std::move(op));
        if (draining_) return;
        draining_ = true;
        io = io_.load();
    }
    // The captured pointer keeps the connection alive until the drain has run, even if the owner
    // lets go of it.
    QMetaObject::invokeMethod(io, [self = shared_from_this()] { self->drain(); }, Qt::QueuedConnection);
}

void LinkConnection::drain() {
    QObject* const io = io_.load();
    if (io->thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(io, [self = shared_from_this()] { self->drain(); }, Qt::QueuedConnection);
        return;
    }
    for (;;) {
        std::function<void(LinkChannel&)> op;
        {
            const std::lock_guard lock(opsMutex_);
            // The last op moved the channel: the rest is drained on its new thread.
            if (io_.load() != io) return;
            if (ops_.empty()) {
                // Cleared under the lock that saw the queue empty; otherwise an op appended in
                // between would wait with no drain coming.
                draining_ = false;
                return;
            }
            op = std::move(ops_.front());
            ops_.pop_front();
        }
        // Run outside the lock, so an op may itself lead to another post() without a deadlock.
        if (channel_) op(*channel_);
    }
}

void LinkConnection::send(const QByteArray& frame) {
    if (closed_.load()) return;
    post([frame](LinkChannel& c) { c.send(frame); });
}

std::optional<QString> LinkConnection::binding() const {
    const std::lock_guard lock(bindingMutex_);
    return binding_;
}

void LinkConnection::close() {
    // Set before the cancellation, so that it reports nothing.
    closed_.store(true);
    post([](LinkChannel& c) { c.cancel(); });
}

void LinkConnection::closeAfterSent() {
    closed_.store(true);
    post([](LinkChannel& c) { c.finish(); });
}

void LinkConnection::authenticate(uint32_t limit) {
    // The move comes last: after it the channel belongs to the other thread and may not be touched
    // from this one.
    post([limit, linkIo = linkIo_](LinkChannel& c) {
        c.authenticate(limit);
        if (linkIo) c.moveTo(linkIo);
    });
}

// Taking the raw descriptor here, before QTcpServer wraps it in a socket, lets the byte layer
// choose the socket it builds.
class LinkServer::Listener final : public QTcpServer {
public:
    Listener(LinkServer* owner, QObject* parent) : QTcpServer(parent), owner_(owner) {}

protected:
    void incomingConnection(qintptr descriptor) override { owner_->connectionOnIO(descriptor); }

private:
    LinkServer* owner_;
};

LinkServer::LinkServer(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), thread_(new QThread), io_(new QObject) {
    if (!options_.layer) options_.layer = std::make_shared<PlainByteLayer>();
    thread_->setObjectName(options_.threadName);
    io_->moveToThread(thread_);
    // finished is emitted on the ending thread, where deferred deletes are still carried out, so
    // io_ and its remaining children are destroyed on their own thread.
    QObject::connect(thread_, &QThread::finished, io_, &QObject::deleteLater);
    thread_->start();
    if (!options_.linkThreadName.isEmpty()) {
        linkThread_ = new QThread;
        linkIo_ = new QObject;
        linkThread_->setObjectName(options_.linkThreadName);
        linkIo_->moveToThread(linkThread_);
        QObject::connect(linkThread_, &QThread::finished, linkIo_, &QObject::deleteLater);
        linkThread_->start();
    }
}

namespace {

void cancelChannels(QObject* io) {
    for (QObject* child : io->children()) {
        // The cast skips the listener, also a child of io_. cancel() deletes through
        // deleteLater(), so the child list does not change during the loop.
        if (auto* channel = dynamic_cast<LinkChannel*>(child)) channel->cancel();
    }
}

}  // namespace

// Must not run on either of the server's own threads, since the blocking calls would wait for
// themselves.
LinkServer::~LinkServer() {
    // Every channel is a child of io_ (or of linkIo_ once moved there); they end there, before
    // the threads stop. A short wait at the end of a service, never while it runs. Links that
    // are moving reach linkIo_ before its turn comes.
    QMetaObject::invokeMethod(io_, [this] {
        cancelChannels(io_);
        delete listener_;
        listener_ = nullptr;
    }, Qt::BlockingQueuedConnection);
    if (linkThread_) {
        QMetaObject::invokeMethod(linkIo_, [this] { cancelChannels(linkIo_); }, Qt::BlockingQueuedConnection);
        linkThread_->quit();
        linkThread_->wait();
        delete linkThread_;
    }
    thread_->quit();
    thread_->wait();
    delete thread_;
}

void LinkServer::listen(const QHostAddress& address, quint16 port,
                        std::function<void(std::optional<quint16>, const QString&)> done) {
    QMetaObject::invokeMethod(io_, [this, address, port, done = std::move(done)] {
        // Created here rather than in the constructor so that it lives on the I/O thread. Port 0
        // lets the system choose, and serverPort() then reports the real number; a listener
        // already running answers with its current port.
        if (!listener_) listener_ = new Listener(this, io_);
        std::optional<quint16> bound;
        QString error;
        if (listener_->isListening() || listener_->listen(address, port)) bound = listener_->serverPort();
        else error = listener_->errorString();
        QMetaObject::invokeMethod(this, [done, bound, error] { done(bound, error); }, Qt::QueuedConnection);
    });
}

void LinkServer::stopListening() {
    QMetaObject::invokeMethod(io_, [this] {
        // The listener object is kept for a later listen(). Channels are children of io_, not of
        // the listener, so they are unaffected.
        if (listener_) listener_->close();
    });
}

void LinkServer::connectionOnIO(qintptr descriptor) {
    QTcpSocket* socket = options_.layer->adopt(descriptor, nullptr);
    if (!socket) return;
    QHostAddress peer = socket->peerAddress();
    // An IPv4 peer on a dual-stack socket shows up as a mapped IPv6 address; in plain form it
    // counts as the same address in the handshake's caps per address.
    if (auto v4 = peer.toIPv4Address(); peer.protocol() == QAbstractSocket::IPv6Protocol && v4) peer = QHostAddress(v4);
    auto connection = std::shared_ptr<LinkConnection>(new LinkConnection(io_, linkIo_, peer.toString()));
    connection->beforeAuth = options_.beforeAuth;
    const int keepAliveTimes[3] = {options_.keepAliveIdle, options_.keepAliveInterval, options_.keepAliveCount};
    auto* channel = new LinkChannel(connection, socket, options_.texts, options_.layer->filter(), options_.maxUnsent,
                                    options_.keepAlive, options_.lowDelay, keepAliveTimes, io_);
    QMetaObject::invokeMethod(this, [this, connection, channel] {
        if (onConnection) onConnection(connection);
        // Reading starts after the owner has set the callbacks.
        QMetaObject::invokeMethod(io_, [connection, channel] {
            // The channel may have been deleted during the trip through the server's thread, so
            // its pointer is only compared until the connection confirms it.
            if (connection->channel_ == channel) channel->start();
        });
    }, Qt::QueuedConnection);
}

}  // namespace zevor::devicelink
