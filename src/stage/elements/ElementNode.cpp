/*
 * Keeps a pair of layers in step with one element of a cue: the container carries the box,
 * clipping, filters, opacity and transform, and the inner layer carries the picture. The
 * constructor connects the content's source, update() lays out and redraws, and applyModulations()
 * then works from the stage size that update() stored. Both end in applyEffects() when there is
 * something to refresh, sharing the effect intensity and the last key. Drawn pictures and filter
 * chains are remembered by text keys, so a repeated call with the same inputs does not rebuild
 * them.
 */
#include "stage/elements/ElementNode.h"

#include "playback/ImageSequencePlayer.h"
#include "playback/MediaPlayer.h"
#include "stage/elements/BoardLayers.h"
#include "stage/elements/EffectRenderer.h"
#include "stage/elements/ElementGeometry.h"
#include "stage/elements/GeneratorRenderer.h"
#include "stage/elements/TextRenderer.h"
#include "render/FilterRegistry.h"
#include "render/effects/EffectShaders.h"

#include <cmath>
#include <functional>
#include <numbers>

namespace zevor {

using render::ContentsGravity;

namespace {

// A player's pictures as layer contents: its texture when it has one, else
// its picture in memory.
class PlayerTexture final : public render::TextureSource {
public:
    explicit PlayerTexture(std::shared_ptr<MediaPlayer> p) : player_(std::move(p)) {}
    render::TextureFrame currentFrame() override {
        render::TextureFrame f;
        if (!player_)
            return f;
        VideoFrameSource& src = player_->frameSource();
        f.serial = src.frameSerial();
        f.size = src.frameSize();
        f.texture = src.currentTexture();
        // The fence belongs to a texture, so it is asked for only when there is one; the picture
        // in memory is fetched only when there is none.
        if (f.texture) f.fence = src.textureFence();
        if (f.texture == 0)
            f.image = src.currentImage();
        return f;
    }
    // Names the player's frame source rather than this wrapper, so that separate wrappers round
    // one player can report the same origin. Without a player the wrapper stands for itself.
    const void* origin() const override {
        return player_ ? static_cast<const void*>(&player_->frameSource()) : this;
    }

private:
    std::shared_ptr<MediaPlayer> player_;
};

ContentsGravity gravityFor(FitMode fit) {
    switch (fit) {
    case FitMode::fit: return ContentsGravity::resizeAspect;
    case FitMode::fill: return ContentsGravity::resizeAspectFill;
    case FitMode::stretch: return ContentsGravity::resize;
    }
    return ContentsGravity::resizeAspect;
}

bool drawable(const QString& shader) { return render::FilterRegistry::shared().contains(shader); }

// Seventeen significant digits tell any two different finite doubles apart, so no change of scale
// is lost in a key.
QString scaleText(double scale) { return QString::number(scale, 'g', 17); }

// Cuts off fractions, so 100.2 and 100.9 both read 100 and a change within one point leaves the
// key alone. Non-finite sides become 0 because converting them to an integer is undefined.
QString sizeText(double w, double h) {
    auto whole = [](double v) { return std::isfinite(v) ? qint64(v) : qint64(0); };
    return QString::number(whole(w)) + QLatin1Char('x') + QString::number(whole(h));
}

void show(const render::LayerPtr& layer, const std::optional<QImage>& img) {
    if (img)
        layer->setContents(*img);
    else
        layer->clearContents();
}

}  // namespace

ElementNode::ElementNode(ElementContent content, const MediaClock& clock, LiveLayerHub* live)
    : content_(std::move(content)),
      clock_(clock),
      live_(live),
      container_(render::Layer::create(QStringLiteral("element"))),
      inner_(render::Layer::create(QStringLiteral("element.inner"))) {
    container_->setMasksToBounds(true);
    container_->addSublayer(inner_);
    switch (content_.kind) {
    case ElementContent::Kind::image:
        // currentImage_ is still empty at this point, so a content without a picture counts as
        // unchanged and leaves the new layer as it is.
        setImage(content_.image);
        break;
    case ElementContent::Kind::player:
        inner_->setContentsGravity(ContentsGravity::resize);
        inner_->setContents(std::make_shared<PlayerTexture>(content_.player));
        break;
    case ElementContent::Kind::sequence:
        if (content_.sequence) {
            // The callback holds the layer weakly: the sequence player does not keep it alive, and
            // a picture that arrives after the layer is gone is dropped.
            std::weak_ptr<render::Layer> weak = inner_;
            sequenceObserver_ = content_.sequence->attach([weak](const QImage& img) {
                if (auto l = weak.lock())
                    l->setContents(img);
            });
        }
        break;
    case ElementContent::Kind::live:
        if (live_) {
            live_->attach(inner_, content_.liveID);
            // Remembered so that detach() undoes this attach once, and does nothing if there was
            // none.
            liveAttached_ = true;
        }
        break;
    default:
        break;
    }
}

ElementNode::~ElementNode() {
    detach();
    container_->removeFromSuperlayer();
}

// Clears the observer id and the flag after use, so the destructor's call has nothing left to do
// when the owner has already detached. live_ is a plain pointer, so the hub must outlive the
// attachment.
void ElementNode::detach() {
    if (sequenceObserver_ && content_.sequence)
        content_.sequence->detach(*sequenceObserver_);
    sequenceObserver_.reset();
    if (liveAttached_ && live_)
        live_->detach(inner_, content_.liveID);
    liveAttached_ = false;
}

void ElementNode::setImage(const std::optional<QImage>& image) {
    // The other kinds fill the inner layer from their own source, which a still would overwrite.
    if (content_.kind != ElementContent::Kind::image)
        return;
    // Identity, not pixels: a picture that is the same object sets nothing.
    const bool same = image.has_value() == currentImage_.has_value() &&
                      (!image || image->cacheKey() == currentImage_->cacheKey());
    if (same)
        return;
    currentImage_ = image;
    show(inner_, image);
}

// Works from the outside in: the container takes its box from the cue's frame, the inner layer is
// placed inside it according to the kind, and the filters come last because their key includes the
// container's new size.
void ElementNode::update(const Cue& cue, QSizeF stage, double scale, bool hidden, QSizeF videoSize) {
    container_->setHidden(hidden);
    const double H = stage.height();
    const ElementGeometry::Box box = ElementGeometry::box(cue.frame, stage);
    const double w = box.size.width();
    const double h = box.size.height();
    container_->setBounds(QRectF(QPointF(0, 0), box.size));
    container_->setPosition(box.position);
    // applyModulations() needs this to turn fractions of the stage into points, as it is given no
    // stage size itself.
    stageSize_ = stage;
    const QRectF whole(0, 0, w, h);

    switch (content_.kind) {
    case ElementContent::Kind::image:
    case ElementContent::Kind::live:
    case ElementContent::Kind::sequence:
        inner_->setFrame(whole);
        inner_->setContentsGravity(gravityFor(cue.fit));
        inner_->setContentsRect(ElementGeometry::contentsRect(cue.crop));
        break;
    case ElementContent::Kind::player:
        // With a known video size the layer's frame does both cropping and fitting, so the
        // contents stay whole and stretch to that frame. Setting the crop as a contents rectangle
        // too would apply it twice.
        if (videoSize.width() > 0 && videoSize.height() > 0) {
            inner_->setContentsGravity(ContentsGravity::resize);
            inner_->setContentsRect(QRectF(0, 0, 1, 1));
            const QRectF f = ElementGeometry::playerFrame(box.size, videoSize, cue.crop, cue.fit);
            // A crop without area gives an empty frame; the layer then keeps the frame it had.
            if (!f.isEmpty())
                inner_->setFrame(f);
        } else {
            // Until the size is known the crop cannot be turned into video pixels, so the whole
            // picture is shown and gravity does the fitting.
            inner_->setFrame(whole);
            inner_->setContentsGravity(gravityFor(cue.fit));
            inner_->setContentsRect(QRectF(0, 0, 1, 1));
        }
        break;
    case ElementContent::Kind::text: {
        inner_->setFrame(whole);
        inner_->setContentsGravity(ContentsGravity::resize);
        const TextStyle style = cue.text.value_or(TextStyle{});
        // Covers each input of the drawing, stage height included. A box of 640 × 120 on a stage
        // 1080 high at scale 2 gives the style's hash followed by "|640x120|1080|2".
        const QString key = QString::number(quint64(std::hash<TextStyle>{}(style))) + QLatin1Char('|') +
                            sizeText(w, h) + QLatin1Char('|') + QString::number(std::isfinite(H) ? qint64(H) : 0) +
                            QLatin1Char('|') + scaleText(scale);
        // textKey_ starts without a value, which differs from any string, so the first update()
        // draws.
        if (textKey_ != key) {
            textKey_ = key;
            show(inner_, TextRenderer::image(style, box.size, H, scale));
            ++picturesDrawn_;
        }
        break;
    }
    case ElementContent::Kind::generator: {
        inner_->setFrame(whole);
        inner_->setContentsGravity(ContentsGravity::resize);
        // The layer applies the crop, so it is left out of the key: moving it shows another part
        // of the same picture without a redraw.
        inner_->setContentsRect(ElementGeometry::contentsRect(cue.crop));
        const GeneratorSpec spec = cue.generator.value_or(GeneratorSpec{});
        const QString key = QStringLiteral("g") + QString::number(quint64(std::hash<GeneratorSpec>{}(spec))) +
                            QLatin1Char('|') + sizeText(w, h) + QLatin1Char('|') + scaleText(scale);
        if (textKey_ != key) {
            textKey_ = key;
            // The key is stored whether or not a picture results. For a box without area image()
            // returns nothing, and the layer stays cleared until the key changes.
            show(inner_, GeneratorRenderer::image(spec, box.size, scale));
            ++picturesDrawn_;
        }
        break;
    }
    case ElementContent::Kind::board:
        inner_->setFrame(whole);
        // Made at the first update of a board and kept, so later updates reach the same
        // BoardLayers.
        if (!boardLayers_)
            boardLayers_ = std::make_unique<BoardLayers>(clock_);
        boardLayers_->update(cue.board.value_or(BoardSpec{}), inner_, box.size, scale);
        break;
    case ElementContent::Kind::empty:
        break;
    }
    applyEffects();
}

void ElementNode::applyEffects() {
    const QSizeF size = container_->bounds().size();
    const QString key = effects.empty() ? QString() : EffectRenderer::key(effects, size, effectIntensity_);
    // No effects give an empty key, which is also the starting value, so a node without effects
    // stops here. Removing the last effect changes the key and clears the filters once.
    if (key == effectsKey_)
        return;
    effectsKey_ = key;
    ++filterBuilds_;
    if (effects.empty()) {
        container_->setFilters({});
        return;
    }
    container_->setFilters(
        EffectRenderer::layerFilters(EffectRenderer::filters(effects, size, effectIntensity_, &drawable), size));
}

void ElementNode::applyModulations(double now, const ModulationSource& source) {
    bool any = false;
    for (const Modulation& m : modulations)
        any = any || m.enabled;
    if (!any) {
        // Resets the container on the first call after the last modulation goes off; clearing
        // modulated_ spares later calls the work.
        if (modulated_) {
            container_->setTransform(render::Transform3D::identity());
            container_->setOpacity(1);
            modulated_ = false;
            effectIntensity_ = 1;
            applyEffects();
        }
        return;
    }
    const ElementGeometry::Modulated m = ElementGeometry::accumulate(modulations, now, source);
    // Scale, then turn (positive clockwise on screen), then move (positive
    // moveY downwards), all about the container's centre.
    container_->setTransform(render::Transform3D::scale(m.scale, m.scale, 1)
                                 .then(render::Transform3D::rotationZ(-m.rotation))
                                 .then(render::Transform3D::translation(m.moveX * stageSize_.width(),
                                                                        -m.moveY * stageSize_.height(), 0)));
    container_->setOpacity(std::clamp(m.opacity, 0.0, 1.0));
    modulated_ = true;
    if (!effects.empty()) {
        // The key holds the intensity in steps of 1/200, so a small move such as 0.5 to 0.501 (100
        // and 100.2, both rounded to 100) builds no new chain.
        effectIntensity_ = std::clamp(m.effects, 0.0, 1.0);
        applyEffects();
    }
}

}  // namespace zevor
