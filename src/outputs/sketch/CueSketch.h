#pragma once
// The small picture of one cue for the grid tiles, the position canvas of the
// layer editor and the element list of a composition: the cue's layout, crop
// and fit drawn with the same element nodes as the outputs, but playing
// nothing. Videos, stills and image sequences show their thumbnails; text,
// generated pictures and prize boards are drawn for real; live sources show
// their live picture. No effects or modulations. Main thread only.

#include "model/Cue.h"
#include "platform/Time.h"
#include "stage/elements/ElementContent.h"
#include "render/Layer.h"

#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QUuid>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>

namespace zevor {

class ElementNode;

// Thumbnails of video, image and sequence elements. A miss starts making the
// thumbnail in the background; `thumbnailsChanged` then asks the views again.
class ThumbnailProvider : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::optional<QImage> image(const Cue& element) = 0;

signals:
    void thumbnailsChanged();
};

// The elements a sketch draws: a composition's elements in order, else the cue itself.
std::vector<Cue> sketchElements(const Cue& cue);

// The layer host: one node per element, keyed by the element's id, kept
// across refreshes while the element keeps its id and kind of content.
class CueSketchView {
public:
    // `clock` times board animations; `live` feeds live sources (none: they stay empty).
    explicit CueSketchView(const MediaClock* clock = nullptr, LiveLayerHub* live = nullptr);
    ~CueSketchView();
    CueSketchView(const CueSketchView&) = delete;
    CueSketchView& operator=(const CueSketchView&) = delete;

    // Black, clipping to its bounds; the nodes' containers are its sublayers.
    const render::LayerPtr& rootLayer() const { return root_; }

    const std::optional<Cue>& cue() const { return cue_; }
    void setCue(std::optional<Cue> cue) { cue_ = std::move(cue); }
    const std::map<QUuid, QImage>& thumbnails() const { return thumbnails_; }
    void setThumbnails(std::map<QUuid, QImage> t) { thumbnails_ = std::move(t); }

    // The size in points; a change lays the nodes out again.
    QSizeF viewSize() const { return size_; }
    void setViewSize(QSizeF size);
    // Entering a window (with its backing scale) refreshes; leaving one tears
    // every node down, so no live feed stays attached to a hidden sketch.
    bool inWindow() const { return scale_.has_value(); }
    void windowChanged(std::optional<double> backingScale);

    // Brings the nodes up to date with the cue, thumbnails, size and scale;
    // nothing without a cue or outside a window.
    void refresh();

    const std::map<QUuid, std::unique_ptr<ElementNode>>& nodes() const { return nodes_; }

private:
    void teardown(ElementNode& node);

    const MediaClock* clock_;
    LiveLayerHub* live_;
    render::LayerPtr root_;
    std::map<QUuid, std::unique_ptr<ElementNode>> nodes_;
    std::optional<Cue> cue_;
    std::map<QUuid, QImage> thumbnails_;
    QSizeF size_{0, 0};
    std::optional<double> scale_;
};

// Collects the thumbnails of the cue's video, image and sequence elements and
// hands cue and thumbnails to the view, then refreshes it.
void updateSketch(CueSketchView& view, const Cue& cue, ThumbnailProvider* thumbnails);

// The embeddable sketch: a widget that shows a CueSketchView (through OpenGL
// where it can be made, else black) and updates it when its cue or the
// thumbnails change, when it is shown, hidden or resized.
class CueSketch final : public QWidget {
public:
    explicit CueSketch(ThumbnailProvider* thumbnails = nullptr, const MediaClock* clock = nullptr,
                       LiveLayerHub* live = nullptr, QWidget* parent = nullptr);
    ~CueSketch() override;

    void setCue(const Cue& cue);
    CueSketchView& view() { return view_; }

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void update();

    ThumbnailProvider* thumbnails_;
    CueSketchView view_;
    std::optional<Cue> cue_;
};

}  // namespace zevor
