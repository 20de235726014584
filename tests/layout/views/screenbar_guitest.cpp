// The "SCHERMI" bar on the offscreen platform: clicks with and without Ctrl,
// the eye and fade buttons, the add button per work mode, each command seen
// where the controller hands it on.
#include "control/ControllerRig.h"

#include "render/FrameClock.h"
#include "layout/views/ScreenBar.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;
using Action = ShowCommand::Action;

namespace {

// Sets up a controller with two cues and a stage split into two half-width screens, then shows a
// ScreenBar on it. Tile 0 stands for all screens and tiles 1 and 2 for the screens in layout
// order, so tile n belongs to ids[n - 1].
struct BarRig : Rig {
    std::unique_ptr<ScreenBar> bar;
    std::vector<QUuid> ids;
    std::vector<std::optional<QUuid>> thumbnails;
    BarRig() {
        auto& c = withCues(2);
        StageScreen a, b;
        a.name = QStringLiteral("Sinistra");
        a.frame = {0, 0, 0.5, 1};
        b.name = QStringLiteral("Destra");
        b.frame = {0.5, 0, 0.5, 1};
        c.updateLayout([&](ScreenLayout& l) { l.screens = {a, b}; });
        ids = {a.id, b.id};
        // The maker hands out plain widgets in place of live pictures and records who asked, so a
        // test can tell when pictures are made again. It captures `this`, so the rig must stay
        // where it was built.
        bar = std::make_unique<ScreenBar>(c, [this](std::optional<QUuid> s) -> QWidget* {
            thumbnails.push_back(s);
            return new QWidget;
        });
        bar->resize(900, 98);
        bar->show();
        // Drops whatever the setup sent, so the tests can count commands from zero and index them
        // by click.
        sent.clear();
    }
    // Sends a real mouse event to the tile's picture, then refreshes at once, so the next check
    // doesn't depend on a frame having run.
    void click(size_t tile, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(bar->tiles().at(tile).thumbnail, Qt::LeftButton, mods, QPoint(10, 10));
        bar->refresh();
    }
};

}  // namespace

TEST(ScreenBarView, PlainClicksTargetOneScreenAndCtrlClicksAddOrRemove) {
    BarRig r;
    ASSERT_EQ(r.bar->tiles().size(), 3u);
    EXPECT_EQ(r.thumbnails, (std::vector<std::optional<QUuid>>{std::nullopt, r.ids[0], r.ids[1]}));
    r.click(1);
    EXPECT_EQ(r.engine.targetScreens(), std::vector<QUuid>{r.ids[0]});
    r.click(2, Qt::ControlModifier);
    EXPECT_EQ(r.engine.targetScreens(), (std::vector<QUuid>{r.ids[0], r.ids[1]}));
    EXPECT_TRUE(r.bar->bar().tiles[1].isTarget && r.bar->bar().tiles[2].isTarget);
    r.click(1, Qt::ControlModifier);
    EXPECT_EQ(r.engine.targetScreens(), std::vector<QUuid>{r.ids[1]});
    r.click(2, Qt::ControlModifier);  // the last target: back to all screens
    EXPECT_TRUE(r.engine.targetScreens().empty());
    EXPECT_TRUE(r.bar->bar().tiles[0].isTarget);
    r.click(1);
    r.click(0, Qt::ControlModifier);  // on all screens Ctrl is a plain click
    EXPECT_TRUE(r.engine.targetScreens().empty());

    // One command per click, in click order: index 0 is the plain click on tile 1, index 5 the
    // Ctrl click on tile 0. The cueID field carries the screen's id and is unset for all screens.
    // The flag says whether the click adds to or removes from the targets, so it is false at index
    // 5 although Ctrl was held.
    ASSERT_EQ(r.sent.size(), 6u);
    for (const auto& c : r.sent) EXPECT_EQ(c.action, Action::selectTarget);
    EXPECT_EQ(r.sent[0].cueID, r.ids[0]);
    EXPECT_EQ(r.sent[0].flag, std::optional<bool>(false));
    EXPECT_EQ(r.sent[1].flag, std::optional<bool>(true));
    EXPECT_FALSE(r.sent[5].cueID);
    EXPECT_EQ(r.sent[5].flag, std::optional<bool>(false));
    // Rebuilt states keep the same live pictures.
    EXPECT_EQ(r.thumbnails.size(), 3u);
}

TEST(ScreenBarView, EyeAndFadeButtonsAndTheTargetsLook) {
    BarRig r;
    const auto& tiles = r.bar->tiles();
    EXPECT_EQ(tiles[1].eye->toolTip(), QStringLiteral("Spegni lo schermo (nero)"));
    EXPECT_EQ(tiles[1].fade->toolTip(), QStringLiteral("Sfuma a nero solo questo schermo"));
    EXPECT_FALSE(tiles[0].eye);
    tiles[1].eye->click();
    r.bar->refresh();
    // Layout screens don't count the all-screens tile, so tile 1 is screens[0].
    EXPECT_FALSE(r.engine.layout().screens[0].enabled);
    EXPECT_TRUE(r.controller->isDirty());
    EXPECT_TRUE(r.bar->bar().tiles[1].off);
    EXPECT_EQ(r.bar->tiles()[1].eye->toolTip(), QStringLiteral("Riaccendi lo schermo"));
    r.bar->tiles()[2].fade->click();
    // Stops the test here if nothing was sent, because back() on an empty vector is undefined.
    ASSERT_FALSE(r.sent.empty());
    EXPECT_EQ(r.sent.back().action, Action::fadeOutScreen);
    EXPECT_EQ(r.sent.back().cueID, r.ids[1]);

    // Only the all-screens tile is drawn as the target: orange border and name.
    const QImage all = r.bar->tiles()[0].thumbnail->grab().toImage();
    const QImage other = r.bar->tiles()[2].thumbnail->grab().toImage();
    // The bounds leave room for rendering differences around #ff9400, which is red 255, green 148,
    // blue 0.
    auto orange = [](QColor c) { return c.red() > 200 && c.green() > 100 && c.green() < 190 && c.blue() < 60; };
    // One pixel in from the left edge at mid-height lies on the border, away from the corners.
    EXPECT_TRUE(orange(all.pixelColor(1, all.height() / 2)));
    EXPECT_FALSE(orange(other.pixelColor(1, other.height() / 2)));
    EXPECT_TRUE(r.bar->tiles()[0].name->styleSheet().contains(QStringLiteral("#ff9400"), Qt::CaseInsensitive));
}

TEST(ScreenBarView, TheAddButtonAsksForAScreenOutsideLive) {
    BarRig r;
    ASSERT_TRUE(r.bar->addButton());
    EXPECT_EQ(r.bar->addButton()->toolTip(), QStringLiteral("Aggiungi uno schermo al palco"));
    r.bar->addButton()->click();
    EXPECT_TRUE(r.controller->addScreenRequested());
    EXPECT_TRUE(r.controller->isWindowRequested(QStringLiteral("layout")));
    r.controller->setWorkMode(WorkMode::live);
    // No refresh or frame comes between the mode switch and this check: addButton() has to answer
    // for the new mode at once.
    EXPECT_FALSE(r.bar->addButton());
    r.controller->setWorkMode(WorkMode::prepare);
    EXPECT_TRUE(r.bar->addButton());
}

TEST(ScreenBarView, ABurstOfCommandsIsFollowedOnceAFrame) {
    BarRig r;
    // Uses up any refresh the setup left pending, so the count taken next is a steady baseline.
    render::FrameClock::shared().runFrame();
    const uint64_t before = r.bar->refreshes();
    const auto cues = r.controller->cues();
    for (int i = 0; i < 500; ++i) r.engine.go(cues[size_t(i) % cues.size()]);
    // The 500 commands only mark the bar as out of date; the next frame does one refresh for all
    // of them, and a frame with nothing new does none.
    EXPECT_EQ(r.bar->refreshes(), before);
    render::FrameClock::shared().runFrame();
    EXPECT_EQ(r.bar->refreshes(), before + 1);
    render::FrameClock::shared().runFrame();
    EXPECT_EQ(r.bar->refreshes(), before + 1);
    // A reader between two frames still sees the latest.
    r.engine.go(cues[0]);
    (void)r.bar->bar();
    // Reading bar() did the pending refresh itself, so the frame that follows finds nothing left
    // to do and the count stays at before + 2.
    EXPECT_EQ(r.bar->refreshes(), before + 2);
    render::FrameClock::shared().runFrame();
    EXPECT_EQ(r.bar->refreshes(), before + 2);
}
