// The side menu's "Strumenti di test…" is drawn orange exactly while the engine holds a test signal.
#include "app/MainWindow.h"
#include "app/ShellContext.h"
#include "app/WindowRegistry.h"
#include "control/ControllerRig.h"
#include "shell/MidiLearn.h"
#include "shell/PanelButton.h"
#include "shell/RemoteControlApi.h"
#include "shell/Theme.h"
#include "support/stage/StageRig.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

// Drives one real main window through the prepare and live modes and checks that its test tools
// entry is active only between setting and clearing a signal on the engine. The context holds
// plain pointers to the rig, the stage, the registry and the remote, so these are declared before
// the window, which lives in an inner block and is gone first.
TEST(TestsEntry, OrangeWhileATestSignalIsOn) {
    Rig rig;
    StageRig stage;
    ShowController& c = rig.make();
    WindowRegistry windows;
    LocalRemoteControl remote;
    MidiLearn::setRemote(&remote);
    windows.registerWindow(QStringLiteral("tests"), [] { return new QWidget; });
    ShellContext ctx;
    ctx.controller = &c;
    ctx.windows = &windows;
    ctx.remote = &remote;
    ctx.settings = &rig.settings;
    ctx.scheduler = &rig.time;
    ctx.clock = &rig.time;
    ctx.playback = stage.engine.get();
    ctx.quit = [] {};
    {
        MainWindow window(ctx);
        window.resize(1440, 900);
        window.show();
        rig.time.runPending();
        for (WorkMode mode : {WorkMode::prepare, WorkMode::live}) {
            SCOPED_TRACE(int(mode));
            c.setWorkMode(mode);
            // No event loop runs here, so widgets released with deleteLater stay alive until these
            // events are sent. An entry left from the previous mode could otherwise be the one
            // findChild returns.
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            auto entry = [&] { return window.findChild<PanelButton*>(QStringLiteral("testsEntry")); };
            ASSERT_NE(entry(), nullptr);
            EXPECT_FALSE(entry()->isActive());
            stage.engine->setTestSignal(TestSignal{TestSignalPattern::bars, std::nullopt, true});
            EXPECT_TRUE(entry()->isActive());
            EXPECT_EQ(entry()->activeColor(), Theme::preview);
            stage.engine->setTestSignal(std::nullopt);
            EXPECT_FALSE(entry()->isActive());
        }
    }
    // The static pointer would outlive remote, a local of this test.
    MidiLearn::setRemote(nullptr);
}
