#pragma once
// One cue on air, or prepared as the preview. Reference identity: two clips
// are the same clip only if they are the same object.

#include "model/Cue.h"
#include "playback/ClipElement.h"
#include "playback/FadeRamp.h"
#include "platform/Time.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace zevor {

class PlaybackClip {
public:
    using ElementPtr = std::shared_ptr<ClipElement>;

    PlaybackClip(Cue cue, std::vector<ElementPtr> elements);
    PlaybackClip(const PlaybackClip&) = delete;
    PlaybackClip& operator=(const PlaybackClip&) = delete;

    const QUuid id = QUuid::createUuid();
    Cue cue;
    const std::vector<ElementPtr> elements;
    double opacity = 0;
    std::optional<FadeRamp> fade;
    bool removeWhenFadedOut = false;
    std::vector<QUuid> screens;  // empty: every screen
    std::optional<QDateTime> startedAt;
    // Order of starting; ties between clips are decided by it, never by the
    // wall clock (which can step). 0 until started.
    uint64_t startSequence = 0;
    bool finished = false;
    std::optional<Scheduler::TaskId> imageTimer;

    // Run-time state: what the engine changes while the clip plays. Edits of
    // the cue replace `cue` and leave these alone.
    // The document whose pages the clip shows (none: not a document).
    std::optional<QString> documentPath;
    // The page counted (quick turns add up before they show), and the one on screen.
    int page = 1;
    int shownPage = 1;
    // Pages that could not be drawn: turning to one fails at once.
    std::set<int> unreadablePages;
    // A failure of the prepared clip that no one has seen yet: reported when
    // the clip goes on air.
    std::optional<QString> heldError;

    // A movie that was still opening when it took the air: what it replaced,
    // kept until the movie opens, so that a movie that cannot play gives the
    // air back to it.
    struct Replaced {
        std::shared_ptr<PlaybackClip> clip;
        double opacity = 1;
        std::vector<QUuid> screens;
    };
    struct OpenWatch {
        std::vector<Replaced> replaced;
        // Set when the watch ends: the deferred screen steps of the GO are
        // then dropped (a failed movie) or were allowed to run.
        std::shared_ptr<bool> restored = std::make_shared<bool>(false);
        std::optional<Scheduler::TaskId> timeout;
    };
    std::shared_ptr<OpenWatch> openWatch;

    // The first element with that id.
    ClipElement* element(const QUuid& elementID) const;
    // The cue an element plays.
    const Cue* elementCue(const ClipElement& element) const;
    // The first element with a player whose cue is known, with that cue.
    std::optional<std::pair<ClipElement*, const Cue*>> primary() const;
    // Play length in seconds, none when unknown or endless.
    std::optional<double> total() const;
};

using ClipPtr = std::shared_ptr<PlaybackClip>;

}  // namespace zevor
