// The pane over the real control-room server and a raw tablet on 127.0.0.1: showing it opens
// pairing, the tablet's PIN appears spaced, the paired tablet gets a row, a role picked there
// reaches the tablet at once, and forgetting asks first (cancel keeps it, "Dimentica" drops it).
#include "../ZidedRig.h"
#include "../../control/ControllerRig.h"

#include "shell/ScanPairingPIN.h"
#include "zided/Texts.h"
#include "zided/views/Texts.h"
#include "zided/views/ZidedView.h"

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::zided;
using namespace zevor::test;
namespace t = zevor::zided::paneTexts;

TEST(ZidedViewOnTheServer, PinRowRoleAndForgetGoThroughTheServer) {
    ZidedRig rig(false);
    Rig show;
    auto& controller = show.make();
    Cue board = Rig::cue("7", CueKind::board);
    board.name = "Gioco";
    controller.setCues({Rig::cue("1"), board});
    ServiceZidedSource source(*rig.server, controller);
    ScriptedAlerts alerts;
    auto view = std::make_unique<ZidedView>(source, &alerts);
    view->resize(560, 600);
    EXPECT_FALSE(rig.server->pairingWindowOpen());
    view->show();
    EXPECT_TRUE(rig.server->pairingWindowOpen());
    EXPECT_TRUE(view->texts().contains(t::onNetwork("KIVO Zevor su prova")));

    Tablet tablet(rig);
    tablet.peer.send(helloFrame() + pairFrame("tab-1", ""));
    ASSERT_EQ(tablet.resultMessage(), texts::typePIN);
    ASSERT_TRUE(rig.server->pairingPIN());
    const QString pin = *rig.server->pairingPIN();
    EXPECT_EQ(view->pin(), ScanPairingPIN::spaced(pin));
    EXPECT_TRUE(view->texts().contains(t::pairingAsk("iPad di regia")));
    tablet.peer.send(pairFrame("tab-1", pin));
    const auto paired = tablet.next(Kind::paired);
    ASSERT_TRUE(paired);
    const auto key = devicelink::decodeBase64Strict(devicelink::ScanPaired::decode(paired->payload)->key);
    ASSERT_TRUE(key);
    ASSERT_TRUE(tablet.authenticate("tab-1", *key));
    ASSERT_TRUE(tablet.next(Kind::state));
    EXPECT_EQ(view->pin(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return view->rows().size() == 1 && view->rows()[0].status == t::connected; }));
    const auto row = view->rows()[0];
    EXPECT_EQ(row.name, "iPad di regia");
    EXPECT_EQ(row.role, t::waiting);
    EXPECT_EQ(row.entries, (QStringList{t::waiting, t::showCommands, "---", "Tabellone 7 · Gioco"}));

    // Picked on the pane: stored and pushed without waiting for the next tick.
    ASSERT_TRUE(view->chooseRole("tab-1", t::showCommands));
    EXPECT_EQ(rig.server->role("tab-1"), ZidedRole::show());
    const auto state = tablet.next(Kind::state);
    ASSERT_TRUE(state);
    EXPECT_EQ(ZidedState::decode(state->payload)->role, ZidedRole::show());
    EXPECT_EQ(view->rows()[0].role, t::showCommands);

    // The board leaves the show: the row follows the cue list alone and keeps the stored role.
    ASSERT_TRUE(view->chooseRole("tab-1", "Tabellone 7 · Gioco"));
    controller.setCues({Rig::cue("1")});
    EXPECT_EQ(view->rows()[0].role, t::staleBoard);
    EXPECT_EQ(view->rows()[0].entries, (QStringList{t::waiting, t::showCommands, t::staleBoard}));
    EXPECT_EQ(rig.server->role("tab-1"), ZidedRole::board(board.id));

    // Cancelled: the tablet and its link stay.
    ASSERT_TRUE(view->pressForget("tab-1"));
    QCoreApplication::processEvents();
    ASSERT_EQ(alerts.asked().size(), 1u);
    EXPECT_EQ(alerts.asked()[0].title, t::forgetTitle("iPad di regia"));
    EXPECT_EQ(rig.server->linkIDs(), QStringList{"tab-1"});
    EXPECT_EQ(view->rows().size(), 1u);
    alerts.queueAnswer(1);
    ASSERT_TRUE(view->pressForget("tab-1"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(tablet.peer.closedByServer());
    EXPECT_TRUE(rig.server->linkIDs().isEmpty());
    EXPECT_TRUE(view->rows().empty());
    EXPECT_TRUE(view->texts().contains(t::noDevices));

    view->hide();
    EXPECT_FALSE(rig.server->pairingWindowOpen());
}

// At exit the application's windows go after the server: a pane still shown then closes quietly.
TEST(ZidedViewOnTheServer, APaneThatOutlivesTheServerClosesQuietly) {
    ZidedRig rig(false);
    Rig show;
    ServiceZidedSource source(*rig.server, show.make());
    auto view = std::make_unique<ZidedView>(source, nullptr);
    view->show();
    ASSERT_TRUE(view->texts().startsWith("[x] " + t::enable));
    rig.server.reset();
    view->refresh();
    EXPECT_TRUE(view->texts().startsWith("[ ] " + t::enable));
    EXPECT_TRUE(view->setSwitch(true));  // nothing to switch on any more, and no harm
    view.reset();
}
