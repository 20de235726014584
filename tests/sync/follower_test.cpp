// A follower against a real principal over TLS on 127.0.0.1, each on its own fakes and virtual
// clock: pairing, following, mirrored commands, the clock, silence, loss, takeover, impostors.
#include "sync/SyncRig.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::sync;
using namespace zevor::test;

namespace {

using Case = SyncStatus::Case;

// A principal and a follower in one process, each with its own virtual clock. Time moves only when
// a test advances one of them, while sockets are served inside waitUntil, so a test can let time
// pass without any network traffic being read.
struct Pair {
    explicit Pair(SyncRole role = SyncRole::backup, WorkRunner* files = nullptr)
        : p(std::make_unique<SyncRig>()), f(followerRig(role, QStringLiteral("Palco"), files)) {
        // Every status change is kept in order, so a test can prove that a state was never
        // entered, even one too brief for polling to notice. The handler captures this, so the
        // object must stay where it was built.
        QObject::connect(f->service.get(), &SyncService::statusChanged, [this] { seen.push_back(f->service->status().state); });
    }
    SyncService& fs() { return *f->service; }
    // Reads the live principal, so it has to be called before a test resets the principal's
    // service.
    SyncFound entry() const { return {p->service->serviceName(), QHostAddress::LocalHost, p->port()}; }
    // Pairs (when needed) with the PIN typed among letters, and waits for following.
    bool follow(bool userChosen = true) {
        // The two ways in: a principal picked by the user, or one that merely appears in the
        // discovered list, which is followed only if it is the remembered one.
        if (userChosen) fs().connect(entry());
        else fs().foundChanged({entry()});
        // Either state ends the wait: with a key already stored the follower goes straight to
        // following and the PIN step below is skipped.
        if (!waitUntil([&] { return fs().status().state == Case::pairing || fs().status().state == Case::following; }))
            return false;
        if (fs().status().state == Case::pairing) {
            if (!waitUntil([&] { return p->service->pairingPIN().has_value(); })) return false;
            QString typed;
            // A PIN of 1234 would be typed as "x1 x2 x3 x4 ", so pairing works only if submitPIN
            // drops the letters and spaces.
            for (QChar ch : *p->service->pairingPIN()) typed += QStringLiteral("x") + ch + QStringLiteral(" ");
            fs().submitPIN(typed);
        }
        return waitUntil([&] { return fs().status().state == Case::following; });
    }
    // One follower tick, and its pong back.
    bool pingPong() {
        // The count is read before the tick, so a new sample proves that the pong came back. At
        // kClockSamples the second condition is already true and the wait ends at once, so from
        // then on a true result says nothing about a pong.
        const size_t before = fs().clockSamples();
        // Only the follower's clock moves here. A test that needs a constant offset between the
        // clocks must advance the principal's by the same amount.
        f->rig.time.advance(SyncService::kTickSeconds);
        return waitUntil([&] { return fs().clockSamples() != before || fs().clockSamples() == SyncService::kClockSamples; });
    }
    std::unique_ptr<SyncRig> p, f;
    std::vector<Case> seen;
};

}  // namespace

TEST(SyncFollower, PairsFollowsAppliesTheShowAndPerformsMirroredCommands) {
    Pair t;
    ASSERT_TRUE(t.follow());
    EXPECT_TRUE(t.f->principalKeys->key(t.p->service->serverID()).has_value());
    EXPECT_EQ(t.f->rig.settings.text(syncSettings::lastPrincipalID), t.p->service->serverID());
    EXPECT_EQ(t.f->rig.settings.text(syncSettings::lastPrincipal), t.p->service->serviceName());
    EXPECT_TRUE(t.f->controller().followsPrincipal);
    EXPECT_TRUE(t.f->logged(QStringLiteral("Riserva di «KIVO Zevor su Regia»")));

    // The first ping brings the show.
    {
        // The cues are to reach the follower as a show, not as mirrored commands: the count of
        // exactly one repeated command further down depends on it.
        ShowController::MirrorScope quiet(t.p->controller());
        t.p->controller().setCues({Rig::cue("10"), Rig::cue("20")});
    }
    ASSERT_TRUE(t.pingPong());
    ASSERT_TRUE(waitUntil([&] { return t.fs().hasShow(); }));
    ASSERT_EQ(t.f->controller().cues().size(), 2u);
    EXPECT_EQ(t.f->controller().cues()[0].number, QStringLiteral("10"));
    // A show applied from the principal is not an edit by the user, so it must not mark the
    // follower's show as changed.
    EXPECT_FALSE(t.f->controller().isDirty());
    EXPECT_TRUE(t.f->logged(QStringLiteral("Show ricevuto: ")));
    // The report travels back over the link and arrives later than hasShow turns true, hence a
    // wait of its own. Taking the first link is enough because this principal has a single
    // follower.
    ASSERT_TRUE(waitUntil([&] { return t.p->service->links().begin()->second.report.has_value(); }));
    EXPECT_EQ(t.p->service->links().begin()->second.report->cues, 2);

    // Emptied just before the GO, so whatever is found in it afterwards can come only from
    // performing the mirrored command.
    t.f->rig.sent.clear();
    t.p->controller().go();
    ASSERT_TRUE(waitUntil([&] { return t.fs().commandsRepeated() == 1; }));
    EXPECT_EQ(t.fs().lastCommand(), QStringLiteral("go"));
    EXPECT_FALSE(t.f->controller().isDirty());
    EXPECT_TRUE(t.f->rig.sent.empty()) << "a mirrored command is not sent on";

    // Leaving by choice also forgets the remembered principal, so discovery will not bring the
    // follower back to it.
    t.fs().disconnect();
    EXPECT_EQ(t.fs().status().state, Case::searching);
    EXPECT_FALSE(t.f->rig.settings.text(syncSettings::lastPrincipal));
    EXPECT_FALSE(t.f->controller().followsPrincipal);
}

TEST(SyncFollower, ACommandWaitsForTheShowReceivedBeforeIt) {
    // Holds the jobs it is given until finishAll, which freezes the follower halfway through
    // applying a show. It is declared before the pair so that it outlives the service using it.
    HeldWork index;
    QTemporaryDir media;
    Pair t(SyncRole::backup, &index);
    t.fs().setMediaFolder(media.path());
    ASSERT_TRUE(t.follow());
    {
        ShowController::MirrorScope quiet(t.p->controller());
        t.p->controller().setCues({Rig::cue("A"), Rig::cue("B"), Rig::cue("C")});
        // Puts the standby on A. The follower can perform "go A" only if it has applied the new
        // show, selection included, before the command.
        t.p->controller().setSelection(t.p->controller().cues()[0].id);
    }
    t.f->rig.time.advance(SyncService::kTickSeconds);  // the ping that brings the show
    // A held job shows that the show has arrived and is being applied, so the GO sent next is sure
    // to come behind it.
    ASSERT_TRUE(waitUntil([&] { return !index.jobs.empty(); }));
    t.p->controller().go();
    ASSERT_TRUE(waitUntil([&] { return t.fs().waitingFrames() == 1; }));
    EXPECT_EQ(t.fs().commandsRepeated(), 0) << "the GO waits behind the show being applied";
    // Cleared before the release, so the call looked for below cannot come from an earlier step.
    t.f->rig.engine.clearCalls();
    index.finishAll();
    // Asserted without a wait: finishing the held work applies the show and performs the waiting
    // command before finishAll returns.
    ASSERT_EQ(t.fs().commandsRepeated(), 1);
    ASSERT_EQ(t.f->controller().cues().size(), 3u);
    const auto& calls = t.f->rig.engine.calls;
    // The space after A is part of the prefix, so a cue whose number merely begins with A would
    // not match.
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("go A ", 0) == 0; }))
        << "GO on the received show's standby";
}

TEST(SyncFollower, FoundPrincipalsAreSortedAndTheLastOneIsFollowedAgain) {
    auto f = followerRig(SyncRole::backup);
    // The remembered name makes Alfa the one to follow. The test never calls connect, so reaching
    // the pairing state below proves that the service chose it by itself.
    f->rig.settings.setValue(syncSettings::lastPrincipal, QStringLiteral("KIVO Zevor su Alfa"));
    f->rig.settings.setValue(syncSettings::role, QStringLiteral("backup"));
    SyncRig principal;
    std::vector<std::unique_ptr<devicelink::DiscoveryHandle>> adverts;
    // Zeta is advertised first, so finding Alfa at index 0 shows that the list is sorted by name
    // and not by arrival. Both adverts lead to the same listening port.
    for (const char* name : {"KIVO Zevor su Zeta", "KIVO Zevor su Alfa"})
        adverts.push_back(f->discovery.advertise({SyncService::kServiceType, QString::fromUtf8(name), principal.port(), {}}, {}));
    ASSERT_TRUE(waitUntil([&] { return f->service->found().size() == 2; }));
    EXPECT_EQ(f->service->found()[0].name, QStringLiteral("KIVO Zevor su Alfa"));
    EXPECT_EQ(f->service->found()[0].address, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(f->service->found()[0].port, principal.port());
    ASSERT_TRUE(waitUntil([&] { return f->service->status().state == Case::pairing; }));
    // Dropping the handles withdraws the adverts, and the found list has to empty with them.
    adverts.clear();
    ASSERT_TRUE(waitUntil([&] { return f->service->found().empty(); }));
}

TEST(SyncFollower, ClockOffsetRoundTripLagAndReportsEveryTenthPong) {
    Pair t;
    t.p->rig.time.advance(1000);  // the principal's clock runs 1000 s ahead
    ASSERT_TRUE(t.follow());
    // Both clocks run at one pace; on a tie of round trips the earliest sample counts.
    auto both = [&] {
        // The principal's clock moves first, so the pong to the tick that follows is stamped with
        // the new time. Moved the other way round, each sample would be off by one tick.
        t.p->rig.time.advance(SyncService::kTickSeconds);
        return t.pingPong();
    };
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(both());
    // The first show's report is in: the 10th pong sends the next one.
    ASSERT_TRUE(waitUntil([&] { return t.p->service->links().begin()->second.report.has_value(); }));
    ASSERT_TRUE(both());  // the 10th
    ASSERT_TRUE(waitUntil([&] { return t.p->service->links().begin()->second.report.has_value(); }));
    // Virtual clocks stand still on the wire: the round trip is 0, the offset exact.
    const double expected = t.p->rig.time.now() - t.f->rig.time.now();
    // The offset is the principal's time minus the follower's, so a principal that is ahead gives
    // a positive value.
    EXPECT_NEAR(t.fs().clockOffset(), expected, 1e-9);
    EXPECT_EQ(t.fs().roundTripMs(), 0);

    // A command that left the principal 0.2 s ago by the follower's clock: lag 200 ms.
    t.f->rig.time.advance(0.2);
    t.p->controller().go();
    ASSERT_TRUE(waitUntil([&] { return t.fs().commandsRepeated() == 1; }));
    // The lag is the follower's time minus the command's stamp brought onto the follower's clock.
    // Without the offset, the 1000 s between the clocks would swamp the 0.2 s.
    EXPECT_NEAR(t.fs().lagMs(), 200, 1e-6);
    // One stamped in the follower's future counts as 0, never below.
    t.p->rig.time.advance(5);
    t.p->controller().go();
    ASSERT_TRUE(waitUntil([&] { return t.fs().commandsRepeated() == 2; }));
    // The lag is smoothed: the old 200 ms and a new 0 give 160, which is 0.8 × 200 + 0.2 × 0. The
    // stamp lies 4.8 s in the follower's future, so without the floor at 0 the result would be 160
    // - 960 = -800.
    EXPECT_NEAR(t.fs().lagMs(), 160, 1e-6);
}

// Each row is a role, the automatic takeover setting and the state expected after the silence. The
// setting alone is not enough: outputs and operator computers have it on and still only go silent.
TEST(SyncFollower, SilenceAlarmAndAutomaticTakeoverOnABackupOnly) {
    const struct {
        SyncRole role;
        bool autoTakeover;
        Case after;
    } rows[] = {
        {SyncRole::backup, true, Case::tookOver},
        {SyncRole::backup, false, Case::silent},
        {SyncRole::outputs, true, Case::silent},
        {SyncRole::operatorMac, true, Case::silent},
    };
    for (const auto& row : rows) {
        Pair t(row.role);
        t.fs().setAutoTakeover(row.autoTakeover);
        ASSERT_TRUE(t.follow());
        // A first pong gives the silence a known start, so the 3.0 s and 3.5 s below are measured
        // from it.
        ASSERT_TRUE(t.pingPong());
        // The principal stops answering while the TCP link stays: no event is read meanwhile.
        t.f->rig.time.advance(3.0);
        // The threshold is exclusive: exactly 3.0 s still counts as following, and the next half
        // second, 3.5 s in all, goes past it.
        EXPECT_EQ(t.fs().status().state, Case::following) << "3 s is not past the threshold";
        t.f->rig.time.advance(0.5);
        EXPECT_EQ(t.fs().status().state, row.after) << roleText(row.role).toStdString();
        // One alarm for each silence, whether or not a takeover follows.
        EXPECT_EQ(t.f->rig.beep.alarms, 1);
        EXPECT_TRUE(t.f->logged(QStringLiteral("Il principale non risponde da 3 s")));
        if (row.after == Case::tookOver) {
            EXPECT_EQ(t.f->rig.beep.takeovers, 1);
            EXPECT_EQ(t.f->controller().message(), syncTexts::tookOverAuto);
            EXPECT_TRUE(t.f->controller().outputVisible());
            EXPECT_FALSE(t.f->controller().followsPrincipal);
            // After taking over, the follower drops the link itself, so a principal that recovers
            // cannot go on driving it.
            EXPECT_FALSE(t.fs().followerConnected());
        } else {
            EXPECT_EQ(t.f->rig.beep.takeovers, 0);
            // Answering again brings it back.
            ASSERT_TRUE(t.pingPong());
            // The clock has to run a little further after the pong before the state is expected to
            // return to following.
            t.f->rig.time.advance(0.5);
            ASSERT_TRUE(waitUntil([&] { return t.fs().status().state == Case::following; }));
        }
    }
}

TEST(SyncFollower, APrincipalThatAnswersBeforeTheThresholdIsNeverSilent) {
    Pair t;
    t.fs().setAutoTakeover(true);
    ASSERT_TRUE(t.follow());
    t.f->rig.time.advance(2.5);  // stopped…
    // Reading the pong restarts the count of silence. The two pauses add up to 5 s, past the 3 s
    // threshold, but neither gap is longer than 2.5 s.
    ASSERT_TRUE(waitUntil([&] { return t.fs().clockSamples() > 0; }));  // …and continued
    t.f->rig.time.advance(2.5);
    EXPECT_EQ(t.fs().status().state, Case::following);
    EXPECT_EQ(t.f->rig.beep.alarms, 0);
}

TEST(SyncFollower, ALostLinkStaysSilentRetriesAndStillTakesOver) {
    Pair t;
    t.fs().setAutoTakeover(true);
    t.fs().foundChanged({t.entry()});  // listed, as discovery keeps a dead principal's entry
    ASSERT_TRUE(t.follow());
    ASSERT_TRUE(t.pingPong());
    // Destroying the service closes its sockets, so this is a link seen to drop, unlike the silent
    // but open link of the test above.
    t.p->service.reset();  // killed
    ASSERT_TRUE(waitUntil([&] { return !t.fs().followerConnected(); }));
    EXPECT_EQ(t.fs().status().state, Case::silent);
    // At most 10 steps of 0.5 s, 5 s in all, which is enough to pass the 3 s threshold. The wait
    // in each step lets a reconnection attempt fail before time moves on, and its result is
    // deliberately not checked.
    for (int i = 0; i < 10 && t.fs().status().state != Case::tookOver; ++i) {
        t.f->rig.time.advance(0.5);
        waitUntil([&] { return !t.fs().followerConnected(); }, 2000);
    }
    EXPECT_EQ(t.fs().status().state, Case::tookOver);
    // Checked on the recorded history because an attempt could enter and leave a state between two
    // polls. Retries have to stay hidden behind the silent state.
    EXPECT_EQ(std::count(t.seen.begin(), t.seen.end(), Case::failed), 0) << "a reconnection never fails the status";
    EXPECT_EQ(std::count(t.seen.begin(), t.seen.end(), Case::connecting), 1) << "only the user's connection";
    // No reconnection after a takeover.
    t.f->rig.time.advance(5);
    EXPECT_FALSE(t.fs().followerConnected());
}

TEST(SyncFollower, AnImpostorUnderTheSameNameIsRefusedUntilTheUserChoosesIt) {
    Pair t;
    ASSERT_TRUE(t.follow());
    // Read now, because the service that knows the id is destroyed on the next line.
    const QString genuine = t.p->service->serverID();
    t.p->service.reset();
    ASSERT_TRUE(waitUntil([&] { return !t.fs().followerConnected(); }));

    SyncRig impostor;  // "KIVO Zevor su Regia" too, another id
    ASSERT_NE(impostor.service->serverID(), genuine);
    const SyncFound entry{impostor.service->serviceName(), QHostAddress::LocalHost, impostor.port()};
    // Offered through discovery, not chosen by the user. The name matches the remembered
    // principal, so only the stored id can tell the two apart.
    t.fs().foundChanged({entry});
    const QString refusal = syncTexts::otherPrincipal(impostor.service->serviceName());
    ASSERT_TRUE(waitUntil([&] { return t.f->logged(refusal); }));
    EXPECT_EQ(t.fs().status().state, Case::silent);
    EXPECT_FALSE(impostor.service->pairingPIN().has_value()) << "no pairing asked of it";
    EXPECT_EQ(t.f->rig.settings.text(syncSettings::lastPrincipalID), genuine);

    t.fs().connect(entry);  // "Segui questo"
    // Pairing and not following: no key is stored for this id, so the user's choice leads to a new
    // PIN.
    ASSERT_TRUE(waitUntil([&] { return t.fs().status().state == Case::pairing; }));
}

TEST(SyncFollower, ARefusedAuthKeepsTheKeyAndShowsWhy) {
    Pair t;
    ASSERT_TRUE(t.follow());
    const QString id = t.p->service->serverID();
    const auto key = t.f->principalKeys->key(id);
    t.fs().disconnect();
    // Only the principal's side is forgotten. The follower still holds its key and will offer it
    // on the next connection, which is what provokes the refusal.
    t.p->service->forgetBackup(t.p->service->pairedBackups().value(0));
    ASSERT_TRUE(waitUntil([&] { return t.p->service->pairedBackups().isEmpty(); }));
    t.fs().connect(t.entry());
    ASSERT_TRUE(waitUntil([&] { return t.fs().status().state == Case::pairing; }));
    EXPECT_FALSE(t.fs().status().message.isEmpty());
    EXPECT_EQ(t.f->principalKeys->key(id), key) << "the follower never deletes its key by itself";
    // A new PIN pairing replaces it.
    ASSERT_TRUE(waitUntil([&] { return t.p->service->pairingPIN().has_value(); }));
    t.fs().submitPIN(*t.p->service->pairingPIN());
    ASSERT_TRUE(waitUntil([&] { return t.fs().status().state == Case::following; }));
    EXPECT_NE(t.f->principalKeys->key(id), key);
}

TEST(SyncFollower, SubmitPINSendsAsciiDigitsOnly) {
    Pair t;
    t.fs().connect(t.entry());
    ASSERT_TRUE(waitUntil([&] { return t.p->service->pairingPIN().has_value(); }));
    const QString pin = *t.p->service->pairingPIN();
    // Arabic-Indic digits are numbers too, but not the ones on the principal's screen.
    t.fs().submitPIN(QStringLiteral("\u0661\u0662\u0663\u0664"));
    // Neither this entry nor the one before holds an ASCII digit, and neither may spoil the
    // pairing in progress: the third entry must still be accepted.
    t.fs().submitPIN(QStringLiteral("abc"));
    t.fs().submitPIN(QStringLiteral("PIN ") + pin);
    ASSERT_TRUE(waitUntil([&] { return t.fs().status().state == Case::following; }));
}

// ---- a principal that does not play by the rules --------------------------------------------

namespace {

// Answers a follower's hello with the frames it is given, over TLS, before any proof.
class ScriptedPrincipal : public QObject {
public:
    explicit ScriptedPrincipal(std::vector<QByteArray> frames) : frames_(std::move(frames)) {
        // Port 0 lets the system pick a free one. Listening starts in the constructor, so port()
        // is valid as soon as the object exists.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            socket_ = server_.nextPendingConnection();
            // The server side of the handshake uses the default sync key, so a real follower can
            // open the encrypted channel. That proves nothing yet about who the principal is.
            tls_ = std::make_unique<devicelink::TlsSession>(devicelink::TlsSession::Side::server,
                                                            devicelink::tls::defaultSyncPsk());
            QObject::connect(socket_, &QTcpSocket::readyRead, this, [this] {
                QByteArray plain;
                tls_->receive(socket_->readAll(), plain);
                // Handshake replies come out of takeWire even when no plain bytes arrived, so this
                // write cannot depend on plain having content.
                socket_->write(tls_->takeWire());
                // The first decrypted bytes are taken as the hello without being parsed. The flag
                // belongs to the object and not to the connection, so the frames go out once in
                // its lifetime.
                if (!plain.isEmpty() && !sent_) {
                    sent_ = true;
                    for (const QByteArray& f : frames_) tls_->send(f);
                    // A second write is needed because the frames were encrypted after the first
                    // one had emptied the session's outgoing bytes.
                    socket_->write(tls_->takeWire());
                }
            });
        });
    }
    quint16 port() const { return server_.serverPort(); }

private:
    QTcpServer server_;
    QTcpSocket* socket_ = nullptr;
    std::unique_ptr<devicelink::TlsSession> tls_;
    std::vector<QByteArray> frames_;
    bool sent_ = false;
};

QByteArray frameOf(SyncKind kind, const QByteArray& payload) { return SyncProtocol::frame(kind, payload); }

}  // namespace

TEST(SyncFollower, UnsolicitedPairedAndLinkedKindsBeforeTheProofAreIgnored) {
    auto f = followerRig(SyncRole::backup);
    const QString id = QStringLiteral("0F6D2B1E-3C4A-4B5D-9E8F-7A6B5C4D3E2F");
    // A well-formed key of 32 bytes in base64, so it cannot be turned down merely for its format.
    const QByteArray key = QByteArray(32, 'k').toBase64();
    ScriptedPrincipal evil({
        frameOf(SyncKind::welcome, devicelink::ScanWelcome{QStringLiteral("Falso"), 1, id, QStringLiteral("bm9uY2U=")}.encoded()),
        frameOf(SyncKind::paired, devicelink::ScanPaired{QString::fromLatin1(key)}.encoded()),
        frameOf(SyncKind::pong, SyncPong{0, 50}.encoded()),
        frameOf(SyncKind::show, R"({"file":{"format":"Vostrane","version":1,"name":"x","cues":[]}})"),
        frameOf(SyncKind::command, R"({"command":{"action":"go"},"time":1})"),
        frameOf(SyncKind::authResult, devicelink::ScanAuthResult{true, QStringLiteral("AAAA"), std::nullopt}.encoded()),
    });
    f->service->connect({QStringLiteral("Falso"), QHostAddress::LocalHost, evil.port()});
    // The closing authResult proves nothing without a key: the link is refused.
    ASSERT_TRUE(waitUntil([&] { return f->service->status().state == Case::failed; }));
    EXPECT_EQ(f->service->status().message, syncTexts::notPaired);
    // Each check answers one scripted frame: no key from paired, no clock sample from pong, no
    // show and no command. A frame that slipped through would show up in its own line.
    EXPECT_FALSE(f->principalKeys->key(id).has_value()) << "a paired nobody asked for";
    EXPECT_EQ(f->service->clockSamples(), 0u);
    EXPECT_FALSE(f->service->hasShow());
    EXPECT_EQ(f->service->commandsRepeated(), 0);
    EXPECT_FALSE(f->controller().followsPrincipal);
}

TEST(SyncFollower, AHandshakeNotFinishedInTenSecondsIsALostLink) {
    auto f = followerRig(SyncRole::backup);
    // With no frames to send, the TLS channel opens but no welcome ever comes, so the connection
    // is up while the follower's handshake stays unfinished.
    ScriptedPrincipal mute({});
    f->service->connect({QStringLiteral("Muto"), QHostAddress::LocalHost, mute.port()});
    ASSERT_TRUE(waitUntil([&] { return f->service->followerConnected(); }));
    f->rig.time.advance(9.9);
    EXPECT_TRUE(f->service->followerConnected());
    // 9.9 + 0.2 = 10.1 s, just past the limit. The clock is virtual, so the test does not really
    // wait.
    f->rig.time.advance(0.2);
    EXPECT_FALSE(f->service->followerConnected());
    // Failed and not silent, because this link was never followed: silent is for a principal that
    // had been followed before.
    EXPECT_EQ(f->service->status().state, Case::failed);
    EXPECT_EQ(f->service->status().message, syncTexts::linkClosed);
}

TEST(SyncFollower, StartedAgainItAuthenticatesWithTheStoredKeyNotAPin) {
    Pair t;
    ASSERT_TRUE(t.follow());
    // A new start: the service and a key ring that has not read the store yet.
    t.f->service.reset();
    // The new ring must use the same name as the old one, since it is under that name that the key
    // is found in the store.
    t.f->principalKeys = std::make_unique<devicelink::KeyRing>(t.f->store, t.f->runner, QStringLiteral("syncPrincipals"));
    t.f->rebuild(QStringLiteral("Palco"));
    // The pair's own recorder was attached to the service just destroyed, so the new one needs its
    // own.
    std::vector<Case> seen;
    QObject::connect(t.f->service.get(), &SyncService::statusChanged, [&] { seen.push_back(t.fs().status().state); });
    t.fs().start();
    // Only listed, not chosen: the remembered principal and the stored key must be enough to
    // follow it again.
    t.fs().foundChanged({t.entry()});
    ASSERT_TRUE(waitUntil([&] { return t.fs().status().state == Case::following; })) << t.fs().status().message.toStdString();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), Case::pairing), 0);
}
