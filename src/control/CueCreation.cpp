// New cues: the defaults of each kind, where they go in the list, the kind of
// a media file, image sequences, presentations and renumbering.

#include "control/ShowController.h"
#include "control/Texts.h"

#include "model/MediaTypes.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace zevor {

namespace {

// Used when nobody wired the media layer: the image files of a folder by
// name with numbers in numeric order; no durations; no library.
class PlainMediaTools final : public MediaToolsService {
public:
    // A missing folder and one without images both give an empty list, which kind() and
    // sequenceDuration() take as no sequence.
    QStringList frames(const QString& folder) const override {
        QDir dir(folder);
        if (!dir.exists()) return {};
        static const QStringList filters = zevor::mediaTypes::globs(zevor::mediaTypes::sequenceFrames());
        QStringList names = dir.entryList(filters, QDir::Files | QDir::NoDotAndDotDot);
        QCollator collator;
        // Puts frame2 before frame10; a plain text order would play them the other way round.
        collator.setNumericMode(true);
        std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
        QStringList out;
        for (const auto& n : names) out << dir.filePath(n);
        return out;
    }
    // The callback is dropped and never called, so nothing may wait for a duration here.
    void probeDuration(const QString&, std::function<void(std::optional<double>)>) override {}
    bool inLibrary(const QString&) const override { return false; }
};

class NoPresentations final : public PresentationService {
public:
    std::optional<QString> existingPDF(const QString&) const override { return std::nullopt; }
    // Calls done before it returns, so a caller must have its state ready before asking for a
    // conversion.
    void convert(const QString&, std::function<void(std::optional<QString>, QString)> done) override {
        done(std::nullopt, controlTexts::conversionUnavailable);
    }
};

}  // namespace

MediaToolsService& ShowController::media() const {
    if (services_.media) return *services_.media;
    static PlainMediaTools plain;
    return plain;
}

PresentationService& ShowController::presentations() const {
    if (services_.presentations) return *services_.presentations;
    static NoPresentations none;
    return none;
}

// ---- new cues -------------------------------------------------------------------------------

Cue ShowController::newCue(CueKind kind) const {
    // The cue is not in the list yet; that happens in insertCue(), once the caller has filled in
    // the rest.
    Cue c;
    c.id = QUuid::createUuid();
    c.number = nextCueNumber();
    c.kind = kind;
    c.layer = suggestedLayer(kind);
    return c;
}

size_t ShowController::insertionPoint() const {
    // With the cue at index 2 selected, the new one goes to index 3. No selection, or one that is
    // not found in the list, means the end.
    if (auto at = selection_ ? indexOfCue(*selection_) : std::nullopt) return *at + 1;
    return cues_.size();
}

void ShowController::insertCue(Cue cue, bool makeStandby) {
    // Taken now, because the cue is moved into the list before its id is needed for the selection.
    const QUuid id = cue.id;
    auto list = cues_;
    list.insert(list.begin() + std::ptrdiff_t(std::min(insertionPoint(), list.size())), std::move(cue));
    setCues(std::move(list));
    // Comes after setCues(), so the selection names a cue the list already holds.
    if (makeStandby) setSelection(id);
}

void ShowController::addTimeline() {
    Cue c = newCue(CueKind::timeline);
    c.transition = TransitionKind::cut;
    c.transitionDuration = 1;
    // Kept before the cue is moved away; the editor is pointed at it only once the cue is in the
    // list.
    const QUuid id = c.id;
    insertCue(std::move(c), true);
    setTimelineEditorCueID(id);
}

void ShowController::addLive(const QString& sourceID) {
    Cue c = newCue(CueKind::live);
    // Without the live input service the name says so, but the source id is still stored on the
    // cue.
    c.name = services_.liveInputs ? services_.liveInputs->name(sourceID) : controlTexts::liveNotConnected;
    c.liveSourceID = sourceID;
    c.fit = FitMode::fill;
    insertCue(std::move(c), true);
}

void ShowController::addBoard() {
    Cue c = newCue(CueKind::board);
    c.transitionDuration = 0.5;
    c.layerOnTop = true;
    c.frame = NormRect{0, 0.05, 1, 0.9};
    BoardSpec board;
    // Rounds down, so with an odd count the second colour gets the extra prize: 7 prizes give 3
    // and 4.
    const size_t half = board.prizes.size() / 2;
    for (size_t i = 0; i < board.prizes.size(); ++i)
        board.prizes[i].color = i < half ? QStringLiteral("#1D4ED8") : QStringLiteral("#C81E1E");
    c.board = std::move(board);
    const QUuid id = c.id;
    insertCue(std::move(c), true);
    setBoardConsoleCueID(id);
}

void ShowController::addGenerator(GeneratorStyle style) {
    Cue c = newCue(CueKind::generator);
    GeneratorSpec g;
    g.style = style;
    // Only the gradient starts from its own first colour; the other styles start from white. The
    // rest of the defaults are the same for each style.
    g.color1 = style == GeneratorStyle::gradient ? QStringLiteral("#1E3A8A") : QStringLiteral("#FFFFFF");
    g.color2 = QStringLiteral("#000000");
    g.divisions = 16;
    g.vertical = false;
    c.generator = g;
    insertCue(std::move(c), true);
}

void ShowController::addComposition() {
    Cue c = newCue(CueKind::composition);
    c.name = controlTexts::compositionName;
    const QUuid id = c.id;
    insertCue(std::move(c), true);
    // As with the timeline, the editor opens after the insertion, when the id can be found in the
    // list.
    setLayerEditorCueID(id);
}

void ShowController::addSequenceWithPanel() {
    FilePanelRequest request;
    request.title = controlTexts::sequencePanelTitle;
    // The folder panel of this system picks one folder at a time.
    const auto folder = services_.filePanels->openFolder(request);
    if (!folder) return;
    // Counts the frames at 25 per second, so 50 images last 2 s. A folder without frames gives no
    // duration, and no cue is added.
    const auto duration = sequenceDuration(*folder, 25);
    if (!duration) return;
    Cue c = newCue(CueKind::sequence);
    // Made absolute so that the cue does not depend on the working directory.
    c.filePath = QFileInfo(*folder).absoluteFilePath();
    c.endAction = EndAction::loop;
    // A huge folder must not give a cue longer than the longest time allowed.
    c.mediaDuration = std::min(*duration, kLongestTime);
    insertCue(std::move(c), true);
}

// ---- media files ----------------------------------------------------------------------------

std::optional<CueKind> ShowController::kind(const QString& path) const {
    const QFileInfo info(path);
    // A folder is a sequence only if the media service finds frames in it; folders never reach the
    // tests on the extension below.
    if (info.isDir()) return media().frames(path).isEmpty() ? std::nullopt : std::optional(CueKind::sequence);
    const QString ext = info.suffix().toLower();
    // Tested before the system's types, so a document becomes an image cue whatever the system
    // calls it.
    if (zevor::mediaTypes::documents().contains(ext)) return CueKind::image;
    // Presentations have no cue kind of their own; convertPresentations() turns them into PDFs
    // first.
    if (ext.isEmpty() || zevor::mediaTypes::presentations().contains(ext)) return std::nullopt;
    // By the name alone: the type the system knows for the extension.
    static QMimeDatabase db;
    // Only the name is looked at, so the file need not exist or be readable, and its content is
    // not checked.
    const QMimeType type = db.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    // The default type is what Qt returns for an extension it does not know.
    if (!type.isValid() || type.isDefault()) return std::nullopt;
    auto conforms = [&](QLatin1String prefix) {
        if (type.name().startsWith(prefix)) return true;
        // A type whose own name lacks the prefix still counts when one of its ancestors has it.
        const auto parents = type.allAncestors();
        return std::any_of(parents.begin(), parents.end(), [&](const QString& p) { return p.startsWith(prefix); });
    };
    // Sound files are played by video cues too.
    if (conforms(QLatin1String("video/")) || conforms(QLatin1String("audio/"))) return CueKind::video;
    if (conforms(QLatin1String("image/"))) return CueKind::image;
    return std::nullopt;
}

QStringList ShowController::mediaTypes() {
    static QMimeDatabase db;
    QStringList patterns;
    for (const auto& type : db.allMimeTypes()) {
        const QString n = type.name();
        if (n.startsWith(u"video/") || n.startsWith(u"audio/") || n.startsWith(u"image/")) patterns << type.globPatterns();
    }
    namespace types = zevor::mediaTypes;
    // Every kind's own list too, whatever the system's types know.
    patterns << types::globs(types::movies() + types::stills() + types::documents() + types::presentations());
    // Several types can share a pattern, and the lists added above repeat many of the system's.
    patterns.removeDuplicates();
    // One filter with all the patterns, so the list has a single entry.
    return {controlTexts::mediaFilter(patterns.join(QLatin1Char(' ')))};
}

std::optional<double> ShowController::sequenceDuration(const QString& folder, double fps) const {
    if (!QFileInfo(folder).isDir()) return std::nullopt;
    const auto n = media().frames(folder).size();
    if (n < 1) return std::nullopt;
    // A rate that is not a number must not make the length one.
    const double rate = std::isfinite(fps) ? std::max(1.0, fps) : 1.0;
    return double(n) / rate;
}

// Works through the list as a chain of posted steps and returns before the work is done. done gets
// the PDFs in the order of the list, with failed ones left out: if the second of three fails, it
// gets two paths. If the controller is destroyed first, done is not called.
void ShowController::convertPresentations(const QStringList& list, std::function<void(QStringList)> done) {
    struct Run {
        QStringList todo;
        QStringList pdfs;
        std::function<void(QStringList)> done;
    };
    auto run = std::make_shared<Run>(Run{list, {}, std::move(done)});
    // Becomes null when the controller is destroyed, so each step and each callback tests it
    // before touching a member.
    QPointer<ShowController> self(this);
    // The function holds a shared pointer to itself, which keeps it alive between steps. Every way
    // out must therefore clear *step, or the run is never freed.
    auto step = std::make_shared<std::function<void()>>();
    // One presentation after another, each resumed on the main thread.
    *step = [self, run, step] {
        if (!self) {
            *step = nullptr;
            return;
        }
        if (run->todo.isEmpty()) {
            // Removes only a progress message, so the error of a failed last file stays on view.
            if (self->message_ && self->message_->startsWith(controlTexts::convertingPrefix)) self->setMessage(std::nullopt);
            // Called even when nothing converted: the caller may hold other files.
            run->done(run->pdfs);
            *step = nullptr;  // ends the cycle between the step and itself
            // Clearing *step destroys the closure now running, so its captures must not be used
            // after that.
            return;
        }
        const QString presentation = run->todo.takeFirst();
        const QString name = QFileInfo(presentation).fileName();
        // With a PDF already there, no progress message is shown; convert() is asked all the same
        // and supplies the path.
        if (!self->presentations().existingPDF(presentation))
            self->setMessage(controlTexts::converting(name));
        self->presentations().convert(presentation, [self, run, step, name](std::optional<QString> pdf, QString error) {
            if (!self) {
                *step = nullptr;
                return;
            }
            if (pdf) {
                run->pdfs << *pdf;
                self->log_->log(controlTexts::logPresentations, controlTexts::converted(name));
            } else {
                // A failure is shown and logged but does not stop the chain; the next file still
                // gets its turn.
                self->setMessage(error);
                self->log_->log(controlTexts::logPresentations, controlTexts::conversionFailed(name, error));
            }
            // Posted rather than called directly, because a service may answer at once, as
            // NoPresentations does, and a long list would then nest one call per file.
            self->services_.scheduler->post([step] {
                if (*step) (*step)();
            });
        });
    };
    services_.scheduler->post([step] {
        if (*step) (*step)();
    });
}

// ---- list-wide edits ------------------------------------------------------------------------

void ShowController::renumberCues() {
    // One change for the whole list: one signal and one engine sync, not one per cue.
    setCues(list_.renumbered());
}

void ShowController::openGuide(GuideTopic topic) {
    // The topic is set first, so the guide is already on the right page when it appears.
    setGuideTopic(topic);
    setGuideVisible(true);
}

// Moves everything that points at one cue over to another: references inside the cue list, the
// schedule and the MIDI mappings. The cue named by from is not removed here.
void ShowController::redirectReferences(QUuid from, QUuid to) {
    if (from == to) return;
    setCues(list_.redirected(from, to));

    // Edited as a copy and stored through setSchedule() in one change, after the entries and the
    // opening and idle cues are all done.
    auto schedule = schedule_;
    for (auto& e : schedule.entries)
        if (e.cueID == from) e.cueID = to;
    if (schedule.openCueID == from) schedule.openCueID = to;
    if (schedule.idleCueID == from) schedule.idleCueID = to;
    setSchedule(schedule);

    // Mappings are keyed by the cue id's text, with or without braces.
    std::map<QString, MIDITrigger> mappings;
    for (const auto& [key, trigger] : cueMappings_) {
        // A key that is not a valid id parses as the null id. Without the second test, a null from
        // would match every such key and rewrite it.
        if (QUuid::fromString(key) == from && !from.isNull()) {
            // Written as the old key was: braces or not, upper or lower case.
            QString text = key.startsWith(QLatin1Char('{')) ? to.toString() : to.toString(QUuid::WithoutBraces);
            // QUuid writes lower case, so an upper-case key needs this to keep its form.
            if (key == key.toUpper()) text = text.toUpper();
            // Assignment overwrites while the emplace below does not, so if both cues had a
            // mapping under the same text, the redirected one wins whichever key comes first.
            mappings[text] = trigger;
        } else {
            mappings.emplace(key, trigger);
        }
    }
    setCueMappings(mappings);
}

}  // namespace zevor
