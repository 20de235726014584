#pragma once
// The OSC listener: one UDP port on every local address, read on its own
// thread ("vostrane.osc"). Parsed messages wait in a queue bounded by count
// and bytes, and reach the main thread in arrival order with the sender's
// host, a slice at a time: each pass of the main loop takes messages until its
// time budget is spent and leaves the rest to the next pass, so the keyboard,
// the mouse and the frames keep their turn under a flood. What does not fit
// is dropped and counted. A message the owner calls urgent (stop everything)
// drops whatever waits before it, so it runs in the next pass.

#include "remote/OscParser.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zevor {

class MediaClock;

class OSCServer : public QObject {
    Q_OBJECT
public:
    static constexpr size_t kMaxQueued = 4096;
    static constexpr size_t kMaxQueuedBytes = size_t(4) << 20;
    // A backlog this long (or any drop) counts as a flood.
    static constexpr size_t kSwelling = 256;
    // Main-thread seconds one pass may spend delivering.
    static constexpr double kPassBudget = 0.004;

    // `clock` times the passes (the system's when none).
    explicit OSCServer(QObject* parent = nullptr, const MediaClock* clock = nullptr);
    ~OSCServer() override;

    // Asked on the listener thread for every message, so it must not touch
    // shared state; set before the first start.
    void setUrgent(std::function<bool(const OSCMessage&)> urgent) { urgent_ = std::move(urgent); }

    // (Re)starts on `port`; the outcome arrives through stateChanged only.
    void start(uint16_t port);
    // Stops listening; reports "Spento".
    void stop();

    bool listening() const { return listening_; }
    const QString& stateText() const { return stateText_; }

    // The numeric IPv4 addresses of the interfaces that are up, loopback left out.
    static QStringList localIPv4Addresses();

    // What the listener thread does with the messages of one datagram; any thread.
    void receive(std::vector<OSCMessage> messages, const QString& host);
    // Drops every message still waiting; they count as dropped.
    void dropQueued();
    size_t queued() const;
    size_t queuedBytes() const;
    // Passes of the main loop that delivered, so far.
    uint64_t passes() const { return passes_; }

signals:
    void messageReceived(const zevor::OSCMessage& message, const QString& host);
    void stateChanged(bool listening, const QString& text);
    // Messages dropped since the last report: at the start and end of each pass.
    void messagesDropped(uint64_t count);
    // A flood's backlog is gone (worked through or dropped) and the queue is empty.
    void floodOver();

private:
    void report(bool listening, const QString& text);
    void pass();
    void reportDrops();

    struct Reader;
    struct Inbox;
    const MediaClock& clock_;
    std::function<bool(const OSCMessage&)> urgent_;
    std::unique_ptr<Inbox> inbox_;
    std::unique_ptr<Reader> reader_;
    uint64_t passes_ = 0;
    bool listening_ = false;
    QString stateText_ = QStringLiteral("Spento");
};

}  // namespace zevor
