// A control-monitor window shows what its monitor is set to: the preview, the
// program, or both side by side; changing it rebuilds the view in place.
#include "playback/PlaybackEngine.h"
#include "outputs/OutputWindowController.h"
#include "outputs/StageSurface.h"
#include "platform/FakeTime.h"

#include <gtest/gtest.h>

using namespace zevor;

TEST(MonitorWindowContent, FollowsTheMonitorsSetting) {
    // One virtual time source serves as clock, wall clock and scheduler. It is declared before the
    // engine and the host, so it outlives both.
    VirtualTime time;
    PlaybackEngine::Services es;
    es.clock = &time;
    es.wall = &time.wall();
    es.scheduler = &time;
    PlaybackEngine engine(es);
    ControlMonitor::Content content = ControlMonitor::Content::preview;
    QtWindowHost::Options options;
    options.stage.clock = &time;
    // The host asks for the content through this callback, so assigning the captured variable is
    // enough to change the setting.
    options.monitorContentOf = [&](const QUuid&) { return std::optional(content); };
    QtWindowHost host(engine, options);
    const QUuid id = QUuid::createUuid();
    auto handle = host.makeMonitorWindow(id);
    auto& monitor = static_cast<MonitorWindowController&>(*handle);

    // Lists the surfaces found under the window, in child order. A surface left over from the
    // previous content would show up as an extra entry, and no window gives an empty list.
    auto sources = [&] {
        std::vector<StageSource::Kind> kinds;
        if (monitor.window())
            for (auto* w : monitor.window()->findChildren<QWidget*>())
                if (auto* s = dynamic_cast<StageSurface*>(w)) kinds.push_back(s->stageView().source.kind);
        return kinds;
    };
    // The last row goes back from two surfaces to one, which checks that a rebuild also removes
    // views.
    const struct {
        ControlMonitor::Content content;
        std::vector<StageSource::Kind> shows;
    } cases[] = {
        {ControlMonitor::Content::preview, {StageSource::Kind::preview}},
        {ControlMonitor::Content::program, {StageSource::Kind::program}},
        {ControlMonitor::Content::multiview, {StageSource::Kind::preview, StageSource::Kind::program}},
        {ControlMonitor::Content::preview, {StageSource::Kind::preview}},
    };
    for (const auto& c : cases) {
        // The setting must change before show, which is the call that applies it.
        content = c.content;
        // Same placement each time: only the content differs.
        monitor.show(nullptr, true, QStringLiteral("Monitor"), 0);
        EXPECT_EQ(sources(), c.shows) << int(c.content);
    }
    // Content and placement match the previous call, so only the title may change.
    QWidget* kept = monitor.window();
    monitor.show(nullptr, true, QStringLiteral("Monitor 2"), 0);
    EXPECT_EQ(monitor.window(), kept) << "nothing changed: the window stays";
    EXPECT_EQ(kept->windowTitle(), QStringLiteral("Monitor 2"));
}
