/*
 * Reduces the playback engine's clips to the plain values the grid shows, and passes line
 * opacities both ways. EngineGridPlayback relays the engine's signals as its own, builds a fresh
 * OnAirClip list on each call of clips(), and works out the play position with elapsedSeconds().
 * stripValues() turns that position and a total into what a tile's strip draws. Times and
 * opacities that are not finite are replaced or dropped on the way.
 */
#include "programming/GridPlayback.h"

#include "platform/Time.h"
#include "playback/ClipElement.h"
#include "playback/ImageSequencePlayer.h"
#include "playback/PlaybackClip.h"
#include "playback/PlaybackEngine.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace zevor {

double elapsedSeconds(const ElapsedInputs& in) {
    // No value for NaN or infinity, so the caller tries the next rule. A negative value becomes 0
    // and counts as an answer: a player at 9 with an in point of 10 gives 0, not the time since
    // the start.
    auto good = [](double v) { return std::isfinite(v) ? std::max(0.0, v) : std::optional<double>{}; };
    if (in.sequence) {
        // Frame 50 at 25 frames per second gives 2 seconds.
        const auto [frame, fps] = *in.sequence;
        if (std::isfinite(fps) && fps > 0)
            if (auto v = good(frame / fps)) return *v;
    }
    if (in.player)
        if (auto v = good(in.player->first - in.player->second)) return *v;
    if (in.sinceStart)
        if (auto v = good(*in.sinceStart)) return *v;
    return 0;
}

// Elapsed 4 of 10 gives remaining 6 and progress 0.4; elapsed 12 of 10 gives 0 and 1. A total of 0
// gives remaining 0 but no bar, which also avoids dividing by zero.
StripValues stripValues(double elapsed, std::optional<double> total) {
    StripValues s;
    s.elapsed = std::isfinite(elapsed) ? std::max(0.0, elapsed) : 0.0;
    if (total && std::isfinite(*total) && *total >= 0) {
        s.remaining = std::max(0.0, *total - s.elapsed);
        if (*total > 0) s.progress = std::min(s.elapsed, *total) / *total;
    }
    return s;
}

EngineGridPlayback::EngineGridPlayback(PlaybackEngine& engine, const WallClock* wall, QObject* parent)
    : GridPlayback(parent), engine_(engine), wall_(wall) {
    connect(&engine_, &PlaybackEngine::clipsChanged, this, &GridPlayback::clipsChanged);
    connect(&engine_, &PlaybackEngine::layerOpacityChanged, this, &GridPlayback::layerOpacityChanged);
    connect(&engine_, &PlaybackEngine::layoutChanged, this, &GridPlayback::layoutChanged);
    connect(&engine_, &PlaybackEngine::outputsChanged, this, &GridPlayback::outputsChanged);
}

std::vector<OnAirClip> EngineGridPlayback::clips() const {
    std::vector<OnAirClip> out;
    // Read once, so that the clips of one list are measured against the same moment. Without a
    // wall clock the system time is used.
    const QDateTime now = wall_ ? wall_->now() : QDateTime::currentDateTimeUtc();
    for (const auto& clip : engine_.clips()) {
        if (!clip) continue;
        OnAirClip c;
        c.cueID = clip->cue.id;
        c.layer = clip->cue.layer;
        c.displayName = clip->cue.displayName();
        c.endAction = clip->cue.endAction;
        c.fadingOut = clip->removeWhenFadedOut;
        ElapsedInputs in;
        // The first element with an image sequence sets the position, even when the clip has a
        // player too.
        for (const auto& e : clip->elements)
            if (e && e->sequence) {
                in.sequence = std::pair{double(e->sequence->frame()), e->sequence->fps()};
                break;
            }
        if (auto p = clip->primary(); p && p->first->player)
            in.player = std::pair{p->first->cachedTime, p->second->inPoint};
        if (clip->startedAt) in.sinceStart = clip->startedAt->msecsTo(now) / 1000.0;
        c.elapsed = elapsedSeconds(in);
        if (auto t = clip->total(); t && std::isfinite(*t) && *t > 0) c.total = *t;
        out.push_back(std::move(c));
    }
    return out;
}

double EngineGridPlayback::layerOpacity(CueLayer layer) const {
    const auto& m = engine_.layerOpacity();
    const auto it = m.find(layer);
    return it == m.end() ? 1.0 : it->second;
}

void EngineGridPlayback::setLayerOpacity(CueLayer layer, double value) {
    // The engine takes the whole map, so a copy is changed in one entry and handed back. The
    // finite check comes before the clamp, because clamp() would let NaN through.
    auto m = engine_.layerOpacity();
    m[layer] = std::clamp(std::isfinite(value) ? value : 1.0, 0.0, 1.0);
    engine_.setLayerOpacity(std::move(m));
}

const ScreenLayout& EngineGridPlayback::layout() const { return engine_.layout(); }

}  // namespace zevor
