#pragma once
// Frozen copies of a layer tree, taken on the main thread once per frame and
// drawn on another thread. A copy never changes: the next frame takes a new
// one, which shares every copied layer whose original, placement and subtree
// stayed the same (so the renderer's caches keyed by layer keep their entries).
// Changing pictures (players, feeds) are read at the moment of the copy: the
// copy holds that frame, never the source itself, so no player is touched off
// the main thread. Main thread only; the copies it hands out may go anywhere.

#include "render/Layer.h"

#include <unordered_map>
#include <unordered_set>

namespace zevor::render {

class LayerSnapshot {
public:
    LayerSnapshot() = default;
    LayerSnapshot(const LayerSnapshot&) = delete;
    LayerSnapshot& operator=(const LayerSnapshot&) = delete;

    // The frozen copy of `root`'s tree as it is now (null for null). Copies of
    // layers no longer in the tree are let go.
    LayerPtr take(const LayerPtr& root);

    // Layers copied anew by the last take() (the rest were shared).
    int lastCopied() const { return copied_; }

private:
    struct Entry {
        std::weak_ptr<Layer> original;
        LayerPtr frozen;
        uint64_t pass = 0;
    };
    LayerPtr freeze(const LayerPtr& layer, int depth);
    Contents freezeContents(const Contents& c, const Contents* before, int depth);

    std::unordered_map<const Layer*, Entry> entries_;
    std::unordered_set<const Layer*> inProgress_;
    uint64_t pass_ = 0;
    int copied_ = 0;
};

// A changing picture as it was when a snapshot was taken. It names the
// original's origin and the original as the owner of its cache entries.
class FrozenSource final : public TextureSource {
public:
    FrozenSource(const std::shared_ptr<TextureSource>& original, TextureFrame frame)
        : frame_(std::move(frame)), origin_(original->origin()), id_(original.get()), owner_(original) {}
    TextureFrame currentFrame() override { return frame_; }
    const void* origin() const override { return origin_; }
    const TextureSource* cacheId() const override { return id_; }
    std::weak_ptr<TextureSource> cacheOwner() const override { return owner_; }
    const TextureFrame& frame() const { return frame_; }

private:
    TextureFrame frame_;
    const void* origin_;
    const TextureSource* id_;
    std::weak_ptr<TextureSource> owner_;
};

}  // namespace zevor::render
