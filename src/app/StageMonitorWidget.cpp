#include "app/StageMonitorWidget.h"


#include "control/ShowController.h"
#include "platform/Time.h"
#include "playback/PlaybackEngine.h"
#include "stage/StageMonitor.h"
#include "outputs/StageSurface.h"
#include "render/LayerWidget.h"
#include "render/LayerWindow.h"

#include <QResizeEvent>
#include <QVBoxLayout>

namespace zevor {

namespace {

// The picture draws in a window of its own, on its drawing thread, and only
// when it changes. As an OpenGL widget it made Qt compose the whole main window
// with it on every flush, so a clock ticking beside it cost most of a core.
class StageMonitorWidget final : public QWidget {
public:
    StageMonitorWidget(ShowController& c, PlaybackEngine& engine, MonitorKind kind, const MediaClock& clock,
                       LiveLayerHub* live)
        : monitor_(engine, kind == MonitorKind::program ? StageSource::program() : StageSource::preview(),
                   std::nullopt, c.monitorFocus(), StageView::Services{&clock, live, nullptr, {}}) {
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::black);
        setPalette(p);
        setAutoFillBackground(true);
        if (StageSurface::openGLAvailable()) {
            auto* window = new render::LayerWindow([&clock] { return clock.now(); });
            // Clicks and keys stay with the main window.
            window->setFlag(Qt::WindowTransparentForInput);
            window->setRoot(monitor_.view().rootLayer());
            if (kind == MonitorKind::program) window->setDrawOrder(render::drawOrder::program);
            auto* layout = new QVBoxLayout(this);
            layout->setContentsMargins(0, 0, 0, 0);
            container_ = QWidget::createWindowContainer(window, this);
            container_->setFocusPolicy(Qt::NoFocus);
            container_->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(container_);
        }
        auto refocus = [this, &c] { monitor_.update(std::nullopt, c.monitorFocus()); };
        connect(&c, &ShowController::selectionChanged, this, refocus);
        connect(&c, &ShowController::cuesChanged, this, refocus);
    }
    // The window and its drawing thread go before the view they draw.
    ~StageMonitorWidget() override { delete container_; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        monitor_.view().setDisplayScale(devicePixelRatioF());
        monitor_.view().setViewSize(QSizeF(e->size()));
    }

private:
    StageMonitor monitor_;
    QWidget* container_ = nullptr;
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

