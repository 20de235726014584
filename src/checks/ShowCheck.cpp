/*
 * Runs a fixed series of rules over the show and gathers what they find in one Builder. The rules
 * go from cue numbers to the cues themselves, then to outputs, audio, master levels, test signal
 * and unsaved changes. The sets of known cue and live source ids are filled before the cues are
 * checked, because the cue rules look ids up in them. A stable sort by severity closes the run.
 */
#include "checks/ShowCheck.h"
#include "checks/Texts.h"

#include "control/ShowController.h"
#include "playback/PlaybackEngine.h"

#include <QFileInfo>

#include <algorithm>
#include <set>

namespace zevor {

namespace {

using Severity = ShowCheckIssue::Severity;
namespace t = checkTexts;

// Working state of a single run: the issues found so far and the two id sets that check() reads.
struct Builder {
    std::vector<ShowCheckIssue> issues;
    std::set<QUuid> topIDs;
    std::set<QString> liveIDs;

    void add(Severity s, QString title, QString detail, std::optional<QUuid> cue = std::nullopt) {
        // Each issue gets a fresh id, so the same problem has a different one on the next run.
        issues.push_back({s, std::move(title), std::move(detail), std::move(cue), QUuid::createUuid()});
    }

    // Playing needs a regular file: a folder or a link to nothing is as good as missing.
    static bool isRegularFile(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

    // Checks one cue and then, by recursion, its elements. `top` stays the cue of the list that
    // contains them, so an issue deep inside a composition still points to a cue of the list.
    void check(const Cue& cue, const Cue& top) {
        // An element is named by its own title but by the number of its top cue.
        const QString base = cue.id == top.id ? t::cueBase(cue.number, cue.displayName())
                                              : t::elementBase(top.number, cue.displayName());
        auto add = [&](Severity s, const QString& suffix, QString detail) {
            this->add(s, base + suffix, std::move(detail), top.id);
        };
        switch (cue.kind) {
        case CueKind::video:
        case CueKind::image:
        case CueKind::sequence:
            // An unset path is only a warning; a path whose media is missing is an error.
            if (!cue.filePath)
                add(Severity::warning, t::emptySlot, t::emptySlotDetail);
            else if (cue.isMissingMedia())
                add(Severity::error, t::missingFile, *cue.filePath);
            break;
        case CueKind::live:
            if (!cue.liveSourceID)
                add(Severity::error, t::noInput, t::noInputDetail);
            else if (!liveIDs.count(*cue.liveSourceID))
                add(Severity::warning, t::inputAbsent, t::inputAbsentDetail);
            break;
        case CueKind::text:
            // A cue without a text part counts as empty, and so does one holding only spaces or
            // line breaks.
            if ((cue.text ? cue.text->content : QString()).trimmed().isEmpty())
                add(Severity::warning, t::emptyText, t::emptyTextDetail);
            break;
        case CueKind::composition:
            if (cue.elements.empty()) add(Severity::warning, t::emptyComposition, t::emptyCompositionDetail);
            break;
        case CueKind::board: {
            // A cue without a board is judged as a default one.
            const BoardSpec board = cue.board.value_or(BoardSpec());
            if (board.prizes.empty()) add(Severity::error, t::noPrizes, t::noPrizesDetail);
            if (board.reveal && !board.isAssigned()) add(Severity::error, t::boxesToDraw, t::boxesToDrawDetail);
            if (!board.history.empty())
                add(Severity::info, t::gameStarted, t::gameStartedDetail(int(board.history.size())));
            // A prize without a sound is fine; only a path that is set and leads to no regular
            // file is reported.
            for (const auto& prize : board.prizes)
                if (prize.soundPath && !isRegularFile(*prize.soundPath))
                    add(Severity::warning, t::prizeSoundMissing(prize.label), *prize.soundPath);
            break;
        }
        case CueKind::blackout:
        case CueKind::generator:
        case CueKind::timeline:
            break;
        }
        // Follow targets are looked up among the cues of the list only, so the id of an element
        // does not count as found.
        if (cue.followCueID && !topIDs.count(*cue.followCueID))
            add(Severity::warning, t::followGone, t::followGoneDetail);
        for (const auto& element : cue.elements) check(element, top);
    }
};

}  // namespace

std::vector<ShowCheckIssue> ShowCheck::run(const ShowController& c) const {
    Builder b;
    const auto& cues = c.cues();
    const PlaybackApi& engine = c.engine();

    if (cues.empty()) b.add(Severity::warning, t::emptyShow, t::emptyShowDetail);

    // Numbers in the order each first appears, so the warnings come in list order.
    std::vector<std::pair<QString, std::vector<const Cue*>>> numbers;
    for (const auto& cue : cues) {
        // A linear search over pairs, not a map, keeps the order of first appearance.
        auto it = std::find_if(numbers.begin(), numbers.end(), [&](const auto& n) { return n.first == cue.number; });
        if (it == numbers.end())
            numbers.push_back({cue.number, {&cue}});
        else
            it->second.push_back(&cue);
    }
    // Cues numbered 1, 2, 1 give one warning for "1" with a count of 2, attached to the first of
    // the two.
    for (const auto& [number, users] : numbers)
        if (users.size() > 1)
            b.add(Severity::warning, t::duplicateNumber(number, int(users.size())), t::duplicateNumberDetail(number),
                  users.front()->id);

    for (const auto& cue : cues) b.topIDs.insert(cue.id);
    // Without a live input service the set stays empty, and each live cue with a chosen source is
    // reported as absent.
    if (const auto* live = c.services().liveInputs)
        for (const auto& source : live->videoSourceNames()) b.liveIDs.insert(source.id);
    for (const auto& cue : cues) b.check(cue, cue);

    const auto& screens = c.screens();
    for (const auto& out : engine.outputs()) {
        const ScreenInfo* screen = nullptr;
        // An output with no display id leaves `screen` null, just like one whose display is not
        // connected.
        if (out.displayID)
            for (const auto& s : screens)
                if (s.id == *out.displayID) screen = &s;
        // The order matters: a windowed output needs no display, so it is set apart before a null
        // screen is taken as an error.
        if (out.windowed)
            b.add(Severity::info, t::outputWindowed(out.name), t::outputWindowedDetail);
        else if (!screen)
            b.add(Severity::error, t::outputNoDisplay(out.name),
                  out.displayName.value_or(t::noDisplayChosen) + t::outputNoDisplayDetail);
        else if (screen->isMain)
            b.add(Severity::warning, t::outputOnMain(out.name), t::outputOnMainDetail);
    }
    if (!c.outputVisible()) b.add(Severity::warning, t::outputsOff, t::outputsOffDetail);

    // No uid means no particular device was chosen, so there is nothing to look for.
    if (const auto& uid = engine.audioDeviceUID()) {
        const auto& devices = c.audioDevices();
        if (std::none_of(devices.begin(), devices.end(), [&](const auto& d) { return d.uid == *uid; }))
            b.add(Severity::error, t::audioAbsent, t::audioAbsentDetail);
    }
    const bool anyVideo = std::any_of(cues.begin(), cues.end(), [](const Cue& q) { return q.kind == CueKind::video; });
    // Anything under 5% counts as zero: 0.04 is reported, 0.05 is not. The sound level matters
    // only if the list has a video cue, while the video level below is checked for any show.
    if (engine.masterVolume() < 0.05 && anyVideo) b.add(Severity::warning, t::volumeZero, t::volumeZeroDetail);
    if (engine.masterVideo() < 0.05) b.add(Severity::warning, t::videoZero, t::videoZeroDetail);

    const PlaybackEngine* signalSource = engine_ ? engine_ : dynamic_cast<const PlaybackEngine*>(&engine);
    if (signalSource && signalSource->testSignal()) b.add(Severity::error, t::testSignalOn, t::testSignalOnDetail);
    if (c.isDirty()) b.add(Severity::info, t::unsaved, t::unsavedDetail);

    // The comparison relies on the numeric order of the Severity values; stability keeps the order
    // of discovery within each group.
    std::stable_sort(b.issues.begin(), b.issues.end(),
                     [](const ShowCheckIssue& x, const ShowCheckIssue& y) { return int(x.severity) < int(y.severity); });
    // A member of a local is not moved implicitly on return, so without std::move the vector would
    // be copied.
    return std::move(b.issues);
}

}  // namespace zevor
