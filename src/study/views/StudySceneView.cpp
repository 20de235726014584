/*
 * Each update rebuilds the room from the inputs, picks the wall's picture, hands both to the scene
 * widget if either changed, and last moves the camera if the request calls for it. Mouse gestures
 * change the same orbit and push its camera themselves, so updates and the user share one camera.
 * The program feed is made on first need and stopped while the screens picture is on the wall.
 */
#include "study/views/StudySceneView.h"

#include "render/SceneWidget.h"

#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace zevor::study {

StudySceneView::StudySceneView(PlaybackEngine* engine, StageView::Services services, const MediaClock& clock,
                               QWidget* parent, std::unique_ptr<FeedTextures> textures)
    : QWidget(parent),
      engine_(engine),
      services_(std::move(services)),
      clock_(clock),
      textures_(std::move(textures)),
      widget_(new render::SceneWidget(this)),
      orbit_(clock) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(widget_);
    // The gestures are ours: the widget's mouse events come up here.
    widget_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The orbit owns the camera: the widget gets a copy of its current value, and the result says
    // whether a move is still running.
    widget_->cameraMove = [this](render::SceneCamera& c) {
        c = orbit_.camera();
        return orbit_.animating();
    };
}

StudySceneView::~StudySceneView() {
    if (feed_) feed_->stop();
}

void StudySceneView::update(const StudyViewInputs& in) {
    scene_.update(in.study, in.layout, in.outputs, in.selection, in.showBeams, in.showShadows);
    setContent(in.content, in.layout);
    pushScene();
    if (orbit_.apply(in.camera, in.study, in.layout)) pushCamera();
}

void StudySceneView::setContent(WallContent content, const ScreenLayout& layout) {
    if (content == WallContent::screens) {
        const bool redrawn = screens_.update(layout);
        // The picture is brought up to date before this test, so a changed layout reaches the wall
        // even when the screens are already on it.
        if (content_ == WallContent::screens && !redrawn) return;
        content_ = WallContent::screens;
        if (feed_) feed_->stop();
        wall_ = render::SceneTexture{};
        wall_.image = screens_.image();
        return;
    }
    if (!engine_) return;
    if (!feed_) {
        auto textures = textures_ ? std::move(textures_) : makeGLFeedTextures();
        feed_ = std::make_unique<ProgramFeed>(*engine_, services_, std::move(textures));
        feed_->onFrame = [this] { widget_->textureChanged(); };
    }
    const QSizeF canvas(layout.canvasWidth, layout.canvasHeight);
    if (content_ != WallContent::program) {
        content_ = WallContent::program;
        feed_->start(canvas);
    } else {
        feed_->resize(canvas);
    }
    // Without a texture the wall keeps what it showed.
    if (const unsigned texture = feed_->texture(); texture && texture != wall_.texture) {
        // Starting from an empty value drops the image that the screens picture may have left
        // here.
        wall_ = render::SceneTexture{};
        wall_.texture = texture;
    }
}

void StudySceneView::pushScene() {
    if (scene_.serial() == pushedSerial_ && wall_ == pushedWall_) return;
    std::vector<render::SceneNode> nodes = scene_.nodes();
    // The size test covers a scene that has no screen node yet.
    if (nodes.size() > StudyScene::kScreenNode) nodes[StudyScene::kScreenNode].texture = wall_;
    widget_->setScene(std::move(nodes), scene_.serial());
    pushedSerial_ = scene_.serial();
    pushedWall_ = wall_;
}

void StudySceneView::pushCamera() {
    widget_->setCamera(orbit_.camera());
    render::FrameClock::shared().requestFrame();
}

void StudySceneView::mousePressEvent(QMouseEvent* e) {
    dragFrom_ = e->position().toPoint();
    panning_ = e->button() == Qt::RightButton || (e->modifiers() & Qt::ShiftModifier);
    e->accept();
}

void StudySceneView::mouseMoveEvent(QMouseEvent* e) {
    if (!dragFrom_) return;
    const QPoint at = e->position().toPoint();
    const QPointF delta = at - *dragFrom_;
    dragFrom_ = at;
    // A drag begun as a pan stays one after Shift is released; Shift pressed midway pans only
    // while it is held.
    if (panning_ || (e->modifiers() & Qt::ShiftModifier))
        orbit_.pan(delta, size());
    else
        orbit_.orbit(delta);
    pushCamera();
    e->accept();
}

void StudySceneView::mouseReleaseEvent(QMouseEvent* e) {
    dragFrom_.reset();
    e->accept();
}

void StudySceneView::wheelEvent(QWheelEvent* e) {
    // One wheel notch is 120 units, so 240 gives 2 steps and a fine 30 gives 0.25.
    orbit_.dolly(e->angleDelta().y() / 120.0);
    pushCamera();
    e->accept();
}

}  // namespace zevor::study
