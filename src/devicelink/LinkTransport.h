#pragma once
// The TCP side of a device-link service: one listener on an I/O thread of its own, one
// LinkConnection per peer. Reads take 1 byte to 1 MiB at a time into the connection's frame
// reader; before authentication only the gate's kinds are handed on and at most 64 KiB may
// arrive. Frames and the end of a connection are handed to the owner's callbacks on the I/O
// thread (the service decodes there and queues its events to the main thread, in order).

#include "devicelink/Frames.h"
#include "devicelink/Handshake.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QTcpSocket;
class QThread;

namespace zevor::devicelink {

inline constexpr qint64 kReadChunk = 1024 * 1024;
inline constexpr qint64 kPreAuthBytes = 64 * 1024;

// What a layer does to the bytes between the socket and the frames (TLS), on the I/O thread.
class StreamFilter {
public:
    virtual ~StreamFilter() = default;
    virtual void start() = 0;
    // Socket bytes in, plain bytes appended. False: the stream is broken or the peer ended it.
    virtual bool receive(QByteArrayView wire, QByteArray& plain) = 0;
    virtual void send(QByteArrayView plain) = 0;
    // Bytes to write on the socket now.
    virtual QByteArray takeWire() = 0;
    // What the handshake's proofs bind to, once the filter has it.
    virtual std::optional<QString> binding() const = 0;
    virtual bool endedByPeer() const = 0;
};

// The layer under the frames: plain TCP here; a link that encrypts supplies its own.
class ByteLayer {
public:
    virtual ~ByteLayer() = default;
    // A socket over the accepted descriptor, made on the I/O thread with `parent`.
    virtual QTcpSocket* adopt(qintptr descriptor, QObject* parent) = 0;
    // The filter of one new connection; none: the frames are the socket's bytes.
    virtual std::unique_ptr<StreamFilter> filter() { return nullptr; }
};

class PlainByteLayer final : public ByteLayer {
public:
    QTcpSocket* adopt(qintptr descriptor, QObject* parent) override;
};

struct LinkTexts {
    QString invalidData;  // a bad length, or too much before authentication
    QString lostPrefix;   // followed by the system's description of a network error
    QString tooMuchUnsent;  // the peer does not read what is sent
};

class LinkChannel;

// One peer's connection, shared by the main thread and the I/O thread (or, once authenticated, the
// links' thread when the server keeps links apart).
class LinkConnection final : public HandshakePeer, public std::enable_shared_from_this<LinkConnection> {
public:
    // I/O thread: a frame that passed the gate, and the flag as it stood for it.
    std::function<void(const RawFrame&, bool authenticated)> onFrame;
    // I/O thread: the connection ended by itself (not through close()), once.
    std::function<void(const std::optional<QString>& reason)> onEnd;

    // Main thread.
    void send(const QByteArray& frame) override;
    void close() override;
    // Closes once the frames sent before have been handed to the system.
    void closeAfterSent();
    QString address() const override { return address_; }
    std::optional<QString> binding() const override;
    // Lifts the gate and raises the frame limit, after the frames the I/O thread is handling.
    void authenticate(uint32_t limit);
    bool isClosed() const { return closed_.load(); }

    // Kinds that pass before authentication (the handshake's).
    std::function<bool(uint8_t kind)> beforeAuth;

private:
    friend class LinkChannel;
    friend class LinkServer;
    LinkConnection(QObject* io, QObject* linkIo, QString address) : io_(io), linkIo_(linkIo), address_(std::move(address)) {}

    // Runs `op` on the thread of the channel, after every op posted before it, even when the
    // channel changes threads between them.
    void post(std::function<void(LinkChannel&)> op);
    void drain();

    std::atomic<QObject*> io_;  // the channel's thread now; each lives as long as its server
    QObject* linkIo_;           // where the channel goes once authenticated (none: it stays)
    std::mutex opsMutex_;
    std::deque<std::function<void(LinkChannel&)>> ops_;
    bool draining_ = false;  // a drain is posted or running (under opsMutex_)
    LinkChannel* channel_ = nullptr;  // the channel's thread only
    QString address_;
    std::atomic<bool> closed_{false};
    mutable std::mutex bindingMutex_;
    std::optional<QString> binding_;  // set on the I/O thread before the first frame is handed on
    bool hasBinding_ = false;          // I/O thread only
};

class LinkServer final : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString threadName;
        LinkTexts texts;
        std::function<bool(uint8_t kind)> beforeAuth;
        std::shared_ptr<ByteLayer> layer;  // none: plain TCP
        // A connection whose unsent bytes exceed this is closed (0: no cap).
        qint64 maxUnsent = 0;
        bool keepAlive = false;
        // With keepAlive: seconds idle before the first probe, seconds between probes, probes
        // unanswered before the link counts as gone (0: the system's value).
        int keepAliveIdle = 0, keepAliveInterval = 0, keepAliveCount = 0;
        // No Nagle delay: small frames (a pong, a command) leave at once.
        bool lowDelay = false;
        // Not empty: authenticated links move to a thread of this name, so that connections that
        // never authenticate (a flood of them) cannot hold up their frames.
        QString linkThreadName;
    };

    explicit LinkServer(Options options, QObject* parent = nullptr);
    ~LinkServer() override;

    // Main thread: each new connection, before it reads. The owner sets its callbacks here, then
    // the connection starts reading.
    std::function<void(std::shared_ptr<LinkConnection>)> onConnection;

    // Starts listening; `done` runs on the main thread with the port, or with an error text.
    void listen(const QHostAddress& address, quint16 port,
                std::function<void(std::optional<quint16> port, const QString& error)> done);
    // Stops listening; connections stay.
    void stopListening();

private:
    class Listener;
    void connectionOnIO(qintptr descriptor);

    Options options_;
    QThread* thread_;
    QObject* io_;
    QThread* linkThread_ = nullptr;
    QObject* linkIo_ = nullptr;
    Listener* listener_ = nullptr;  // I/O thread
};

}  // namespace zevor::devicelink
