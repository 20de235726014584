// The hub on virtual time: admission and takeover, departure, broadcast with its
// back-pressure, text and closing, failure counting and blocking, the limit.
#include "CallRig.h"

#include "calls/Texts.h"

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::calls;
using namespace zevor::calls::test;

namespace {

using Kind = CallHub::Event::Kind;

// The exact bytes a guest gets on being sent away: a text frame with the reason, then an unmasked
// close frame. 0x88 is a final frame with opcode 8, 0x02 the payload length and 0x03E8 the status
// 1000, normal closure. The reason is not escaped here, so it must hold no quotes or backslashes.
QByteArray byeAndClose(const char* reason) {
    const QByteArray bye = QByteArray(R"({"type":"bye","reason":")") + reason + "\"}";
    return frame(Opcode::text, bye) + QByteArray("\x88\x02\x03\xe8", 4);
}

}  // namespace

// Walks slot 1 through its cases: a newcomer is refused while the holder was heard less than 6 s
// ago, replaces it once it has been silent for 6 s, and enters at once when the holder's
// connection has ended.
TEST(CallHub, ARecentGuestKeepsTheSlotASilentOneIsTakenOver) {
    CallRig rig;
    Peer a = rig.joined(1, "A");
    rig.time.advance(5.9);
    Peer b = rig.joined(1, "B");
    EXPECT_FALSE(b.connection->joined());
    EXPECT_EQ(b.take(), byeAndClose(texts::kSlotTaken));
    // A refusal leaves the holder in place and sends it nothing.
    EXPECT_EQ(rig.hub.connection(1), a.connection);
    EXPECT_TRUE(a.take().isEmpty());
    // The refused guest's transport is not cut together with the farewell but within 0.31 s of it,
    // so the bytes have time to leave.
    rig.time.advance(0.31);
    EXPECT_TRUE(b.wire->cancelled);

    // A's data keeps it recent; 6 s of silence lets the reload in.
    rig.send(a, CallRig::masked(Opcode::ping, ""));
    // Discards the answer to the ping, so that the later `take` sees the farewell alone.
    a.take();
    // The ping came 6.21 s after A joined and restarted the count. Exactly 6.0 s of silence is
    // enough, so the limit itself counts as silent.
    rig.time.advance(6.0);
    Peer c = rig.joined(1, "C");
    EXPECT_TRUE(c.connection->joined());
    EXPECT_EQ(rig.hub.connection(1), c.connection);
    EXPECT_EQ(a.take(), byeAndClose(texts::kRejoined));
    rig.time.advance(1);
    EXPECT_TRUE(a.wire->cancelled);
    // joined, joined: the displaced one finishing reports no left.
    EXPECT_EQ(rig.events, (std::vector<CallHub::Event>{{1, Kind::joined, "A"}, {1, Kind::joined, "C"}}));
    // One reset for each admission, A and C; the refused B caused none.
    EXPECT_EQ(rig.media.at(1)->resets(), 2u);

    // A stored connection that closed lets a newcomer in at once.
    c.connection->transportEnded();
    EXPECT_EQ(rig.events.back(), (CallHub::Event{1, Kind::left, {}}));
    Peer d = rig.joined(1, "D");
    EXPECT_TRUE(d.connection->joined());
    d.connection->transportEnded();
    // E stops short of its greeting while D's connection object is released, so the greeting meets
    // a slot whose former holder no longer has a handle in this test.
    Peer e = rig.upgraded(1);
    d.connection.reset();
    rig.send(e, CallRig::masked(Opcode::text, R"({"type":"hello","name":"E"})"));
    EXPECT_TRUE(e.connection->joined());
}

TEST(CallHub, BroadcastReachesAdmittedGuestsAndDropsOnlyDroppableFrames) {
    CallRig rig;
    // With no guests, nothing must be kept for those who come later.
    rig.hub.broadcast("\x04pic", true);  // nobody: nothing happens
    rig.time.runPending();
    // Upgraded but without a greeting, so not admitted yet: broadcasts must pass it by.
    Peer waiting = rig.upgraded(2);
    Peer guest = rig.joined(1);
    // Held writes stay unfinished and count as pending. The first two pictures fill the allowance,
    // the third is dropped, and the sound goes out all the same because it is not droppable.
    guest.wire->holdWrites = true;
    for (int i = 0; i < 3; ++i) rig.hub.broadcast(QByteArray("\x04pic") + char('0' + i), true);
    rig.hub.broadcast("\x05pcm", false);
    rig.time.runPending();
    EXPECT_EQ(serverFrames(guest.take()),
              (std::vector<ServerFrame>{{2, "\x04pic0"}, {2, "\x04pic1"}, {2, "\x05pcm"}}));
    // The sound frame is pending as well but is not counted.
    EXPECT_EQ(guest.connection->pendingDroppable(), 2);
    // Completing the writes frees the allowance, so the next picture is sent again. The dropped
    // one is not made up for.
    guest.release();
    rig.time.runPending();
    EXPECT_EQ(guest.connection->pendingDroppable(), 0);
    rig.hub.broadcast("\x04pic3", true);
    rig.time.runPending();
    EXPECT_EQ(serverFrames(guest.take()), (std::vector<ServerFrame>{{2, "\x04pic3"}}));
    EXPECT_TRUE(waiting.take().isEmpty());

    // After the greeting the waiting one receives them too.
    rig.send(waiting, CallRig::masked(Opcode::text, R"({"type":"hello","name":"W"})"));
    rig.hub.broadcast("\x05x", false);
    rig.time.runPending();
    EXPECT_EQ(serverFrames(waiting.take()), (std::vector<ServerFrame>{{2, "\x05x"}}));
}

TEST(CallHub, TextAndClosingReachTheRightConnections) {
    CallRig rig;
    Peer one = rig.joined(1);
    Peer two = rig.joined(2);
    Peer http = rig.connect();
    // The blank line that ends a request is missing, so this connection never becomes a guest;
    // text and closing must leave it alone.
    rig.send(http, "GET /1 HTTP/1.1\r\n");
    rig.hub.sendText(R"({"type":"key"})", 2);
    rig.hub.sendText("x", 3);  // no one there
    rig.time.runPending();
    EXPECT_EQ(serverFrames(two.take()), (std::vector<ServerFrame>{{1, R"({"type":"key"})"}}));
    EXPECT_TRUE(one.take().isEmpty());

    rig.hub.close(1);
    rig.hub.close(3);
    rig.time.runPending();
    EXPECT_EQ(one.take(), byeAndClose(texts::kClosedOne));
    // Closing the empty slot 3 added no event after this one.
    EXPECT_EQ(rig.events.back(), (CallHub::Event{1, Kind::left, {}}));
    // Brackets the pause between farewell and cut: still open after 0.29 s, cut by 0.31 s.
    rig.time.advance(0.29);
    EXPECT_FALSE(one.wire->cancelled);
    rig.time.advance(0.02);
    EXPECT_TRUE(one.wire->cancelled);

    rig.hub.closeAll();
    rig.time.runPending();
    EXPECT_EQ(two.take(), byeAndClose(texts::kClosedAll));
    EXPECT_TRUE(http.take().isEmpty());
    EXPECT_FALSE(http.connection->closed());

    // Quotes of a reason become apostrophes.
    EXPECT_EQ(byeMessage(QString::fromUtf8("dice \"no\"\\")), QByteArray(R"({"type":"bye","reason":"dice 'no'\\"})"));
}

TEST(CallHub, TenFailuresBlockAHostUntilTenMinutesAfterTheFirst) {
    CallRig rig;
    const QString host = "192.168.1.66";
    // The failures fall at 0, 10 and so on up to 80 s, and the loop leaves the clock at 90 s,
    // where the wrong key below makes the tenth.
    for (int i = 0; i < 9; ++i) {
        rig.hub.recordFailure(host);
        rig.time.advance(10);
    }
    EXPECT_FALSE(rig.hub.isBlocked(host));
    Peer p = rig.connect(host);
    rig.send(p, "GET /1?k=wrong HTTP/1.1\r\n\r\n");  // the tenth
    EXPECT_TRUE(p.take().startsWith("HTTP/1.1 403 Forbidden"));
    Peer dropped = rig.connect(host);
    // The failing request itself was still answered with 403; from then on the host's connections
    // are cut before they start, without a byte sent.
    EXPECT_FALSE(dropped.started);
    EXPECT_TRUE(dropped.wire->cancelled);
    EXPECT_EQ(dropped.wire->sends, 0);
    EXPECT_TRUE(rig.connect("192.168.1.67").started);
    // 600 s from the first failure (not from the last) it is let in and forgotten.
    rig.time.advance(600 - 90);
    EXPECT_TRUE(rig.hub.isBlocked(host));
    rig.time.advance(0.01);
    EXPECT_TRUE(rig.connect(host).started);
    // Letting the host in also removed its entry, so its count starts from nothing.
    EXPECT_EQ(rig.hub.failureHosts(), 0u);

    // A failure after the window starts it again.
    for (int i = 0; i < 9; ++i) rig.hub.recordFailure(host);
    rig.time.advance(601);
    // The tenth in all but the first of a new window, since the nine before it are 601 s old.
    rig.hub.recordFailure(host);
    EXPECT_FALSE(rig.hub.isBlocked(host));

    // Past 1,000 hosts the table is emptied, blocked ones included.
    for (int i = 0; i < 10; ++i) rig.hub.recordFailure("10.9.9.9");
    EXPECT_TRUE(rig.hub.isBlocked("10.9.9.9"));
    // The counter spreads over the last two numbers, so each address is new: 251 gives 10.1.1.1.
    // The loop ends at exactly 1,000 hosts, which is still allowed.
    for (int i = 0; rig.hub.failureHosts() < 1000; ++i) rig.hub.recordFailure(QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250));
    EXPECT_TRUE(rig.hub.isBlocked("10.9.9.9"));
    rig.hub.recordFailure("10.200.0.1");
    // The host that overflowed the table is not kept either.
    EXPECT_EQ(rig.hub.failureHosts(), 0u);
    EXPECT_FALSE(rig.hub.isBlocked("10.9.9.9"));
}

TEST(CallHub, TheTwentyFifthConnectionIsDropped) {
    CallRig rig;
    std::vector<Peer> open;
    for (int i = 0; i < kConnectionLimit; ++i) {
        // Plain and upgraded connections alternate, because both kinds take a place.
        open.push_back(i % 2 ? rig.connect() : rig.upgraded(1));
        ASSERT_TRUE(open.back().started);
    }
    Peer extra = rig.connect("10.0.0.9");
    EXPECT_FALSE(extra.started);
    EXPECT_TRUE(extra.wire->cancelled);
    EXPECT_EQ(extra.wire->sends, 0);
    open[3].connection->transportEnded();
    // A second end must not free a second place, or the count would fall below the real number.
    open[3].connection->transportEnded();  // finishes once
    EXPECT_EQ(rig.hub.openConnections(), kConnectionLimit - 1);
    EXPECT_TRUE(rig.connect().started);
    // The one free place went to the connection above. Its Peer is already gone, yet the place
    // stays taken.
    EXPECT_FALSE(rig.connect().started);
}
