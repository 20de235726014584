// Show files: the snapshot, opening and applying a file, a show received from
// a principal machine, saving, a new show and the questions before dropping it.

#include "control/ShowController.h"

#include "model/CueVocabulary.h"
#include "platform/SystemErrors.h"

#include <QDir>
#include <QFileInfo>

namespace zevor {

namespace {

// Moves the running state of the show into a ShowFile and back again. currentShowFile gathers
// cues, outputs, layout and levels from the controller and the engine, and write stores the
// result. In the other direction apply pushes a file into both, and open and applyFromPrincipal
// wrap it with their own rules for finding media and for what this machine keeps. The calls that
// would replace or drop an edited show through the user interface, openShow and newShow, first go
// through confirmDiscard, which may itself save. The dirty flag is cleared last in each path,
// after the setters have run.
QString baseName(const QString& path) { return QFileInfo(path).completeBaseName(); }

bool isRegularFile(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

// One step for a cue and, inside compositions, each element at any depth.
Cue relinked(Cue cue, const ShowController::Relink& relink, bool regularOnly) {
    // With regularOnly set, a path that exists but is a folder or a device also counts as
    // unusable, so relink gets the chance to replace it.
    const bool unusable =
        cue.isMissingMedia() || (regularOnly && cue.filePath && !cue.filePath->isEmpty() && !isRegularFile(*cue.filePath));
    if (usesFile(cue.kind) && cue.filePath && !cue.filePath->isEmpty() && unusable && relink) {
        // Only the file name is passed on: a cue on /old/clips/intro.mp4 asks for intro.mp4. When
        // relink finds nothing the old path stays, so the cue still names the file it wants.
        if (auto path = relink(QFileInfo(*cue.filePath).fileName())) cue.filePath = *path;
    }
    // Runs for each cue whatever its own path, since a composition may need no relinking itself
    // while an element inside it does.
    for (auto& e : cue.elements) e = relinked(std::move(e), relink, regularOnly);
    return cue;
}

OutputMapping defaultMapping() { return OutputMapping{}; }

}  // namespace

// Values equal to their default are left out of the optional fields, and apply puts the same
// default back when a field is absent. The two must agree: changing a default in one alone would
// alter shows on reload. The name is the one passed in, else that of the open file, else the
// current show name.
ShowFile ShowController::currentShowFile(const std::optional<QString>& name) const {
    ShowFile f;
    if (name)
        f.name = *name;
    else if (fileURL_)
        f.name = baseName(*fileURL_);
    else
        f.name = showName_;
    f.cues = cues_;
    f.audioDeviceUID = engine_->audioDeviceUID();
    f.masterVolume = engine_->masterVolume();
    const double video = engine_->masterVideo();
    // A level of 0.8 is stored, while 1.0 is left out and comes back through value_or(1.0) in
    // apply.
    if (video < 1) f.masterVideo = video;  // NaN compares false: left out
    if (!cueMappings_.empty()) f.midiMappings = cueMappings_;
    f.outputs = engine_->outputs();
    f.layout = engine_->layout();
    if (!monitors_.empty()) f.monitors = monitors_;
    if (!(schedule_ == ShowSchedule())) f.schedule = schedule_;
    if (gridPlay_) f.gridPlay = true;
    // The default here is true, the opposite of gridPlay, so it is the false value that has to be
    // written.
    if (!gridEmptyStops_) f.gridEmptyStops = false;
    if (!(projection_ == ProjectionStudy())) f.projection = projection_;
    return f;
}

void ShowController::apply(const ShowFile& file, const Relink& relink) {
    std::vector<Cue> cues;
    cues.reserve(file.cues.size());
    for (const auto& c : file.cues) cues.push_back(relinked(c, relink, relinkRegularOnly_));
    setCues(std::move(cues));
    // An absent field becomes an empty map, so that the mappings of the previous show do not carry
    // over to the new cues.
    setCueMappings(file.midiMappings.value_or(std::map<QString, MIDITrigger>{}));

    // A copy, taken before setOutputs replaces the list: both branches below may need the display
    // the first output is using now.
    const OutputConfig current = engine_->outputs().empty() ? OutputConfig{} : engine_->outputs().front();
    if (file.outputs && !file.outputs->empty()) {
        std::vector<OutputConfig> outs = *file.outputs;
        // Each saved output is tied to a screen present now, by id first and then by name. Saved
        // as id 5 "Beamer", with the same name now at id 9, it gets id 9. With no match, a first
        // output that is not windowed takes over the current first output's display, and any other
        // becomes a window.
        for (size_t i = 0; i < outs.size(); ++i) {
            auto& o = outs[i];
            const auto byID = std::find_if(screens_.begin(), screens_.end(),
                                           [&](const ScreenInfo& s) { return o.displayID && s.id == *o.displayID; });
            if (byID != screens_.end()) continue;
            const auto byName = std::find_if(screens_.begin(), screens_.end(),
                                             [&](const ScreenInfo& s) { return o.displayName && s.name == *o.displayName; });
            if (byName != screens_.end()) {
                o.displayID = byName->id;
            } else if (i == 0 && !o.windowed) {
                o.displayID = current.displayID;
                o.displayName = current.displayName;
                o.windowed = current.windowed;
            } else {
                o.windowed = true;
            }
        }
        engine_->setOutputs(std::move(outs));
    } else {
        // Without a list of outputs the file yields a single one: the display in use now, with the
        // file's one mapping, or the default, over the full region.
        OutputConfig o = current;
        o.mapping = file.mapping.value_or(defaultMapping());
        o.region = NormRect::full();
        engine_->setOutputs({o});
    }
    engine_->setLayout(file.layout.value_or(ScreenLayout{}));
    engine_->setTargetScreens({});
    if (outputVisible_) services_.windows->showOutputs();
    if (file.monitors) setMonitors(*file.monitors);
    engine_->setAudioDeviceUID(file.audioDeviceUID);
    // Straight into the engine: loading a show is not an operator's fader move
    // and must not travel to linked machines as one.
    engine_->setMasterVolume(file.masterVolume.value_or(1.0));
    // Values from the file are forced into range: 1.4 becomes 1.0 and -0.2 becomes 0.
    engine_->setMasterVideo(std::clamp(file.masterVideo.value_or(1.0), 0.0, 1.0));
    setSchedule(file.schedule.value_or(ShowSchedule{}));
    setGridPlay(file.gridPlay.value_or(false));
    setGridEmptyStops(file.gridEmptyStops.value_or(true));
    setProjection(file.projection.value_or(ProjectionStudy{}));
    setShowName(file.name);
}

// The file is read completely before anything is stopped, so a failed read leaves the current show
// playing and only sets a message.
void ShowController::open(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    ShowFile file;
    try {
        // Only a regular file: a pipe or a device would hold the main thread.
        const QFileInfo info(absolute);
        if (!info.exists()) json::fail("", "il file non esiste");
        if (!info.isFile()) json::fail("", "non è un file normale");
        file = ShowFile::read(absolute);
    } catch (const DecodeError& e) {
        setMessage(QStringLiteral("Impossibile aprire lo show: ") + e.description());
        return;
    } catch (const std::exception& e) {
        setMessage(QStringLiteral("Impossibile aprire lo show: ") + QString::fromUtf8(e.what()));
        return;
    }
    stopAll();
    const QString folder = QFileInfo(absolute).absolutePath();
    // Missing media is looked for beside the show file: for /shows/gala.json a cue wanting
    // intro.mp4 gets /shows/intro.mp4 if that exists.
    apply(file, [folder](const QString& name) -> std::optional<QString> {
        // An empty name would resolve to the folder itself, which exists and would be taken for
        // the media.
        if (name.isEmpty()) return std::nullopt;
        const QString candidate = QDir(folder).filePath(name);
        if (QFileInfo::exists(candidate)) return candidate;
        return std::nullopt;
    });
    setFileURL(absolute);
    services_.settings->setValue(QLatin1String(settingKeys::lastShowPath), absolute);
    // Must follow apply, since the first cue is read from the list just loaded.
    setSelection(cues_.empty() ? std::nullopt : std::optional<QUuid>(cues_.front().id));
    setIsDirty(false);
    services_.automation->showOpened();
    log_->log(QStringLiteral("Show"), QStringLiteral("Aperto: ") + QFileInfo(absolute).fileName() + QStringLiteral(" · ") +
                                          QString::number(cues_.size()) + QStringLiteral(" cue"));
    const auto missing = std::count_if(cues_.begin(), cues_.end(), [](const Cue& c) { return c.isMissingMedia(); });
    // Missing media takes precedence; the audio warning is asked for only when no cue is counted.
    if (missing > 0)
        setMessage(QStringLiteral("Attenzione: ") + QString::number(missing) + QStringLiteral(" cue con media mancante."));
    else
        setMessage(missingAudioWarning());
}

void ShowController::openShow() {
    if (!confirmDiscard()) return;
    FilePanelRequest r;
    r.title = QStringLiteral("Apri uno show di KIVO Zevor");
    r.nameFilters = {QStringLiteral("Show (*.json)")};
    if (auto path = services_.filePanels->openFile(r)) open(*path);
}

// Takes over the principal's show but keeps this machine's displays where it has them, its audio
// device and its monitors. Playback is stopped only on the first call, so later updates do not
// interrupt it.
void ShowController::applyFromPrincipal(const ShowFile& received, const std::optional<QUuid>& standby,
                                        const Relink& relink, bool first, const std::set<QUuid>& remote,
                                        const DisplayChoice& display) {
    // Lives until the function returns, so every step below runs inside the scope.
    MirrorScope depth(*this);
    if (first) stopAll();
    // These must be read before apply, which overwrites them with the principal's values.
    const std::vector<OutputConfig> ownOutputs = engine_->outputs();
    const std::optional<QString> ownDevice = engine_->audioDeviceUID();
    const std::vector<ControlMonitor> ownMonitors = monitors_;

    ShowFile file = received;
    if (file.outputs) {
        for (size_t i = 0; i < file.outputs->size(); ++i) {
            auto& o = (*file.outputs)[i];
            // The display choice wins, then this machine's output at the same index. With two own
            // outputs and three received, the third keeps the received display and is matched
            // against the screens in apply.
            if (auto choice = display ? display(i, o) : std::nullopt) {
                o.displayID = std::get<0>(*choice);
                o.displayName = std::get<1>(*choice);
                o.windowed = std::get<2>(*choice);
            } else if (i < ownOutputs.size()) {
                o.displayID = ownOutputs[i].displayID;
                o.displayName = ownOutputs[i].displayName;
                o.windowed = ownOutputs[i].windowed;
            }
        }
    }
    setRemoteOutputIDs(remote);
    // Paths from another machine: only regular files are handed on, so that
    // no received path makes anything here open a pipe or a device.
    const Relink checked = [relink](const QString& name) -> std::optional<QString> {
        if (!relink) return std::nullopt;
        auto path = relink(name);
        if (path && isRegularFile(*path)) return path;
        return std::nullopt;
    };
    relinkRegularOnly_ = true;
    apply(file, checked);
    relinkRegularOnly_ = false;
    engine_->setAudioDeviceUID(ownDevice);
    setMonitors(ownMonitors);
    // On later calls the selection is touched only if the standby cue differs from it. Without a
    // standby the first cue is selected, or none if the list is empty.
    if (first || standby != selection_)
        setSelection(standby ? standby : (cues_.empty() ? std::nullopt : std::optional<QUuid>(cues_.front().id)));
    // The received show has no file here, so saving it from confirmDiscard goes through saveAs.
    setFileURL(std::nullopt);
    setIsDirty(false);
}

// The show takes its name from the file: /shows/gala.v2.json becomes "gala.v2". On failure the
// path, name and dirty flag stay as they were, and false tells confirmDiscard not to go on.
bool ShowController::write(const QString& path) {
    const QString name = baseName(path);
    const ShowFile file = currentShowFile(name);
    if (auto error = file.write(path)) {
        setMessage(QStringLiteral("Salvataggio non riuscito: ") + systemErrorText(*error));
        return false;
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();
    services_.settings->setValue(QLatin1String(settingKeys::lastShowPath), absolute);
    setFileURL(absolute);
    setShowName(name);
    setIsDirty(false);
    log_->log(QStringLiteral("Show"), QStringLiteral("Salvato: ") + QFileInfo(path).fileName());
    return true;
}

bool ShowController::saveAs() {
    FilePanelRequest r;
    r.title = QStringLiteral("Salva lo show");
    r.suggestedName = (fileURL_ ? baseName(*fileURL_) : showName_) + QStringLiteral(".json");
    if (fileURL_) r.folder = QFileInfo(*fileURL_).absolutePath();
    r.nameFilters = {QStringLiteral("Show (*.json)")};
    const auto path = services_.filePanels->saveFile(r);
    // A cancelled panel counts as not saved, which also stops an open or a new show that was
    // waiting on confirmDiscard.
    if (!path) return false;
    return write(*path);
}

void ShowController::newShow() {
    if (!confirmDiscard()) return;
    stopAll();
    setCues({});
    setCueMappings({});
    // The first output keeps its display and window state, so the picture stays on the same
    // screen; only name, region and mapping are reset. Further outputs are dropped.
    OutputConfig first = engine_->outputs().empty() ? OutputConfig{} : engine_->outputs().front();
    first.name = QStringLiteral("Uscita 1");
    first.region = NormRect::full();
    first.mapping = defaultMapping();
    engine_->setOutputs({first});
    engine_->setLayout(ScreenLayout{});
    engine_->setTargetScreens({});
    if (outputVisible_) services_.windows->showOutputs();
    setSelection(std::nullopt);
    setFileURL(std::nullopt);
    setShowName(QStringLiteral("Senza titolo"));
    engine_->setMasterVideo(1.0);
    setSchedule(ShowSchedule{});
    setGridPlay(false);
    setGridEmptyStops(true);
    setProjection(ProjectionStudy{});
    engine_->resetLayerOpacities();
    engine_->setMasterVolume(1.0);
    setIsDirty(false);
}

// True means the caller may replace the show. Choosing to save gives true only if the save
// succeeds, so a write error or a cancelled panel keeps the edited show.
bool ShowController::confirmDiscard() {
    // An edited show is asked about even without cues: its stage, outputs and
    // mapping are work too.
    if (!isDirty_) return true;
    AlertRequest a;
    a.title = QStringLiteral("Salvare le modifiche allo show?");
    a.text = QStringLiteral("Se non salvi, le modifiche andranno perse.");
    a.buttons = {QStringLiteral("Salva"), QStringLiteral("Annulla"), QStringLiteral("Non salvare")};
    // The answer is the index in the button list, so the cases must follow its order. Anything
    // other than 0 or 2 counts as cancel.
    switch (services_.alerts->ask(a)) {
    case 0: return fileURL_ ? write(*fileURL_) : saveAs();
    case 2: return true;
    default: return false;
    }
}

bool ShowController::confirmQuitWhileLive() {
    if (workMode_ != WorkMode::live) return true;
    AlertRequest a;
    a.title = QStringLiteral("Uscire da KIVO Zevor durante lo show?");
    a.text = QStringLiteral("Sei in modalità In scena: le uscite verso i proiettori si spegneranno.");
    a.buttons = {QStringLiteral("Annulla"), QStringLiteral("Esci")};
    // Only index 1, the quit button, allows quitting; any other answer keeps the show running.
    return services_.alerts->ask(a) == 1;
}

}  // namespace zevor
