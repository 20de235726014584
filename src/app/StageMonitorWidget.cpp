#include "app/StageMonitorWidget.h"


#include "control/ShowController.h"
#include "platform/Time.h"
#include "playback/PlaybackEngine.h"
#include "playback/stage/StageMonitor.h"
#include "render/LayerWidget.h"

namespace zevor {

namespace {

class StageMonitorWidget final : public render::LayerWidget {
public:
    StageMonitorWidget(ShowController& c, PlaybackEngine& engine, MonitorKind kind, const MediaClock& clock,
                       LiveLayerHub* live)
        : render::LayerWidget([&clock] { return clock.now(); }),
          monitor_(engine, kind == MonitorKind::program ? StageSource::program() : StageSource::preview(),
                   std::nullopt, c.monitorFocus(), StageView::Services{&clock, live, nullptr, {}}) {
        setRoot(monitor_.view().rootLayer());
        onGeometry = [this](QSizeF size, double scale) {
            monitor_.view().setDisplayScale(scale);
            monitor_.view().setViewSize(size);
        };
        auto refocus = [this, &c] { monitor_.update(std::nullopt, c.monitorFocus()); };
        connect(&c, &ShowController::selectionChanged, this, refocus);
        connect(&c, &ShowController::cuesChanged, this, refocus);
    }

private:
    StageMonitor monitor_;
};

class ScreenThumbnail final : public render::LayerWidget {
public:
    ScreenThumbnail(PlaybackEngine& engine, std::optional<QUuid> screen, const MediaClock& clock, LiveLayerHub* live)
        : render::LayerWidget([&clock] { return clock.now(); }),
          monitor_(engine, StageSource::program(), std::nullopt, screen, StageView::Services{&clock, live, nullptr, {}}) {
        setRoot(monitor_.view().rootLayer());
        setAttribute(Qt::WA_TransparentForMouseEvents);
        onGeometry = [this](QSizeF size, double scale) {
            monitor_.view().setDisplayScale(scale);
            monitor_.view().setViewSize(size);
        };
    }

private:
    StageMonitor monitor_;
};

}  // namespace

QWidget* makeScreenThumbnail(PlaybackEngine& engine, std::optional<QUuid> screen, const MediaClock& clock,
                             LiveLayerHub* live) {
    return new ScreenThumbnail(engine, screen, clock, live);
}

QWidget* makeStageMonitorWidget(ShowController& controller, PlaybackEngine& engine, MonitorKind kind,
                                const MediaClock& clock, LiveLayerHub* live) {
    return new StageMonitorWidget(controller, engine, kind, clock, live);
}

}  // namespace zevor

