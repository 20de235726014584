// The principal over real TLS sockets on 127.0.0.1: pairing by the shown PIN, proofs bound to the
// TLS connection, pong then show, no resend of an unchanged show, mirrored commands before the
// first show, the cap of four links, a link replaced by its device, limits after authentication,
// a show that cannot be encoded, silence and back-pressure.
#include "sync/SyncRig.h"

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::sync;
using namespace zevor::test;

namespace {

// Reads the principal's own counter, so a show still on its way to the follower already counts.
// The device must be linked: at() throws for an ID that links() does not hold.
int showsSent(SyncRig& r, const QString& device) { return r.service->links().at(device).showsSent; }

}  // namespace

// One connection walks the whole path in the order the principal needs: welcome, hello, an empty
// PIN to ask for one, the right PIN for a key, auth with that key for a link, then a ping for the
// first show.
TEST(SyncPrincipal, PairsByThePinThenPongsAndSendsTheShowOnce) {
    SyncRig r;
    FollowerPeer f(r.port());
    ASSERT_TRUE(f.waitWelcome());
    EXPECT_EQ(f.welcome->name, QStringLiteral("KIVO Zevor su Regia"));
    EXPECT_EQ(f.welcome->version, 1);
    EXPECT_EQ(f.welcome->id, devicelink::serverID(r.rig.settings));
    f.hello(QStringLiteral("Riserva"), QStringLiteral("backup"));
    // An empty PIN is a request, not a guess: the principal makes a PIN to show and answers with
    // the prompt checked below.
    f.pair(QString());
    auto prompt = f.next(SyncKind::authResult);
    ASSERT_TRUE(prompt);
    EXPECT_EQ(devicelink::ScanAuthResult::decode(prompt->payload)->message,
              QStringLiteral("Scrivi il PIN che vedi sul computer principale."));
    ASSERT_TRUE(r.service->pairingPIN());
    EXPECT_EQ(r.service->pairingDevice(), QStringLiteral("Riserva"));
    f.pair(*r.service->pairingPIN());
    auto paired = f.next(SyncKind::paired);
    ASSERT_TRUE(paired);
    // The key travels as base64 text inside the paired frame and has to be decoded to its 32 raw
    // bytes before it can be used for auth or for a proof.
    const QByteArray key = QByteArray::fromBase64(devicelink::ScanPaired::decode(paired->payload)->key.toLatin1());
    EXPECT_EQ(key.size(), 32);
    // A PIN serves one pairing: once the key is handed out the principal shows none.
    EXPECT_FALSE(r.service->pairingPIN());
    EXPECT_EQ(r.service->backupNames().at(f.deviceID()), QStringLiteral("Riserva"));
    EXPECT_TRUE(r.service->links().empty()) << "pairing alone links nothing";

    f.auth(key);
    size_t at = 0;
    auto result = f.next(SyncKind::authResult, &at);
    // The search from 0 above finds the old PIN prompt. The answer to auth is the second
    // authResult, so the test waits for two and reads the last frame; no ping has gone out yet, so
    // no pong or show can lie behind it.
    ASSERT_TRUE(waitUntil([&] { return f.count(SyncKind::authResult) == 2; }));
    const auto ok = devicelink::ScanAuthResult::decode(f.frames.back().payload);
    ASSERT_TRUE(ok && ok->ok);
    // The principal's answer is bound to this TLS connection too.
    EXPECT_EQ(ok->proof, devicelink::ScanPairing::proof(key, syncServerLabel(),
                                                       f.myNonce + QLatin1Char(':') + *f.dialer().binding()));
    ASSERT_TRUE(waitUntil([&] { return r.service->links().count(f.deviceID()) == 1; }));
    EXPECT_TRUE(r.logged(QStringLiteral("Più computer: Riserva collegata: Riserva")));
    EXPECT_EQ(r.service->nodeKinds().at(f.deviceID()), QStringLiteral("backup"));

    // The first ping gets a pong, then the show; the ticks after it send it no second time.
    f.ping(7.25);
    // Both searches share this cursor, so the show has to be found after the pong. Starting again
    // from 0 for the show would not check the order.
    size_t from = 0;
    auto pong = f.next(SyncKind::pong, &from);
    ASSERT_TRUE(pong);
    EXPECT_EQ(SyncPong::decode(pong->payload)->sent, 7.25);
    auto show = f.next(SyncKind::show, &from);
    ASSERT_TRUE(show);
    const auto decoded = SyncShow::decode(show->payload);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->file.at("cues").size(), 3u);
    EXPECT_EQ(decoded->outputsOn, r.controller().outputVisible());
    EXPECT_FALSE(decoded->rights) << "rights go to operator computers only";
    EXPECT_FALSE(decoded->outputs);

    // Nothing changes: ticks and pings send no show again. One change: the whole show once.
    for (int i = 0; i < 4; ++i) r.tick();
    // The pong shows that the principal has handled this second ping, so the count read next
    // already includes any show the ping could have caused.
    f.ping(8);
    ASSERT_TRUE(f.next(SyncKind::pong, &from));
    EXPECT_EQ(showsSent(r, f.deviceID()), 1);
    {
        // With the mirror raised the rename sends no command, so the follower can learn the new
        // name from the show alone, which the next tick sends.
        ShowController::MirrorScope quiet(r.controller());
        r.controller().setShowName(QStringLiteral("Altro nome"));
    }
    r.tick();
    ASSERT_TRUE(waitUntil([&] { return f.count(SyncKind::show) == 2; }));
    // The changed show is now the one later ticks compare with, so another tick leaves the count
    // at 2.
    r.tick();
    EXPECT_EQ(showsSent(r, f.deviceID()), 2);
}

// The follower is linked but never pings, so it has no show when the command arrives. Mirroring
// depends on the link, not on a show having been sent.
TEST(SyncPrincipal, CommandsAreMirroredToLinksBeforeTheirFirstShow) {
    SyncRig r;
    auto f = linkedFollower(r);
    ASSERT_TRUE(f);
    r.controller().stopAll();
    auto command = f->next(SyncKind::command);
    ASSERT_TRUE(command);
    const auto frame = SyncCommandFrame::decode(command->payload);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->command.action, ShowCommand::Action::stopAll);
    EXPECT_EQ(frame->time, r.rig.time.now());
    EXPECT_EQ(f->count(SyncKind::show), 0);
    // Received commands run with the mirror raised are not sent on.
    {
        ShowController::MirrorScope quiet(r.controller());
        r.controller().stopAll();
    }
    // The scope ended with its block, so mirroring works again. Of the three stopAll calls the
    // first and the third are sent, which makes two command frames.
    r.controller().stopAll();
    ASSERT_TRUE(waitUntil([&] { return f->count(SyncKind::command) == 2; }));
}

TEST(SyncPrincipal, PinsOnlyWhileTheWindowIsOpenAndFiveWrongOnesEndGuessing) {
    // The second argument starts the rig with the pairing window closed, so the first request gets
    // an instruction instead of a PIN.
    SyncRig r(true, false);
    FollowerPeer f(r.port());
    ASSERT_TRUE(f.waitWelcome());
    f.pair(QString());
    auto closedWindow = f.next(SyncKind::authResult);
    ASSERT_TRUE(closedWindow);
    EXPECT_EQ(devicelink::ScanAuthResult::decode(closedWindow->payload)->message,
              QStringLiteral("Apri «Computer di riserva» sul computer principale per vedere il PIN."));
    EXPECT_FALSE(r.service->pairingPIN());

    r.service->setPairingWindowOpen(true);
    f.pair(QString());
    ASSERT_TRUE(waitUntil([&] { return r.service->pairingPIN().has_value(); }));
    const QString pin = *r.service->pairingPIN();
    // The guess must differ from the real PIN, whatever that is: 0000 normally, 0001 if the PIN
    // happens to be 0000.
    const QString wrong = pin == QLatin1String("0000") ? QStringLiteral("0001") : QStringLiteral("0000");
    for (int i = 0; i < 5; ++i) f.pair(wrong);
    // Seven answers: one for the closed window, one prompt after it opened, and five for the wrong
    // PINs. The last of them is the one that withdraws the PIN.
    ASSERT_TRUE(waitUntil([&] { return f.count(SyncKind::authResult) == 7; }));
    EXPECT_EQ(devicelink::ScanAuthResult::decode(f.frames.back().payload)->message,
              QStringLiteral("Troppi PIN sbagliati: riapri «Computer di riserva» sul computer principale per un nuovo PIN."));
    EXPECT_FALSE(r.service->pairingPIN());
    f.pair(pin);
    // Waiting for the eighth answer means the right PIN has been handled before the absence of a
    // paired frame is checked.
    ASSERT_TRUE(waitUntil([&] { return f.count(SyncKind::authResult) == 8; }));
    EXPECT_EQ(f.count(SyncKind::paired), 0) << "the withdrawn PIN pairs nothing";
}

TEST(SyncPrincipal, AFifthDeviceIsRefusedAndALinkedOneMayReconnect) {
    SyncRig r;
    std::vector<std::unique_ptr<FollowerPeer>> four;
    for (int i = 0; i < 4; ++i) {
        four.push_back(linkedFollower(r, QStringLiteral("R%1").arg(i)));
        ASSERT_TRUE(four.back()) << i;
    }
    auto fifth = std::make_unique<FollowerPeer>(r.port());
    ASSERT_TRUE(fifth->waitWelcome());
    fifth->hello(QStringLiteral("Quinto"));
    // The cap applies to links, not to pairings: a fifth device still gets its key and is turned
    // away when it authenticates with it.
    auto key = fifth->pairWith(*r.service);
    ASSERT_TRUE(key);
    fifth->auth(*key);
    ASSERT_TRUE(waitUntil([&] { return fifth->count(SyncKind::authResult) >= 2; }));
    const auto refused = devicelink::ScanAuthResult::decode(fifth->frames.back().payload);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->ok);
    EXPECT_EQ(refused->message, QStringLiteral("Troppe riserve collegate."));
    EXPECT_EQ(r.service->links().size(), 4u);

    // The same device again: the new connection replaces the old, whose end changes nothing.
    const QString device = four[0]->deviceID();
    // The same device ID takes over its own place, so the cap of four does not refuse it although
    // four links exist at that moment.
    auto again = linkedFollower(r, QStringLiteral("R0"), QStringLiteral("backup"), device);
    ASSERT_TRUE(again);
    ASSERT_TRUE(four[0]->waitClosed());
    // Gives the principal time to handle the end of the old socket. Links are keyed by device, so
    // a late cleanup that went by the ID alone would remove the new link here.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(r.service->links().size(), 4u);
    EXPECT_TRUE(r.service->links().count(device));
    // An entry in links() could be stale; a pong shows that the new connection is really served.
    again->ping(1);
    EXPECT_TRUE(again->next(SyncKind::pong));
}

TEST(SyncPrincipal, APlainTcpClientGetsNoWelcomeAndIsClosed) {
    SyncRig r;
    FollowerPeer plain(r.port(), QStringLiteral("X"), false);
    // The hello itself is well formed, so what ends the connection is the missing TLS handshake
    // and not the frame.
    plain.dialer().sendRaw(devicelink::frame(uint8_t(SyncKind::hello), SyncHello{QStringLiteral("P")}.encoded()));
    EXPECT_TRUE(plain.waitClosed());
    EXPECT_EQ(plain.count(SyncKind::welcome), 0);
    EXPECT_TRUE(r.logged(syncTexts::invalidData));
}

TEST(SyncPrincipal, AfterAuthenticationBigFramesPassAndOversizedOnesClose) {
    SyncRig r;
    auto f = linkedFollower(r);
    ASSERT_TRUE(f);
    // A 1 MiB report (its payload unreadable) clears the report and still raises the revision.
    const int revision = r.service->revision();
    f->dialer().send(SyncKind::report, QByteArray(1 << 20, ' '));
    // The report is empty before and after the unreadable frame, so the raised revision is the
    // sign that the frame has arrived.
    ASSERT_TRUE(waitUntil([&] { return r.service->revision() > revision; }));
    EXPECT_FALSE(r.service->links().at(f->deviceID()).report);
    f->dialer().send(SyncKind::report, SyncReport{3, {QStringLiteral("a.mov")}, 1.5, true}.encoded());
    ASSERT_TRUE(waitUntil([&] { return r.service->links().at(f->deviceID()).report.has_value(); }));
    // Nothing follows these five bytes, so the principal has to close on them alone, without
    // waiting for a payload.
    f->dialer().sendRaw(QByteArray::fromHex("0400000101"));
    EXPECT_TRUE(f->waitClosed());
    ASSERT_TRUE(waitUntil([&] { return r.service->links().empty(); }));
    EXPECT_TRUE(r.logged(QStringLiteral("Computer scollegato: Riserva")));
}

TEST(SyncPrincipal, AShowThatCannotBeEncodedIsHeldBackAndSaidOnce) {
    // The show writer turns every NaN into 0; a document from anywhere else may still hold one.
    Json document = Json::object({{"name", "Prova"}, {"value", 1.0}});
    // The rig reads the document through a reference, so each edit below is what the next tick
    // tries to send.
    SyncRig r(true, true, [&] { return document; });
    auto f = linkedFollower(r);
    ASSERT_TRUE(f);
    f->ping(1);
    ASSERT_TRUE(f->next(SyncKind::show));
    // JSON has no way to write NaN, so this document cannot become a show.
    document["value"] = std::numeric_limits<double>::quiet_NaN();
    for (int i = 0; i < 3; ++i) r.tick();
    const QString text = QStringLiteral("Lo show contiene un numero non valido: non lo mando agli altri computer.");
    EXPECT_EQ(r.service->problem(), text);
    // Three ticks meet the same problem and one line is logged: the text is said when the problem
    // appears, not at each try.
    EXPECT_EQ(r.log.count(QStringLiteral("Più computer: ") + text), 1);
    // Not sent at all, not even as an empty frame; a new link waits for it too.
    auto second = linkedFollower(r, QStringLiteral("Seconda"));
    ASSERT_TRUE(second);
    second->ping(1);
    // A held-back show does not hold back the pong, so the link stays alive. It also proves the
    // ping was handled before the zero below is counted.
    ASSERT_TRUE(second->next(SyncKind::pong));
    r.tick();
    EXPECT_EQ(f->count(SyncKind::show), 1);
    EXPECT_EQ(second->count(SyncKind::show), 0);
    document["value"] = 2.0;
    r.tick();
    EXPECT_FALSE(r.service->problem());
    // Neither follower pings again: the earlier pings are enough, and one tick brings the first to
    // its second show and the other to its first.
    ASSERT_TRUE(waitUntil([&] { return f->count(SyncKind::show) == 2 && second->count(SyncKind::show) == 1; }));
    auto shown = second->next(SyncKind::show);
    ASSERT_TRUE(shown);
    EXPECT_EQ(SyncShow::decode(shown->payload)->file.at("value"), 2.0);
}

TEST(SyncPrincipal, ASilentLinkIsClosedAfterTenSeconds) {
    SyncRig r;
    auto f = linkedFollower(r);
    ASSERT_TRUE(f);
    // Its row: connected and responding while its last frame is less than 2 s old.
    auto row = r.service->backups().at(0);
    EXPECT_TRUE(row.connected && row.responding);
    EXPECT_EQ(row.name, QStringLiteral("Riserva"));
    // Exactly 2.0 s is already too old, since responding needs an age below 2 s. The link itself
    // stays.
    r.rig.time.advance(2.0);
    row = r.service->backups().at(0);
    EXPECT_TRUE(row.connected);
    EXPECT_FALSE(row.responding);
    // The 2 s advanced above count towards the ten. Fifteen ticks stay within the limit and three
    // more pass it, so these counts depend on the length of a tick.
    for (int i = 0; i < 15; ++i) r.tick();
    EXPECT_EQ(r.service->links().size(), 1u);
    for (int i = 0; i < 3; ++i) r.tick();
    EXPECT_TRUE(r.service->links().empty());
    EXPECT_TRUE(f->waitClosed());
    EXPECT_TRUE(r.logged(QStringLiteral("Nessun segnale da 10 s")));
}

TEST(SyncPrincipal, AFollowerThatStopsReadingIsClosedOnceTooMuchWaits) {
    // A 4 MiB cap here (128 MiB in the application) and a show of about 1 MB.
    Json document = Json::object({{"name", "Grande"}, {"notes", std::string(1 << 20, 'n')}, {"round", 0}});
    // The cap is 4 × 1,048,576 bytes, so about four unread shows of this size reach it once the
    // kernel's buffers are full.
    SyncRig r(true, true, [&] { return document; }, qint64(4) << 20);
    auto f = linkedFollower(r);
    ASSERT_TRUE(f);
    f->ping(1);
    ASSERT_TRUE(f->next(SyncKind::show));
    f->dialer().pauseReading();
    // A changed show every tick; the kernel's buffers fill first, then the cap closes the link.
    int round = 0;
    // The condition does the work: every poll changes the round, because an unchanged show would
    // not be sent again, and then ticks. The limit of 400 rounds ends the loop if the link never
    // closes, and the check after it tells the two endings apart.
    EXPECT_TRUE(waitUntil([&] {
        document["round"] = ++round;
        r.tick();
        return r.service->links().empty() || round > 400;
    }, 120000));
    EXPECT_TRUE(r.service->links().empty());
    // An empty links() does not say why the link ended; this line tells the full queue from a
    // close for silence.
    EXPECT_TRUE(r.logged(QStringLiteral("Un computer collegato non riceve più i dati: collegamento chiuso.")))
        << r.log.join('\n').toStdString();
}

TEST(SyncPrincipal, AHelloThatDoesNotDecodeCountsAsNoneAndTheFollowerIsABackup) {
    SyncRig r;
    FollowerPeer f(r.port());
    ASSERT_TRUE(f.waitWelcome());
    // No "version": unreadable, so no name and no role.
    f.dialer().send(SyncKind::hello, R"({"name":"Operatrice","role":"operator"})");
    f.pair(QString());
    ASSERT_TRUE(waitUntil([&] { return r.service->pairingPIN().has_value(); }));
    EXPECT_EQ(r.service->pairingDevice(), QStringLiteral("computer"));
    f.pair(*r.service->pairingPIN());
    auto paired = f.next(SyncKind::paired);
    ASSERT_TRUE(paired);
    f.auth(QByteArray::fromBase64(devicelink::ScanPaired::decode(paired->payload)->key.toLatin1()));
    ASSERT_TRUE(waitUntil([&] { return r.service->links().size() == 1; }));
    EXPECT_EQ(r.service->nodeKinds().at(f.deviceID()), QStringLiteral("backup"));
    EXPECT_EQ(r.service->backupNames().at(f.deviceID()), QStringLiteral("computer"));
    EXPECT_TRUE(r.logged(QStringLiteral("Riserva collegata: computer")));
}

TEST(SyncPrincipal, AnOperatorGetsItsRightsAndAnOutputsComputerItsOutputs) {
    SyncRig r;
    auto op = linkedFollower(r, QStringLiteral("Operatore"), QStringLiteral("operator"));
    auto out = linkedFollower(r, QStringLiteral("Uscite"), QStringLiteral("outputs"));
    ASSERT_TRUE(op && out);
    const QUuid output = r.rig.engine.outputs().front().id;
    // Rights and outputs are set before the first ping, so the first show each follower gets
    // already carries them.
    r.service->setRights(OperatorRights{false, true, false, {2}}, op->deviceID());
    r.service->setAssigned(output, true, out->deviceID());
    // Assigning an output to another computer also marks it as remote in the principal's own
    // controller.
    EXPECT_EQ(r.controller().remoteOutputIDs(), std::set<QUuid>{output});
    op->ping(1);
    out->ping(1);
    auto opShow = op->next(SyncKind::show);
    auto outShow = out->next(SyncKind::show);
    ASSERT_TRUE(opShow && outShow);
    const auto a = SyncShow::decode(opShow->payload);
    const auto b = SyncShow::decode(outShow->payload);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->rights, (OperatorRights{false, true, false, {2}}));
    EXPECT_FALSE(a->outputs);
    EXPECT_EQ(b->outputs, std::vector<QUuid>{output});
    EXPECT_FALSE(b->rights);
    // An operator command is refused until operator commands are taken.
    op->dialer().send(SyncKind::operatorCommand, SyncCommandFrame{ShowCommand(ShowCommand::Action::go), 1}.encoded());
    auto denied = op->next(SyncKind::denied);
    ASSERT_TRUE(denied);
    EXPECT_TRUE(SyncDenied::decode(denied->payload));
    // A change of rights sends that operator the show again, and nobody else.
    const int outShows = out->count(SyncKind::show);
    r.service->setRights(OperatorRights{true, false, false, {}}, op->deviceID());
    r.tick();
    ASSERT_TRUE(waitUntil([&] { return op->count(SyncKind::show) == 2; }));
    size_t from = 0;
    // Moves the cursor past the first show, so the next search returns the one with the changed
    // rights.
    op->next(SyncKind::show, &from);
    auto second = op->next(SyncKind::show, &from);
    ASSERT_TRUE(second);
    EXPECT_EQ(SyncShow::decode(second->payload)->rights, (OperatorRights{true, false, false, {}}));
    EXPECT_EQ(out->count(SyncKind::show), outShows);
}
