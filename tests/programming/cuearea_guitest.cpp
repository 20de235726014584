// The main window's CUE area holds the input grid; "Lista" switches to the
// cue list, "Griglia" back, and the choice is the stored view setting.
#include "app/MainWindow.h"
#include "shell/PanelButton.h"
#include "app/ShellContext.h"
#include "control/ControllerRig.h"
#include "control/FakePlayback.h"
#include "control/ShowController.h"
#include "platform/FakeTime.h"
#include "platform/Settings.h"
#include "programming/CueListModel.h"
#include "programming/CueListView.h"
#include "programming/InputGrid.h"
#include "programming/InputTile.h"
#include "programming/toolkit/Sections.h"

#include <QStackedWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zevor;

// The real main window runs over a fake engine, in-memory settings and virtual time, and its
// widgets are found by object name. The window is declared last and so destroyed first, while the
// objects its context points to still exist.
TEST(CueArea, ShowsTheGridWithTheShowsTilesAndSwitchesToTheList) {
    QTemporaryDir logDir;
    VirtualTime time;
    MemorySettings settings;
    FakePlayback engine;
    Diagnostics log{logDir.path(), time.wall()};
    ControllerServices services;
    services.engine = &engine;
    services.settings = &settings;
    services.log = &log;
    services.clock = &time;
    services.scheduler = &time;
    test::ServiceFakes fakes;
    ShowController c(fakes.fill(services));
    std::vector<Cue> cues;
    for (const char* n : {"1", "2"}) {
        Cue q;
        q.number = QString::fromLatin1(n);
        q.kind = CueKind::generator;
        cues.push_back(q);
    }
    c.setCues(cues);
    ShellContext ctx;
    ctx.controller = &c;
    ctx.settings = &settings;
    ctx.scheduler = &time;
    ctx.clock = &time;
    MainWindow w(ctx);
    w.resize(1440, 900);
    w.show();
    // The window's scheduler is the virtual time, so work queued there is run by this call before
    // the widgets are examined.
    time.runPending();

    auto* views = w.findChild<QStackedWidget*>(QStringLiteral("cueViews"));
    ASSERT_NE(views, nullptr);
    // The cast gives null for a page of another type, so the next check also proves that the grid
    // is the view shown when no choice is stored.
    auto* grid = qobject_cast<InputGrid*>(views->currentWidget());
    ASSERT_NE(grid, nullptr);
    grid->flush();
    EXPECT_EQ(grid->tiles().size(), 2u);

    PanelButton* listButton = nullptr;
    PanelButton* gridButton = nullptr;
    // The search stays inside the CUE area, so a button with the same text elsewhere in the window
    // cannot be picked.
    for (auto* b : w.findChild<QWidget*>(QStringLiteral("cueArea"))->findChildren<PanelButton*>()) {
        if (b->text() == QStringLiteral("Lista")) listButton = b;
        if (b->text() == QStringLiteral("Griglia")) gridButton = b;
    }
    ASSERT_TRUE(listButton && gridButton);
    listButton->click();
    auto* cueList = qobject_cast<CueListView*>(views->currentWidget());
    ASSERT_NE(cueList, nullptr);
    EXPECT_EQ(cueList->model()->rowCount(), 2);
    EXPECT_EQ(settings.text(QStringLiteral("inputViewMode")), QStringLiteral("list"));
    gridButton->click();
    // Comparing pointers shows that switching back returns to the same grid widget, not to a new
    // one.
    EXPECT_EQ(views->currentWidget(), grid);
    EXPECT_EQ(settings.text(QStringLiteral("inputViewMode")), QStringLiteral("grid"));
}
