/*
 * Loads, saves, labels, measures and hashes a cue, a plain value that can hold further cues in its
 * elements. Reading and writing work over the same set of JSON keys, and the reader fills in a
 * default for an absent one. The query methods leave the cue unchanged and choose their answer by
 * its kind, and several of them call themselves on the elements of a composition. The media key
 * copies out just the fields that decide whether a prepared clip can be reused. Equality and the
 * hashes at the end belong together: whatever feeds a hash must also take part in the comparison.
 */
#include "model/Cue.h"

#include "model/HashMix.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace zevor {

// These compare member by member, so a field added to a struct joins the comparison by itself. The
// hashes at the end list their fields by hand; a field left out there costs only some spread,
// whereas hashing something that equality ignores would break lookups.
bool Cue::MediaKey::operator==(const MediaKey&) const = default;
bool Cue::ElementKey::operator==(const ElementKey&) const = default;
bool Cue::operator==(const Cue&) const = default;

namespace {

// The last path component, trailing separators ignored ("/a/b/" gives "b").
QString lastPathComponent(const QString& path) {
    // The size check in the loop keeps one slash, so "///" ends as "/" and is returned as it is.
    // An empty path contains no slash and comes back empty.
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
    if (p == QLatin1String("/")) return p;
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? p : p.mid(slash + 1);
}

// "clip.final.mov" gives "clip.final"; a leading dot is not an extension.
QString withoutExtension(const QString& name) {
    // A dot at index 0 does not count, so ".hidden" stays whole, while "clip." loses its dot and
    // gives "clip".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// Splits at the same dot as withoutExtension: "scan.final.PDF" gives "PDF" with its case kept, and
// ".pdf" alone gives nothing. Callers that compare the result have to fold the case themselves.
QString pathExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

}  // namespace

// The defaults given to the reader here, not the initializers in the struct, decide what an absent
// key becomes. Change both together, or a new cue and a loaded one will start from different
// values.
Cue Cue::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    // Copying a ready blank cue skips making a random id that a stored id
    // would replace at once (it is the main cost of reading a long list).
    static const Cue blank;
    Cue c = blank;
    auto id = r.maybe<QUuid>("id");
    // This assignment must happen for every cue: the copy carries the id of the shared blank, and
    // without a fresh one all cues stored without an id would have the same identity.
    c.id = id ? *id : QUuid::createUuid();
    c.number = r.optional<QString>("number", {});
    c.name = r.optional<QString>("name", {});
    c.kind = r.optionalEnum("kind", kCueKindTexts, CueKind::video);
    c.filePath = r.maybe<QString>("filePath");
    // Beyond 32 bits a column or a page is held to the largest one.
    c.gridColumn = r.maybeClamped<int>("gridColumn", std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    c.transition = r.optionalEnum("transition", kTransitionKindTexts, TransitionKind::crossfade);
    c.transitionDuration = r.optional<double>("transitionDuration", 1);
    c.layerOnTop = r.optional<bool>("layerOnTop", false);
    // Kind and layerOnTop have to be read before this point because the fallback uses both. The
    // number is read in 64 bits, so the error text can quote what was stored. A stored 5 fails;
    // with no number, a cue that is not overlaid goes to the main layer.
    if (auto stored = r.maybe<int64_t>("layer")) {
        auto layer = cueLayerFromRaw(*stored);
        if (!layer)
            json::fail(r.pathOf("layer"), "atteso un numero da 1 a 4, trovato " + std::to_string(*stored));
        c.layer = *layer;
    } else {
        // Files written before cues had lines: an overlaid cue goes where a
        // new cue of its kind would.
        c.layer = c.layerOnTop ? suggestedLayer(c.kind) : CueLayer::main;
    }
    c.preWait = r.optional<double>("preWait", 0);
    c.continueMode = r.optionalEnum("continueMode", kContinueModeTexts, ContinueMode::none);
    c.followCueID = r.maybe<QUuid>("followCueID");
    c.fit = r.optionalEnum("fit", kFitModeTexts, FitMode::fit);
    c.volume = r.optional<double>("volume", 1);
    c.muted = r.optional<bool>("muted", false);
    c.inPoint = r.optional<double>("inPoint", 0);
    c.outPoint = r.optional<double>("outPoint", 0);
    c.endAction = r.optionalEnum("endAction", kEndActionTexts, EndAction::holdLastFrame);
    c.endFadeDuration = r.optional<double>("endFadeDuration", 1);
    c.mediaDuration = r.maybe<double>("mediaDuration");
    c.audioDeviceUID = r.maybe<QString>("audioDeviceUID");
    c.frame = r.optional<NormRect>("frame", NormRect::full());
    c.crop = r.optional<NormRect>("crop", NormRect::full());
    c.liveSourceID = r.maybe<QString>("liveSourceID");
    c.liveAudioSourceID = r.maybe<QString>("liveAudioSourceID");
    c.audioAlwaysOn = r.optional<bool>("audioAlwaysOn", false);
    c.text = r.maybe<TextStyle>("text");
    c.generator = r.maybe<GeneratorSpec>("generator");
    c.board = r.maybe<BoardSpec>("board");
    // Pages count from 1, so a stored 0 or negative number is raised to 1. The grid column above
    // has no such lower limit and may load as negative.
    c.page = r.optionalClamped<int>("page", 1, 1, std::numeric_limits<int>::max());
    c.pageAdvance = r.optional<bool>("pageAdvance", true);
    c.speed = r.optional<double>("speed", 1);
    c.fps = r.optional<double>("fps", 25);
    c.timeline = r.optional<std::vector<TimelineEvent>>("timeline", {});
    c.timecodeStart = r.maybe<QString>("timecodeStart");
    c.modulations = r.optional<std::vector<Modulation>>("modulations", {});
    c.effects = r.optional<std::vector<VideoEffect>>("effects", {});
    // Each level goes through json::decode, which refuses nesting deeper than
    // json::kMaxDepth before recursing further.
    c.elements = r.optional<std::vector<Cue>>("elements", {});
    c.surfaceID = r.maybe<QUuid>("surfaceID");
    c.screenIDs = r.optional<std::vector<QUuid>>("screenIDs", {});
    c.notes = r.optional<QString>("notes", {});
    return c;
}

// The keys must be spelled as in fromJson: as every key is optional there, a mismatch raises no
// error and the field silently returns to its default on the next load. The layer is written every
// time, so a cue saved here does not go through the fallback for older files.
Json Cue::toJson() const {
    json::ObjectWriter w;
    w.put("id", id)
        .put("number", number)
        .put("name", name)
        .putEnum("kind", kCueKindTexts, kind)
        .putIf("filePath", filePath)
        .put("layer", rawValue(layer))
        .putIf("gridColumn", gridColumn)
        .putEnum("transition", kTransitionKindTexts, transition)
        .put("transitionDuration", transitionDuration)
        .put("layerOnTop", layerOnTop)
        .put("preWait", preWait)
        .putEnum("continueMode", kContinueModeTexts, continueMode)
        .putIf("followCueID", followCueID)
        .putEnum("fit", kFitModeTexts, fit)
        .put("volume", volume)
        .put("muted", muted)
        .put("inPoint", inPoint)
        .put("outPoint", outPoint)
        .putEnum("endAction", kEndActionTexts, endAction)
        .put("endFadeDuration", endFadeDuration)
        .putIf("mediaDuration", mediaDuration)
        .putIf("audioDeviceUID", audioDeviceUID)
        .put("frame", frame)
        .put("crop", crop)
        .putIf("liveSourceID", liveSourceID)
        .putIf("liveAudioSourceID", liveAudioSourceID)
        .put("audioAlwaysOn", audioAlwaysOn)
        .putIf("text", text)
        .putIf("generator", generator)
        .putIf("board", board)
        .put("page", page)
        .put("pageAdvance", pageAdvance)
        .put("speed", speed)
        .put("fps", fps)
        .put("timeline", timeline)
        .putIf("timecodeStart", timecodeStart)
        .put("modulations", modulations)
        .put("effects", effects)
        .put("elements", elements)
        .putIf("surfaceID", surfaceID)
        .put("screenIDs", screenIDs)
        .put("notes", notes);
    return w.take();
}

// A name typed by the user wins; otherwise the label is built from the content on each call and is
// not stored, so it follows later changes of file, text or elements.
QString Cue::displayName() const {
    if (!name.isEmpty()) return name;
    switch (kind) {
    case CueKind::video:
    case CueKind::image:
        if (!filePath) return QStringLiteral("Riquadro vuoto");
        return withoutExtension(lastPathComponent(*filePath));
    case CueKind::live: return QStringLiteral("Ingresso live");
    case CueKind::text:
        if (text) {
            // Returns on the first pass, so this picks the first line that is not empty:
            // "\n\nHello\nWorld" gives "Hello". Text made only of line breaks yields no pass and
            // falls through to the generic label. A line of blanks is not empty and would be
            // returned.
            for (const auto& line : text->content.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) return line;
        }
        return QStringLiteral("Testo");
    case CueKind::composition: return QStringLiteral("Composizione (%1)").arg(elements.size());
    case CueKind::blackout: return QStringLiteral("Nero");
    case CueKind::generator: return label(generator ? generator->style : GeneratorStyle::solid);
    case CueKind::sequence:
        if (!filePath) return QStringLiteral("Sequenza di immagini");
        // The path names a folder here, so a dot is part of its name: "shots.v2" is shown whole,
        // where a video file would lose the part after the dot.
        return lastPathComponent(*filePath);
    case CueKind::timeline: return QStringLiteral("Timeline (%1 eventi)").arg(timeline.size());
    case CueKind::board:
        if (board && !board->title.isEmpty()) return board->title;
        return QStringLiteral("Tabellone premi");
    }
    return name;
}

// Gives a length only where the cue itself knows one. None means open-ended or unknown and must
// not be treated as 0, which is a real result for a video.
std::optional<double> Cue::playDuration() const {
    switch (kind) {
    case CueKind::video: {
        double end;
        if (outPoint > 0) end = outPoint;
        else if (mediaDuration) end = *mediaDuration;
        else return std::nullopt;
        // For a video the out point is a position in the media, so the in point is subtracted: in
        // 2 and out 10 give 8 seconds. In 12 and out 10 would give −2 and is held to 0.
        return std::max(end - inPoint, 0.0);
    }
    case CueKind::composition: {
        // The longest video decides: elements of 8 seconds, 12 seconds and unknown length give 12.
        // Elements of other kinds, nested compositions included, are passed over, and without a
        // known video length the result is none.
        std::optional<double> longest;
        for (const auto& e : elements) {
            if (e.kind != CueKind::video) continue;
            if (auto d = e.playDuration(); d && (!longest || *d > *longest)) longest = d;
        }
        return longest;
    }
    case CueKind::sequence: return mediaDuration;
    case CueKind::image:
    case CueKind::text:
    case CueKind::generator:
    case CueKind::timeline:
        // These kinds have no media position, so the out point is itself the length and the in
        // point is not subtracted. A timeline without one gives none here, because working it out
        // from its events needs the cue list; timelineLength does that.
        if (outPoint > 0) return outPoint;
        return std::nullopt;
    case CueKind::live:
    case CueKind::blackout:
    case CueKind::board: return std::nullopt;
    }
    return std::nullopt;
}

// Goes by the file name alone, without opening the file or checking that it exists; "Scan.PDF"
// counts as well.
bool Cue::isDocument() const {
    return kind == CueKind::image && filePath &&
           pathExtension(lastPathComponent(*filePath)).toLower() == QLatin1String("pdf");
}

bool Cue::isEmptySlot() const { return (kind == CueKind::video || kind == CueKind::image) && !filePath; }

// Queries the disk on each call, once per file or folder involved, so the answer can change while
// the cue stays the same.
bool Cue::isMissingMedia() const {
    switch (kind) {
    case CueKind::video:
    // A regular file only (links followed): a folder, a FIFO or a device is
    // refused when the clip is made, so it counts as missing here too.
    case CueKind::image: return !filePath || filePath->isEmpty() || !QFileInfo(*filePath).isFile();
    case CueKind::live: return !liveSourceID;
    case CueKind::composition:
        // One missing element makes the whole composition missing, and so does having no elements.
        // The check descends into nested compositions.
        return elements.empty() ||
               std::any_of(elements.begin(), elements.end(), [](const Cue& e) { return e.isMissingMedia(); });
    // A sequence needs a folder where a video needs a file. Only the folder's existence is
    // checked, not whether it holds images.
    case CueKind::sequence: return !filePath || filePath->isEmpty() || !QFileInfo(*filePath).isDir();
    default: return false;
    }
}

// Tells whether the kind of cue can bring sound, not whether it is audible now: volume and mute
// are ignored, and a video counts without its file being examined.
bool Cue::hasAudio() const {
    switch (kind) {
    case CueKind::video: return true;
    case CueKind::live: return liveAudioSourceID.has_value();
    case CueKind::composition:
        return std::any_of(elements.begin(), elements.end(), [](const Cue& e) { return e.hasAudio(); });
    default: return false;
    }
}

QString Cue::transitionText() const {
    if (transition == TransitionKind::cut) return shortText(transition);
    return shortText(transition) + QLatin1Char(' ') + formatSeconds(transitionDuration);
}

// Volume, frame, crop, texts and the like are left out, so editing them keeps the prepared clip.
// Adding a field here makes each change of that field replace the clip.
Cue::MediaKey Cue::mediaKey() const {
    MediaKey k;
    k.kind = kind;
    k.filePath = filePath;
    k.inPoint = inPoint;
    k.outPoint = outPoint;
    k.endAction = endAction;
    // Packs two settings into one number so that a change of either shows: speed 1 at 25 fps gives
    // 1025, speed 2 at 25 fps gives 2025.
    k.speed = speed * 1000 + fps;
    k.liveSourceID = liveSourceID;
    k.liveAudioSourceID = liveAudioSourceID;
    k.elements.reserve(elements.size());
    // Elements are keyed in order together with their ids, so adding, removing, swapping or
    // reordering them changes the key of the whole composition, while moving an element's frame
    // does not.
    for (const auto& e : elements) k.elements.push_back({e.id, e.mediaKey()});
    return k;
}

Json Cue::MediaKey::toJson() const {
    // ElementKey has no JSON form of its own, so its id and key are paired by hand. The list is
    // attached last and is present even when empty.
    Json els = Json::array();
    for (const auto& e : elements) els.push_back(json::ObjectWriter().put("id", e.id).put("key", e.key).take());
    Json o = json::ObjectWriter()
        .putEnum("kind", kCueKindTexts, kind)
        .putIf("filePath", filePath)
        .put("inPoint", inPoint)
        .put("outPoint", outPoint)
        .putEnum("endAction", kEndActionTexts, endAction)
        .put("speed", speed)
        .putIf("liveSourceID", liveSourceID)
        .putIf("liveAudioSourceID", liveAudioSourceID)
        .take();
    o["elements"] = std::move(els);
    return o;
}

// An out point overrides the events. Otherwise the latest end wins: a go at 5 seconds to a 12
// second video ends at 17, and a further event at 20 makes the length 20. The events need not be
// sorted.
double Cue::timelineLength(const std::vector<Cue>& cues) const {
    if (outPoint > 0) return outPoint;
    double length = 0;
    for (const auto& ev : timeline) {
        double end = ev.time;
        if (ev.action == TimelineAction::go) {
            auto it = std::find_if(cues.begin(), cues.end(), [&](const Cue& c) { return c.id == ev.cueID; });
            // A target that is unknown, is a timeline itself, repeats, or has no known length adds
            // nothing beyond the time of its event.
            if (it != cues.end() && it->kind != CueKind::timeline && !repeats(it->endAction)) {
                if (auto d = it->playDuration()) end = ev.time + *d;
            }
        }
        length = std::max(length, end);
    }
    return length;
}

}  // namespace zevor

using namespace zevor::hashmix;

// Found by argument-dependent lookup from the list and optional helpers.
namespace zevor {
static void add(size_t& seed, const zevor::NormRect& r) { combine(seed, std::hash<zevor::NormRect>{}(r)); }
static void add(size_t& seed, const zevor::TextStyle& v) { combine(seed, std::hash<zevor::TextStyle>{}(v)); }
static void add(size_t& seed, const zevor::GeneratorSpec& v) {
    combine(seed, std::hash<zevor::GeneratorSpec>{}(v));
}
static void add(size_t& seed, const zevor::TimelineEvent& v) {
    combine(seed, std::hash<zevor::TimelineEvent>{}(v));
}
static void add(size_t& seed, const zevor::Modulation& v) { combine(seed, std::hash<zevor::Modulation>{}(v)); }
static void add(size_t& seed, const zevor::VideoEffect& v) { combine(seed, std::hash<zevor::VideoEffect>{}(v)); }
// Boards that differ only in colours or in which prize lies in which box hash alike, as only the
// number of boxes is mixed in; equality still tells them apart.
static void add(size_t& seed, const zevor::BoardSpec& v) {
    // The board is large and rarely differs alone; its title, prizes and
    // game progress are enough to spread the values.
    hashmix::add(seed, v.title);
    hashmix::combine(seed, v.prizes.size());
    // The hashmix prefix is needed: inside this namespace the overloads above hide the general add
    // from plain lookup.
    for (const auto& p : v.prizes) hashmix::add(seed, p.id);
    hashmix::combine(seed, v.history.size());
    hashmix::combine(seed, v.boxes.size());
    hashmix::add(seed, v.offerState);
}
// Closes the recursion: hashing a cue hashes its list of elements, which comes back here for each
// nested cue.
static void add(size_t& seed, const zevor::Cue& v) { combine(seed, std::hash<zevor::Cue>{}(v)); }
}  // namespace zevor

size_t std::hash<zevor::Cue::MediaKey>::operator()(const zevor::Cue::MediaKey& k) const noexcept {
    size_t s = 0;
    add(s, k.kind);
    add(s, k.filePath);
    add(s, k.inPoint);
    add(s, k.outPoint);
    add(s, k.endAction);
    add(s, k.speed);
    add(s, k.liveSourceID);
    add(s, k.liveAudioSourceID);
    // Mixing in the count first marks where a nested list begins and ends, so differently grouped
    // elements feed different sequences. Each nested key is hashed by this same operator.
    combine(s, k.elements.size());
    for (const auto& e : k.elements) {
        add(s, e.id);
        combine(s, (*this)(e.key));
    }
    return s;
}

// Covers every field of the cue, nested cues included, so an edit can change the hash. A cue used
// as a key in a hashed container must therefore not be modified while it is in there.
size_t std::hash<zevor::Cue>::operator()(const zevor::Cue& c) const noexcept {
    size_t s = 0;
    add(s, c.id);
    add(s, c.number);
    add(s, c.name);
    add(s, c.kind);
    add(s, c.filePath);
    add(s, c.layer);
    add(s, c.gridColumn);
    add(s, c.transition);
    add(s, c.transitionDuration);
    add(s, c.layerOnTop);
    add(s, c.preWait);
    add(s, c.continueMode);
    add(s, c.followCueID);
    add(s, c.fit);
    add(s, c.volume);
    add(s, c.muted);
    add(s, c.inPoint);
    add(s, c.outPoint);
    add(s, c.endAction);
    add(s, c.endFadeDuration);
    add(s, c.mediaDuration);
    add(s, c.audioDeviceUID);
    add(s, c.frame);
    add(s, c.crop);
    add(s, c.liveSourceID);
    add(s, c.liveAudioSourceID);
    add(s, c.audioAlwaysOn);
    add(s, c.text);
    add(s, c.generator);
    add(s, c.board);
    add(s, c.page);
    add(s, c.pageAdvance);
    add(s, c.speed);
    add(s, c.fps);
    add(s, c.timeline);
    add(s, c.timecodeStart);
    add(s, c.modulations);
    add(s, c.effects);
    add(s, c.elements);
    add(s, c.surfaceID);
    add(s, c.screenIDs);
    add(s, c.notes);
    return s;
}
