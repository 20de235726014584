// The mixer's strips, panel and window on the offscreen platform, over a
// controller on fakes.
#include "audio/views/MixerViews.h"
#include "control/ControllerRig.h"
#include "render/FrameClock.h"

#include "shell/HeaderBar.h"
#include "shell/PanelButton.h"
#include "shell/VerticalFader.h"

#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zevor {
namespace {

using test::Rig;

// Drives the mixer's widgets through their own signals and clicks, then checks both the
// controller's state and what the widgets show. The rig loads four cues in the order film, image,
// live, board, and the tests share that order. The image gets no strip, so cue 2 in the controller
// is strip 1 in the mixer. An edit rebuilds the strips, so a strip has to be fetched again from
// the channels after it. Lit states are read only after an explicit refresh or a run of the frame
// clock.
struct MixerRig {
    Rig rig;
    // Members are initialised in the order they are declared, so rig has to stay above this
    // reference, which comes from rig.make().
    ShowController& c = rig.make();
    Cue film = Rig::cue("1", CueKind::video);
    Cue live = Rig::cue("2", CueKind::live);
    Cue board = Rig::cue("3", CueKind::board);
    std::vector<QString> opened, closed;
    MixerRig() {
        film.filePath = QStringLiteral("/film.mp4");
        ShowController::MirrorScope quiet(c);
        c.setCues({film, Rig::cue("4", CueKind::image), live, board});
    }
    // In each pair the first text is the id stored in the cue and the second is the label shown in
    // the source menu.
    MixerChannels::AudioSources sources() {
        return [] { return std::vector<std::pair<QString, QString>>{{QStringLiteral("scheda"), QStringLiteral("Scheda HDMI")}}; };
    }
    // The index counts all cues of the show, the image included, so it is not a strip index.
    const Cue& cue(int i) const { return c.cues()[size_t(i)]; }
};

TEST(MixerViews, ChannelsEditTheirCues) {
    MixerRig m;
    MixerChannels channels(m.c, m.sources());
    channels.show();
    ASSERT_EQ(channels.strips().size(), 3u);
    EXPECT_FALSE(channels.emptyText()->isVisibleTo(&channels));
    ChannelStrip* film = channels.strips()[0];
    EXPECT_EQ(film->subtitleLabel()->text(), QStringLiteral("video"));
    EXPECT_EQ(film->levelLabel()->text(), QStringLiteral("0 dB"));

    // The fader writes the cue's volume; the rebuilt strip reads it.
    emit film->fader()->valueEdited(0.5);
    EXPECT_EQ(m.cue(0).volume, 0.5);
    // Half the linear volume is 20·log10(0.5) = -6.02 dB, shown without decimals.
    EXPECT_EQ(channels.strips()[0]->levelLabel()->text(), QStringLiteral("-6 dB"));
    channels.strips()[0]->muteButton()->click();
    EXPECT_TRUE(m.cue(0).muted);
    EXPECT_TRUE(channels.strips()[0]->muteButton()->isActive());

    // A live cue without audio: orange "senza audio", a source menu, no AFV.
    ChannelStrip* live = channels.strips()[1];
    EXPECT_EQ(live->subtitleLabel()->text(), QStringLiteral("senza audio"));
    EXPECT_EQ(live->subtitleLabel()->palette().color(QPalette::WindowText).name(), QStringLiteral("#ff9400"));
    EXPECT_EQ(live->alwaysOnButton(), nullptr);
    ASSERT_NE(live->sourceButton(), nullptr);
    QMenu* menu = live->sourceButton()->menu();
    ASSERT_NE(menu, nullptr);
    QAction* hdmi = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("Scheda HDMI")) hdmi = a;
    ASSERT_NE(hdmi, nullptr);
    hdmi->trigger();
    // The menu was searched by its label, but the cue receives the id from the same pair.
    EXPECT_EQ(m.cue(2).liveAudioSourceID, QStringLiteral("scheda"));
    // Choosing a source brings the AFV button; it switches to SEMPRE and lights the strip.
    live = channels.strips()[1];
    EXPECT_EQ(live->subtitleLabel()->text(), QStringLiteral("live"));
    ASSERT_NE(live->alwaysOnButton(), nullptr);
    EXPECT_EQ(live->alwaysOnButton()->text(), QStringLiteral("AFV"));
    EXPECT_FALSE(live->lit());
    live->alwaysOnButton()->click();
    EXPECT_TRUE(m.cue(2).audioAlwaysOn);
    EXPECT_EQ(channels.strips()[1]->alwaysOnButton()->text(), QStringLiteral("SEMPRE"));
    EXPECT_TRUE(channels.strips()[1]->lit());

    // On air, the film's strip is lit; removing cues leaves the empty text.
    m.rig.engine.go(m.cue(0));
    channels.refreshLit();  // the fake engine tells its listeners just before the clip is on air
    EXPECT_TRUE(channels.strips()[0]->lit());
    {
        ShowController::MirrorScope quiet(m.c);
        // An image alone gets no channel, so the mixer is empty although the show still has a cue.
        m.c.setCues({Rig::cue("9", CueKind::image)});
    }
    EXPECT_TRUE(channels.strips().empty());
    EXPECT_TRUE(channels.emptyText()->isVisibleTo(&channels));
}

TEST(MixerViews, MasterSendsOneMirroredCommandPerChange) {
    MixerRig m;
    MasterStrip master(m.c);
    master.show();
    EXPECT_EQ(master.strip()->percentLabel()->text(), QStringLiteral("100%"));
    EXPECT_FALSE(master.strip()->lit());
    // Called just before the edit, because the loop below counts over everything held in sent.
    m.rig.forget();
    emit master.strip()->fader()->valueEdited(0.5);
    EXPECT_EQ(master.strip()->percentLabel()->text(), QStringLiteral("50%"));
    EXPECT_EQ(m.c.masterVolume(), 0.5);
    size_t volumeCommands = 0;
    // The comparison adds 1 or 0, so commands of other kinds may be in the list without changing
    // the count.
    for (const auto& s : m.rig.sent) volumeCommands += s.action == ShowCommand::Action::masterVolume;
    EXPECT_EQ(volumeCommands, 1u);
    m.rig.engine.go(m.cue(0));
    master.refresh();  // as above
    EXPECT_TRUE(master.strip()->lit());
    // A double click sets full level.
    emit master.strip()->fader()->valueEdited(1.0);
    EXPECT_EQ(master.strip()->levelLabel()->text(), QStringLiteral("0 dB"));
}

TEST(MixerViews, ABurstOfCommandsLightsTheMasterOnceAFrame) {
    MixerRig m;
    MasterStrip master(m.c);
    master.show();
    // Uses up a refresh that may still be waiting from building and showing the strip, so that the
    // count taken next is a settled one.
    render::FrameClock::shared().runFrame();
    const uint64_t before = master.refreshes();
    // i % 4 goes round all four cues, so the burst mixes cues with and without a channel.
    for (int i = 0; i < 500; ++i) m.rig.engine.go(m.cue(i % 4));
    // The 500 launches only leave a refresh pending. The next frame does it once, and a frame with
    // nothing new after that adds none.
    EXPECT_EQ(master.refreshes(), before);
    render::FrameClock::shared().runFrame();
    EXPECT_EQ(master.refreshes(), before + 1);
    EXPECT_TRUE(master.strip()->lit());
    render::FrameClock::shared().runFrame();
    EXPECT_EQ(master.refreshes(), before + 1);
}

TEST(MixerViews, DetachingMovesTheChannelsToTheirWindowAndBack) {
    MixerRig m;
    std::unique_ptr<MixerWindowView> window;
    std::unique_ptr<MixerPanel> panel;
    // Captures both pointers by reference and builds the window from *panel, so it may run only
    // once panel is assigned. The first call comes from the detach click. Later calls record the
    // id but keep the window that already exists.
    auto open = [&](const QString& id) {
        m.opened.push_back(id);
        if (!window) window = std::make_unique<MixerWindowView>(m.c, *panel, m.sources(), [&](const QString& w) {
            m.closed.push_back(w);
        });
    };
    panel = std::make_unique<MixerPanel>(m.c, m.rig.settings, m.sources(), open);
    panel->show();
    EXPECT_EQ(panel->header()->title(), QStringLiteral("AUDIO MIXER"));
    // Docked, the panel holds channels and master at 360. Detached, it shrinks to 130 and keeps
    // only the master.
    EXPECT_EQ(panel->height(), 360);
    EXPECT_TRUE(panel->channels()->isVisibleTo(panel.get()));

    panel->detachButton()->click();
    EXPECT_TRUE(m.rig.settings.boolean(QStringLiteral("mixerDetached"), false));
    // Comparing the whole list also proves that one click asks for the window only once.
    ASSERT_EQ(m.opened, std::vector<QString>{QStringLiteral("mixer")});
    EXPECT_EQ(panel->header()->title(), QStringLiteral("MASTER"));
    EXPECT_EQ(panel->height(), 130);
    EXPECT_FALSE(panel->channels()->isVisibleTo(panel.get()));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->header()->title(), QStringLiteral("AUDIO MIXER · 3 canali"));

    // "Riaggancia" docks the channels and the window closes itself.
    window->redockButton()->click();
    EXPECT_FALSE(panel->detached());
    // The close callback only records the id and does not destroy the window, so the same object
    // is still there for the reset below.
    EXPECT_EQ(m.closed, std::vector<QString>{QStringLiteral("mixer")});
    EXPECT_EQ(panel->header()->title(), QStringLiteral("AUDIO MIXER"));

    // Closed another way, the window docks them too.
    panel->setDetached(true);
    // No button is pressed here: destroying the window must by itself bring the channels back to
    // the panel.
    window.reset();
    EXPECT_FALSE(panel->detached());

    // Stored as detached: showing the panel opens the window.
    m.rig.settings.setValue(QStringLiteral("mixerDetached"), true);
    MixerPanel again(m.c, m.rig.settings, m.sources(), [&](const QString& id) { m.opened.push_back(id); });
    // Cleared between construction and show(), so only an opening caused by show() can satisfy the
    // check.
    m.opened.clear();
    again.show();
    EXPECT_EQ(m.opened, std::vector<QString>{QStringLiteral("mixer")});
}

}  // namespace
}  // namespace zevor
