#pragma once
// One cue: an entry of the cue list, a tile of the input grid, and an element
// of a composition (compositions hold further cues in `elements`). Plain
// value; which fields matter depends on the kind.

#include "model/Board.h"
#include "model/CueVocabulary.h"
#include "model/Json.h"
#include "model/Modulation.h"
#include "model/NormGeometry.h"
#include "model/Payloads.h"
#include "model/TimelineEvent.h"
#include "model/VideoEffect.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <span>
#include <vector>

namespace zevor {

struct Cue {
    QUuid id = QUuid::createUuid();
    QString number;  // free text, addresses the cue
    QString name;    // empty = derived (displayName)
    CueKind kind = CueKind::video;
    std::optional<QString> filePath;  // movie, image or PDF file, or a sequence's folder
    CueLayer layer = CueLayer::main;
    std::optional<int> gridColumn;  // from 0; none = not on the grid
    TransitionKind transition = TransitionKind::crossfade;
    double transitionDuration = 1;
    bool layerOnTop = false;  // overlaid: replaces nothing when it goes on air
    double preWait = 0;
    ContinueMode continueMode = ContinueMode::none;
    std::optional<QUuid> followCueID;  // none or unknown = the next cue of the list
    FitMode fit = FitMode::fit;
    double volume = 1;
    bool muted = false;
    double inPoint = 0;
    double outPoint = 0;  // 0 = end of media / until replaced / worked out from the events
    EndAction endAction = EndAction::holdLastFrame;
    double endFadeDuration = 1;
    std::optional<double> mediaDuration;
    std::optional<QString> audioDeviceUID;  // none = the show's device
    NormRect frame = NormRect::full();
    NormRect crop = NormRect::full();
    std::optional<QString> liveSourceID;
    std::optional<QString> liveAudioSourceID;
    bool audioAlwaysOn = false;
    std::optional<TextStyle> text;
    std::optional<GeneratorSpec> generator;
    std::optional<BoardSpec> board;
    int page = 1;  // from 1
    bool pageAdvance = true;
    double speed = 1;
    double fps = 25;
    std::vector<TimelineEvent> timeline;
    std::optional<QString> timecodeStart;  // e.g. "01:00:00:00"; none = does not chase timecode
    std::vector<Modulation> modulations;
    std::vector<VideoEffect> effects;
    std::vector<Cue> elements;
    std::optional<QUuid> surfaceID;  // none = the output's main mapping
    std::vector<QUuid> screenIDs;    // empty = the screens targeted at run time
    QString notes;

    struct ElementKey;
    // What identifies the loaded media: a prepared clip is reused while this
    // and the id stay equal, whatever else of the cue changed.
    struct MediaKey {
        CueKind kind = CueKind::video;
        std::optional<QString> filePath;
        double inPoint = 0;
        double outPoint = 0;
        EndAction endAction = EndAction::holdLastFrame;
        double speed = 0;  // speed × 1000 + fps
        std::optional<QString> liveSourceID;
        std::optional<QString> liveAudioSourceID;
        std::vector<ElementKey> elements;

        bool operator==(const MediaKey&) const;
        Json toJson() const;  // for display and diagnostics
    };
    struct ElementKey {
        QUuid id;
        MediaKey key;
        bool operator==(const ElementKey&) const;
    };

    bool operator==(const Cue&) const;

    // Every key optional (missing id: a new one); wrong types, unknown
    // enumeration texts and layers outside 1…4 are errors. Nesting is bounded
    // by json::kMaxDepth.
    static Cue fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;

    QString displayName() const;
    std::optional<double> playDuration() const;  // seconds; none = no known end
    bool isDocument() const;     // an image cue whose file is a PDF
    bool isEmptySlot() const;    // a video or image cue without a file
    bool isMissingMedia() const; // reads the file system; never fails
    // The cues a clip of this cue plays: a composition's elements, any other
    // cue itself.
    std::span<const Cue> parts() const {
        return kind == CueKind::composition ? std::span<const Cue>(elements) : std::span<const Cue>(this, 1);
    }
    bool hasAudio() const;
    QString transitionText() const;  // "Cut", "Mix 1.5s", "Via nero 2s"
    MediaKey mediaKey() const;

    // Length in seconds of a timeline cue, looking up its targets among the
    // top-level `cues`; 0 without out point and events.
    double timelineLength(const std::vector<Cue>& cues) const;
};

}  // namespace zevor

template <> struct std::hash<zevor::Cue::MediaKey> {
    size_t operator()(const zevor::Cue::MediaKey& k) const noexcept;
};
template <> struct std::hash<zevor::Cue> {
    size_t operator()(const zevor::Cue& c) const noexcept;
};
