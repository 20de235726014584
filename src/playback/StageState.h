#pragma once
// What a stage view draws, as plain data the engine fills in one call: the
// clips on air and the preview, the outputs and the stage layout, the master
// level and the output overlays. The clips on air, outputs, layout and the
// overlay sets are read in place: valid while the engine does not change them
// (one render), so taking the state costs no copies.

#include "model/Output.h"
#include "model/ScreenLayout.h"
#include "playback/EngineOverlays.h"
#include "playback/PlaybackClip.h"

#include <QUuid>

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace zevor {

// The output with that id; nullptr for none or a null id.
inline const OutputConfig* findOutput(const std::vector<OutputConfig>& outputs, const std::optional<QUuid>& id) {
    if (!id || id->isNull()) return nullptr;
    for (const auto& o : outputs)
        if (o.id == *id) return &o;
    return nullptr;
}

// The output whose mapping holds that surface; nullptr when none does.
inline const OutputConfig* outputOwningSurface(const std::vector<OutputConfig>& outputs,
                                               const std::optional<QUuid>& surfaceID) {
    if (!surfaceID || surfaceID->isNull()) return nullptr;
    for (const auto& o : outputs)
        for (const auto& s : o.mapping.surfaces)
            if (s.id == *surfaceID) return &o;
    return nullptr;
}

struct StageState {
    const std::vector<ClipPtr>* program = nullptr;  // the clips on air, in drawing order; none: no clips
    ClipPtr preview;
    const std::vector<OutputConfig>* outputs = nullptr;  // none: no outputs
    const ScreenLayout* layout = nullptr;               // none: the empty layout
    double masterVideo = 1;
    bool showTestPattern = false;
    std::optional<TestSignal> testSignal;
    std::optional<CalibrationPattern> calibration;
    const std::set<QUuid>* referenceOnOutputs = nullptr;  // outputs showing their reference photo
    const std::map<CueLayer, double>* layerOpacity = nullptr;  // a layer not listed is at 1
    // The stage screens the preview's cue would play on (none: the whole canvas).
    std::vector<QUuid> previewScreens;

    const OutputConfig* output(const std::optional<QUuid>& id) const {
        return outputs ? findOutput(*outputs, id) : nullptr;
    }
    const OutputConfig* outputOwning(const std::optional<QUuid>& surfaceID) const {
        return outputs ? outputOwningSurface(*outputs, surfaceID) : nullptr;
    }
    const std::vector<ClipPtr>& onAir() const {
        static const std::vector<ClipPtr> none;
        return program ? *program : none;
    }
    bool showsReference(const QUuid& output) const { return referenceOnOutputs && referenceOnOutputs->count(output); }
    double layerLevel(CueLayer layer) const {
        if (!layerOpacity) return 1;
        auto it = layerOpacity->find(layer);
        return it == layerOpacity->end() ? 1.0 : it->second;
    }
    const ScreenLayout& stageLayout() const {
        static const ScreenLayout empty;
        return layout ? *layout : empty;
    }
};

}  // namespace zevor
