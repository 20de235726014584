// The control-room server over real sockets on 127.0.0.1 (127.0.0.2… for the per-address rules),
// its timers on virtual time.
#include "ZidedRig.h"

#include "zided/Texts.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::zided;
using namespace zevor::test;
using devicelink::ScanPairing::proof;

namespace {

// Pairs with the PIN the server shows; the new key.
std::optional<QByteArray> pairWithPIN(ZidedRig& rig, Tablet& t, const QString& id) {
    // Pairing takes two pair frames. The first has an empty PIN and asks for one, which makes the
    // server draw and show it; the second returns that PIN and is answered with the key in base64.
    // A refusal on the way gives nullopt, which the callers check.
    t.peer.send(helloFrame() + pairFrame(id, ""));
    if (t.resultMessage() != texts::typePIN) return std::nullopt;
    if (!rig.server->pairingPIN()) return std::nullopt;
    t.peer.send(pairFrame(id, *rig.server->pairingPIN()));
    auto f = t.next(Kind::paired);
    if (!f) return std::nullopt;
    return devicelink::decodeBase64Strict(devicelink::ScanPaired::decode(f->payload)->key);
}

}  // namespace

TEST(ZidedServer, PairsAuthenticatesAndGetsItsState) {
    // Passing false starts with the pairing window closed. The tests that build the rig without an
    // argument can ask for a PIN straight away.
    ZidedRig rig(false);
    Tablet t(rig);
    ASSERT_TRUE(t.welcome);
    EXPECT_EQ(t.welcome->name, "KIVO Zevor su prova");
    EXPECT_EQ(t.welcome->version, 1);
    EXPECT_EQ(t.welcome->id, rig.settings.text("scanServerID"));

    // The window is closed: no PIN is drawn.
    t.peer.send(helloFrame() + pairFrame("tab-1", ""));
    EXPECT_EQ(t.resultMessage(), texts::openWindowForPIN);
    EXPECT_FALSE(rig.server->pairingPIN());

    // From here on the same connection is used: the refused request neither closed it nor prevents
    // a new one.
    rig.server->setPairingWindowOpen(true);
    const auto key = pairWithPIN(rig, t, "tab-1");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 32);
    // A PIN is used up by the pairing it was drawn for.
    EXPECT_FALSE(rig.server->pairingPIN());
    EXPECT_EQ(rig.server->deviceNames().at("tab-1"), "iPad di regia");

    // Pairing alone does not link the tablet. It has to prove that it holds the key, after which
    // the state arrives without being asked for and the connection moves from the pending ones to
    // the links.
    ASSERT_TRUE(t.authenticate("tab-1", *key));
    auto state = t.next(Kind::state);
    ASSERT_TRUE(state);
    const auto s = ZidedState::decode(state->payload);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->dorbel, "KIVO Zevor su prova");
    EXPECT_EQ(s->role, ZidedRole::waiting());
    EXPECT_EQ(rig.server->linkIDs(), QStringList{"tab-1"});
    EXPECT_EQ(rig.server->pendingCount(), 0u);

    // A hello after authentication changes nothing; the state is sent again only when it changes.
    t.peer.send(helloFrame("altro nome"));
    rig.time.advance(1.0);
    EXPECT_TRUE(t.peer.staysOpen(200));
    EXPECT_EQ(rig.server->deviceNames().at("tab-1"), "iPad di regia");

    // Closing the window withdraws a shown PIN.
    Tablet other(rig);
    // No hello is sent first, which shows that a pairing request is accepted without one.
    other.peer.send(pairFrame("tab-2", ""));
    EXPECT_EQ(other.resultMessage(), texts::typePIN);
    EXPECT_TRUE(rig.server->pairingPIN());
    rig.server->setPairingWindowOpen(false);
    EXPECT_FALSE(rig.server->pairingPIN());
}

TEST(ZidedServer, FiveWrongPINsLockPairingUntilTheWindowReopens) {
    ZidedRig rig;
    Tablet a(rig);
    a.peer.send(helloFrame() + pairFrame("tab-1", ""));
    ASSERT_EQ(a.resultMessage(), texts::typePIN);
    const QString pin = *rig.server->pairingPIN();
    // Chosen to differ from the drawn PIN whatever it is: if that is "0000", the wrong one is
    // "0001".
    const QString wrong = pin == "0000" ? "0001" : "0000";
    // Across connections: two from this one, two from another.
    Tablet b(rig);
    for (Tablet* t : {&a, &a, &b, &b}) {
        t->peer.send(pairFrame("tab-1", wrong));
        EXPECT_EQ(t->resultMessage(), texts::wrongPIN);
    }
    // Four failures leave the PIN in force and raise no problem; the fifth makes the difference.
    EXPECT_EQ(rig.server->pairingPIN(), pin);
    EXPECT_FALSE(rig.server->problem());

    // The count belongs to the server and not to a connection, so this third failure on b is the
    // fifth overall. The connection that sent it is closed, while a stays open and is used for the
    // checks that follow.
    b.peer.send(pairFrame("tab-1", wrong));
    EXPECT_EQ(b.resultMessage(), texts::tooManyPINsTablet);
    EXPECT_TRUE(b.peer.closedByServer());
    EXPECT_FALSE(rig.server->pairingPIN());
    EXPECT_TRUE(rig.server->pairingSuspended());
    EXPECT_EQ(rig.server->problem(), texts::tooManyPINsProblem);

    // While locked even the old right PIN, a new ask and an unknown auth get the lockout text.
    a.peer.send(pairFrame("tab-1", pin));
    EXPECT_EQ(a.resultMessage(), texts::tooManyPINsTablet);
    a.peer.send(pairFrame("tab-1", ""));
    EXPECT_EQ(a.resultMessage(), texts::tooManyPINsTablet);
    // With pairing open, an unknown id would cause a PIN to be drawn, as the test of the forgotten
    // tablet shows. During the lockout it must not.
    EXPECT_FALSE(a.authenticate("nessuno", QByteArray(32, 'x')));
    EXPECT_FALSE(rig.server->pairingPIN());

    // Closing the window clears the problem, and opening it again allows pairing, here on
    // connection a, which lived through the lockout.
    rig.server->setPairingWindowOpen(false);
    EXPECT_FALSE(rig.server->problem());
    rig.server->setPairingWindowOpen(true);
    EXPECT_TRUE(pairWithPIN(rig, a, "tab-1"));
}

TEST(ZidedServer, AdmissionCapsAndTimers) {
    ZidedRig rig;
    // Two pending per address: the third from 127.0.0.1 is closed without a welcome.
    Tablet a1(rig), a2(rig);
    ASSERT_TRUE(a1.welcome && a2.welcome);
    {
        Tablet a3(rig);
        EXPECT_FALSE(a3.welcome);
        EXPECT_TRUE(a3.peer.closedByServer());
    }
    // Another loopback address has its own allowance of two, which brings the total to four.
    Tablet b1(rig, "127.0.0.2"), b2(rig, "127.0.0.2");
    ASSERT_TRUE(b1.welcome && b2.welcome);
    {
        // The address is new and has nothing pending, so this refusal comes from the overall limit
        // of four.
        Tablet c(rig, "127.0.0.3");  // a fifth overall
        EXPECT_FALSE(c.welcome);
    }
    EXPECT_EQ(rig.server->pendingCount(), 4u);

    // Silent for 10 s: closed. One that asked for a PIN stays until 120 s.
    b1.peer.send(zframe(Kind::hello, "{\"device\": 1}"));  // does not decode: still silent
    a1.peer.send(pairFrame("tab-1", ""));
    ASSERT_EQ(a1.resultMessage(), texts::typePIN);
    // Just past the first limit. a2 and b2 have sent nothing, and b1's undecodable hello did not
    // count, so all three are closed; a1 is spared by its request for a PIN.
    rig.time.advance(10.1);
    EXPECT_TRUE(a2.peer.closedByServer());
    EXPECT_TRUE(b1.peer.closedByServer());
    EXPECT_TRUE(b2.peer.closedByServer());
    EXPECT_TRUE(a1.peer.staysOpen(100));
    EXPECT_EQ(rig.server->pendingCount(), 1u);
    EXPECT_TRUE(rig.server->pairingPIN());
    // 10.1 + 110 = 120.1 s, just past the longer limit. The PIN goes away together with the
    // connection that asked for it.
    rig.time.advance(110);
    EXPECT_TRUE(a1.peer.closedByServer());
    EXPECT_EQ(rig.server->pendingCount(), 0u);
    EXPECT_FALSE(rig.server->pairingPIN());
    EXPECT_TRUE(rig.closed.contains("127.0.0.1 " + devicelink::handshakeTexts::closedDeadline));
}

TEST(ZidedServer, NinthTabletIsClosedAndALinkedOneMayReconnect) {
    ZidedRig rig;
    std::vector<std::unique_ptr<Tablet>> tablets;
    // Nine keys for eight places: the ninth tablet is known too, so its refusal cannot be put down
    // to its key.
    for (int i = 0; i < 9; ++i) rig.keyFor(QStringLiteral("tab-%1").arg(i));
    for (int i = 0; i < 8; ++i) {
        // Two per address at most while pending: each links before the next connects.
        tablets.push_back(std::make_unique<Tablet>(rig));
        ASSERT_TRUE(tablets.back()->authenticate(QStringLiteral("tab-%1").arg(i), rig.keyFor(QStringLiteral("tab-%1").arg(i))));
    }
    EXPECT_EQ(rig.server->links().size(), 8u);

    Tablet ninth(rig);
    // The frame is built by hand, with a valid proof over the nonce from the welcome, so that the
    // text of the refusal can be read.
    ninth.peer.send(zframe(Kind::auth, devicelink::ScanAuth{"tab-8", proof(rig.keyFor("tab-8"), devicelink::scanClientLabel(),
                                                                          *ninth.welcome->nonce), "n"}
                                          .encoded()));
    EXPECT_EQ(ninth.resultMessage(), texts::tooManyTablets);
    EXPECT_TRUE(ninth.peer.closedByServer());
    EXPECT_EQ(rig.server->pendingCount(), 0u);

    // tab-3 again: accepted, the older link closed, and its end does not take the new link.
    Tablet again(rig);
    ASSERT_TRUE(again.authenticate("tab-3", rig.keyFor("tab-3")));
    EXPECT_TRUE(tablets[3]->peer.closedByServer());
    EXPECT_TRUE(again.next(Kind::state).has_value());
    EXPECT_TRUE(again.peer.staysOpen(200));
    // Still eight, since the new link takes the place of the old one under the same id. If the
    // late end of the old connection removed the entry by id alone, this would drop to seven.
    EXPECT_EQ(rig.server->links().size(), 8u);
    EXPECT_EQ(rig.server->links().at("tab-3").connection->address(), "127.0.0.1");
}

TEST(ZidedServer, ForgottenTabletMustPairAgain) {
    ZidedRig rig;
    const QByteArray key = rig.keyFor("tab-1");
    Tablet linked(rig);
    ASSERT_TRUE(linked.authenticate("tab-1", key));
    rig.server->forget("tab-1");
    EXPECT_TRUE(linked.peer.closedByServer());
    EXPECT_TRUE(rig.server->links().empty());
    // The key must leave the store as well as memory, or the tablet could authenticate again
    // later.
    EXPECT_FALSE(rig.store.readAll("zided")->count("tab-1"));
    Tablet t(rig);
    // The hello comes first because its name is the one shown beside the PIN.
    t.peer.send(helloFrame("iPad palco"));
    const QString nonce = *t.welcome->nonce;
    // The proof is correct for the old key, but the server no longer has that key to check it
    // against. With the window open, the refusal also starts pairing: a PIN is drawn without a
    // pair frame.
    t.peer.send(zframe(Kind::auth, devicelink::ScanAuth{"tab-1", proof(key, devicelink::scanClientLabel(), nonce), "n"}.encoded()));
    EXPECT_EQ(t.resultMessage(), texts::notRecognised);
    EXPECT_TRUE(rig.server->pairingPIN());
    EXPECT_EQ(rig.server->pairingDevice(), "iPad palco");
}

TEST(ZidedServer, PeerNamesAreCleaned) {
    // Direction marks and control characters are removed, a name with nothing left becomes "iPad",
    // and a long one is cut to 64 characters.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("iPad\u202Eevil\n"), QStringLiteral("iPadevil")},
        {QStringLiteral("\u0007\u200F"), QStringLiteral("iPad")},
        {QString(100, QLatin1Char('x')), QString(64, QLatin1Char('x'))},
    };
    for (const auto& [sent, shown] : cases) {
        ZidedRig rig;
        Tablet t(rig);
        t.peer.send(helloFrame(sent) + pairFrame("tab", ""));
        EXPECT_EQ(t.resultMessage(), texts::typePIN);
        EXPECT_EQ(rig.server->pairingDevice(), shown);
    }
}

TEST(ZidedServer, SwitchingOffClosesEverythingAndKeepsTheProblem) {
    ZidedRig rig;
    const QByteArray key = rig.keyFor("tab-1");
    Tablet linked(rig);
    ASSERT_TRUE(linked.authenticate("tab-1", key));
    Tablet asking(rig);
    asking.peer.send(pairFrame("tab-2", ""));
    ASSERT_EQ(asking.resultMessage(), texts::typePIN);
    rig.discovery.failAdverts(devicelink::DnsSdDiscovery::notRunningText());
    // The failure does not have to be reported at once, so the test waits for it before switching
    // off; otherwise there might be no problem yet to keep.
    ASSERT_TRUE(waitUntil([&] { return rig.server->problem().has_value(); }));

    rig.server->setEnabled(false);
    // The default passed is true, so a false can only come from a stored value.
    EXPECT_FALSE(rig.settings.boolean(ZidedServer::kEnabledSetting, true));
    EXPECT_TRUE(linked.peer.closedByServer());
    EXPECT_TRUE(asking.peer.closedByServer());
    EXPECT_TRUE(rig.server->links().empty());
    EXPECT_EQ(rig.server->pendingCount(), 0u);
    EXPECT_FALSE(rig.server->pairingPIN());
    EXPECT_FALSE(rig.server->listening());
    EXPECT_EQ(rig.server->problem(), texts::noAvahi);
    // No retry while off.
    rig.time.advance(10);
    EXPECT_TRUE(rig.discovery.adverts().empty());
}

TEST(ZidedServer, PublicationFailuresAreRetriedEveryFourSeconds) {
    struct Case {
        QString error, problem;
        bool needsNetwork;
    };
    // Only the first error points to the local network and has a text of its own. The other is
    // shown after a general prefix, with its own words kept.
    const Case cases[] = {
        {devicelink::DnsSdDiscovery::notRunningText(), texts::noAvahi, true},
        {QStringLiteral("il nome del servizio è già in uso sulla rete"),
         texts::networkDown + "il nome del servizio è già in uso sulla rete", false},
    };
    for (const auto& c : cases) {
        ZidedRig rig;
        ASSERT_TRUE(rig.server->listening());
        rig.discovery.failAdverts(c.error);
        ASSERT_TRUE(waitUntil([&] { return !rig.server->listening(); }));
        EXPECT_EQ(rig.server->problem(), c.problem);
        EXPECT_EQ(rig.server->needsLocalNetwork(), c.needsNetwork);
        // The port stays open meanwhile.
        Tablet t(rig);
        EXPECT_TRUE(t.welcome);
        // Makes the first retry fail as well, so that a second one is needed to recover.
        rig.discovery.failNextAdvert = c.error;
        rig.time.advance(4.1);
        // Waits until the retry has used up the prepared failure. The checks below would otherwise
        // pass on the old state, before a retry had taken place.
        ASSERT_TRUE(waitUntil([&] { return !rig.discovery.failNextAdvert && rig.discovery.adverts().empty(); }));
        EXPECT_EQ(rig.server->problem(), c.problem);
        EXPECT_FALSE(rig.server->listening());
        rig.time.advance(4.1);
        ASSERT_TRUE(waitUntil([&] { return rig.server->listening(); }));
        EXPECT_FALSE(rig.server->problem());
        EXPECT_FALSE(rig.server->needsLocalNetwork());
        // One advert after several attempts: retries must not pile up. It names the port that
        // stayed open throughout.
        ASSERT_EQ(rig.discovery.adverts().size(), 1u);
        EXPECT_EQ(rig.discovery.adverts()[0].type, "_dorbel-zided._tcp");
        EXPECT_EQ(rig.discovery.adverts()[0].port, rig.port());
    }
}

TEST(ZidedServer, NoRandomSourceRefusesTheConnection) {
    ZidedRig rig;
    devicelink::ScanPairing::setRandomSourceForTesting([](void*, size_t) { return false; });
    Tablet t(rig);
    // The source is static and so shared by the whole process; it is put back as soon as the
    // connection attempt is over, so that later tests get random bytes again.
    devicelink::ScanPairing::setRandomSourceForTesting({});
    EXPECT_FALSE(t.welcome);
    EXPECT_TRUE(t.peer.closedByServer());
    EXPECT_EQ(rig.server->problem(), texts::noRandom);
}

TEST(ZidedServer, FramesOverTheHandshakeLimitCloseTheConnection) {
    ZidedRig rig;
    Tablet t(rig);
    // The length field alone is enough.
    const uint32_t n = ZidedProtocol::handshakeLimit + 1;
    // The length goes first as four bytes, most significant first. No payload follows, so the
    // server has to refuse on the announced size without waiting for the data.
    const char b[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    t.peer.send(QByteArray(b, 4));
    EXPECT_TRUE(t.peer.closedByServer());
    ASSERT_TRUE(waitUntil([&] { return rig.server->pendingCount() == 0; }));
    EXPECT_TRUE(rig.closed.contains("127.0.0.1 " + texts::invalidData));
}

TEST(ZidedServer, LinksHaveKeepAliveAndAPeerThatDoesNotReadIsClosed) {
    ZidedRig rig;
    const QByteArray key = rig.keyFor("tab-1");
    Tablet t(rig);
    ASSERT_TRUE(t.authenticate("tab-1", key));

    // The computer's side of the link, as ss lists it: keep-alive armed 30 s after the last
    // traffic (once what was sent has been acknowledged).
    ASSERT_TRUE(t.next(Kind::state));
    // Captures the whole seconds left on the timer; ss may print a fraction after them.
    const QRegularExpression timer(QStringLiteral("timer:\\(keepalive,(\\d+)(?:\\.\\d+)?sec"));
    QString line;
    // Polled because ss may show a retransmission timer until the last data is acknowledged.
    const bool armed = waitUntil([&] {
        QProcess ss;
        ss.start("ss", {"-tnoH", "state", "established", QStringLiteral("( sport = :%1 )").arg(rig.port())});
        // Returning true with an empty line ends the wait, and the range checks below are then
        // skipped because nothing matches.
        if (!ss.waitForFinished(30000) || ss.exitCode() != 0) return true;  // no ss here: not checked
        line = QString::fromUtf8(ss.readAllStandardOutput());
        return timer.match(line).hasMatch();
    });
    ASSERT_TRUE(armed) << line.toStdString();
    if (const auto m = timer.match(line); m.hasMatch()) {
        // The timer counts down from 30 s, and the lower bound leaves room for time already
        // passed.
        EXPECT_LE(m.captured(1).toInt(), 30);
        EXPECT_GE(m.captured(1).toInt(), 20);
    }

    // The tablet reads nothing: once more than 4 MiB wait to be sent, the link is closed.
    const QByteArray big = zframe(Kind::state, QByteArray(1024 * 1024, 'x'));
    // Taken from the map beforehand, because the entry disappears when the link is closed.
    auto connection = rig.server->links().at("tab-1").connection;
    // 24 MiB in all, well above the 4 MiB limit, because the system's socket buffers absorb part
    // of it before data starts to wait in the server.
    for (int i = 0; i < 24; ++i) connection->send(big);
    ASSERT_TRUE(waitUntil([&] { return rig.server->links().empty(); }, 60000));
    EXPECT_TRUE(rig.closed.contains("127.0.0.1 " + texts::tooMuchUnsent)) << rig.closed.join("; ").toStdString();
}
