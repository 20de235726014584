#pragma once
// A widget that shows one StageView of an engine: an OpenGL layer window
// inside it, or plain black where no OpenGL context can be made (Qt's
// offscreen platform, a broken driver), so that the window still opens.
// Main thread only.

#include "stage/StageView.h"

#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

namespace zevor {

class PlaybackEngine;

class StageSurface final : public QWidget {
public:
    StageSurface(PlaybackEngine& engine, StageSource source, std::optional<QUuid> outputID, bool projector,
                 StageView::Services services, QWidget* parent = nullptr);
    ~StageSurface() override;

    StageView& stageView() const { return *stage_; }
    bool usesOpenGL() const { return surface_ != nullptr; }
    // The OpenGL layer window inside (a render::LayerWindow); none without OpenGL.
    QWindow* glWindow() const { return surface_; }
    // Hides the pointer over the picture (full-screen outputs).
    void setHidesCursor(bool hide);

    // Whether this process can make OpenGL contexts (asked once).
    static bool openGLAvailable();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    std::unique_ptr<StageView> stage_;
    QWindow* surface_ = nullptr;  // owned by its container widget
};

}  // namespace zevor
