#pragma once
// A playback engine without pictures or sound: keeps the state the
// controller reads, plays cues as plain clip records and writes one line per
// call to `calls` ("go 3", "prepare 2", "fadeOutCue 3 0.3" …, cues by number).
// Used by tests, by zevor-probe scripts and as the controller's stand-in
// when no engine is given.

#include "control/ChangeListeners.h"
#include "control/PlaybackApi.h"

#include <map>
#include <unordered_map>
#include <string>

namespace zevor {

// "3" for a cue numbered 3, "-" for an empty number.
std::string cueLabel(const Cue& cue);

class FakePlayback final : public PlaybackApi {
public:
    FakePlayback();

    const std::vector<OutputConfig>& outputs() const override { return outputs_; }
    void setOutputs(std::vector<OutputConfig> outputs) override;
    const ScreenLayout& layout() const override { return layout_; }
    void setLayout(ScreenLayout layout) override;
    const std::optional<QString>& audioDeviceUID() const override { return audioDeviceUID_; }
    void setAudioDeviceUID(std::optional<QString> uid) override;
    void setAvailableAudioUIDs(std::set<QString> uids) override;
    double masterVolume() const override { return masterVolume_; }
    void setMasterVolume(double v) override;
    double masterVideo() const override { return masterVideo_; }
    void setMasterVideo(double v) override;
    const std::optional<QString>& lastError() const override { return lastError_; }
    void setLastError(std::optional<QString> text) override;
    bool layersStack() const override { return layersStack_; }
    void setLayersStack(bool on) override;
    const std::vector<QUuid>& targetScreens() const override { return targetScreens_; }
    void setTargetScreens(std::vector<QUuid> ids) override;
    bool frozen() const override { return frozen_; }
    void setFrozen(bool on) override;
    std::vector<ClipState> clipStates() const override { return clips_; }
    std::optional<ClipState> newestClipState() const override;
    bool hasManualTransition() const override { return manual_.has_value(); }
    std::optional<std::pair<int, int>> onAirPage() const override { return page_; }
    int addChangeListener(std::function<void()> listener) override { return listeners_.add(std::move(listener)); }
    void removeChangeListener(int id) override { listeners_.remove(id); }

    void go(const Cue& cue) override;
    void prepare(const std::optional<Cue>& cue) override;
    void prepareNext(const std::optional<Cue>& cue) override { preparedNext_ = cue; }
    const std::optional<Cue>& preparedNext() const { return preparedNext_; }
    void syncLive(const std::vector<Cue>& cues) override;
    void syncAlwaysOnAudio(const std::vector<Cue>& cues) override;
    void setLayer(CueLayer layer, const QUuid& cueID) override;
    void removeScreen(const QUuid& id) override;
    void stopAll() override;
    void fadeOutCue(const QUuid& cueID, double seconds) override;
    void fadeOutLayer(CueLayer layer, double seconds) override;
    void fadeOut(const std::vector<QUuid>& screens, double seconds) override;
    void fadeOutTargets(double seconds) override;
    bool beginManual(const Cue& cue) override;
    void moveManual(double position) override;
    bool endManual() override;
    bool turnPage(int step) override;
    std::vector<QUuid> destinations(const Cue* cue) const override;
    void playEffect(const QString& path, double volume, const Cue& cue) override;
    void setOnCueFinished(std::function<void(const Cue&)> callback) override { onCueFinished_ = std::move(callback); }
    void renderAll() override;
    void resetLayerOpacities() override { record("resetLayerOpacities"); }

    // ---- for tests and scripts ----
    std::vector<std::string> calls;
    // How many further page turns succeed (a document with that many pages left).
    int pagesLeft = 0;
    // The prepared preview cue, if any.
    const std::optional<Cue>& prepared() const { return prepared_; }
    double manualPosition() const { return manualPosition_; }
    // The clip of that cue reached its end: reports it like the real engine.
    void finish(const QUuid& cueID);
    // Clips that were fading out to removal are gone (their fade ended).
    void completeFades();
    // The page a document on air shows (none: no document); notifies.
    void setOnAirPage(std::optional<std::pair<int, int>> page);
    size_t changeListenerCount() const { return listeners_.size(); }
    // Drops what `calls` holds.
    void clearCalls() { calls.clear(); }

private:
    // Every recorded call may have changed what the views read.
    void record(const std::string& line) {
        calls.push_back(line);
        listeners_.notify();
    }
    void putOnAir(const Cue& cue);
    // The number kept as it is (shared, not converted): a sync sees every cue of a long show.
    void remember(const Cue& cue) { labels_[cue.id] = cue.number; }
    std::string labelOf(const QUuid& id) const;

    std::vector<OutputConfig> outputs_;
    ScreenLayout layout_;
    std::optional<QString> audioDeviceUID_;
    double masterVolume_ = 1;
    double masterVideo_ = 1;
    std::optional<QString> lastError_;
    bool layersStack_ = false;
    std::vector<QUuid> targetScreens_;
    bool frozen_ = false;
    std::vector<ClipState> clips_;
    std::optional<Cue> prepared_;
    std::optional<Cue> preparedNext_;
    std::optional<Cue> manual_;
    double manualPosition_ = 0;
    std::function<void(const Cue&)> onCueFinished_;
    struct IdHash {
        size_t operator()(const QUuid& id) const { return qHash(id); }
    };
    std::unordered_map<QUuid, QString, IdHash> labels_;  // cue numbers seen, for the call lines
    std::optional<std::pair<int, int>> page_;
    ChangeListeners listeners_;
};

// Numbers as the probe prints them: whole numbers without a fraction, others
// the shortest text that reads back the same.
std::string numberText(double v);

}  // namespace zevor
