#pragma once
// Frozen copies of a layer tree, taken on the main thread once per frame and
// drawn on another thread. A copy never changes: the next frame takes a new
// one, which shares every copied layer whose original, placement and subtree
// stayed the same (so the renderer's caches keyed by layer keep their entries).
// A subtree in which nothing changed since the last copy (Layer marks every
// change up its tree and to the layers it masks) is taken over whole without
// being walked, unless it holds a changing picture, which is read every time.
// A layer shown as contents is copied once a frame however often it is shown;
// the copies showing it hold a stand-in that the frame's root resolves to
// that copy (Layer::resolveShown), so a change inside the shown layer copies
// the shown layer and the root, never the layers showing it.
// Changing pictures (players, feeds) are read at the moment of the copy: the
// copy holds that frame, never the source itself, so no player is touched off
// the main thread. Main thread only; the copies it hands out may go anywhere.
#include "render/Layer.h"

#include <unordered_map>
#include <vector>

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
    LayerPtr freeze(const LayerPtr& layer, const LayerPtr* before, int depth);
    // A layer shown as contents or mask: one copy a frame however often shown.
    LayerPtr freezeShown(const LayerPtr& layer, const LayerPtr* before, int depth);
    // The layers shown inside a copy taken over whole, copied for this frame.
    void freezeShownBy(const Layer& copy, int depth);
    Contents freezeContents(const Contents& c, const Contents* before, int depth);
    LayerPtr standInFor(const LayerPtr& original);

    LayerPtr last_;
    std::unordered_map<const Layer*, LayerPtr> shown_;  // this take's (null while being copied)
    // One stand-in per shown layer while any copy holds it, and back.
    struct StandIn {
        uint64_t id = 0;
        std::weak_ptr<Layer> standIn;
    };
    std::unordered_map<const Layer*, StandIn> standIns_;
    struct Original {
        std::weak_ptr<Layer> original;
        std::weak_ptr<Layer> standIn;
    };
    std::unordered_map<const Layer*, Original> originals_;
    const Layer* lastStandIn_ = nullptr;  // the last one freezeShownBy() copied this take
    // The last copy made of each shown layer, for a layer that begins to show
    // it: so it shares the copy that the subtrees taken over whole still hold.
    struct Shown {
        uint64_t id = 0;
        std::weak_ptr<Layer> copy;
    };
    std::unordered_map<const Layer*, Shown> lastShown_;
    std::vector<const Layer*> path_;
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
