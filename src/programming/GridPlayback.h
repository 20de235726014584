#pragma once
// What the input grid reads of the playback engine: the clips on air with
// their play position, the line opacities and the stage layout. The
// application hands the grid the engine's adapter; tests hand it a fake.

#include "model/Cue.h"
#include "model/CueVocabulary.h"
#include "model/ScreenLayout.h"

#include <QObject>
#include <QUuid>

#include <optional>
#include <vector>

namespace zevor {

class PlaybackEngine;
class WallClock;

// One clip of the engine's list as the grid shows it.
struct OnAirClip {
    QUuid cueID;
    CueLayer layer = CueLayer::main;
    QString displayName;
    EndAction endAction = EndAction::holdLastFrame;
    bool fadingOut = false;       // fading to be removed: no longer counts for the line header
    double elapsed = 0;           // seconds, finite and ≥ 0
    std::optional<double> total;  // seconds, finite and > 0 when known
};

// The inputs of the elapsed-time rule, first that applies: an image sequence
// (frame over rate), a video player (its time past the in point), the start
// time, else 0.
struct ElapsedInputs {
    std::optional<std::pair<double, double>> sequence;  // frame, frames per second
    std::optional<std::pair<double, double>> player;    // player time, in point
    std::optional<double> sinceStart;                   // seconds since the clip started
};
// Always finite and ≥ 0: a rate of 0 or a value that is not finite falls to
// the next rule.
double elapsedSeconds(const ElapsedInputs& in);

// What the bottom strip of a tile shows for a clip.
struct StripValues {
    double elapsed = 0;
    std::optional<double> remaining;  // ≥ 0; none without a total
    double progress = -1;             // 0 … 1; < 0: no bar
};
StripValues stripValues(double elapsed, std::optional<double> total);

class GridPlayback : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~GridPlayback() override = default;

    // In the engine's order.
    virtual std::vector<OnAirClip> clips() const = 0;
    // 1 when the line was never set.
    virtual double layerOpacity(CueLayer layer) const = 0;
    virtual void setLayerOpacity(CueLayer layer, double value) = 0;
    virtual const ScreenLayout& layout() const = 0;
    // The engine itself when there is one (stage monitors of tiles on air).
    virtual PlaybackEngine* engine() const { return nullptr; }

signals:
    void clipsChanged();
    void layerOpacityChanged();
    void layoutChanged();
    void outputsChanged();
};

// The adapter over the real engine.
class EngineGridPlayback final : public GridPlayback {
    Q_OBJECT
public:
    EngineGridPlayback(PlaybackEngine& engine, const WallClock* wall, QObject* parent = nullptr);

    std::vector<OnAirClip> clips() const override;
    double layerOpacity(CueLayer layer) const override;
    void setLayerOpacity(CueLayer layer, double value) override;
    const ScreenLayout& layout() const override;
    PlaybackEngine* engine() const override { return &engine_; }

private:
    PlaybackEngine& engine_;
    const WallClock* wall_;
};

}  // namespace zevor
