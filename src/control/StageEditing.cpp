// Outputs, mapping and stage layout editing, control monitors and the
// captions of the monitor panes, display identification, the document split
// and the show audio device.

#include "control/StageEditing.h"

#include "control/ShowController.h"
#include "control/Texts.h"

#include <QFileInfo>

#include <algorithm>
#include <optional>
#include <set>
#include <cmath>

namespace zevor {

// ---- outputs and mapping -----------------------------------------------------------------------

void StageEditing::updateOutput(const QUuid& id, const std::function<void(OutputConfig&)>& change) {
    // The edit runs on a copy of the engine's outputs, so the engine learns of it only through
    // setOutputs. An unknown id returns before change is called.
    std::vector<OutputConfig> outs = c_.engine_->outputs();
    const auto it = std::find_if(outs.begin(), outs.end(), [&](const OutputConfig& o) { return o.id == id; });
    if (it == outs.end()) return;
    // The value before the edit decides two things: an edit that alters nothing returns without
    // marking the show dirty, and the comparison below tells whether the windows must be
    // refreshed.
    const OutputConfig old = *it;
    change(*it);
    if (*it == old) return;
    // Only the display, the windowed state and the name concern the windows; an edit of the region
    // or the mapping goes to the engine alone. This is worked out before outs is moved away,
    // because it points into that vector.
    const bool windowsFollow = it->displayID != old.displayID || it->windowed != old.windowed || it->name != old.name;
    c_.engine_->setOutputs(std::move(outs));
    c_.markDirty();
    if (windowsFollow && c_.outputVisible_) c_.services_.windows->showOutputs();
}

void StageEditing::updateMapping(const std::optional<QUuid>& output, const std::function<void(OutputMapping&)>& change) {
    std::vector<OutputConfig> outs = c_.engine_->outputs();
    // This check also protects outs.front() below: value_or evaluates its argument even when an
    // output is given, and front() on an empty vector is undefined.
    if (outs.empty()) return;
    const QUuid id = output.value_or(outs.front().id);
    const auto it = std::find_if(outs.begin(), outs.end(), [&](const OutputConfig& o) { return o.id == id; });
    if (it == outs.end()) return;
    // The caller edits a copy of the mapping, which is written back only if it differs. The output
    // windows are not refreshed here, since display, windowed state and name stay as they were.
    OutputMapping m = it->mapping;
    change(m);
    if (m == it->mapping) return;
    it->mapping = std::move(m);
    c_.engine_->setOutputs(std::move(outs));
    c_.markDirty();
}

void StageEditing::updateLayout(const std::function<void(ScreenLayout&)>& change) {
    // Held by value, because both the comparison and the search for lost screens need the layout
    // as it was before the edit.
    const ScreenLayout old = c_.engine_->layout();
    ScreenLayout copy = old;
    change(copy);
    if (copy == old) return;
    // Looked up by id: a layout of thousands of screens replaced by another.
    std::set<QUuid> kept;
    for (const auto& s : copy.screens) kept.insert(s.id);
    // removed keeps the order of the old layout, while gone answers lookups. The result of insert
    // lets an id that appears twice in the old layout be listed once.
    std::vector<QUuid> removed;
    std::set<QUuid> gone;
    for (const auto& s : old.screens)
        if (!kept.count(s.id) && gone.insert(s.id).second) removed.push_back(s.id);
    c_.engine_->setLayout(std::move(copy));
    for (const auto& id : removed) c_.engine_->removeScreen(id);
    if (!removed.empty()) {
        const auto isGone = [&](const QUuid& s) { return gone.count(s) > 0; };
        // The cue list is copied at the first cue that names a lost screen and handed over once at
        // the end. If no cue is concerned, setCues is not called. The indexes of both lists agree
        // because no cue is added or taken away.
        std::optional<std::vector<Cue>> list;
        for (size_t i = 0; i < c_.cues_.size(); ++i) {
            const auto& ids = c_.cues_[i].screenIDs;
            if (std::none_of(ids.begin(), ids.end(), isGone)) continue;
            if (!list) list = c_.cues_;
            auto& keep = (*list)[i].screenIDs;
            // Screens A, B and C with B gone leave A and C. A cue that loses all its screens ends
            // with an empty list, which destinationText treats as a cue without a choice of its
            // own.
            keep.erase(std::remove_if(keep.begin(), keep.end(), isGone), keep.end());
        }
        if (list) c_.setCues(std::move(*list));
    }
    c_.markDirty();
}

void StageEditing::updateScreen(const QUuid& screenID, const std::function<void(StageScreen&)>& change) {
    // Passing through updateLayout brings its comparison and its cleaning of cues. An unknown id
    // leaves the copy equal, so nothing happens; if change gives the screen another id, the old
    // one counts as removed.
    updateLayout([&](ScreenLayout& l) {
        for (auto& s : l.screens)
            if (s.id == screenID) {
                change(s);
                return;
            }
    });
}

QUuid StageEditing::addOutput() {
    std::vector<OutputConfig> outs = c_.engine_->outputs();
    OutputConfig o;
    o.name = controlTexts::outputName(outs.size() + 1);
    // Every display named by an output counts as taken here, even if that output is windowed.
    // addMonitor is less strict and skips windowed ones.
    std::set<uint32_t> used;
    for (const auto& e : outs)
        if (e.displayID) used.insert(*e.displayID);
    // The first display that is neither the main one nor taken gets the new output. When there is
    // none, the output opens in a window, so the operator's main display is not covered.
    const auto free = std::find_if(c_.screens_.begin(), c_.screens_.end(),
                                   [&](const ScreenInfo& s) { return !s.isMain && !used.count(s.id); });
    if (free != c_.screens_.end()) {
        o.displayID = free->id;
        o.displayName = free->name;
    } else {
        o.windowed = true;
    }
    // Read before o is moved into the list, because the id is also the return value.
    const QUuid id = o.id;
    outs.push_back(std::move(o));
    c_.engine_->setOutputs(std::move(outs));
    c_.markDirty();
    if (c_.outputVisible_) c_.services_.windows->showOutputs();
    return id;
}

void StageEditing::removeOutput(const QUuid& id) {
    std::vector<OutputConfig> outs = c_.engine_->outputs();
    // The last output cannot be removed, so this method never empties the list.
    if (outs.size() <= 1) return;
    const auto it = std::find_if(outs.begin(), outs.end(), [&](const OutputConfig& o) { return o.id == id; });
    if (it == outs.end()) return;
    // Surfaces belong to the output's mapping and vanish with it. Their ids are gathered before
    // the erase, so that cues pointing at one of them can be released.
    std::set<QUuid> surfaces;
    for (const auto& s : it->mapping.surfaces) surfaces.insert(s.id);
    for (size_t i = 0; i < c_.cues_.size(); ++i) {
        if (!c_.cues_[i].surfaceID || !surfaces.count(*c_.cues_[i].surfaceID)) continue;
        // Each concerned cue starts from a fresh copy of c_.cues_, so an earlier round's edit is
        // not overwritten by an outdated list.
        std::vector<Cue> list = c_.cues_;
        list[i].surfaceID.reset();
        c_.setCues(std::move(list));
    }
    outs.erase(it);
    c_.engine_->setOutputs(std::move(outs));
    // The window follows the list: the windows service closes windows whose output is gone.
    if (c_.outputVisible_) c_.services_.windows->showOutputs();
    c_.markDirty();
}

void StageEditing::setDisplay(const std::optional<uint32_t>& displayID, const QUuid& output) {
    // displayID is tested inside the condition, so without a value no display matches and the
    // search ends in the else branch.
    const auto s = std::find_if(c_.screens_.begin(), c_.screens_.end(),
                                [&](const ScreenInfo& i) { return displayID && i.id == *displayID; });
    if (s != c_.screens_.end()) {
        const QString name = s->name;
        // The name is stored beside the id because screen() falls back on it when no connected
        // display has that id.
        updateOutput(output, [&](OutputConfig& o) {
            o.displayID = displayID;
            o.displayName = name;
        });
    } else {
        // An id that is not connected is still stored, but without a name. Without an id both
        // fields end up empty.
        updateOutput(output, [&](OutputConfig& o) {
            o.displayID = displayID;
            o.displayName.reset();
        });
    }
}

void StageEditing::addStageScreen(const QString& name, int projectors, Combine combine, double overlap) {
    const ScreenLayout current = c_.engine_->layout();
    const double W = current.canvasWidth, H = current.canvasHeight;
    StageSetupPlan plan;
    // The first screen is planned for projectors 1080 high; later ones take the canvas height, so
    // they stand as tall as what is there. The width follows at 16:9: 1080 gives 1920, and 1200
    // gives 2133 after rounding.
    plan.projectorHeight = current.screens.empty() ? 1080 : H;
    plan.projectorWidth = std::round(16 * plan.projectorHeight / 9);
    // A projector count of zero or less is raised to one.
    plan.canvases = {StageSetupPlan::Canvas(name, std::max(1, projectors), combine, overlap)};
    const StageSetupPlan::Built built = plan.build();
    const QSizeF B(built.layout.canvasWidth, built.layout.canvasHeight);

    std::vector<OutputConfig> outs = c_.engine_->outputs();
    ScreenLayout layout = current;

    // Both branches check their size before the engine is touched, so a refusal shows its message
    // and leaves the show as it was. The first branch checks the plan itself, the second the
    // joined canvas.
    if (current.screens.empty()) {
        if (auto problem = plan.problem()) {
            c_.setMessage(problem);
            return;
        }
        // The first screen: the canvas becomes the screen's. The outputs there
        // keep their mapping and take the projectors' parts and blends in
        // order; only missing projectors get new windowed outputs.
        layout.canvasWidth = built.layout.canvasWidth;
        layout.canvasHeight = built.layout.canvasHeight;
        layout.screens = built.layout.screens;
        // With one output and three projectors, the first output gets a new region and blend and
        // two more are appended. With more outputs than projectors, the surplus ones stay
        // unchanged.
        for (size_t k = 0; k < built.outputs.size(); ++k) {
            if (k < outs.size()) {
                outs[k].region = built.outputs[k].region;
                outs[k].blend = built.outputs[k].blend;
            } else {
                outs.push_back(built.outputs[k]);
            }
        }
        c_.engine_->setTargetScreens({});
    } else {
        // The new screen is placed to the right of the present canvas, so widths add up and the
        // greater height wins: 1920×1080 joined by 3840×1080 gives 5760×1080.
        const double Wn = W + B.width(), Hn = std::max(H, B.height());
        if (auto problem = StageSetupPlan::canvasProblem(Wn, Hn)) {
            c_.setMessage(problem);
            return;
        }
        // All screens of this addition share one colour index, one above the highest in use: with
        // 0 and 2 present they get 3.
        int colour = 0;
        for (auto& s : layout.screens) {
            colour = std::max(colour, s.colorIndex + 1);
            // Frames are fractions of the canvas. Multiplying by the old size and dividing by the
            // new one keeps a screen's place and size: a full width of 1 on 1920 becomes 0.333 on
            // 5760.
            s.frame = {s.frame.x * W / Wn, s.frame.y * H / Hn, s.frame.width * W / Wn, s.frame.height * H / Hn};
        }
        // Carries a rectangle from the new screen's own canvas to the joined one, shifted right by
        // the old width. With W 1920 and a new width of 3840, the full rectangle starts at 0.333
        // and is 0.667 wide.
        const auto place = [&](const NormRect& r) {
            return NormRect{(r.x * B.width() + W) / Wn, r.y * B.height() / Hn, r.width * B.width() / Wn,
                            r.height * B.height() / Hn};
        };
        for (StageScreen s : built.layout.screens) {
            s.frame = place(s.frame);
            s.colorIndex = colour;
            layout.screens.push_back(std::move(s));
        }
        // The regions of existing outputs are fractions of the canvas too. Without this step they
        // would stretch over the new screen as soon as the canvas grows.
        for (auto& o : outs)
            o.region = {o.region.x * W / Wn, o.region.y * H / Hn, o.region.width * W / Wn, o.region.height * H / Hn};
        // New outputs go through the same shift as the new screens, so each projector still covers
        // its own part of them.
        for (OutputConfig o : built.outputs) {
            o.region = place(o.region);
            outs.push_back(std::move(o));
        }
        layout.canvasWidth = std::round(Wn);
        layout.canvasHeight = std::round(Hn);
    }
    // Both branches meet here, so the engine receives a layout and outputs computed for the same
    // canvas size.
    c_.engine_->setLayout(std::move(layout));
    c_.engine_->setOutputs(std::move(outs));
    c_.markDirty();
    if (c_.outputVisible_) c_.services_.windows->showOutputs();
}

void StageEditing::applyStageSetup(const ScreenLayout& built, std::vector<OutputConfig> outputs) {
    // The names are taken afresh from the connected displays. An output whose display is absent
    // loses its stored name, while one without a display id is left alone.
    for (auto& o : outputs) {
        if (!o.displayID) continue;
        const auto s = std::find_if(c_.screens_.begin(), c_.screens_.end(), [&](const ScreenInfo& i) { return i.id == *o.displayID; });
        o.displayName = s != c_.screens_.end() ? std::optional<QString>(s->name) : std::nullopt;
    }
    for (const auto& s : c_.engine_->layout().screens) c_.engine_->removeScreen(s.id);
    c_.engine_->setTargetScreens({});
    // Starting from the engine's layout keeps the fields that are not assigned below; just the
    // canvas size, the screens and the blackout setting come from the setup.
    ScreenLayout layout = c_.engine_->layout();
    layout.canvasWidth = built.canvasWidth;
    layout.canvasHeight = built.canvasHeight;
    layout.screens = built.screens;
    layout.blackOutsideScreens = built.blackOutsideScreens;
    c_.engine_->setLayout(std::move(layout));
    c_.engine_->setOutputs(std::move(outputs));
    // The whole stage is replaced, so no cue may go on naming its screens or surfaces. The second
    // copy is taken from c_.cues_ again after the first setCues, so clearing the surface does not
    // bring the screens back.
    for (size_t i = 0; i < c_.cues_.size(); ++i) {
        if (!c_.cues_[i].screenIDs.empty()) {
            std::vector<Cue> list = c_.cues_;
            list[i].screenIDs.clear();
            c_.setCues(std::move(list));
        }
        if (c_.cues_[i].surfaceID) {
            std::vector<Cue> list = c_.cues_;
            list[i].surfaceID.reset();
            c_.setCues(std::move(list));
        }
    }
    c_.markDirty();
    if (c_.outputVisible_) c_.services_.windows->showOutputs();
}

// ---- control monitors and captions ---------------------------------------------------------------

QUuid StageEditing::addMonitor() {
    ControlMonitor m;
    // Only full-screen outputs and monitors occupy a display. A windowed one may remember a
    // display id without covering it, so that display stays available.
    std::set<uint32_t> used;
    for (const auto& o : c_.engine_->outputs())
        if (!o.windowed && o.displayID) used.insert(*o.displayID);
    for (const auto& e : c_.monitors_)
        if (!e.windowed && e.displayID) used.insert(*e.displayID);
    // The first free display other than the main one gets the monitor full screen. If the loop
    // finds none, the monitor keeps its default placement.
    for (const auto& s : c_.screens_) {
        if (s.isMain || used.count(s.id)) continue;
        m.displayID = s.id;
        m.displayName = s.name;
        m.windowed = false;
        break;
    }
    // The first monitor keeps its default name; the second is numbered 2.
    if (!c_.monitors_.empty()) m.name = controlTexts::monitorName(c_.monitors_.size() + 1);
    const QUuid id = m.id;
    auto list = c_.monitors_;
    list.push_back(std::move(m));
    c_.setMonitors(list);
    c_.markDirty();
    return id;
}

void StageEditing::updateMonitor(const QUuid& id, const std::function<void(ControlMonitor&)>& change) {
    const auto it = std::find_if(c_.monitors_.begin(), c_.monitors_.end(), [&](const ControlMonitor& m) { return m.id == id; });
    if (it == c_.monitors_.end()) return;
    ControlMonitor copy = *it;
    change(copy);
    // The display name is refreshed before the comparison, so a display that was renamed counts as
    // a change by itself. If the display is not connected, the name left by change stays.
    if (copy.displayID)
        for (const auto& s : c_.screens_)
            if (s.id == *copy.displayID) {
                copy.displayName = s.name;
                break;
            }
    if (copy == *it) return;
    auto list = c_.monitors_;
    // The list is a copy of c_.monitors_, so the iterator's offset there finds the same monitor
    // here.
    list[size_t(it - c_.monitors_.begin())] = copy;
    c_.setMonitors(list);
    c_.markDirty();
}

void StageEditing::removeMonitor(const QUuid& id) {
    auto list = c_.monitors_;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const ControlMonitor& m) { return m.id == id; }), list.end());
    c_.setMonitors(list);
    c_.markDirty();
}

std::optional<QUuid> StageEditing::monitorFocus() const {
    // The monitor follows the first destination of the standby cue. Without a standby cue the
    // engine is asked with a null cue, and no destination at all gives no focus.
    const auto cue = c_.standbyCue();
    const auto dest = c_.engine_->destinations(cue ? &*cue : nullptr);
    if (dest.empty()) return std::nullopt;
    return dest.front();
}

QString StageEditing::destinationText() const {
    // The text goes from the particular to the general: the names of the destinations, then every
    // screen if the layout has some, then an empty text when there are no screens.
    const auto cue = c_.standbyCue();
    const ScreenLayout& layout = c_.engine_->layout();
    QStringList names;
    for (const QUuid& id : c_.engine_->destinations(cue ? &*cue : nullptr))
        if (auto s = layout.screen(id)) names << s->name;
    if (!names.isEmpty()) {
        QString text = controlTexts::onScreens(names);
        // The suffix tells the operator that the cue itself picks the screens. It is left out when
        // the destinations come from elsewhere.
        if (cue && !cue->screenIDs.empty()) text += controlTexts::fromTheCue;
        return text;
    }
    if (!layout.screens.empty()) return controlTexts::onEveryScreen;
    return {};
}

QString StageEditing::previewTitle() const {
    // Without a standby cue, advanceInSeries_ decides the wording: the list has come to its end,
    // or the operator still has to choose.
    if (const auto cue = c_.standbyCue())
        return controlTexts::previewOf(cue->number, cue->displayName()) + destinationText();
    return (c_.advanceInSeries_ ? controlTexts::previewEndOfList : controlTexts::previewChooseACue) + destinationText();
}

QString StageEditing::programTitle(const std::optional<QUuid>& focus) const {
    // A focus that is not in the layout adds no name to the title, but it still filters the clips
    // below.
    QString screenPart;
    if (focus)
        if (auto s = c_.engine_->layout().screen(focus)) screenPart = QStringLiteral(" · ") + s->name;
    std::vector<ClipState> clips;
    for (ClipState& clip : c_.engine_->clipStates()) {
        // A clip without screens of its own plays on all of them.
        if (focus && !clip.screens.empty() &&
            std::find(clip.screens.begin(), clip.screens.end(), *focus) == clip.screens.end())
            continue;
        clips.push_back(std::move(clip));
    }
    const ClipState* chosen = nullptr;
    // The search runs from the back for a clip that is not fading out. With cue 3 steady and cue 4
    // after it fading out, the title shows 3.
    for (auto it = clips.rbegin(); it != clips.rend(); ++it)
        if (!it->fadingOut) {
            chosen = &*it;
            break;
        }
    // If every clip is fading out, the last one still gives the title; black is announced only
    // when no clip is left for this focus.
    if (!chosen && !clips.empty()) chosen = &clips.back();
    if (!chosen) return QStringLiteral("PROGRAM") + screenPart + QStringLiteral(" — nero");
    return QStringLiteral("PROGRAM") + screenPart + QStringLiteral("  ") + chosen->cue.number + QStringLiteral(" · ") +
           chosen->cue.displayName();
}

// ---- display identification -------------------------------------------------------------------

std::optional<ScreenInfo> StageEditing::screen(const OutputConfig& output) const {
    // Two separate passes let a match by id win over a match by name that comes earlier in the
    // list. The name still finds a display that has come back under another id.
    if (output.displayID)
        for (const auto& s : c_.screens_)
            if (s.id == *output.displayID) return s;
    if (output.displayName)
        for (const auto& s : c_.screens_)
            if (s.name == *output.displayName) return s;
    return std::nullopt;
}

std::vector<IdentificationCard> StageEditing::identificationCards(const std::map<QUuid, QRect>& windowFrames) const {
    std::vector<IdentificationCard> cards;
    const auto& outs = c_.engine_->outputs();
    // The display list carries no positions: displays are taken side by side
    // in their order, as the desktop arranges them by default.
    std::vector<QRect> frames;
    // Displays 1920 and 1280 wide start at x 0 and 1920.
    int x = 0;
    for (const auto& s : c_.screens_) {
        frames.push_back(QRect(QPoint(x, 0), s.size));
        x += s.size.width();
    }
    for (size_t d = 0; d < c_.screens_.size(); ++d) {
        const ScreenInfo& s = c_.screens_[d];
        QStringList numbers, names, hints;
        // Outputs are numbered by their place in the list, from 1, and the window cards below
        // count the same way. Windowed outputs are skipped here because their cards sit on their
        // windows.
        for (size_t i = 0; i < outs.size(); ++i) {
            if (outs[i].windowed) continue;
            const auto on = screen(outs[i]);
            if (on && on->id == s.id) {
                numbers << QString::number(i + 1);
                names << outs[i].name;
            }
        }
        const bool main = d == 0;
        if (main) hints << controlTexts::mainDisplayHint;
        if (!numbers.isEmpty() && !c_.outputVisible_)
            hints << controlTexts::outputOffHint;
        if (numbers.isEmpty()) hints << controlTexts::noOutputHereHint;
        IdentificationCard card;
        // Outputs 1 and 3 on the same display give "1+3", and a display without outputs shows a
        // dash.
        card.number = numbers.isEmpty() ? QStringLiteral("–") : numbers.join(QLatin1Char('+'));
        card.title = names.isEmpty() ? controlTexts::noOutput : names.join(QStringLiteral(" · "));
        card.subtitle = s.name + QStringLiteral(" — ") + QString::number(s.size.width()) + QStringLiteral("×") +
                        QString::number(s.size.height());
        card.detail = hints.join(QStringLiteral(" · "));
        const QRect frame = d < frames.size() ? frames[d] : QRect(QPoint(0, 0), s.size);
        // The main display and those without an output get a smaller card in the middle. On
        // 1920×1080 the margins are 537 and 270, which leaves a card of 846×540.
        if (main || numbers.isEmpty()) {
            const int dx = int(frame.width() * 0.28), dy = int(frame.height() * 0.25);
            card.frame = frame.adjusted(dx, dy, -dx, -dy);
        } else {
            card.frame = frame;
        }
        card.highlighted = !numbers.isEmpty();
        card.displayID = s.id;
        card.displayFrame = frame;
        cards.push_back(card);
    }
    for (size_t i = 0; i < outs.size(); ++i) {
        // A frame in the map is what earns an output this second kind of card. These cards carry
        // no display id, since they belong to a window.
        const auto f = windowFrames.find(outs[i].id);
        if (f == windowFrames.end()) continue;
        IdentificationCard card;
        card.number = QString::number(i + 1);
        card.title = outs[i].name;
        card.subtitle = controlTexts::windowedOutput;
        card.frame = f->second;
        card.highlighted = true;
        cards.push_back(card);
    }
    return cards;
}

void StageEditing::identifyScreens(const std::map<QUuid, QRect>& windowFrames) {
    if (c_.services_.identifier) c_.services_.identifier->show(identificationCards(windowFrames));
    c_.log_->log(controlTexts::logOutputs, controlTexts::identifyingScreens(c_.screens_.size(), c_.engine_->outputs().size()));
}

// ---- document split -------------------------------------------------------------------------------

void StageEditing::splitDocumentPages(const std::function<int(const QString& path)>& pageCount) {
    // Every condition up to the page count returns silently and leaves the show unchanged: no
    // selection, a cue that is no document, no file, no counting function, or fewer than two
    // pages.
    if (!c_.selection_) return;
    const auto i = c_.indexOfCue(*c_.selection_);
    if (!i) return;
    // A copy, because the document is erased from the list below while its id is still needed to
    // redirect references.
    const Cue doc = c_.cues_[*i];
    if (!doc.isDocument() || !doc.filePath || !pageCount) return;
    const int n = pageCount(*doc.filePath);
    if (n < 2) return;
    // The pages inherit all other settings of the document. Page advance is switched off, since
    // each new cue stands for a single page.
    Cue templ = doc;
    templ.pageAdvance = false;
    const QString base = templ.displayName();
    std::vector<Cue> pages;
    for (int p = 1; p <= n; ++p) {
        // Every page gets a new id, the first included, which is why references to the document
        // must be redirected afterwards.
        Cue c = templ;
        c.id = QUuid::createUuid();
        c.page = p;
        c.name = controlTexts::pageName(base, p);
        pages.push_back(std::move(c));
    }
    std::vector<Cue> list = c_.cues_;
    // After the erase, the same index is where the document stood. With index 2 and three pages,
    // the pages take 2, 3 and 4 and the cues behind them move by two.
    list.erase(list.begin() + std::ptrdiff_t(*i));
    list.insert(list.begin() + std::ptrdiff_t(*i), pages.begin(), pages.end());
    c_.setCues(std::move(list));
    // Follow-ons, timelines, the schedule and MIDI mappings that named the
    // document now name its first page, instead of a cue that is gone.
    c_.redirectReferences(doc.id, pages.front().id);
    // The first page keeps the document's number, copied with the template. The others are
    // numbered one at a time, each stored before the next number is requested, so that
    // nextCueNumber can take the earlier ones into account.
    for (int p = 1; p < n; ++p) {
        std::vector<Cue> next = c_.cues_;
        next[*i + size_t(p)].number = c_.nextCueNumber();
        c_.setCues(std::move(next));
    }
    // The selection named the document that is gone, so it moves to the first page.
    c_.setSelection(pages.front().id);
    c_.setMessage(controlTexts::splitIntoPages(n));
}

// ---- show audio device ------------------------------------------------------------------------------

void StageEditing::setShowAudioDeviceUID(const std::optional<QString>& uid) {
    // Having no uid stands for the system output, as audioDeviceName words it.
    c_.engine_->setAudioDeviceUID(uid);
    c_.markDirty();
}

QString StageEditing::audioDeviceName(const std::optional<QString>& uid) const {
    if (!uid) {
        QString text = controlTexts::systemOutput;
        if (c_.systemOutputName_) text += QStringLiteral(" (") + *c_.systemOutputName_ + QStringLiteral(")");
        return text;
    }
    for (const auto& d : c_.audioDevices_)
        if (d.uid == *uid) return d.name;
    // A device that is not in the list has no name to show, so its uid appears in the text.
    return controlTexts::deviceNotConnected(*uid);
}

}  // namespace zevor
