// Operator commands between a real principal and an operator computer over TLS: allowed ones run
// on the principal and come back once, refused ones get the refusal and the standby back.
#include "sync/SyncRig.h"

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::sync;
using namespace zevor::test;

namespace {

using Case = SyncStatus::Case;

struct OperatorPair {
    OperatorPair() : p(std::make_unique<SyncRig>()), f(followerRig(SyncRole::operatorMac)) {}
    SyncService& fs() { return *f->service; }
    bool follow() {
        fs().connect({p->service->serviceName(), QHostAddress::LocalHost, p->port()});
        if (!waitUntil([&] { return p->service->pairingPIN().has_value(); })) return false;
        fs().submitPIN(*p->service->pairingPIN());
        return waitUntil([&] { return fs().status().state == Case::following; });
    }
    // A ping, so that the principal sends the show with the rights it holds now.
    bool rightsArrive(const OperatorRights& want) {
        f->rig.time.advance(SyncService::kTickSeconds);
        return waitUntil([&] { return fs().operatorRightsHere() == want; });
    }
    std::unique_ptr<SyncRig> p, f;
};

}  // namespace

TEST(SyncOperator, AllowedCommandsRunOnThePrincipalAndComeBackOnce) {
    OperatorPair t;
    ASSERT_TRUE(t.follow());
    OperatorRights rights;
    rights.show = true;
    t.p->service->setRights(rights, t.fs().deviceID());
    ASSERT_TRUE(t.rightsArrive(rights));
    ASSERT_TRUE(t.f->controller().interceptCommand);

    const auto standbyBefore = t.f->controller().selection();
    t.f->controller().go();
    EXPECT_EQ(t.f->controller().selection(), standbyBefore) << "nothing runs here before the principal's answer";
    ASSERT_TRUE(waitUntil([&] { return t.fs().commandsRepeated() == 1; }));
    EXPECT_EQ(t.fs().lastCommand(), QStringLiteral("go"));
    EXPECT_TRUE(t.p->logged(QStringLiteral("Operatore Palco: go")));

    // Refused by the local copy: nothing sent.
    t.f->controller().setMasterVolume(0.5);
    EXPECT_EQ(t.f->controller().message(), syncTexts::notAllowed);
    t.f->controller().go();
    ASSERT_TRUE(waitUntil([&] { return t.fs().commandsRepeated() == 2; }));
    EXPECT_FALSE(t.p->logged(QStringLiteral("masterVolume")));
}

TEST(SyncOperator, ThePrincipalRefusesWhatItsRightsOrTheCommandTableDoNotAllow) {
    OperatorPair t;
    ASSERT_TRUE(t.follow());
    OperatorRights rights;
    rights.show = true;
    t.p->service->setRights(rights, t.fs().deviceID());
    ASSERT_TRUE(t.rightsArrive(rights));

    {
        // Moved on the principal without telling anyone: the refusal brings it here.
        ShowController::MirrorScope quiet(t.p->controller());
        t.p->controller().setSelection(t.p->controller().cues()[2].id);
    }
    // A cue number longer than any text a principal takes.
    t.f->controller().setMessage(std::nullopt);
    t.f->controller().goCue(QString(5000, QLatin1Char('7')));
    ASSERT_TRUE(waitUntil([&] { return t.p->logged(QStringLiteral("Rifiutato a Palco: goNumber")); }));
    ASSERT_TRUE(waitUntil([&] { return t.f->controller().message() == syncTexts::notAllowed; }));
    ASSERT_TRUE(waitUntil([&] { return t.fs().lastCommand() == QStringLiteral("standby"); }));
    EXPECT_EQ(t.f->controller().selection(), t.p->controller().selection()) << "the principal's standby again";

    // Rights taken away on the principal before the operator hears of it.
    t.p->service->setRights(OperatorRights{}, t.fs().deviceID());
    const int before = t.fs().commandsRepeated();
    t.f->controller().go();
    ASSERT_TRUE(waitUntil([&] { return t.p->logged(QStringLiteral("Rifiutato a Palco: go")); }));
    ASSERT_TRUE(waitUntil([&] { return t.fs().commandsRepeated() == before + 1; }));
    EXPECT_EQ(t.fs().lastCommand(), QStringLiteral("standby"));
}

TEST(SyncOperator, ABackupThatSendsAnOperatorCommandIsRefused) {
    SyncRig r;
    auto f = linkedFollower(r, QStringLiteral("Riserva"), QStringLiteral("backup"));
    ASSERT_TRUE(f);
    OperatorRights all;
    all.show = all.board = all.master = true;
    r.service->setRights(all, f->deviceID());
    size_t from = 0;
    ShowCommand go(ShowCommand::Action::go);
    f->dialer().send(SyncKind::operatorCommand, SyncCommandFrame{go, 0}.encoded());
    ASSERT_TRUE(f->next(SyncKind::denied, &from));
    const auto back = f->next(SyncKind::command, &from);
    ASSERT_TRUE(back);
    EXPECT_EQ(SyncCommandFrame::decode(back->payload)->command.action, ShowCommand::Action::standby);
    EXPECT_TRUE(r.logged(QStringLiteral("Rifiutato a Riserva: go")));
}
