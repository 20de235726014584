#pragma once
// The layer editor's canvases: the picture of a cue drawn by its element
// nodes (through OpenGL where it can be made, else with the painter), with
// the outlines of the entries that can be picked and one rectangle that is
// dragged and resized by its corners. The position canvas places frames on
// the stage; the crop canvas shows the whole source with the crop over it.

#include "model/Cue.h"
#include "programming/LayerEditorLogic.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zevor {

class CueSketchView;
class LiveLayerHub;
class ThumbnailProvider;
namespace render {
class LayerWidget;
}

class RectCanvas : public QWidget {
    Q_OBJECT
public:
    // `live` feeds live elements' pictures (none: they stay black).
    explicit RectCanvas(ThumbnailProvider* thumbnails, LiveLayerHub* live = nullptr, QWidget* parent = nullptr);
    ~RectCanvas() override;

    // The shape of the canvas (width / height): 16:9 for the stage, the
    // source's shape for a crop.
    void setAspect(double aspect);
    double aspect() const { return aspect_; }
    // The picture under the rectangles.
    void setPicture(const Cue& cue);
    const std::optional<Cue>& picture() const { return picture_; }

    struct Outline {
        QUuid id;
        NormRect rect;
    };
    // Entries that a click picks; later ones lie over earlier ones.
    void setOutlines(std::vector<Outline> outlines);
    const std::vector<Outline>& outlines() const { return outlines_; }
    struct Handles {
        NormRect rect;
        QString label;
        QColor color;
        std::optional<double> aspect;  // held by corner drags
    };
    void setHandles(std::optional<Handles> handles);
    const std::optional<Handles>& handles() const { return handles_; }
    // Darkens everything outside the handles' rectangle (the crop).
    void setShade(bool on);

    // Every change of a drag, with the rectangle it makes.
    std::function<void(const NormRect&)> onRect;
    // A click on an outline.
    std::function<void(const QUuid&)> onPick;

    // The canvas in the widget's coordinates.
    QRectF canvasRect() const;
    // A normalised point of the canvas in the widget's coordinates.
    QPointF pointAt(double nx, double ny) const;
    // Whether the picture is drawn by OpenGL.
    bool drawsWithOpenGL() const { return gl_ != nullptr; }
    CueSketchView* sketch() const { return sketch_.get(); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    class Overlay;
    void paintOverlay(QPainter& p);
    void layoutPicture();
    void refreshPicture();

    ThumbnailProvider* thumbnails_;
    std::unique_ptr<CueSketchView> sketch_;
    render::LayerWidget* gl_ = nullptr;
    QWidget* overlay_ = nullptr;
    double aspect_ = LayerEdit::k169;
    std::optional<Cue> picture_;
    QImage painted_;
    bool paintedStale_ = true;
    std::vector<Outline> outlines_;
    std::optional<Handles> handles_;
    bool shade_ = false;

    // The drag under way: the rule and the rectangle it started from.
    struct Drag {
        std::optional<LayerEdit::Corner> corner;  // none: moving
        NormRect start;
        QPointF from;
    };
    std::optional<Drag> drag_;
};

}  // namespace zevor
