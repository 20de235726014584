/*
 * Stands in for a playback engine without playing anything: commands change simple lists and
 * values and pass a line of text to `record`, so a caller can compare what was asked and in which
 * order. Clips go on air through putOnAir, whether from go or from a completed manual transition.
 * Time does not pass by itself: a timed fade only marks clips, and completeFades, finish and
 * setOnAirPage let the caller play the part of the clock and the media. Those three leave no
 * recorded line.
 */
#include "control/FakePlayback.h"

#include "model/Json.h"

#include <algorithm>
#include <cmath>

namespace zevor {

std::string cueLabel(const Cue& cue) { return cue.number.isEmpty() ? std::string("-") : cue.number.toStdString(); }

// Whole numbers are written without a decimal part, so 2.0 gives "2" and negative zero gives "0".
// The 1e15 bound keeps the cast well inside int64_t; larger values and fractions are written as
// JSON.
std::string numberText(double v) {
    v = json::finite(v);
    if (std::floor(v) == v && std::fabs(v) < 1e15) return std::to_string(int64_t(v));
    return Json(v).dump();
}

static std::string screensText(const std::vector<QUuid>& ids) {
    std::string s;
    for (const auto& id : ids) s += (s.empty() ? "" : ",") + json::uuidText(id).toStdString();
    return s.empty() ? "-" : s;
}

FakePlayback::FakePlayback() {
    OutputConfig first;
    first.name = QStringLiteral("Uscita 1");
    outputs_.push_back(first);
}

void FakePlayback::setOutputs(std::vector<OutputConfig> outputs) {
    // An empty list is replaced by one default output, as in the constructor, so the list is not
    // left empty. The recorded count is the one after the replacement: an empty list records
    // "setOutputs 1".
    if (outputs.empty()) {
        OutputConfig first;
        first.name = QStringLiteral("Uscita 1");
        outputs.push_back(first);
    }
    outputs_ = std::move(outputs);
    record("setOutputs " + std::to_string(outputs_.size()));
}

void FakePlayback::setLayout(ScreenLayout layout) {
    layout_ = std::move(layout);
    record("setLayout");
}

void FakePlayback::setAudioDeviceUID(std::optional<QString> uid) {
    audioDeviceUID_ = std::move(uid);
    record("setAudioDeviceUID " + (audioDeviceUID_ ? audioDeviceUID_->toStdString() : std::string("-")));
}

void FakePlayback::setAvailableAudioUIDs(std::set<QString> uids) { record("setAvailableAudioUIDs " + std::to_string(uids.size())); }

void FakePlayback::setMasterVolume(double v) {
    masterVolume_ = v;
    record("setMasterVolume " + numberText(v));
}

void FakePlayback::setMasterVideo(double v) {
    masterVideo_ = v;
    record("setMasterVideo " + numberText(v));
}

void FakePlayback::setLastError(std::optional<QString> text) {
    lastError_ = std::move(text);
    record("setLastError");
}

void FakePlayback::setLayersStack(bool on) {
    layersStack_ = on;
    record(std::string("setLayersStack ") + (on ? "true" : "false"));
}

void FakePlayback::setTargetScreens(std::vector<QUuid> ids) {
    targetScreens_ = std::move(ids);
    record("setTargetScreens " + screensText(targetScreens_));
}

void FakePlayback::setFrozen(bool on) {
    frozen_ = on;
    record(std::string("setFrozen ") + (on ? "true" : "false"));
}

std::optional<ClipState> FakePlayback::newestClipState() const {
    // Clips are appended as they go on air, so the search runs from the back. Clips fading out are
    // passed over even when they are newer.
    for (auto it = clips_.rbegin(); it != clips_.rend(); ++it)
        if (!it->fadingOut) return *it;
    return std::nullopt;
}

// A cue marked on top removes nothing. Any other cue clears its place first: with stacking on, the
// clips of its own layer; with stacking off, every clip not on top. Boards on top survive both.
// With clips on two layers and stacking on, a cue for the second layer removes only the second
// clip.
void FakePlayback::putOnAir(const Cue& cue) {
    if (!cue.layerOnTop) {
        std::erase_if(clips_, [&](const ClipState& c) {
            if (c.cue.kind == CueKind::board && c.cue.layerOnTop) return false;
            if (layersStack_) return c.cue.layer == cue.layer;
            return !c.cue.layerOnTop;
        });
    }
    ClipState clip;
    clip.clipID = QUuid::createUuid();
    clip.cue = cue;
    clip.opacity = 1;
    // A cue without screens of its own takes the targets as they are now; changing the targets
    // later does not move the clip.
    clip.screens = cue.screenIDs.empty() ? targetScreens_ : cue.screenIDs;
    clips_.push_back(clip);
    listeners_.notify();
}

// "?" means the id has no stored label, "-" that the label is empty.
std::string FakePlayback::labelOf(const QUuid& id) const {
    auto it = labels_.find(id);
    if (it == labels_.end()) return "?";
    return it->second.isEmpty() ? std::string("-") : it->second.toStdString();
}

void FakePlayback::go(const Cue& cue) {
    remember(cue);
    // Recorded before the clip goes on air, so the line comes ahead of whatever listeners do in
    // response.
    record("go " + cueLabel(cue) + " " + rawValue(cue.transition).toStdString() + " " +
           numberText(cue.transitionDuration));
    putOnAir(cue);
}

// Preparing changes nothing on air; an empty cue clears the prepared one and is recorded as "-".
void FakePlayback::prepare(const std::optional<Cue>& cue) {
    prepared_ = cue;
    if (cue) remember(*cue);
    record("prepare " + (cue ? cueLabel(*cue) : std::string("-")));
}

void FakePlayback::syncLive(const std::vector<Cue>& cues) {
    for (const auto& c : cues) remember(c);
    for (auto& clip : clips_)
        for (const auto& c : cues)
            if (c.id == clip.cue.id) {
                // Only the cue's data is replaced. The clip keeps its id, its screens and its
                // fading and finished marks, so an edit does not restart it. If the list holds the
                // same id twice, the first one counts.
                clip.cue = c;
                break;
            }
    record("syncLive " + std::to_string(cues.size()));
}

void FakePlayback::syncAlwaysOnAudio(const std::vector<Cue>& cues) { record("syncAlwaysOnAudio " + std::to_string(cues.size())); }

void FakePlayback::setLayer(CueLayer layer, const QUuid& cueID) {
    for (auto& clip : clips_)
        if (clip.cue.id == cueID) clip.cue.layer = layer;
    record("setLayer " + std::to_string(rawValue(layer)));
}

void FakePlayback::removeScreen(const QUuid& id) {
    std::erase(targetScreens_, id);
    record("removeScreen " + json::uuidText(id).toStdString());
}

// Also drops a manual transition in progress. Listeners are told even if nothing was on air.
void FakePlayback::stopAll() {
    clips_.clear();
    manual_.reset();
    record("stopAll");
    listeners_.notify();
}

// With zero or negative seconds the cue's clips leave at once. Otherwise they stay in the list,
// marked as fading, until completeFades removes them.
void FakePlayback::fadeOutCue(const QUuid& cueID, double seconds) {
    const std::string label = labelOf(cueID);
    if (seconds <= 0) std::erase_if(clips_, [&](const ClipState& c) { return c.cue.id == cueID; });
    else
        for (auto& c : clips_)
            if (c.cue.id == cueID) c.fadingOut = true;
    record("fadeOutCue " + label + " " + numberText(seconds));
}

void FakePlayback::fadeOutLayer(CueLayer layer, double seconds) {
    // An immediate fade spares clips of the layer that are already fading; they still wait for
    // completeFades.
    if (seconds <= 0) std::erase_if(clips_, [&](const ClipState& c) { return c.cue.layer == layer && !c.fadingOut; });
    else
        for (auto& c : clips_)
            if (c.cue.layer == layer) c.fadingOut = true;
    record("fadeOutLayer " + std::to_string(rawValue(layer)) + " " + numberText(seconds));
}

void FakePlayback::fadeOut(const std::vector<QUuid>& screens, double seconds) {
    record("fadeOut " + screensText(screens) + " " + numberText(seconds));
}

// Marks every clip when no target screens are set. With targets set, the call is only recorded.
void FakePlayback::fadeOutTargets(double seconds) {
    if (targetScreens_.empty())
        for (auto& c : clips_) c.fadingOut = true;
    record("fadeOutTargets " + numberText(seconds));
}

// Refused while another manual transition is open, and for blackout and timeline cues. A refused
// call leaves the open transition and its position as they were.
bool FakePlayback::beginManual(const Cue& cue) {
    const bool ok = !manual_ && cue.kind != CueKind::blackout && cue.kind != CueKind::timeline;
    if (ok) {
        manual_ = cue;
        manualPosition_ = 0;
    }
    record("beginManual " + cueLabel(cue) + (ok ? " true" : " false"));
    return ok;
}

void FakePlayback::moveManual(double position) {
    manualPosition_ = position;
    record("moveManual " + numberText(position));
}

// The cue goes on air from the halfway point: 0.5 takes it, 0.49 abandons it. Either way the
// transition is closed. Without one the result is false.
bool FakePlayback::endManual() {
    bool took = false;
    if (manual_) {
        took = manualPosition_ >= 0.5;
        // Must come before the reset, since putOnAir reads the cue held in `manual_`.
        if (took) putOnAir(*manual_);
        manual_.reset();
        manualPosition_ = 0;
    }
    record(std::string("endManual ") + (took ? "true" : "false"));
    return took;
}

// The step is only recorded; `pagesLeft` decides the result. Set to 2, it allows two turns in
// either direction and refuses the third.
bool FakePlayback::turnPage(int step) {
    const bool turned = pagesLeft > 0;
    if (turned) --pagesLeft;
    record("turnPage " + std::to_string(step) + (turned ? " true" : " false"));
    return turned;
}

// Follows the same rule as putOnAir, so it names the screens the cue would get now. A null cue
// gives the current targets.
std::vector<QUuid> FakePlayback::destinations(const Cue* cue) const {
    if (cue && !cue->screenIDs.empty()) return cue->screenIDs;
    return targetScreens_;
}

void FakePlayback::playEffect(const QString& path, double volume, const Cue& cue) {
    record("playEffect " + path.toStdString() + " " + numberText(volume) + " " + cueLabel(cue));
}

void FakePlayback::renderAll() { record("renderAll"); }

// Marks one clip per call, the oldest unfinished one of the cue, so a cue on air twice needs two
// calls. The clip stays on air; an unknown or already finished cue does nothing.
void FakePlayback::finish(const QUuid& cueID) {
    for (auto& c : clips_)
        if (c.cue.id == cueID && !c.finished) {
            c.finished = true;
            listeners_.notify();
            if (onCueFinished_) onCueFinished_(c.cue);
            return;
        }
}

// Ends all pending fades together; listeners hear of it only if a clip was removed.
void FakePlayback::completeFades() {
    if (std::erase_if(clips_, [](const ClipState& c) { return c.fadingOut; }) > 0) listeners_.notify();
}

void FakePlayback::setOnAirPage(std::optional<std::pair<int, int>> page) {
    // Setting the same page again stays silent, so listeners hear only real page changes.
    if (page == page_) return;
    page_ = page;
    listeners_.notify();
}

}  // namespace zevor
