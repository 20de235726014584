/*
 * Wraps a StageView in a widget and, where OpenGL works, embeds a layer window that draws the
 * stage's root layer. Size and pixel ratio flow from resizeEvent() into the stage. Stage and layer
 * window read the same clock.
 */
#include "outputs/StageSurface.h"

#include "control/Diagnostics.h"
#include "platform/Time.h"
#include "render/LayerWindow.h"
#include "render/RenderContext.h"

#include <QGuiApplication>
#include <QPalette>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace zevor {

bool StageSurface::openGLAvailable() {
    // The static is initialised once per process, so a failure is logged a single time and the
    // answer does not change later.
    static const bool available = [] {
        const bool ok = render::shareContext() != nullptr;
        if (!ok)
            Diagnostics::shared().log(QStringLiteral("Uscite"),
                                      QStringLiteral("OpenGL non disponibile (piattaforma %1): le finestre delle "
                                                     "uscite e dei monitor si aprono ma restano nere.")
                                          .arg(QGuiApplication::platformName()));
        return ok;
    }();
    return available;
}

StageSurface::StageSurface(PlaybackEngine& engine, StageSource source, std::optional<QUuid> outputID, bool projector,
                           StageView::Services services, QWidget* parent)
    : QWidget(parent) {
    // Resolved before `services` is moved away and written back into it, so the stage never falls
    // back to a different clock than the window's.
    const MediaClock* clock = services.clock ? services.clock : &systemMediaClock();
    services.clock = clock;
    stage_ = std::make_unique<StageView>(engine, source, std::move(services));
    stage_->isProjector = projector;
    stage_->setOutputID(outputID);

    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);

    if (openGLAvailable()) {
        auto* window = new render::LayerWindow([clock] { return clock->now(); });
        window->setRoot(stage_->rootLayer());
        if (projector) window->setDrawOrder(render::drawOrder::audience);
        surface_ = window;
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The container takes ownership of the window, and this widget owns the container;
        // surface_ only refers to it.
        layout->addWidget(QWidget::createWindowContainer(window, this));
    }
}

StageSurface::~StageSurface() = default;

void StageSurface::setHidesCursor(bool hide) {
    stage_->hidesCursor = hide;
    const QCursor cursor = hide ? QCursor(Qt::BlankCursor) : QCursor(Qt::ArrowCursor);
    setCursor(cursor);
    // The embedded window is a native window with its own cursor, so setting the widget's alone
    // would not cover the picture.
    if (surface_) surface_->setCursor(cursor);
}

void StageSurface::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    stage_->setDisplayScale(devicePixelRatioF());
    stage_->setViewSize(QSizeF(e->size()));
}

}  // namespace zevor
