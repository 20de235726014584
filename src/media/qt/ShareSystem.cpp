/*
 * Wires the program share: first the canvas that draws the engine's program, then the share, which
 * gets that canvas, the encoder pool and functions that make senders on request. Settings,
 * scheduler, engine, live hub and call sink are only pointed at, so they must outlive this object.
 */
#include "media/qt/ShareSystem.h"

#include "media/ndi/NdiRuntime.h"
#include "media/share/GLShareCanvas.h"
#include "media/share/NdiShareSender.h"
#include "media/share/PipeWireShareSender.h"
#include "playback/PlaybackEngine.h"
#include "platform/Time.h"
#include "platform/WorkRunner.h"

namespace zevor::media {

ShareSystem::ShareSystem(SettingsStore& settings, Scheduler& scheduler, PlaybackEngine& engine, LiveLayerHub* live,
                         ReturnPictureSink* calls) {
    StageView::Services stage;
    stage.clock = &systemMediaClock();
    stage.live = live;
    stage.photos = &workPools::files();
    canvas_ = std::make_unique<GLShareCanvas>(engine, stage, systemMediaClock());
    // One thread, never destroyed (as every pool): JPEGs of the return picture.
    static WorkPool& encoder = *new WorkPool(QStringLiteral("vostrane.share"), 1);
    VideoShare::Services s;
    s.settings = &settings;
    s.scheduler = &scheduler;
    s.encoder = &encoder;
    s.canvas = canvas_.get();
    // Asks the engine at each call, so a changed layout size is seen without rebuilding the share.
    s.canvasSize = [&engine] { return QSizeF(engine.layout().canvasWidth, engine.layout().canvasHeight); };
    s.makePipeWire = [](const QString& name, QSize size) -> std::unique_ptr<ShareSender> {
        return PipeWireShareSender::make(name, size);
    };
    // The size is ignored here; only the PipeWire sender is made for a fixed one.
    s.makeNdi = [](const QString& name, QSize) -> std::unique_ptr<ShareSender> {
        return NdiShareSender::make(NdiRuntime::shared(), name);
    };
    s.ndiReady = [] { return NdiRuntime::shared()->isReady(); };
    s.calls = calls;
    share_ = std::make_unique<VideoShare>(std::move(s));
}

// Members go in reverse order, so the share ends while its canvas still exists.
ShareSystem::~ShareSystem() = default;

}  // namespace zevor::media
