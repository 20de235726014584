/*
 * Lets a test play the guest's side of a call connection in memory. Bytes passed to CallRig::send
 * go into the connection's received(), and its answers gather in the Wire shared by the test's
 * Peer and the transport. The stages build on each other: joined() runs upgraded(), which runs
 * connect(). The HTTP answer has to be taken off the wire before serverFrames() can parse what
 * follows as frames.
 */
#pragma once
// A hub and connections over fake transports on virtual time: what each
// connection wrote, whether it was cancelled, and sends that "leave" only when
// the test says so.

#include "calls/CallConnection.h"
#include "calls/CallHub.h"
#include "calls/CallKeys.h"
#include "calls/CallProtocol.h"
#include "calls/CallSlotMedia.h"
#include "calls/GuestPage.h"
#include "platform/FakeTime.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace zevor::calls::test {

// Held by shared_ptr on both sides because the connection owns its transport: the test can still
// read the bytes and the cancelled flag after the transport is gone.
struct Wire {
    QByteArray written;
    int sends = 0;
    bool cancelled = false;
    bool holdWrites = false;  // sends stay "in flight" until release()
    std::deque<std::function<void()>> held;
};

class FakeTransport final : public CallTransport {
public:
    FakeTransport(std::shared_ptr<Wire> wire, Scheduler& queue) : wire_(std::move(wire)), queue_(queue) {}
    // The bytes are recorded at once even while writes are held; only the completion callback
    // waits. Otherwise it is posted, not called here, so the connection is not re-entered from
    // inside its own send.
    void send(QByteArray bytes, std::function<void()> written) override {
        wire_->written += bytes;
        ++wire_->sends;
        if (!written) return;
        if (wire_->holdWrites) wire_->held.push_back(std::move(written));
        else queue_.post(std::move(written));
    }
    void cancel() override { wire_->cancelled = true; }

private:
    std::shared_ptr<Wire> wire_;
    Scheduler& queue_;
};

struct Peer {
    std::shared_ptr<CallConnection> connection;
    std::shared_ptr<Wire> wire;
    bool started = false;

    // Everything written since the last take().
    QByteArray take() {
        QByteArray out = wire->written;
        wire->written.clear();
        return out;
    }
    void release() {
        // Each callback is taken off the queue before it runs, because it may send again and
        // append to held. With holdWrites still set, those new callbacks run in this same loop.
        while (!wire->held.empty()) {
            auto fn = std::move(wire->held.front());
            wire->held.pop_front();
            fn();
        }
    }
};

struct ServerFrame {
    int opcode;
    QByteArray payload;
    bool operator==(const ServerFrame&) const = default;
};

// Parses what the computer wrote; the frames must be final and unmasked.
inline std::vector<ServerFrame> serverFrames(QByteArray bytes) {
    std::vector<ServerFrame> out;
    while (bytes.size() >= 2) {
        const auto b0 = uint8_t(bytes[0]), b1 = uint8_t(bytes[1]);
        // The high four bits must be exactly 0x80, the final flag with no reserved bits: 0x81
        // passes, while an unfinished 0x01 fails.
        EXPECT_EQ(b0 & 0xF0, 0x80);
        EXPECT_EQ(b1 & 0x80, 0);
        uint64_t n = b1 & 0x7F;
        int h = 2;
        // Longer lengths follow in big-endian bytes: 81 7E 01 00 gives n = 256 with the payload
        // starting at offset 4.
        if (n == 126) n = uint64_t(uint8_t(bytes[2])) << 8 | uint8_t(bytes[3]), h = 4;
        else if (n == 127) {
            n = 0;
            for (int i = 2; i < 10; ++i) n = n << 8 | uint8_t(bytes[i]);
            h = 10;
        }
        out.push_back({b0 & 0x0F, bytes.mid(h, qsizetype(n))});
        bytes.remove(0, h + qsizetype(n));
    }
    EXPECT_TRUE(bytes.isEmpty());
    return out;
}

inline constexpr char kMaster[] = "abcdefghjkmnpqrstuv2";

struct CallRig {
    VirtualTime time;
    std::map<int, std::shared_ptr<CountingSlotMedia>> media;
    // Keeps the media made for each slot within the test's reach; a second one for the same slot
    // replaces the entry. The lambda captures this, so a rig must stay where it was built, and
    // time and media are declared before the hub so that they outlive it.
    CallHub hub{time, [this](int slot) {
                    auto m = std::make_shared<CountingSlotMedia>();
                    media[slot] = m;
                    return m;
                }};
    GuestPage page{QByteArray("<p>__MARK__ slot=__SLOT__ key=__KEY__ __SLOT__</p>"), QByteArray("// worklet\n")};
    std::vector<CallHub::Event> events;

    CallRig() {
        hub.setToken(QString::fromLatin1(kMaster));
        hub.onEvent = [this](const CallHub::Event& e) { events.push_back(e); };
    }

    Peer connect(const QString& host = QStringLiteral("192.168.1.50")) {
        Peer p;
        p.wire = std::make_shared<Wire>();
        // The context points at the rig's own hub, clock and page, so a Peer should not be used
        // after its rig is gone.
        p.connection = std::make_shared<CallConnection>(CallConnection::Context{&hub, &time, &time, &page},
                                                        std::make_unique<FakeTransport>(p.wire, time), host);
        p.started = p.connection->start();
        return p;
    }

    void send(Peer& p, QByteArrayView bytes) {
        p.connection->received(bytes);
        // Runs the work posted while receiving, write completions included, so the answers are on
        // the wire when send returns.
        time.runPending();
    }

    // Derived from the same master token the constructor gives the hub, so the hub can match it.
    QByteArray key(int slot) const { return slotKey(slot, QString::fromLatin1(kMaster)).toLatin1(); }

    // A connection upgraded on `slot` with its 101 answer taken.
    Peer upgraded(int slot, const QString& host = QStringLiteral("192.168.1.50")) {
        Peer p = connect(host);
        send(p, "GET /ws?slot=" + QByteArray::number(slot) + "&k=" + key(slot) +
                    " HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
        p.take();
        return p;
    }

    // Upgraded and greeted.
    Peer joined(int slot, const QByteArray& name = "Anna", const QString& host = QStringLiteral("192.168.1.50")) {
        Peer p = upgraded(slot, host);
        // The name is pasted into the JSON as it is, so a quote or backslash in it must arrive
        // already escaped.
        send(p, masked(Opcode::text, R"({"type":"hello","name":")" + name + "\"}"));
        return p;
    }

    // A guest's frame: masked with a fixed key.
    static QByteArray masked(Opcode op, QByteArrayView payload, bool fin = true) {
        QByteArray f;
        f += char((fin ? 0x80 : 0) | uint8_t(op));
        const auto n = uint64_t(payload.size());
        // A payload of 300 bytes takes the second form: FE, then 01 2C, since 300 is 0x012C. From
        // 65536 on, the length takes eight bytes.
        if (n < 126) f += char(0x80 | n);
        else if (n <= 65535) {
            f += char(0x80 | 126);
            f += char(n >> 8);
            f += char(n);
        } else {
            f += char(0x80 | 127);
            for (int s = 56; s >= 0; s -= 8) f += char(n >> s);
        }
        const char mask[4] = {0x11, 0x22, 0x33, 0x44};
        f.append(mask, 4);
        // The four mask bytes repeat along the payload, i & 3 being i modulo 4; the same XOR on
        // the receiving side restores it.
        for (qsizetype i = 0; i < payload.size(); ++i) f += char(payload[i] ^ mask[i & 3]);
        return f;
    }
};

}  // namespace zevor::calls::test
