#pragma once
// One guest connection: a small HTTPS/1.1 server with three routes (a slot's
// page, the worklet script, the WebSocket upgrade), then a WebSocket endpoint.
// Everything but close/sendText/sendBinary runs on the hub queue; those three
// only queue their work there.

#include "platform/Time.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace zevor::calls {

class CallHub;
class GuestPage;

// The TLS byte stream under a connection, driven on the hub queue.
class CallTransport {
public:
    virtual ~CallTransport() = default;
    // One complete send. `written`, when given, runs on the hub queue once the
    // bytes have left for the network.
    virtual void send(QByteArray bytes, std::function<void()> written) = 0;
    // Drops the connection at once; nothing more arrives.
    virtual void cancel() = 0;
};

class CallConnection : public std::enable_shared_from_this<CallConnection> {
public:
    struct Context {
        CallHub* hub = nullptr;
        Scheduler* queue = nullptr;  // the hub queue
        MediaClock* clock = nullptr;
        const GuestPage* page = nullptr;
    };

    CallConnection(Context context, std::unique_ptr<CallTransport> transport, QString host);
    ~CallConnection();

    // Hub queue. False: dropped (limit or blocked host) and cancelled before any byte.
    bool start();
    // Hub queue: bytes from the transport; its end (closed, failed, cancelled).
    void received(QByteArrayView data);
    void transportEnded();

    // Any thread.
    void close(const QString& reason);
    void sendText(const QByteArray& text);
    void sendBinary(const QByteArray& message, bool droppable);

    // Hub queue.
    bool closed() const { return closed_; }
    bool upgraded() const { return upgraded_; }
    bool joined() const { return joined_; }
    int slot() const { return slot_; }
    double lastActivity() const { return lastActivity_; }
    const QString& host() const { return host_; }
    int pendingDroppable() const { return pendingDroppable_; }
    bool transportCancelled() const { return transportCancelled_; }

    // Runs on the hub queue once the transport was cancelled (the listener forgets it).
    std::function<void()> onGone;

private:
    void parseRequest();
    void respond(int code, QByteArrayView contentType, QByteArrayView body);
    void parseFrames();
    void message(uint8_t opcode, QByteArray payload);
    void writeFrame(uint8_t opcode, QByteArrayView payload, bool droppable);
    void closeNow(const QString& reason);
    void finish();
    void cancelTransport();
    void cancelLater(double seconds);
    qsizetype buffered() const { return buffer_.size() - offset_; }
    void consume(qsizetype n);

    Context cx_;
    std::unique_ptr<CallTransport> transport_;
    QByteArray buffer_;
    qsizetype offset_ = 0;  // bytes of buffer_ already consumed
    bool upgraded_ = false;
    int slot_ = 0;
    bool joined_ = false;
    bool greeted_ = false;
    bool closed_ = false;
    bool answered_ = false;
    QByteArray fragments_;
    uint8_t fragmentOpcode_ = 0;
    int pendingDroppable_ = 0;
    bool counted_ = false;
    QString host_;
    double lastActivity_ = 0;
    Scheduler::TaskId deadline_ = 0;
    bool transportCancelled_ = false;
};

}  // namespace zevor::calls
