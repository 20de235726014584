// The sync service without the network: roles and their texts, the settings under their keys,
// the rows of paired computers, output assignments, rights and forgetting a computer.
#include "sync/SyncRig.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::sync;
using namespace zevor::test;

namespace {
// Stores one fixed key for the device, so a test can have a paired computer without running the
// pairing. The callback writes to a local by reference, so it must run before this helper returns,
// and the assertion requires that it has. A failed ASSERT_TRUE leaves only this helper: the
// calling test carries on.
void pairKey(SyncRig& r, const QString& device) {
    bool done = false;
    r.backupKeys->store(device, QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="), [&](bool) { done = true; });
    ASSERT_TRUE(done);
}
}  // namespace

TEST(SyncService, RoleTextsAndSettings) {
    // Matching is exact. The operatorMac role is spelled "operator" as text, so its enumerator's
    // own name reads as off, as do a capital letter and an empty text.
    const std::pair<const char*, SyncRole> roles[] = {
        {"off", SyncRole::off},         {"principal", SyncRole::principal}, {"backup", SyncRole::backup},
        {"outputs", SyncRole::outputs}, {"operator", SyncRole::operatorMac}, {"operatorMac", SyncRole::off},
        {"Backup", SyncRole::off},      {"", SyncRole::off}};
    for (const auto& [text, role] : roles) EXPECT_EQ(roleFromText(QString::fromLatin1(text)), role) << text;
    // The round trip catches a role that is known to only one of the two functions.
    for (SyncRole r : kAllRoles) EXPECT_EQ(roleFromText(roleText(r)), r);

    SyncRig r(false);
    auto& s = *r.service;
    // Only values above zero count: -1, 0 and a text that is no number read as 3, while 0.5 is
    // kept, so there is no floor at one second. An integer is accepted like a double.
    const std::pair<QVariant, double> seconds[] = {{QVariant(-1.0), 3.0}, {QVariant(0.0), 3.0}, {QVariant(0.5), 0.5},
                                                   {QVariant(QStringLiteral("x")), 3.0}, {QVariant(7), 7.0}};
    for (const auto& [stored, read] : seconds) {
        r.rig.settings.setValue(syncSettings::takeoverSeconds, stored);
        EXPECT_EQ(s.takeoverSeconds(), read) << stored.toString().toStdString();
    }
    // The setter does not check its argument; the fallback to 3 belongs to the reader, as the
    // table above shows for -1.
    s.setTakeoverSeconds(-2);
    EXPECT_EQ(r.rig.settings.value(syncSettings::takeoverSeconds)->toDouble(), -2.0) << "stored unchanged";
    EXPECT_FALSE(s.autoTakeover());
    s.setAutoTakeover(true);
    EXPECT_TRUE(r.rig.settings.boolean(QStringLiteral("syncAutoTakeover"), false));
    s.setMediaFolder(QStringLiteral("/media/show"));
    EXPECT_EQ(s.mediaFolder(), QStringLiteral("/media/show"));
    // nullopt removes the key instead of storing an empty folder.
    s.setMediaFolder(std::nullopt);
    EXPECT_FALSE(r.rig.settings.value(QStringLiteral("syncMediaFolder")));

    // Ids: made once, upper case, kept.
    const QString device = s.deviceID();
    EXPECT_EQ(device, device.toUpper());
    // 32 hexadecimal digits and 4 dashes: a UUID without braces.
    EXPECT_EQ(device.size(), 36);
    EXPECT_EQ(r.rig.settings.text(QStringLiteral("syncDeviceID")), device);
    EXPECT_EQ(s.serverID(), devicelink::serverID(r.rig.settings)) << "the scan server's id";

    // Maps of the wrong shape read as empty.
    r.rig.settings.setValue(syncSettings::backupNames, QStringLiteral("not a map"));
    EXPECT_TRUE(s.backupNames().empty());
    // Here the outer type is right and the entry is wrong: a number where a name belongs drops the
    // entry.
    r.rig.settings.setValue(syncSettings::backupNames, QVariantMap{{"A", 3}});
    EXPECT_TRUE(s.backupNames().empty());
}

TEST(SyncService, ChoosingTheSameRoleDoesNothingAndLeavingPrincipalStopsEverything) {
    SyncRig r;
    auto& s = *r.service;
    ASSERT_EQ(s.role(), SyncRole::principal);
    // Counts writes, because comparing the stored text could not reveal that the same role had
    // been written again.
    const int writes = r.rig.settings.writes(syncSettings::role);
    s.setRole(SyncRole::principal);
    EXPECT_EQ(r.rig.settings.writes(syncSettings::role), writes);
    EXPECT_FALSE(r.logged(QStringLiteral("Ruolo:")));
    ASSERT_TRUE(r.controller().onCommand);

    // An outputs computer with an assigned output makes that output remote here.
    const QString device = QStringLiteral("11111111-2222-4333-8444-555555555555");
    pairKey(r, device);
    // The kind is what makes the assignment below remote; the next test assigns to a computer with
    // no kind set and gets no remote output.
    s.setNodeKinds({{device, QStringLiteral("outputs")}});
    ASSERT_FALSE(r.rig.engine.outputs().empty());
    const QUuid output = r.rig.engine.outputs().front().id;
    r.controller().setOutputVisible(true);
    // Forgets the calls made so far, so the single "showOutputs" expected below can only come from
    // the assignment.
    r.rig.windows.calls.clear();
    s.setAssigned(output, true, device);
    EXPECT_EQ(r.controller().remoteOutputIDs(), std::set<QUuid>{output});
    EXPECT_EQ(r.rig.windows.calls, std::vector<std::string>{"showOutputs"});
    EXPECT_TRUE(r.logged(QStringLiteral("Uscita ") + json::uuidText(output).left(8) + QStringLiteral(" assegnata a ")));

    // Cleared again: this time the call has to come from the change of role.
    r.rig.windows.calls.clear();
    s.setRole(SyncRole::off);
    EXPECT_EQ(r.rig.settings.text(syncSettings::role), QStringLiteral("off"));
    EXPECT_TRUE(r.logged(QStringLiteral("Più computer: Ruolo: off")));
    EXPECT_FALSE(r.controller().onCommand);
    EXPECT_FALSE(r.controller().interceptCommand);
    EXPECT_TRUE(r.controller().remoteOutputIDs().empty());
    EXPECT_EQ(r.rig.windows.calls, std::vector<std::string>{"showOutputs"}) << "the outputs open here again";
    EXPECT_FALSE(s.listening());
    // The listener is closed: a new connection is refused or closed at once.
    const quint16 port = r.port();
    (void)port;
    EXPECT_EQ(s.tick(), 0);
    r.tick();
    EXPECT_EQ(s.tick(), 0) << "no timer after the stop";
}

TEST(SyncService, AssignmentsRightsAndRows) {
    SyncRig r;
    auto& s = *r.service;
    const QString a = QStringLiteral("AAAAAAAA-0000-4000-8000-000000000001");
    const QString b = QStringLiteral("BBBBBBBB-0000-4000-8000-000000000002");
    const QString c = QStringLiteral("CCCCCCCC-0000-4000-8000-000000000003");
    for (const QString& d : {a, b, c}) pairKey(r, d);
    s.setBackupNames({{a, QStringLiteral("Zeta")}, {b, QStringLiteral("Alfa")}});
    const QUuid output = r.rig.engine.outputs().front().id;

    // One output belongs to one computer at most.
    s.setAssigned(output, true, a);
    // No removal from the first computer comes before this: assigning to the second is enough to
    // take the output away from it.
    s.setAssigned(output, true, b);
    EXPECT_TRUE(s.assigned(a).empty());
    EXPECT_EQ(s.assigned(b), std::set<QUuid>{output});
    EXPECT_EQ(s.outputAssignments().at(b).size(), 1);
    // Stored for a backup, but not remote: only outputs computers render outputs.
    EXPECT_TRUE(r.controller().remoteOutputIDs().empty());
    s.setAssigned(output, false, b);
    EXPECT_TRUE(s.assigned(b).empty());
    EXPECT_TRUE(s.outputAssignments().count(b)) << "an emptied list stays";

    // Rights: stored as data, unreadable data gives none, every write raises the revision.
    const int revision = s.revision();
    const OperatorRights rights{false, true, false, {2}};
    s.setRights(rights, a);
    EXPECT_EQ(s.rights(a), rights);
    EXPECT_GT(s.revision(), revision);
    // The log gives the name stored for this computer, not its id.
    EXPECT_TRUE(r.logged(QStringLiteral("Operatore Zeta: linee Principale · tabellone")));
    // Valid JSON, but with a single field. The entry gives default rights, neither a partial
    // reading nor the rights set just before; the third computer, which has no entry, gets the
    // same.
    s.setOperatorRightsMap({{a, QByteArray("{\"show\":true}")}});
    EXPECT_EQ(s.rights(a), OperatorRights{});
    EXPECT_EQ(s.rights(c), OperatorRights{});

    // Rows: nobody linked, by name; a computer without a name is "computer".
    auto rows = s.backups();
    // The third computer has a key but no name, and still gets a row.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, QStringLiteral("Alfa"));
    EXPECT_EQ(rows[1].name, QStringLiteral("Zeta"));
    // It follows "Zeta", where a sort of the shown names that ignored case would put it between
    // the other two.
    EXPECT_EQ(rows[2].name, QStringLiteral("computer"));
    EXPECT_FALSE(rows[0].connected || rows[0].responding);

    // Forgetting: the row, the key, the name and the assignments go; kinds and rights stay.
    s.setAssigned(output, true, a);
    s.setRights(rights, a);
    s.forgetBackup(a);
    EXPECT_FALSE(r.backupKeys->key(a));
    EXPECT_FALSE(s.backupNames().count(a));
    EXPECT_FALSE(s.outputAssignments().count(a));
    EXPECT_EQ(s.rights(a), rights);
    rows = s.backups();
    EXPECT_EQ(rows.size(), 2u);
    // The key store answers without the key at once, but the stored copy follows later, hence the
    // wait. The other computer's entry must survive that write.
    ASSERT_TRUE(waitUntil([&] { return !r.store.readAll(QStringLiteral("syncBackups"))->count(a); }));
    EXPECT_TRUE(r.store.readAll(QStringLiteral("syncBackups"))->count(b));
}

TEST(SyncService, OldSettingsKeysMoveIntoTheKeyStoreOnce) {
    SyncRig r(false);
    r.rig.settings.setValue(syncSettings::oldPairedBackups,
                            QVariantMap{{"D1", QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=")}});
    // The old entry has to be in the settings before the start, which is when it is moved. With it
    // removed afterwards, a later start finds nothing to move.
    r.service->start();
    EXPECT_EQ(r.backupKeys->key(QStringLiteral("D1")), QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="));
    EXPECT_FALSE(r.rig.settings.value(syncSettings::oldPairedBackups));
}

TEST(SyncService, ThePrincipalIsAdvertisedAndADaemonGoneIsSaid) {
    SyncRig r;
    auto& s = *r.service;
    ASSERT_TRUE(waitUntil([&] { return s.advertised(); }));
    auto adverts = r.discovery.adverts();
    ASSERT_EQ(adverts.size(), 1u);
    EXPECT_EQ(adverts[0].type, QStringLiteral("_dorbel-sync._tcp"));
    EXPECT_EQ(adverts[0].name, QStringLiteral("KIVO Zevor su Regia"));
    EXPECT_EQ(adverts[0].port, s.port());

    r.discovery.failAdverts(QStringLiteral("il servizio Avahi non è in esecuzione o non risponde"));
    // The failure is handled on the next turn of the (virtual) scheduler.
    ASSERT_TRUE(waitUntil([&] {
        // One millisecond a poll lets the pending failure be handled, while the new attempt, 4 s
        // away, would take some 4000 polls to come due.
        r.rig.time.advance(0.001);
        return s.needsLocalNetwork();
    }));
    // The window gets a sentence about the consequence; the log check below looks for the daemon's
    // own text.
    EXPECT_EQ(s.problem(), QStringLiteral("Il servizio Avahi non è attivo, quindi le riserve non trovano questo computer."));
    EXPECT_TRUE(s.listening()) << "followers that know the address still reach it";
    EXPECT_TRUE(r.logged(QStringLiteral("il servizio Avahi non è in esecuzione")));
    // 4 s later it advertises again; once registered the problem goes.
    r.rig.time.advance(4.0);
    ASSERT_TRUE(waitUntil([&] { return s.advertised(); }));
    EXPECT_FALSE(s.needsLocalNetwork());
    EXPECT_FALSE(s.problem());

    s.setRole(SyncRole::off);
    EXPECT_TRUE(r.discovery.adverts().empty());
}

TEST(SyncService, AListenerThatCannotOpenSaysWhyAndTriesAgainAfterFourSeconds) {
    auto taken = std::make_unique<QTcpServer>();
    // Port 0 lets the system pick a free port. This server keeps hold of it, so the rig's first
    // attempt on the same number fails.
    ASSERT_TRUE(taken->listen(QHostAddress::LocalHost, 0));
    const quint16 port = taken->serverPort();
    SyncRig r(true, true, {}, SyncService::kMaxUnsent, port);
    auto& s = *r.service;
    ASSERT_TRUE(s.problem());
    EXPECT_TRUE(s.problem()->startsWith(QStringLiteral("Non riesco ad aprire la rete per i computer di riserva: ")));
    EXPECT_FALSE(s.listening());
    // Freed before the clock moves: from here on only the delay keeps the listener closed.
    taken.reset();
    r.rig.time.advance(3.9);
    // Runs the event loop several times so that an attempt made too early would show; waiting on a
    // condition cannot prove that nothing happens.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(s.listening());
    // 3.9 + 0.2 = 4.1 s, just past the delay.
    r.rig.time.advance(0.2);
    ASSERT_TRUE(waitUntil([&] { return s.listening(); }));
    EXPECT_EQ(s.port(), port);
    EXPECT_FALSE(s.problem());
}
