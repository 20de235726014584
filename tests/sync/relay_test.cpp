// Relays between a follower and the principal: a blind relay passes authentication and the link
// works; bytes injected into the stream end the link and nothing of them is performed; a relay
// that terminates TLS on both sides cannot authenticate.
#include "sync/Relay.h"
#include "sync/SyncRig.h"

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::sync;
using namespace zevor::test;

namespace {
std::optional<devicelink::ScanAuthResult> lastAuthResult(FollowerPeer& f) {
    for (auto it = f.frames.rbegin(); it != f.frames.rend(); ++it)
        if (it->kind == SyncKind::authResult) return devicelink::ScanAuthResult::decode(it->payload);
    return std::nullopt;
}
}  // namespace

TEST(SyncRelay, BlindRelayAuthenticatesAndInjectedBytesEndTheLink) {
    SyncRig r;
    Relay relay(r.port(), false);
    FollowerPeer f(relay.port());
    ASSERT_TRUE(f.waitWelcome());
    f.hello(QStringLiteral("Dietro il relè"));
    auto key = f.pairWith(*r.service);
    ASSERT_TRUE(key);
    f.auth(*key);
    ASSERT_TRUE(waitUntil([&] { return r.service->links().size() == 1 || f.closed; }));
    ASSERT_EQ(r.service->links().size(), 1u);
    f.ping(1);
    ASSERT_TRUE(f.next(SyncKind::pong));

    // A frame in plain, as someone on the path would write it, is no TLS record.
    const size_t logged = size_t(r.log.size());
    const int revision = r.service->revision();
    relay.inject(SyncProtocol::frame(SyncKind::report, SyncReport{99, {}, 0, true}.encoded()));
    EXPECT_TRUE(f.waitClosed());
    ASSERT_TRUE(waitUntil([&] { return r.service->links().empty(); }));
    EXPECT_GT(size_t(r.log.size()), logged);
    EXPECT_EQ(r.service->revision(), revision) << "the injected report is never read";
}

TEST(SyncRelay, RelayTerminatingTlsOnBothSidesCannotAuthenticate) {
    SyncRig r;
    Relay relay(r.port(), true);
    FollowerPeer f(relay.port());
    ASSERT_TRUE(f.waitWelcome()) << "the relay passes the welcome on";
    f.hello(QStringLiteral("In mezzo"));
    // Pairing through it works (the limit documented), but the proofs bind each TLS connection.
    auto key = f.pairWith(*r.service);
    ASSERT_TRUE(key);
    f.auth(*key);
    ASSERT_TRUE(waitUntil([&] { return f.count(SyncKind::authResult) >= 2 || f.closed; }));
    const auto result = lastAuthResult(f);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok);
    EXPECT_TRUE(r.service->links().empty());
}
