#pragma once
// The study's room on a scene widget: given its inputs as values on every
// update, it rebuilds the room when they changed, puts the live program or
// the screens picture on the wall, moves the camera for each new request and
// lets the user orbit (left drag), pan (right or Shift drag) and dolly (the
// wheel). Main thread only.

#include "model/Output.h"
#include "model/ProjectionStudy.h"
#include "model/ScreenLayout.h"
#include "stage/StageView.h"
#include "study/ProgramFeed.h"
#include "study/StudyOrbit.h"
#include "study/StudyRoom.h"
#include "study/StudyScene.h"

#include <QPoint>
#include <QWidget>

#include <memory>
#include <optional>

namespace zevor {
class MediaClock;
class PlaybackEngine;
}  // namespace zevor

namespace zevor::render {
class SceneWidget;
}

namespace zevor::study {

struct StudyViewInputs {
    ProjectionStudy study;
    ScreenLayout layout;
    std::vector<OutputConfig> outputs;
    std::optional<QUuid> selection;
    WallContent content = WallContent::program;
    bool showBeams = true;
    bool showShadows = true;
    CameraRequest camera;
};

class StudySceneView final : public QWidget {
    Q_OBJECT
public:
    // `engine` draws the program (none: the wall never shows it); `textures`
    // makes the feed's textures (none: OpenGL framebuffers).
    StudySceneView(PlaybackEngine* engine, StageView::Services services, const MediaClock& clock,
                   QWidget* parent = nullptr, std::unique_ptr<FeedTextures> textures = nullptr);
    ~StudySceneView() override;

    void update(const StudyViewInputs& inputs);

    render::SceneWidget& sceneWidget() const { return *widget_; }
    const StudyOrbit& orbit() const { return orbit_; }
    const StudyScene& scene() const { return scene_; }
    // The feed, once the program was first shown.
    const ProgramFeed* feed() const { return feed_.get(); }
    std::optional<WallContent> content() const { return content_; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void setContent(WallContent content, const ScreenLayout& layout);
    void pushScene();
    void pushCamera();

    PlaybackEngine* engine_;
    StageView::Services services_;
    const MediaClock& clock_;
    std::unique_ptr<FeedTextures> textures_;
    render::SceneWidget* widget_;
    StudyScene scene_;
    StudyOrbit orbit_;
    ScreensPicture screens_;
    std::unique_ptr<ProgramFeed> feed_;
    std::optional<WallContent> content_;
    render::SceneTexture wall_;
    uint64_t pushedSerial_ = 0;
    render::SceneTexture pushedWall_;
    std::optional<QPoint> dragFrom_;
    bool panning_ = false;
};

}  // namespace zevor::study
