#include "render/LayerSnapshot.h"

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
    ++pass_;
    copied_ = 0;
    LayerPtr frozen = freeze(root, 0);
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.pass != pass_ || it->second.original.expired()) it = entries_.erase(it);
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
    if (c.layer) out.layer = freeze(c.layer, depth + 1);
    return out;
}

LayerPtr LayerSnapshot::freeze(const LayerPtr& layer, int depth) {
    if (!layer || depth > kMaxDepth) return nullptr;
    const Layer* key = layer.get();
    // A layer that shows its own ancestor: the copy shows nothing there, as the renderer would.
    if (inProgress_.count(key)) return nullptr;
    {
        Entry& e = entries_[key];
        if (e.original.lock() != layer) e = Entry{layer, nullptr, 0};
        if (e.pass == pass_ && e.frozen) return e.frozen;  // reached twice in one frame
    }
    inProgress_.insert(key);
    // The entry's copy of the last frame (it stays alive while held here).
    const LayerPtr before = entries_[key].frozen;

    std::vector<LayerPtr> subs;
    subs.reserve(layer->sublayers_.size());
    for (const auto& s : layer->sublayers_)
        if (LayerPtr f = freeze(s, depth + 1)) subs.push_back(std::move(f));
    LayerPtr mask = freeze(layer->mask_, depth + 1);
    Contents contents = freezeContents(layer->contents_, before ? &before->contents_ : nullptr, depth);
    std::map<QString, Layer::Running> animations;
    for (const auto& [name, r] : layer->animations_) {
        const Contents* fadeBefore = nullptr;
        if (before)
            if (auto it = before->animations_.find(name); it != before->animations_.end()) fadeBefore = &it->second.fadeFrom;
        animations[name] = Layer::Running{r.animation, freezeContents(r.fadeFrom, fadeBefore, depth)};
    }
    inProgress_.erase(key);

    // The animations themselves move the version; only their frozen pictures remain.
    const auto sameAnimations = [&] {
        if (before->animations_.size() != animations.size()) return false;
        for (const auto& [name, r] : animations) {
            auto it = before->animations_.find(name);
            if (it == before->animations_.end() || !(it->second.fadeFrom == r.fadeFrom)) return false;
        }
        return true;
    };
    const bool reuse = before && before->version_ == layer->version_ &&
                       before->frozenPlacement_ == layer->sublayerTransformAboutAnchor() &&
                       before->sublayers_ == subs && before->mask_ == mask && before->contents_ == contents &&
                       sameAnimations();
    LayerPtr frozen = before;
    if (!reuse) {
        frozen = LayerPtr(new Layer(*layer, Layer::FrozenTag{}));
        frozen->sublayers_ = std::move(subs);
        frozen->mask_ = std::move(mask);
        frozen->contents_ = std::move(contents);
        frozen->animations_ = std::move(animations);
        ++copied_;
    }
    Entry& e = entries_[key];
    e.frozen = frozen;
    e.pass = pass_;
    return frozen;
}

}  // namespace zevor::render
