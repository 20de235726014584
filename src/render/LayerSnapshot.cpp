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
    lastStandIn_ = nullptr;
    LayerPtr frozen = freeze(root, last_ ? &last_ : nullptr, 0);
    // The frame's copy of each layer shown, which the root hands its stand-ins.
    std::vector<std::pair<const Layer*, LayerPtr>> copies;
    for (const auto& [original, copy] : shown_) {
        if (!copy) continue;
        lastShown_[original] = Shown{original->id_, copy};
        auto it = standIns_.find(original);
        if (it == standIns_.end() || it->second.id != original->id_) continue;
        if (LayerPtr standIn = it->second.standIn.lock()) copies.emplace_back(standIn.get(), copy);
    }
    shown_.clear();
    std::sort(copies.begin(), copies.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    if (frozen && frozen->shownCopies_ != copies) {
        if (frozen == last_) {
            // Nothing in the tree changed but what it shows did: the last root
            // may still be drawing, so this frame gets a root of its own.
            LayerPtr again(new Layer(*frozen, Layer::FrozenTag{}));
            again->sublayers_ = frozen->sublayers_;
            again->mask_ = frozen->mask_;
            again->contents_ = frozen->contents_;
            again->animations_ = frozen->animations_;
            again->live_ = frozen->live_;
            again->seenSubtree_ = frozen->seenSubtree_;
            again->shows_ = frozen->shows_;
            frozen = std::move(again);
            ++copied_;
        }
        frozen->shownCopies_ = std::move(copies);
    }
    last_ = frozen;
    for (auto it = lastShown_.begin(); it != lastShown_.end();) {
        if (it->second.copy.expired()) it = lastShown_.erase(it);
        else ++it;
    }
    for (auto it = standIns_.begin(); it != standIns_.end();) {
        if (it->second.standIn.expired()) it = standIns_.erase(it);
        else ++it;
    }
    for (auto it = originals_.begin(); it != originals_.end();) {
        if (it->second.standIn.expired()) it = originals_.erase(it);
        else ++it;
    }
    return frozen;
}

LayerPtr LayerSnapshot::standInFor(const LayerPtr& original) {
    StandIn& e = standIns_[original.get()];
    if (e.id == original->id_)
        if (LayerPtr standIn = e.standIn.lock()) return standIn;
    LayerPtr standIn(new Layer(*original, Layer::StandInTag{}));
    e = StandIn{original->id_, standIn};
    originals_[standIn.get()] = Original{original, standIn};
    return standIn;
}

void LayerSnapshot::freezeShownBy(const Layer& copy, int depth) {
    for (const Layer* standIn : copy.shows_) {
        // Sibling pieces of a mesh all show one canvas: found once.
        if (standIn == lastStandIn_) continue;
        auto it = originals_.find(standIn);
        if (it == originals_.end()) continue;
        LayerPtr original = it->second.original.lock();
        if (!original || original->id_ != standIn->id_) continue;
        freezeShown(original, nullptr, depth + 1);
        // Not copied when shown inside itself here: then it may be copied from elsewhere still.
        if (shown_.count(original.get())) lastStandIn_ = standIn;
    }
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
    if (c.layer) {
        // Copied once this frame; shown through the stand-in the root resolves.
        freezeShown(c.layer, nullptr, depth + 1);
        out.layer = standInFor(c.layer);
    }
    return out;
}

LayerPtr LayerSnapshot::freezeShown(const LayerPtr& layer, const LayerPtr* before, int depth) {
    if (!layer) return nullptr;
    // A layer that shows its own ancestor: the copy shows nothing there, as the renderer would.
    if (std::find(path_.begin(), path_.end(), layer.get()) != path_.end()) return nullptr;
    // Null while it is being copied: then it is shown inside itself.
    auto [it, fresh] = shown_.try_emplace(layer.get());
    if (!fresh) return it->second;
    LayerPtr& slot = it->second;  // stays put while the map grows
    LayerPtr earlier;
    if (!before || !*before || (*before)->id_ != layer->id_) {
        if (auto it = lastShown_.find(layer.get()); it != lastShown_.end() && it->second.id == layer->id_)
            earlier = it->second.copy.lock();
        before = earlier ? &earlier : nullptr;
    }
    slot = freeze(layer, before, depth);
    return slot;
}

LayerPtr LayerSnapshot::freeze(const LayerPtr& layer, const LayerPtr* before, int depth) {
    if (!layer || depth > kMaxDepth) return nullptr;
    // The last frame's copy of this very layer, if there is one.
    const LayerPtr* last = before && *before && (*before)->id_ == layer->id_ ? before : nullptr;
    const Layer* b = last ? last->get() : nullptr;
    const Transform3D placement = layer->sublayerTransformAboutAnchor();
    if (b && !b->live_ && b->seenSubtree_ == layer->subtreeSerial_ && b->frozenPlacement_ == placement) {
        freezeShownBy(*b, depth);
        return *last;
    }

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
    // A changing picture is read again every time. A shown layer is copied
    // again every time anyway, through the stand-ins this copy lists.
    bool live = contents.source || (mask && mask->live_);
    for (const auto& s : subs) live = live || s->live_;
    for (const auto& [name, r] : animations) live = live || r.fadeFrom.source;
    std::vector<const Layer*> shows;
    const auto show = [&](const Layer* standIn) {
        if (standIn && std::find(shows.begin(), shows.end(), standIn) == shows.end()) shows.push_back(standIn);
    };
    for (const auto& s : subs)
        for (const Layer* x : s->shows_) show(x);
    if (mask)
        for (const Layer* x : mask->shows_) show(x);
    show(contents.layer.get());
    for (const auto& [name, r] : animations) show(r.fadeFrom.layer.get());

    LayerPtr frozen(new Layer(*layer, Layer::FrozenTag{}));
    frozen->sublayers_ = std::move(subs);
    frozen->mask_ = std::move(mask);
    frozen->contents_ = std::move(contents);
    frozen->animations_ = std::move(animations);
    frozen->live_ = live;
    frozen->seenSubtree_ = layer->subtreeSerial_;
    frozen->shows_ = std::move(shows);
    ++copied_;
    return frozen;
}

}  // namespace zevor::render
