#pragma once
// One guest connection on a fake transport and virtual time, for the fuzzers.
// Checks what must hold whatever arrives: every frame the computer writes is
// well formed, final and unmasked; at most two droppable frames are in flight;
// the connection count returns to zero once the connection ends.
#include "calls/CallConnection.h"
#include "calls/CallHub.h"
#include "calls/CallKeys.h"
#include "calls/CallProtocol.h"
#include "calls/CallSlotMedia.h"
#include "calls/GuestPage.h"
#include "platform/FakeTime.h"

#include <cstdlib>
#include <deque>

namespace fuzz {

using namespace zevor;
using namespace zevor::calls;

struct Transport final : CallTransport {
    QByteArray* written;
    std::deque<std::function<void()>>* held;
    bool* cancelled;
    void send(QByteArray bytes, std::function<void()> done) override {
        if (*cancelled) std::abort();  // nothing is written after the cancel
        *written += bytes;
        if (done) held->push_back(std::move(done));
    }
    void cancel() override { *cancelled = true; }
};

struct Rig {
    VirtualTime time;
    CallHub hub{time, [](int) { return std::make_shared<CountingSlotMedia>(); }};
    GuestPage page{QByteArray("<p>__MARK__ __SLOT__ __KEY__</p>"), QByteArray("//")};
    QByteArray written;
    std::deque<std::function<void()>> held;
    bool cancelled = false;
    std::shared_ptr<CallConnection> c;

    Rig() {
        hub.setToken(QStringLiteral("abcdefghjkmnpqrstuv2"));
        auto t = std::make_unique<Transport>();
        t->written = &written;
        t->held = &held;
        t->cancelled = &cancelled;
        c = std::make_shared<CallConnection>(CallConnection::Context{&hub, &time, &time, &page}, std::move(t),
                                             QStringLiteral("10.0.0.1"));
        c->start();
    }

    void releaseOne() {
        if (held.empty()) return;
        auto fn = std::move(held.front());
        held.pop_front();
        fn();
    }

    // Frames written after `from`; aborts on a malformed one.
    static void checkFrames(QByteArrayView w) {
        qsizetype at = 0;
        while (at < w.size()) {
            if (w.size() - at < 2) std::abort();
            const auto b0 = uint8_t(w[at]), b1 = uint8_t(w[at + 1]);
            if ((b0 & 0xF0) != 0x80 || (b1 & 0x80)) std::abort();
            uint64_t n = b1;
            qsizetype h = 2;
            if (n == 126) {
                n = uint64_t(uint8_t(w[at + 2])) << 8 | uint8_t(w[at + 3]);
                h = 4;
                if (n < 126) std::abort();
            } else if (n == 127) {
                n = 0;
                for (int i = 2; i < 10; ++i) n = n << 8 | uint8_t(w[at + i]);
                h = 10;
                if (n <= 65535) std::abort();
            }
            at += h + qsizetype(n);
        }
        if (at != w.size()) std::abort();
    }

    void end() {
        if (c->pendingDroppable() < 0 || c->pendingDroppable() > kDroppableInFlight) std::abort();
        c->transportEnded();
        time.advance(20);
        if (hub.openConnections() != 0) std::abort();
        if (hub.connection(1) && hub.connection(1) == c) std::abort();
    }
};

}  // namespace fuzz
