#pragma once
// How the height under the monitors is shared between the CUE area and the
// panel below it (the audio mixer). The CUE area keeps its two tile rows
// unless the operator asks otherwise; a panel that would be too short to use
// folds to its header.

#include <algorithm>

namespace zevor::cuePanel {

// One row of tiles in the CUE area, as the grid lays it out.
inline constexpr int tileRow = 158;
// Two full rows with the grid's margins and spacing.
inline constexpr int twoTileRows = 8 + tileRow + 8 + tileRow + 8;

struct Heights {
    int folded = 0;  // the panel's header alone
    int useful = 0;  // the least that shows all its controls
    int wanted = 0;  // its full height
};

// The panel's height out of `total` (both together) when `cueNeeds` must stay
// above it. `stored` < 0: the operator chose nothing yet. A height chosen in
// this session (`chosenNow`) is kept as far as the window allows; one kept
// from an earlier launch, in a window that may be smaller now, gives way to
// the CUE area's rows first.
inline int panelHeight(int total, int cueNeeds, const Heights& h, int stored, bool chosenNow = false) {
    const int most = std::max(h.folded, std::min(h.wanted, total - h.folded));
    const int room = total - cueNeeds;
    if (stored >= 0) {
        const int kept = std::clamp(stored, h.folded, most);
        if (chosenNow || kept <= h.folded || kept <= room) return kept;
        return room >= h.useful ? room : h.folded;
    }
    return room >= h.useful ? std::min(h.wanted, room) : h.folded;
}

// What an explicit request (the panel's fold button, a detach) gets: the
// panel may take the CUE area down to `cueLeast`, never below its header.
inline int requestedHeight(int total, int cueLeast, const Heights& h, int wanted) {
    if (wanted <= h.folded) return h.folded;
    return std::max(h.folded, std::min({wanted, h.wanted, total - cueLeast}));
}

}  // namespace zevor::cuePanel
