#include "render/LayerSnapshot.h"

#include <algorithm>

namespace zevor::render {

namespace {

// The renderer draws no deeper than this either.
constexpr int kMaxDepth = 64;

bool sameFrame(const TextureFrame& a, const TextureFrame& b) {
    return a.texture == b.texture && a.bottomUp == b.bottomUp && a.fence == b.fence && a.serial == b.serial &&
           a.size == b.size && a.premultiplied == b.premultiplied && a.image.cacheKey() == b.image.cacheKey() &&
           a.image.isNull() == b.image.isNull();
}

}  // namespace

LayerPtr LayerSnapshot::take(const LayerPtr& root) {
    Layer::beginCopy();
    copied_ = 0;
    shown_.clear();
    path_.clear();
    LayerPtr frozen = freeze(root, last_ ? &last_ : nullptr, 0);
    for (const auto& [original, copy] : shown_)
        if (copy) lastShown_[original] = Shown{original->id_, copy};
    shown_.clear();
    last_ = frozen;
    for (auto it = lastShown_.begin(); it != lastShown_.end();) {
        if (it->second.copy.expired()) it = lastShown_.erase(it);
        else ++it;
    }
    return frozen;
}

Contents LayerSnapshot::freezeContents(const Contents& c, const Contents* before, int depth) {
    Contents out;
    out.image = c.image;
    if (c.source) {
        TextureFrame frame = c.source->currentFrame();
        // The copy of the last frame when nothing moved, so its layer is shared too.
        auto* last = before ? dynamic_cast<FrozenSource*>(before->source.get()) : nullptr;
        if (last && last->cacheId() == c.source.get() && sameFrame(last->frame(), frame))
            out.source = before->source;
        else
            out.source = std::make_shared<FrozenSource>(c.source, std::move(frame));
    }
    if (c.layer) out.layer = freezeShown(c.layer, before ? &before->layer : nullptr, depth + 1);
    return out;
}

LayerPtr LayerSnapshot::freezeShown(const LayerPtr& layer, const LayerPtr* before, int depth) {
    if (!layer) return nullptr;
    // A layer that shows its own ancestor: the copy shows nothing there, as the renderer would.
    if (std::find(path_.begin(), path_.end(), layer.get()) != path_.end()) return nullptr;
    if (auto it = shown_.find(layer.get()); it != shown_.end()) return it->second;
    LayerPtr earlier;
    if (!before || !*before || (*before)->id_ != layer->id_) {
        if (auto it = lastShown_.find(layer.get()); it != lastShown_.end() && it->second.id == layer->id_)
            earlier = it->second.copy.lock();
        before = earlier ? &earlier : nullptr;
    }
    LayerPtr frozen = freeze(layer, before, depth);
    shown_.emplace(layer.get(), frozen);
    return frozen;
}

LayerPtr LayerSnapshot::freeze(const LayerPtr& layer, const LayerPtr* before, int depth) {
    if (!layer || depth > kMaxDepth) return nullptr;
    // The last frame's copy of this very layer, if there is one.
    const LayerPtr* last = before && *before && (*before)->id_ == layer->id_ ? before : nullptr;
    const Layer* b = last ? last->get() : nullptr;
    const Transform3D placement = layer->sublayerTransformAboutAnchor();
    if (b && !b->live_ && b->seenSubtree_ == layer->subtreeSerial_ && b->frozenPlacement_ == placement) return *last;

    path_.push_back(layer.get());
    std::vector<LayerPtr> subs;
    subs.reserve(layer->sublayers_.size());
    {
        // Each sublayer against its last copy: in the same order unless the
        // sublayers were added, taken out or reordered.
        static const std::vector<LayerPtr> none;
        const std::vector<LayerPtr>& old = b ? b->sublayers_ : none;
        std::unordered_map<uint64_t, size_t> byId;
        size_t next = 0;
        for (const auto& s : layer->sublayers_) {
            const LayerPtr* prev = nullptr;
            if (next < old.size() && old[next]->id_ == s->id_) {
                prev = &old[next++];
            } else if (!old.empty()) {
                if (byId.empty())
                    for (size_t i = 0; i < old.size(); ++i) byId.emplace(old[i]->id_, i);
                if (auto it = byId.find(s->id_); it != byId.end()) {
                    prev = &old[it->second];
                    next = it->second + 1;
                }
            }
            if (LayerPtr f = freeze(s, prev, depth + 1)) subs.push_back(std::move(f));
        }
    }
    LayerPtr mask = freezeShown(layer->mask_, b ? &b->mask_ : nullptr, depth + 1);
    Contents contents = freezeContents(layer->contents_, b ? &b->contents_ : nullptr, depth);
    std::map<QString, Layer::Running> animations;
    for (const auto& [name, r] : layer->animations_) {
        const Contents* fadeBefore = nullptr;
        if (b)
            if (auto it = b->animations_.find(name); it != b->animations_.end()) fadeBefore = &it->second.fadeFrom;
        animations[name] = Layer::Running{r.animation, freezeContents(r.fadeFrom, fadeBefore, depth)};
    }
    path_.pop_back();

    // The animations themselves move the version; only their frozen pictures remain.
    const auto sameAnimations = [&] {
        if (b->animations_.size() != animations.size()) return false;
        for (const auto& [name, r] : animations) {
            auto it = b->animations_.find(name);
            if (it == b->animations_.end() || !(it->second.fadeFrom == r.fadeFrom)) return false;
        }
        return true;
    };
    const bool reuse = b && b->version_ == layer->version_ && b->frozenPlacement_ == placement &&
                       b->sublayers_ == subs && b->mask_ == mask && b->contents_ == contents && sameAnimations();
    if (reuse) {
        b->seenSubtree_ = layer->subtreeSerial_;
        return *last;
    }
    // A changing picture is read again every time, and so is a fade from a
    // layer (nothing tells its watchers when that layer changes).
    bool live = contents.source || (contents.layer && contents.layer->live_) || (mask && mask->live_);
    for (const auto& s : subs) live = live || s->live_;
    for (const auto& [name, r] : animations) live = live || r.fadeFrom.source || r.fadeFrom.layer;

    LayerPtr frozen(new Layer(*layer, Layer::FrozenTag{}));
    frozen->sublayers_ = std::move(subs);
    frozen->mask_ = std::move(mask);
    frozen->contents_ = std::move(contents);
    frozen->animations_ = std::move(animations);
    frozen->live_ = live;
    frozen->seenSubtree_ = layer->subtreeSerial_;
    ++copied_;
    return frozen;
}

}  // namespace zevor::render
