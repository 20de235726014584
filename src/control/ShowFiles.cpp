// Show files: the snapshot, opening and applying a file, a show received from
// a principal machine, saving, a new show and the questions before dropping it.

#include "control/ShowController.h"
#include "control/Texts.h"

#include "model/CueVocabulary.h"
#include "platform/RegularFile.h"
#include "platform/SystemErrors.h"

#include <QDir>
#include <QFileInfo>

namespace zevor {

namespace {

QString baseName(const QString& path) { return QFileInfo(path).completeBaseName(); }

// One step for a cue and, inside compositions, each element at any depth.
// Without a relink nothing is looked up on the disk.
Cue relinked(Cue cue, const ShowController::Relink& relink, bool regularOnly) {
    if (!relink) return cue;
    if (usesFile(cue.kind) && cue.filePath && !cue.filePath->isEmpty() &&
        (cue.isMissingMedia() || (regularOnly && !isRegularFile(*cue.filePath)))) {
        if (auto path = relink(QFileInfo(*cue.filePath).fileName())) cue.filePath = *path;
    }
    for (auto& e : cue.elements) e = relinked(std::move(e), relink, regularOnly);
    return cue;
}

// Why a cue's media cannot play, as the loader will find at GO: the file (or
// folder) is not there, or what is there is not a regular file (a folder, a
// FIFO, a device). Elements of a composition count for their composition.
enum class MediaState { usable, missing, notRegular };

MediaState mediaState(const Cue& cue) {
    switch (cue.kind) {
    case CueKind::video:
    case CueKind::image:
        switch (fileKind(cue.filePath.value_or(QString()))) {
        case FileKind::regular: return MediaState::usable;
        case FileKind::missing: return MediaState::missing;
        case FileKind::other: return MediaState::notRegular;
        }
        return MediaState::missing;
    case CueKind::composition: {
        if (cue.elements.empty()) return MediaState::missing;
        MediaState worst = MediaState::usable;
        for (const auto& e : cue.elements) {
            const MediaState m = mediaState(e);
            if (m == MediaState::missing) return m;
            if (m == MediaState::notRegular) worst = m;
        }
        return worst;
    }
    default: return cue.isMissingMedia() ? MediaState::missing : MediaState::usable;
    }
}

// What opening reads and works out away from the main thread.
struct OpenedShow {
    ShowFile file;
    std::optional<QString> error;
    qsizetype missing = 0;
    qsizetype notRegular = 0;
};

OutputMapping defaultMapping() { return OutputMapping{}; }

}  // namespace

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
    if (video < 1) f.masterVideo = video;  // NaN compares false: left out
    if (!cueMappings_.empty()) f.midiMappings = cueMappings_;
    f.outputs = engine_->outputs();
    f.layout = engine_->layout();
    if (!monitors_.empty()) f.monitors = monitors_;
    if (!(schedule_ == ShowSchedule())) f.schedule = schedule_;
    if (gridPlay_) f.gridPlay = true;
    if (!gridEmptyStops_) f.gridEmptyStops = false;
    if (!(projection_ == ProjectionStudy())) f.projection = projection_;
    return f;
}

void ShowController::apply(const ShowFile& file) {
    setCues(file.cues);
    setCueMappings(file.midiMappings.value_or(std::map<QString, MIDITrigger>{}));

    const OutputConfig current = engine_->outputs().empty() ? OutputConfig{} : engine_->outputs().front();
    if (file.outputs && !file.outputs->empty()) {
        std::vector<OutputConfig> outs = *file.outputs;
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
    engine_->setMasterVideo(std::clamp(file.masterVideo.value_or(1.0), 0.0, 1.0));
    setSchedule(file.schedule.value_or(ShowSchedule{}));
    setGridPlay(file.gridPlay.value_or(false));
    setGridEmptyStops(file.gridEmptyStops.value_or(true));
    setProjection(file.projection.value_or(ProjectionStudy{}));
    setShowName(file.name);
}

void ShowController::open(const QString& path, std::function<void(bool opened)> done) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const uint64_t generation = ++openGeneration_;
    auto opened = std::make_shared<OpenedShow>();
    services_.showFiles->run(
        [absolute, opened] {
            try {
                // Only a regular file, checked on the open descriptor.
                opened->file = ShowFile::read(absolute);
            } catch (const DecodeError& e) {
                opened->error = e.description();
                return;
            } catch (const std::exception& e) {
                opened->error = QString::fromUtf8(e.what());
                return;
            }
            // Missing media are looked for in the show's folder, and counted,
            // here: every check touches the disk.
            const QString folder = QFileInfo(absolute).absolutePath();
            const Relink relink = [folder](const QString& name) -> std::optional<QString> {
                if (name.isEmpty()) return std::nullopt;
                const QString candidate = QDir(folder).filePath(name);
                if (QFileInfo::exists(candidate)) return candidate;
                return std::nullopt;
            };
            for (auto& cue : opened->file.cues) {
                cue = relinked(std::move(cue), relink, false);
                switch (mediaState(cue)) {
                case MediaState::usable: break;
                case MediaState::missing: ++opened->missing; break;
                case MediaState::notRegular: ++opened->notRegular; break;
                }
            }
        },
        [this, self = QPointer<ShowController>(this), generation, absolute, opened, done = std::move(done)] {
            if (!self) return;
            // A later open has taken over.
            if (generation != openGeneration_) {
                if (done) done(false);
                return;
            }
            if (opened->error) {
                setMessage(controlTexts::openFailed(*opened->error));
                if (done) done(false);
                return;
            }
            stopAll();
            // The file first: once the window shows the show's name, Ctrl+S
            // writes this file instead of asking where to save.
            setFileURL(absolute);
            apply(opened->file);
            services_.settings->setValue(QLatin1String(settingKeys::lastShowPath), absolute);
            setSelection(cues_.empty() ? std::nullopt : std::optional<QUuid>(cues_.front().id));
            setIsDirty(false);
            services_.automation->showOpened();
            log_->log(controlTexts::logShow, controlTexts::opened(QFileInfo(absolute).fileName(), cues_.size()));
            QStringList problems;
            if (opened->missing > 0)
                problems << controlTexts::cuesWithMissingMedia(opened->missing);
            if (opened->notRegular > 0)
                problems << controlTexts::cuesWithIrregularMedia(opened->notRegular);
            if (!problems.isEmpty())
                setMessage(controlTexts::openWarning(problems));
            else
                setMessage(missingAudioWarning());
            if (done) done(true);
        });
}

void ShowController::openShow() {
    if (!confirmDiscard([this, self = QPointer<ShowController>(this)] {
            if (self) showOpenPanel();
        }))
        return;
    showOpenPanel();
}

void ShowController::showOpenPanel() {
    FilePanelRequest r;
    r.title = controlTexts::openPanelTitle;
    r.nameFilters = {controlTexts::showFilter};
    if (auto path = services_.filePanels->openFile(r)) open(*path);
}

void ShowController::applyFromPrincipal(const ShowFile& received, const std::optional<QUuid>& standby,
                                        const Relink& relink, bool first, const std::set<QUuid>& remote,
                                        const DisplayChoice& display) {
    // A received show takes over from an open still being read, and from an
    // earlier received show not yet applied; a first show among those it
    // replaces still stops the running show and sets the standby.
    const uint64_t generation = ++openGeneration_;
    principalFirstPending_ = principalFirstPending_ || first;
    // Paths from another machine: only regular files are handed on, so that
    // no received path makes anything here open a pipe or a device. Every
    // check touches the disk: they run on the show-file runner.
    const Relink checked = [relink](const QString& name) -> std::optional<QString> {
        if (!relink) return std::nullopt;
        auto path = relink(name);
        if (path && isRegularFile(*path)) return path;
        return std::nullopt;
    };
    auto cues = std::make_shared<std::vector<Cue>>(received.cues);
    auto file = std::make_shared<ShowFile>(received);
    file->cues.clear();
    services_.showFiles->run(
        [cues, checked] {
            for (auto& c : *cues) c = relinked(std::move(c), checked, true);
        },
        [this, self = QPointer<ShowController>(this), generation, file, cues, standby, remote, display] {
            if (!self || generation != openGeneration_) return;
            const bool firstShow = principalFirstPending_;
            principalFirstPending_ = false;
            file->cues = std::move(*cues);
            applyReceived(*file, standby, firstShow, remote, display);
        });
}

void ShowController::applyReceived(ShowFile& file, const std::optional<QUuid>& standby, bool first,
                                   const std::set<QUuid>& remote, const DisplayChoice& display) {
    MirrorScope depth(*this);
    if (first) stopAll();
    const std::vector<OutputConfig> ownOutputs = engine_->outputs();
    const std::optional<QString> ownDevice = engine_->audioDeviceUID();
    const std::vector<ControlMonitor> ownMonitors = monitors_;

    if (file.outputs) {
        for (size_t i = 0; i < file.outputs->size(); ++i) {
            auto& o = (*file.outputs)[i];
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
    apply(file);
    engine_->setAudioDeviceUID(ownDevice);
    setMonitors(ownMonitors);
    if (first || standby != selection_)
        setSelection(standby ? standby : (cues_.empty() ? std::nullopt : std::optional<QUuid>(cues_.front().id)));
    setFileURL(std::nullopt);
    setIsDirty(false);
}

bool ShowController::write(const QString& path, std::function<void(bool saved)> done) {
    const QString name = baseName(path);
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // The show as it stands now; encoding and writing happen on the runner.
    auto file = std::make_shared<const ShowFile>(currentShowFile(name));
    auto error = std::make_shared<std::optional<QString>>();
    auto outcome = std::make_shared<std::optional<bool>>();
    const uint64_t editsAtStart = edits_;
    services_.showFiles->run([path, file, error] { *error = file->write(path); },
                             [this, self = QPointer<ShowController>(this), name, absolute, error, outcome,
                              editsAtStart, done = std::move(done)] {
                                 if (!self) return;
                                 if (*error) {
                                     setMessage(controlTexts::saveFailed(systemErrorText(**error)));
                                     *outcome = false;
                                     if (done) done(false);
                                     return;
                                 }
                                 services_.settings->setValue(QLatin1String(settingKeys::lastShowPath), absolute);
                                 setFileURL(absolute);
                                 setShowName(name);
                                 // Edits made while the file was written are not in it.
                                 if (edits_ == editsAtStart) setIsDirty(false);
                                 log_->log(controlTexts::logShow, controlTexts::saved(QFileInfo(absolute).fileName()));
                                 *outcome = true;
                                 if (done) done(true);
                             });
    return outcome->value_or(true);
}

bool ShowController::saveAs(std::function<void(bool saved)> done) {
    FilePanelRequest r;
    r.title = controlTexts::savePanelTitle;
    r.suggestedName = (fileURL_ ? baseName(*fileURL_) : showName_) + QStringLiteral(".json");
    if (fileURL_) r.folder = QFileInfo(*fileURL_).absolutePath();
    r.nameFilters = {controlTexts::showFilter};
    const auto path = services_.filePanels->saveFile(r);
    if (!path) return false;
    return write(*path, std::move(done));
}

void ShowController::newShow() {
    if (!confirmDiscard([this, self = QPointer<ShowController>(this)] {
            if (self) resetToNewShow();
        }))
        return;
    resetToNewShow();
}

void ShowController::resetToNewShow() {
    stopAll();
    setCues({});
    setCueMappings({});
    OutputConfig first = engine_->outputs().empty() ? OutputConfig{} : engine_->outputs().front();
    first.name = controlTexts::firstOutputName;
    first.region = NormRect::full();
    first.mapping = defaultMapping();
    engine_->setOutputs({first});
    engine_->setLayout(ScreenLayout{});
    engine_->setTargetScreens({});
    if (outputVisible_) services_.windows->showOutputs();
    setSelection(std::nullopt);
    setFileURL(std::nullopt);
    setShowName(controlTexts::untitledShow);
    engine_->setMasterVideo(1.0);
    setSchedule(ShowSchedule{});
    setGridPlay(false);
    setGridEmptyStops(true);
    setProjection(ProjectionStudy{});
    engine_->resetLayerOpacities();
    engine_->setMasterVolume(1.0);
    setIsDirty(false);
}

bool ShowController::confirmDiscard(std::function<void()> proceed) {
    // An edited show is asked about even without cues: its stage, outputs and
    // mapping are work too.
    if (!isDirty_) return true;
    AlertRequest a;
    a.title = controlTexts::discardTitle;
    a.text = controlTexts::discardText;
    a.buttons = {controlTexts::save, controlTexts::cancel, controlTexts::dontSave};
    switch (services_.alerts->ask(a)) {
    case 0: {
        // Saved first; the show is dropped only once its file is written.
        struct Wait {
            bool asked = false;  // confirmDiscard has returned
            std::optional<bool> saved;
            std::function<void()> proceed;
        };
        auto wait = std::make_shared<Wait>();
        wait->proceed = std::move(proceed);
        auto finished = [wait](bool saved) {
            wait->saved = saved;
            if (wait->asked && saved && wait->proceed) wait->proceed();
        };
        if (fileURL_) write(*fileURL_, finished);
        else saveAs(finished);  // cancelled: `finished` never runs
        wait->asked = true;
        // Written at once (or failed): the answer is known now.
        if (wait->saved) return *wait->saved;
        return false;
    }
    case 2: return true;
    default: return false;
    }
}

bool ShowController::confirmQuitWhileLive() {
    if (workMode_ != WorkMode::live) return true;
    AlertRequest a;
    a.title = controlTexts::quitLiveTitle;
    a.text = controlTexts::quitLiveText;
    a.buttons = {controlTexts::cancel, controlTexts::quit};
    return services_.alerts->ask(a) == 1;
}

}  // namespace zevor
