#pragma once
// The picture of one element of a cue in the layer tree: a container that
// stands for the element's box and clips to it, and an inner layer that
// carries the content, cropped and fitted, with the cue's effects and
// modulations. Main thread only.

#include "model/Cue.h"
#include "platform/Time.h"
#include "stage/elements/ElementContent.h"
#include "stage/elements/ModulationSource.h"
#include "render/Layer.h"

#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zevor {

class BoardLayers;

class ElementNode {
public:
    // `clock` times the board's animations; `live` is the live-input service
    // for live contents (none: a live node shows nothing).
    ElementNode(ElementContent content, const MediaClock& clock, LiveLayerHub* live = nullptr);
    ~ElementNode();
    ElementNode(const ElementNode&) = delete;
    ElementNode& operator=(const ElementNode&) = delete;

    const render::LayerPtr& container() const { return container_; }
    const render::LayerPtr& inner() const { return inner_; }
    const ElementContent& content() const { return content_; }

    // For image nodes only: shows `image` unless it is the very picture shown.
    void setImage(const std::optional<QImage>& image);
    const std::optional<QImage>& currentImage() const { return currentImage_; }

    // Set by the owner before each update().
    std::vector<Modulation> modulations;
    std::vector<VideoEffect> effects;

    // Lays the node out for `cue` on a stage of `stage` points and refreshes
    // its picture. `videoSize` is the player's natural size, 0 × 0 until known.
    void update(const Cue& cue, QSizeF stage, double scale, bool hidden, QSizeF videoSize = {});

    // Applies the enabled modulations at `now`, reading values from `source`.
    void applyModulations(double now, const ModulationSource& source);

    // Detaches the inner layer from its live source or sequence player; the
    // owner calls it before dropping the node (the destructor does it too).
    void detach();

    const std::optional<QString>& textKey() const { return textKey_; }
    const QString& effectsKey() const { return effectsKey_; }
    double effectIntensity() const { return effectIntensity_; }
    QSizeF stageSize() const { return stageSize_; }
    bool modulated() const { return modulated_; }
    BoardLayers* boardLayers() const { return boardLayers_.get(); }
    // How many text or generated pictures this node has drawn, and how many
    // filter chains it has built: both move only when their key changes.
    uint64_t picturesDrawn() const { return picturesDrawn_; }
    uint64_t filterBuilds() const { return filterBuilds_; }

private:
    void applyEffects();

    ElementContent content_;
    const MediaClock& clock_;
    LiveLayerHub* live_;
    render::LayerPtr container_;
    render::LayerPtr inner_;
    std::optional<QString> textKey_;
    std::unique_ptr<BoardLayers> boardLayers_;
    std::optional<QImage> currentImage_;
    QString effectsKey_;
    double effectIntensity_ = 1.0;
    QSizeF stageSize_{0, 0};
    bool modulated_ = false;
    uint64_t picturesDrawn_ = 0;
    uint64_t filterBuilds_ = 0;
    std::optional<uint64_t> sequenceObserver_;
    bool liveAttached_ = false;
};

}  // namespace zevor
