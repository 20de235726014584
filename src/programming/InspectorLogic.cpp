/*
 * Works out what the inspector shows for a cue, using only the cue's own data and a few flags, and
 * carries its edits back to the show. The section list, titles and summaries are plain functions
 * that keep no state, so they can be asked again after a change. CueEditor is the part that
 * touches the show: it keeps an id instead of a cue, looks the cue up on each call and writes back
 * only a copy that came out different. Times typed by the user are meant to pass through seconds()
 * before they are stored.
 */
#include "programming/InspectorLogic.h"

#include "control/ShowController.h"

#include <QFileInfo>

#include <cmath>

namespace zevor {

namespace Inspector {

namespace {

bool usesFileKind(CueKind k) { return k == CueKind::video || k == CueKind::image; }

}  // namespace

// The cue matters for one title only: a transition reads "Fade a nero" on a blackout cue and
// "Transizione d'ingresso" on other kinds.
QString title(Section s, const Cue& cue) {
    switch (s) {
    case Section::cue: return QStringLiteral("Cue");
    case Section::screens: return QStringLiteral("Schermi");
    case Section::liveInput: return QStringLiteral("Ingresso live");
    case Section::textStyle: return QStringLiteral("Testo");
    case Section::board: return QStringLiteral("Tabellone premi");
    case Section::sequence: return QStringLiteral("Sequenza di immagini");
    case Section::generator: return QStringLiteral("Generatore");
    case Section::composition: return QStringLiteral("Composizione");
    case Section::media: return QStringLiteral("Media");
    case Section::document: return QStringLiteral("PDF / presentazione");
    case Section::effects: return QStringLiteral("Effetti");
    case Section::modulation: return QStringLiteral("Modulazione");
    case Section::timeline: return QStringLiteral("Timeline");
    case Section::transition:
        return cue.kind == CueKind::blackout ? QStringLiteral("Fade a nero") : QStringLiteral("Transizione d'ingresso");
    case Section::advancedRow: return QStringLiteral("Avanzate");
    case Section::identity: return QStringLiteral("Identità");
    case Section::image: return QStringLiteral("Immagine");
    case Section::timing: return QStringLiteral("Tempi");
    case Section::audio: return QStringLiteral("Audio");
    case Section::series: return QStringLiteral("Sequenza");
    case Section::notes: return QStringLiteral("Note");
    }
    return {};
}

// The order of the push_back calls is the order on screen. An image cue that is not a document, on
// a stage with screens and with the advanced part closed, gives cue, screens, media, effects,
// modulation, transition, advancedRow.
std::vector<Section> sections(const Cue& cue, bool hasScreens, bool showAdvanced) {
    const CueKind k = cue.kind;
    const bool blackOrTimeline = k == CueKind::blackout || k == CueKind::timeline;
    std::vector<Section> out{Section::cue};
    if (!blackOrTimeline && hasScreens) out.push_back(Section::screens);
    if (k == CueKind::live) out.push_back(Section::liveInput);
    if (k == CueKind::text) out.push_back(Section::textStyle);
    if (k == CueKind::board) out.push_back(Section::board);
    if (k == CueKind::sequence) out.push_back(Section::sequence);
    if (k == CueKind::generator) out.push_back(Section::generator);
    if (k == CueKind::composition) out.push_back(Section::composition);
    if (usesFileKind(k)) out.push_back(Section::media);
    // A document cue gets this section only once it has a file.
    if (cue.isDocument() && cue.filePath) out.push_back(Section::document);
    if (!blackOrTimeline) {
        out.push_back(Section::effects);
        out.push_back(Section::modulation);
    }
    // One of the two is present for any kind: a timeline cue has its events where other cues have
    // a transition.
    out.push_back(k == CueKind::timeline ? Section::timeline : Section::transition);
    out.push_back(Section::advancedRow);
    if (showAdvanced) {
        out.push_back(Section::identity);
        if (k != CueKind::blackout) out.push_back(Section::image);
        if (k == CueKind::video || k == CueKind::image || k == CueKind::text || k == CueKind::generator)
            out.push_back(Section::timing);
        // A live cue has audio settings only after an audio source was chosen for it; a video cue
        // has them regardless.
        if (k == CueKind::video || (k == CueKind::live && cue.liveAudioSourceID)) out.push_back(Section::audio);
        out.push_back(Section::series);
        out.push_back(Section::notes);
    }
    return out;
}

// The tolerance absorbs rounding left by arithmetic on the rectangle: x = 0.00005 still counts as
// full, x = 0.001 does not. A NaN side fails its comparison, so it counts as custom.
bool isFullArea(const NormRect& r) {
    return std::abs(r.x) < 0.0001 && std::abs(r.y) < 0.0001 && std::abs(r.width - 1) < 0.0001 &&
           std::abs(r.height - 1) < 0.0001;
}

QString layoutSummary(const Cue& cue) {
    QStringList parts;
    if (!isFullArea(cue.frame)) parts << QStringLiteral("posizione personalizzata");
    if (!isFullArea(cue.crop)) parts << QStringLiteral("ritaglio della sorgente");
    return parts.join(QStringLiteral(" · "));
}

QStringList advancedChanges(const Cue& cue) {
    const CueKind k = cue.kind;
    QStringList out;
    if (cue.surfaceID) out << QStringLiteral("superficie");
    if (cue.fit != FitMode::fit && k != CueKind::text && k != CueKind::composition && k != CueKind::blackout)
        out << QStringLiteral("adattamento");
    if (k == CueKind::video && cue.inPoint > 0) out << QStringLiteral("punto In");
    // One field with two meanings: the Out point of a video, the duration for other kinds. Zero
    // means not set.
    if (cue.outPoint > 0) out << (k == CueKind::video ? QStringLiteral("punto Out") : QStringLiteral("durata"));
    if (cue.audioDeviceUID) out << QStringLiteral("uscita audio");
    // The plain value depends on the kind: true for text, false for the others. A text cue with
    // layerOnTop false is therefore listed as "non sovrapposto", and an image with it true as
    // "sovrapposto".
    if (k != CueKind::blackout && cue.layerOnTop != (k == CueKind::text))
        out << (cue.layerOnTop ? QStringLiteral("sovrapposto") : QStringLiteral("non sovrapposto"));
    if (cue.preWait > 0) out << QStringLiteral("pre-wait");
    if (cue.continueMode != ContinueMode::none) out << QStringLiteral("continua");
    if (!cue.notes.isEmpty()) out << QStringLiteral("note");
    return out;
}

QString summary(Section s, const Cue& cue) {
    switch (s) {
    case Section::cue: {
        QString t = cue.displayName() + QStringLiteral(" · ") + label(cue.layer);
        const QString layout = layoutSummary(cue);
        if (!layout.isEmpty()) t += QStringLiteral(" · ") + layout;
        return t;
    }
    case Section::composition: return QString::number(cue.elements.size()) + QStringLiteral(" elementi");
    case Section::effects: return QString::number(cue.effects.size()) + QStringLiteral(" effetti");
    case Section::timeline: return QString::number(cue.timeline.size()) + QStringLiteral(" eventi");
    case Section::transition:
        return cue.kind == CueKind::blackout ? formatTime(cue.transitionDuration) : cue.transitionText();
    case Section::advancedRow: return advancedChanges(cue).join(QStringLiteral(" · "));
    case Section::identity: return cue.number + QStringLiteral(" · ") + label(cue.kind);
    case Section::series: return label(cue.continueMode);
    case Section::media:
        return cue.filePath ? QFileInfo(*cue.filePath).fileName() : QStringLiteral("nessun file");
    default: return {};
    }
}

std::optional<double> seconds(double value) {
    if (!std::isfinite(value) || value < 0) return std::nullopt;
    return std::min(value, ShowController::kLongestTime);
}

}  // namespace Inspector

std::optional<Cue> CueEditor::cue() const { return c_.findCue(id_); }

// The change runs on a private copy, which is then compared with the current cue, so a callback
// may set fields freely even to the values they already have. False means either that the cue is
// gone or that nothing differed, and in both cases the controller is not asked to update.
bool CueEditor::edit(const std::function<void(Cue&)>& change) {
    auto now = c_.findCue(id_);
    if (!now) return false;
    Cue next = *now;
    change(next);
    if (next == *now) return false;
    // The whole cue is replaced by the edited copy, so the change itself is not run a second time.
    c_.updateAnywhere(id_, [&](Cue& q) { q = next; });
    return true;
}

}  // namespace zevor
