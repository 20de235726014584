// The call server on fakes and virtual time: settings, the master token, the
// listener's problems, the live sources, the tally, links and addresses, new
// codes, the return picture and audio, and the slots' feeds.
#include "ServerRig.h"

#include "calls/CallCertificate.h"
#include "calls/CallServer.h"
#include "calls/Texts.h"
#include "devicelink/SecretStore.h"
#include "media/share/VideoShare.h"
#include "platform/Settings.h"
#include "platform/WorkRunner.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::calls;
using namespace zevor::calls::test;

namespace {

// Texts and setting names are UTF-8 char constants. Some hold characters such as "▸" and "…",
// which a Latin-1 conversion would garble, so comparisons go through this helper.
QString t(const char* s) { return QString::fromUtf8(s); }

}  // namespace

// The server reads its settings while it is made, so each row stores its values first and calls
// make() afterwards, on a fresh rig that no earlier row has touched.
TEST(CallServer, SettingsAsReadAtLaunch) {
    struct Case {
        const char* what;
        // An empty optional leaves the key unwritten, which is a different case from storing a
        // value that can't be used.
        std::optional<QVariant> enabled, port, returnVideo, returnAudio;
        bool wantEnabled;
        int wantPort;
        bool wantReturnVideo;
        std::optional<QString> wantReturnAudio;
    };
    // Usable ports run from 1024 to 65535: both ends are kept, while 80, 0 and 70000 fall back to
    // 8443. The text "9000" counts as a number and "false" as a Boolean, but 9000.5 is not
    // rounded. A stored 0 for the return video is not read as false: the default, true, stays.
    const std::vector<Case> cases = {
        {"nothing stored", {}, {}, {}, {}, false, 8443, true, std::nullopt},
        {"port 80", true, 80, false, QStringLiteral("pulse-in"), true, 8443, false, QStringLiteral("pulse-in")},
        {"port 0", {}, 0, {}, {}, false, 8443, true, std::nullopt},
        {"port 70000", {}, 70000, {}, {}, false, 8443, true, std::nullopt},
        {"port 1024", {}, 1024, {}, {}, false, 1024, true, std::nullopt},
        {"port 65535", {}, 65535, {}, {}, false, 65535, true, std::nullopt},
        {"port as INI text", {}, QStringLiteral("9000"), QStringLiteral("false"), {}, false, 9000, false, std::nullopt},
        {"port not an integer", {}, QStringLiteral("90a0"), {}, {}, false, 8443, true, std::nullopt},
        {"port a fraction", {}, 9000.5, {}, {}, false, 8443, true, std::nullopt},
        {"return video not a Boolean", {}, {}, QStringLiteral("sì"), {}, false, 8443, true, std::nullopt},
        {"return video a number", {}, {}, 0, {}, false, 8443, true, std::nullopt},
    };
    for (const auto& c : cases) {
        ServerRig rig(false);
        // The rig stores this setting itself. Without the removal, the rows that leave `enabled`
        // empty would not test a missing key.
        rig.settings.remove(t(callSettings::enabled));
        if (c.enabled) rig.settings.setValue(t(callSettings::enabled), *c.enabled);
        if (c.port) rig.settings.setValue(t(callSettings::port), *c.port);
        if (c.returnVideo) rig.settings.setValue(t(callSettings::returnVideo), *c.returnVideo);
        if (c.returnAudio) rig.settings.setValue(t(callSettings::returnAudio), *c.returnAudio);
        CallServer& s = rig.make();
        EXPECT_EQ(s.enabled(), c.wantEnabled) << c.what;
        EXPECT_EQ(s.port(), c.wantPort) << c.what;
        EXPECT_EQ(s.returnVideo(), c.wantReturnVideo) << c.what;
        EXPECT_EQ(s.returnAudioUID(), c.wantReturnAudio) << c.what;
    }
}

TEST(CallServer, SettersWriteEveryTimeAndTellOnChangeOnly) {
    ServerRig rig(true, false);
    CallServer& s = *rig.server;
    // Both counts are taken once the server exists, so the differences below come from the setter
    // calls alone.
    const int writes = rig.settings.writes(t(callSettings::returnVideo));
    int changes = rig.changes;
    s.setReturnVideo(true);  // already true
    EXPECT_EQ(rig.settings.writes(t(callSettings::returnVideo)), writes + 1);
    EXPECT_EQ(rig.changes, changes);
    s.setReturnVideo(false);
    EXPECT_EQ(rig.settings.value(t(callSettings::returnVideo)), QVariant(false));
    // Only a rise is required, not an exact number, so a setter may notify more than once for one
    // change.
    EXPECT_GT(rig.changes, changes);

    s.setReturnAudioUID(QStringLiteral("mix-minus"));
    EXPECT_EQ(rig.settings.value(t(callSettings::returnAudio)), QVariant(QStringLiteral("mix-minus")));
    // No device is stored as no value at all, not as an empty text.
    s.setReturnAudioUID(std::nullopt);
    EXPECT_FALSE(rig.settings.value(t(callSettings::returnAudio)));

    // Calls are off in this rig and the port is already 8443, so the next two setters repeat the
    // current state: each must write, and neither may notify.
    changes = rig.changes;
    s.setPort(8443);
    EXPECT_EQ(rig.settings.value(t(callSettings::port)), QVariant(8443));
    EXPECT_EQ(rig.changes, changes);
    s.setEnabled(false);
    EXPECT_EQ(rig.settings.writes(t(callSettings::enabled)), 2);  // the rig's own, then this one
    EXPECT_EQ(rig.changes, changes);
    // Never stored by a setter.
    EXPECT_FALSE(rig.settings.keys().contains(t(callSettings::oldToken)));
}

// The token is looked for in the key store, then in the older setting, and is made new if neither
// has a usable one. Each block builds its own rig, so nothing carries over from one source to the
// next.
TEST(CallServer, MasterTokenIsKeptPrivateOrForTheRunOnly) {
    // The two tokens have the same length but differ in content, so the checks show which place
    // the server took its token from.
    const QString stored = QStringLiteral("abcdefghjkmnpqrstuvwxyz2");
    const QString old = QStringLiteral("zyxwvutsrqpnmkjhgfedcba9");
    {  // a token in the key store is used as it is
        ServerRig rig(false);
        rig.secrets.write(t(kTokenService), t(kTokenItem), stored);
        rig.make();
        EXPECT_EQ(rig.hub.token(), stored);
        EXPECT_TRUE(rig.server->tokenKept());
    }
    {  // the older setting is moved once and removed
        ServerRig rig(false);
        // The store is emptied first, because a usable token there would be taken before the older
        // setting is considered.
        rig.secrets.removeAll(t(kTokenService));
        rig.settings.setValue(t(callSettings::oldToken), old);
        rig.make();
        EXPECT_EQ(rig.hub.token(), old);
        EXPECT_EQ(rig.secrets.readAll(t(kTokenService))->at(t(kTokenItem)), old);
        EXPECT_FALSE(rig.settings.value(t(callSettings::oldToken)));
    }
    {  // too short everywhere: a new one, stored
        ServerRig rig(false);
        // Five characters here and nine in the setting: both are refused for their length. The new
        // token must replace the short one in the store, or the next launch would have to make
        // another and the links would change again.
        rig.secrets.write(t(kTokenService), t(kTokenItem), QStringLiteral("short"));
        rig.settings.setValue(t(callSettings::oldToken), QStringLiteral("short too"));
        rig.make();
        const QString token = rig.hub.token();
        EXPECT_EQ(token.size(), kKeyLength);
        EXPECT_EQ(rig.secrets.readAll(t(kTokenService))->at(t(kTokenItem)), token);
        EXPECT_FALSE(rig.settings.value(t(callSettings::oldToken)));
    }
    {  // a store that is a plain file: nothing written to it, nor to the settings
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/chiavi.json");
        // The file does not exist yet and building the store does not create it, so its absence at
        // the end proves that no token was written.
        devicelink::FileSecretStore file(path);
        ServerRig rig(false);
        // The store has to be swapped before make(), since the token is read while the server is
        // being made.
        rig.store = &file;
        rig.settings.setValue(t(callSettings::oldToken), old);
        CallServer& s = rig.make();
        EXPECT_EQ(rig.hub.token(), old) << "used for this run";
        s.newToken();
        EXPECT_FALSE(s.tokenKept());
        EXPECT_EQ(rig.hub.token().size(), kKeyLength);
        // A link carries a key derived from the slot number and the current token, never the token
        // itself. Comparing with the hub's token shows that links follow newToken() even when
        // nothing is stored.
        EXPECT_TRUE(s.link(1).endsWith(QStringLiteral("?k=") + slotKey(1, rig.hub.token())));
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_FALSE(rig.settings.value(t(callSettings::oldToken)));
        // Looks through every stored key rather than just the known ones, so a token saved under a
        // new name would also be caught.
        for (const QString& key : rig.settings.keys())
            EXPECT_FALSE(rig.settings.value(key)->toString().contains(rig.hub.token())) << qPrintable(key);
    }
}

// A listener can fail at three points: before opening, for lack of an identity; when the system
// refuses the port; and when the port number itself is out of range. The last block covers the
// wait in between, which is not a failure.
TEST(CallServer, ListenerProblems) {
    {  // no identity: the tick still runs
        ServerRig rig(false);
        rig.identityWorks = false;
        CallServer& s = rig.make();
        EXPECT_EQ(s.problem(), t(texts::kCertificateFailed));
        EXPECT_FALSE(s.listening());
        EXPECT_TRUE(s.ticking());
        // Without an identity the port is not even tried.
        EXPECT_TRUE(rig.listening.opened.empty());
    }
    {  // the system refuses the port
        ServerRig rig(false);
        rig.listening.failure = QStringLiteral("The bound address is already in use");
        CallServer& s = rig.make();
        EXPECT_EQ(s.problem(), QStringLiteral("Porta 8443 non disponibile (The bound address is already in use)"));
        EXPECT_FALSE(s.listening());
        // A listener that failed is still closed once, so it is not left behind when the next one
        // is opened.
        EXPECT_EQ(rig.listening.closes, 1);
        // Not opened again by itself; switching off and on tries again.
        rig.listening.failure.reset();
        // Five virtual seconds cover several ticks, and the count of openings must stay at one:
        // the tick does not retry.
        rig.time.advance(5);
        EXPECT_EQ(rig.listening.opened.size(), 1u);
        // Switched on again while on: the listener is tried again.
        s.setEnabled(true);
        EXPECT_EQ(rig.listening.opened.size(), 2u);
        EXPECT_TRUE(s.listening());
        s.setEnabled(false);
        EXPECT_FALSE(s.problem());
        s.setEnabled(true);
        EXPECT_TRUE(s.listening());
        EXPECT_FALSE(s.problem());
    }
    {  // a port no listener can have
        ServerRig rig;
        rig.server->setPort(70000);
        // This text has no reason in brackets because the system was never asked: the list of
        // openings still holds only 8443. At launch a stored 70000 becomes 8443 instead, but the
        // setter keeps the number and reports it.
        EXPECT_EQ(rig.server->problem(), QStringLiteral("Porta 70000 non disponibile"));
        EXPECT_EQ(rig.listening.opened, std::vector<int>{8443});
    }
    {  // not ready yet: no problem, not listening; then ready
        ServerRig rig(false);
        // Holds back the fake listener's answer until answer() is called. There, nullopt means
        // that it opened without an error.
        rig.listening.answerAtOnce = false;
        CallServer& s = rig.make();
        EXPECT_FALSE(s.listening());
        EXPECT_FALSE(s.problem());
        rig.listening.answer(std::nullopt);
        EXPECT_TRUE(s.listening());
    }
}

TEST(CallServer, PortChangeClosesEveryCallAndReopens) {
    ServerRig rig;
    CallServer& s = *rig.server;
    Peer anna = rig.guest(1);
    // Setting the same port again must not restart the listener, since that would drop Anna's call
    // for nothing.
    s.setPort(8443);
    EXPECT_FALSE(anna.wire->cancelled);
    EXPECT_EQ(rig.listening.opened, std::vector<int>{8443});
    s.setPort(9443);
    // Lets the queued work finish, so that the closing message has reached Anna's wire before it
    // is read.
    rig.time.runPending();
    EXPECT_TRUE(rig.closeReason(anna).contains(t(texts::kClosedAll).toUtf8())) << "closed with the fixed reason";
    // The extra brackets keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(rig.listening.opened, (std::vector<int>{8443, 9443}));
    EXPECT_TRUE(s.listening());
    // Calls off: no restart.
    s.setEnabled(false);
    s.setPort(9444);
    EXPECT_EQ(rig.listening.opened.size(), 2u);
}

TEST(CallServer, SourcesAndProblems) {
    ServerRig rig;
    CallServer& s = *rig.server;
    rig.guest(1, "Anna");
    const std::vector<media::LiveSourceInfo> want = {
        {"call:1", QStringLiteral("Chiamata 1 – Anna"), "Chiamata"},
        {"call:2", "Chiamata 2", "Chiamata"},
        {"call:3", "Chiamata 3", "Chiamata"},
        {"call:4", "Chiamata 4", "Chiamata"},
    };
    EXPECT_EQ(s.sourceInfos(), want);
    // This one is an ASSERT because the next line reads index 2, which must exist.
    ASSERT_EQ(s.audioSourceInfos().size(), 4u);
    EXPECT_EQ(s.audioSourceInfos()[2], (media::LiveAudioSourceInfo{"call:3", "Chiamata 3 (voce dell'ospite)"}));

    struct Case {
        const char* id;
        std::optional<QString> want;
    };
    // The checks go from the id to the guest to the picture. Slot 9 does not exist, and "x" and
    // the empty number are not numbers, so all three are not found. Slot 2 exists but has no
    // guest; slot 1 has Anna, but no picture from her yet.
    for (const Case& c : std::vector<Case>{
             {"call:9", t(texts::kCallNotFound)},
             {"call:x", t(texts::kCallNotFound)},
             {"call:", t(texts::kCallNotFound)},
             {"call:2", QStringLiteral("Nessun ospite collegato: manda il link della chiamata 2")},
             {"call:1", QStringLiteral("In attesa del video dell'ospite")},
         })
        EXPECT_EQ(s.problem(QString::fromLatin1(c.id)), c.want) << c.id;
    QImage picture(64, 36, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    // One delivered picture is enough to clear the waiting text.
    s.deliver(1, picture);
    EXPECT_EQ(s.problem(QStringLiteral("call:1")), std::nullopt);

    s.setEnabled(false);
    EXPECT_TRUE(s.sourceInfos().empty());
    EXPECT_TRUE(s.audioSourceInfos().empty());
    // Slot 3 has no guest either, but calls being off is reported first.
    EXPECT_EQ(s.problem(QStringLiteral("call:3")), QStringLiteral("Chiamate spente (Show ▸ Chiamate…)"));
    EXPECT_FALSE(s.callSlots()[0].connected);
}

TEST(CallServer, TallyOnlyOnChange) {
    ServerRig rig;
    CallServer& s = *rig.server;
    Peer anna = rig.guest(1);
    Peer bob = rig.guest(2, "Bob");
    const QByteArray on = R"({"type":"tally","onAir":true})", off = R"({"type":"tally","onAir":false})";

    // An id that is not a call may be on air at the same time and must not disturb the tally.
    rig.onAir = {QStringLiteral("call:1"), QStringLiteral("cam:x")};
    rig.time.advance(0.5);
    // texts() gives only what arrived since it was last read. That is why later checks can expect
    // an empty list or a single message.
    EXPECT_EQ(rig.texts(anna), std::vector<QByteArray>{on});
    EXPECT_TRUE(rig.texts(bob).empty());
    EXPECT_TRUE(s.callSlots()[0].onAir);
    rig.time.advance(2.0);
    EXPECT_TRUE(rig.texts(anna).empty()) << "no repeat while it stays on air";
    // A slot without a guest is not examined.
    rig.onAir.insert(QStringLiteral("call:3"));
    rig.time.advance(0.5);
    EXPECT_FALSE(s.callSlots()[2].onAir);

    rig.onAir.clear();
    rig.time.advance(0.5);
    EXPECT_EQ(rig.texts(anna), std::vector<QByteArray>{off});

    // Leaving and coming back while on air: the tally comes again.
    rig.onAir = {QStringLiteral("call:2")};
    rig.time.advance(0.5);
    EXPECT_EQ(rig.texts(bob), std::vector<QByteArray>{on});
    bob.connection->transportEnded();
    rig.time.runPending();
    EXPECT_FALSE(s.callSlots()[1].connected);
    Peer again = rig.guest(2, "Bob");
    // A new guest starts off air even though the source still is on air. The next tick then sees a
    // change from false to true and sends the tally, which the new page has not had yet.
    EXPECT_FALSE(s.callSlots()[1].onAir);
    rig.time.advance(0.5);
    EXPECT_EQ(rig.texts(again), std::vector<QByteArray>{on});
}

TEST(CallServer, TakeoverKeepsTheSlotAndGoesOffAir) {
    ServerRig rig;
    CallServer& s = *rig.server;
    Peer first = rig.guest(1, "Anna");
    rig.onAir = {QStringLiteral("call:1")};
    rig.time.advance(0.5);
    // Gives the slot a picture, so that the null check after the takeover proves it was cleared
    // and not merely never set.
    s.deliver(1, QImage(8, 8, QImage::Format_ARGB32));
    // The first guest has to be silent for longer than the limit before another can take the slot,
    // hence the extra second.
    rig.time.advance(kTakeoverSilence + 1);
    Peer second = rig.guest(1, "Anna 2");
    EXPECT_EQ(s.callSlots()[0], (CallServer::Slot{1, QStringLiteral("Anna 2"), true, false}));
    EXPECT_TRUE(s.latest(1).isNull());
    rig.time.advance(0.5);
    EXPECT_EQ(rig.texts(second), std::vector<QByteArray>{R"({"type":"tally","onAir":true})"});
    // Events for a slot nobody has are ignored.
    s.handle({7, CallHub::Event::Kind::joined, QStringLiteral("X")});
    EXPECT_EQ(s.callSlots().size(), 4u);
}

TEST(CallServer, LinksAndAddresses) {
    ServerRig rig(false);
    rig.addresses = {};
    CallServer& s = rig.make();
    const QString k1 = slotKey(1, rig.hub.token());
    EXPECT_EQ(s.link(1), QStringLiteral("https://indirizzo-del-computer:8443/1?k=") + k1);
    rig.addresses = {QStringLiteral("10.0.0.5"), QStringLiteral("192.168.1.20")};
    s.refreshAddresses();
    EXPECT_EQ(s.selectedAddress(), QStringLiteral("10.0.0.5"));
    s.setSelectedAddress(QStringLiteral("192.168.1.20"));
    // A refresh keeps the chosen address as long as it is still in the list; it does not go back
    // to the first one.
    s.refreshAddresses();
    EXPECT_EQ(s.selectedAddress(), QStringLiteral("192.168.1.20"));
    EXPECT_EQ(s.link(3), QStringLiteral("https://192.168.1.20:8443/3?k=") + slotKey(3, rig.hub.token()));
    EXPECT_EQ(slotKey(3, rig.hub.token()).size(), 20);
    // The selected one disappears: the first remaining is taken. The tick reads them about every 10 s.
    rig.addresses = {QStringLiteral("10.0.0.5")};
    rig.time.setWallNow(QDateTime::fromMSecsSinceEpoch(1'800'000'000'500));  // just past a multiple of 10 s
    int reads = 0;
    for (int i = 0; i < 20; ++i) {
        rig.time.advance(0.5);
        if (s.selectedAddress() == QStringLiteral("10.0.0.5") && reads == 0) reads = i + 1;
    }
    // The clock starts 0.5 s past a multiple of 10 s. Nineteen steps of 0.5 s add 9.5 s and land
    // exactly on the next multiple, where the addresses are read. `reads` keeps the first step
    // that showed the change.
    EXPECT_EQ(reads, 19);
    EXPECT_EQ(s.addresses(), QStringList{QStringLiteral("10.0.0.5")});
}

TEST(CallServer, NewCodeChangesEveryLinkAndClosesEveryCall) {
    ServerRig rig;
    CallServer& s = *rig.server;
    Peer anna = rig.guest(1);
    Peer bob = rig.guest(4, "Bob");
    std::vector<QString> before;
    for (int n = 1; n <= 4; ++n) before.push_back(s.link(n));
    s.newToken();
    rig.time.runPending();
    // Slots count from 1 and the vector from 0, so slot 4 is compared with before[3].
    for (int n = 1; n <= 4; ++n) EXPECT_NE(s.link(n), before[size_t(n - 1)]);
    EXPECT_EQ(rig.secrets.readAll(t(kTokenService))->at(t(kTokenItem)), rig.hub.token());
    EXPECT_TRUE(rig.closeReason(anna).contains(t(texts::kClosedAll).toUtf8()));
    EXPECT_TRUE(rig.closeReason(bob).contains(t(texts::kClosedAll).toUtf8()));
    // Takes the key out of slot 1's old link: it must no longer open that same slot.
    EXPECT_FALSE(rig.hub.checkToken(before[0].section(QStringLiteral("?k="), 1), 1));
}

TEST(CallServer, ReturnOnlyWhileAGuestIsConnected) {
    ServerRig rig(false);
    InlineRunner encoder;
    media::VideoShare share({&rig.settings, &rig.time, &encoder});
    std::vector<QString> opened;
    // The factory adds one and the deleter takes one away, so this is the number of audio returns
    // still held. Zero means the server has let go of the last one.
    int alive = 0;
    rig.settings.setValue(t(callSettings::returnAudio), QStringLiteral("mix"));
    CallServer& s = rig.make();
    s.setShare(&share);
    s.setReturnAudioFactory([&](const QString& uid) -> std::shared_ptr<void> {
        opened.push_back(uid);
        // Stands for a device that can't be opened. It is still recorded in `opened`, but nothing
        // is counted as alive.
        if (uid == QStringLiteral("gone")) return nullptr;
        ++alive;
        return std::shared_ptr<void>(new int(0), [&alive](void* p) {
            --alive;
            delete static_cast<int*>(p);
        });
    });
    // Share and factory are both in place and a device is stored, so only the missing guest keeps
    // the return off.
    s.update();
    EXPECT_FALSE(share.returnActive());
    EXPECT_TRUE(opened.empty());

    Peer anna = rig.guest(1);
    EXPECT_TRUE(share.returnActive());
    EXPECT_EQ(opened, std::vector<QString>{"mix"});
    EXPECT_EQ(s.returnAudioRunning(), QStringLiteral("mix"));
    Peer bob = rig.guest(2, "Bob");
    EXPECT_EQ(opened.size(), 1u) << "the same device keeps running";

    s.setReturnVideo(false);
    EXPECT_FALSE(share.returnActive());
    s.setReturnVideo(true);
    EXPECT_TRUE(share.returnActive());
    s.setReturnAudioUID(QStringLiteral("gone"));
    // The old device is released even though the new one did not open, so the server reports none
    // as running.
    EXPECT_EQ(alive, 0);
    EXPECT_FALSE(s.returnAudioRunning());
    s.setReturnAudioUID(QStringLiteral("mix"));
    EXPECT_EQ(alive, 1);

    // The return must stop when the last guest has gone, so both connections end before the check.
    anna.connection->transportEnded();
    bob.connection->transportEnded();
    rig.time.runPending();
    EXPECT_FALSE(share.returnActive());
    EXPECT_EQ(alive, 0);
}

TEST(CallServer, FeedsGetTheLatestPictureAndAskForAKeyFrame) {
    ServerRig rig;
    CallServer& s = *rig.server;
    // The cast is unchecked: it relies on makeFeed() giving a CallFeed for each id used here, the
    // malformed one included.
    auto early = std::static_pointer_cast<CallFeed>(s.makeFeed(QStringLiteral("call:1")));
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    Peer anna = rig.guest(1);
    EXPECT_EQ(rig.texts(anna), std::vector<QByteArray>{}) << "registered before the guest: no request";
    s.deliver(1, red);
    EXPECT_TRUE(early->hasFrame());
    auto late = std::static_pointer_cast<CallFeed>(s.makeFeed(QStringLiteral("call:1")));
    EXPECT_TRUE(late->hasFrame()) << "shown at once";
    // A feed that joins a running call gets the stored picture at once, and the guest is asked for
    // a key frame. The early feed caused no request, as there was no guest to ask.
    EXPECT_EQ(rig.texts(anna), std::vector<QByteArray>{R"({"type":"key"})"});
    auto free = std::static_pointer_cast<CallFeed>(s.makeFeed(QStringLiteral("call:3")));
    EXPECT_FALSE(free->hasFrame());
    auto bad = std::static_pointer_cast<CallFeed>(s.makeFeed(QStringLiteral("call:z")));
    EXPECT_FALSE(bad->slot());
    // Released feeds are gone from the slot's set.
    late.reset();
    early.reset();
    // There is no value to check here: the delivery must simply get through with both feeds
    // destroyed.
    s.deliver(1, red);
}
