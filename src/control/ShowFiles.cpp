// Show files: the snapshot, opening and applying a file, a show received from
// a principal machine, saving, a new show and the questions before dropping it.

#include "control/ShowFiles.h"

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

ShowFiles::ShowFiles(ShowController& controller) : c_(controller) {}

ShowFile ShowFiles::currentShowFile(const std::optional<QString>& name) const {
    ShowFile f;
    if (name)
        f.name = *name;
    else if (c_.fileURL_)
        f.name = baseName(*c_.fileURL_);
    else
        f.name = c_.showName_;
    f.cues = c_.cues_;
    f.audioDeviceUID = c_.engine_->audioDeviceUID();
    f.masterVolume = c_.engine_->masterVolume();
    const double video = c_.engine_->masterVideo();
    if (video < 1) f.masterVideo = video;  // NaN compares false: left out
    if (!c_.cueMappings_.empty()) f.midiMappings = c_.cueMappings_;
    f.outputs = c_.engine_->outputs();
    f.layout = c_.engine_->layout();
    if (!c_.monitors_.empty()) f.monitors = c_.monitors_;
    if (!(c_.schedule_ == ShowSchedule())) f.schedule = c_.schedule_;
    if (c_.gridPlay_) f.gridPlay = true;
    if (!c_.gridEmptyStops_) f.gridEmptyStops = false;
    if (!(c_.projection_ == ProjectionStudy())) f.projection = c_.projection_;
    return f;
}

void ShowFiles::apply(ShowFile& file) {
    // Moved, not copied: the file's list is not used again.
    c_.setCues(std::move(file.cues));
    c_.setCueMappings(file.midiMappings.value_or(std::map<QString, MIDITrigger>{}));

    const OutputConfig current = c_.engine_->outputs().empty() ? OutputConfig{} : c_.engine_->outputs().front();
    if (file.outputs && !file.outputs->empty()) {
        std::vector<OutputConfig> outs = *file.outputs;
        for (size_t i = 0; i < outs.size(); ++i) {
            auto& o = outs[i];
            const auto byID = std::find_if(c_.screens_.begin(), c_.screens_.end(),
                                           [&](const ScreenInfo& s) { return o.displayID && s.id == *o.displayID; });
            if (byID != c_.screens_.end()) continue;
            const auto byName = std::find_if(c_.screens_.begin(), c_.screens_.end(),
                                             [&](const ScreenInfo& s) { return o.displayName && s.name == *o.displayName; });
            if (byName != c_.screens_.end()) {
                o.displayID = byName->id;
            } else if (i == 0 && !o.windowed) {
                o.displayID = current.displayID;
                o.displayName = current.displayName;
                o.windowed = current.windowed;
            } else {
                o.windowed = true;
            }
        }
        c_.engine_->setOutputs(std::move(outs));
    } else {
        OutputConfig o = current;
        o.mapping = file.mapping.value_or(defaultMapping());
        o.region = NormRect::full();
        c_.engine_->setOutputs({o});
    }
    c_.engine_->setLayout(file.layout.value_or(ScreenLayout{}));
    c_.engine_->setTargetScreens({});
    if (c_.outputVisible_) c_.services_.windows->showOutputs();
    if (file.monitors) c_.setMonitors(*file.monitors);
    c_.engine_->setAudioDeviceUID(file.audioDeviceUID);
    // Straight into the engine: loading a show is not an operator's fader move
    // and must not travel to linked machines as one.
    c_.engine_->setMasterVolume(file.masterVolume.value_or(1.0));
    c_.engine_->setMasterVideo(std::clamp(file.masterVideo.value_or(1.0), 0.0, 1.0));
    c_.setSchedule(file.schedule.value_or(ShowSchedule{}));
    c_.setGridPlay(file.gridPlay.value_or(false));
    c_.setGridEmptyStops(file.gridEmptyStops.value_or(true));
    c_.setProjection(file.projection.value_or(ProjectionStudy{}));
    c_.setShowName(file.name);
}

void ShowFiles::open(const QString& path, std::function<void(bool opened)> done) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const uint64_t generation = ++openGeneration_;
    opening_ = true;
    auto opened = std::make_shared<OpenedShow>();
    c_.services_.showFiles->run(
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
        [this, self = QPointer<ShowController>(&c_), generation, absolute, opened, done = std::move(done)] {
            if (!self) return;
            // A later open has taken over.
            if (generation != openGeneration_) {
                if (done) done(false);
                return;
            }
            opening_ = false;
            // Saves asked for meanwhile run once this show is in place (or not).
            struct RunAfter {
                ShowFiles* c;
                ~RunAfter() {
                    for (auto& fn : std::exchange(c->afterOpen_, {})) fn();
                }
            } runAfter{this};
            if (opened->error) {
                c_.setMessage(controlTexts::openFailed(*opened->error));
                if (done) done(false);
                return;
            }
            c_.stopAll();
            // The file first: once the window shows the show's name, Ctrl+S
            // writes this file instead of asking where to save.
            c_.setFileURL(absolute);
            apply(opened->file);
            c_.services_.settings->setValue(QLatin1String(settingKeys::lastShowPath), absolute);
            c_.setSelection(c_.cues_.empty() ? std::nullopt : std::optional<QUuid>(c_.cues_.front().id));
            c_.setIsDirty(false);
            c_.services_.automation->showOpened();
            c_.log_->log(controlTexts::logShow, controlTexts::opened(QFileInfo(absolute).fileName(), c_.cues_.size()));
            QStringList problems;
            if (opened->missing > 0)
                problems << controlTexts::cuesWithMissingMedia(opened->missing);
            if (opened->notRegular > 0)
                problems << controlTexts::cuesWithIrregularMedia(opened->notRegular);
            if (!problems.isEmpty())
                c_.setMessage(controlTexts::openWarning(problems));
            else
                c_.setMessage(c_.missingAudioWarning());
            if (done) done(true);
        });
}

void ShowFiles::openShow() {
    if (!confirmDiscard([this, self = QPointer<ShowController>(&c_)] {
            if (self) showOpenPanel();
        }))
        return;
    showOpenPanel();
}

void ShowFiles::showOpenPanel() {
    FilePanelRequest r;
    r.title = controlTexts::openPanelTitle;
    r.nameFilters = {controlTexts::showFilter};
    if (auto path = c_.services_.filePanels->openFile(r)) open(*path);
}

void ShowFiles::applyFromPrincipal(const ShowFile& received, const std::optional<QUuid>& standby,
                                        const Relink& relink, bool first, const std::set<QUuid>& remote,
                                        const DisplayChoice& display, std::function<void(bool applied)> done) {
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
    c_.services_.showFiles->run(
        [cues, checked] {
            for (auto& c : *cues) c = relinked(std::move(c), checked, true);
        },
        [this, self = QPointer<ShowController>(&c_), generation, file, cues, standby, remote, display,
         done = std::move(done)] {
            if (!self) return;
            if (generation != openGeneration_) {
                if (done) done(false);
                return;
            }
            const bool firstShow = principalFirstPending_;
            principalFirstPending_ = false;
            file->cues = std::move(*cues);
            applyReceived(*file, standby, firstShow, remote, display);
            if (done) done(true);
        });
}

void ShowFiles::applyReceived(ShowFile& file, const std::optional<QUuid>& standby, bool first,
                                   const std::set<QUuid>& remote, const DisplayChoice& display) {
    ShowController::MirrorScope depth(c_);
    if (first) c_.stopAll();
    const std::vector<OutputConfig> ownOutputs = c_.engine_->outputs();
    const std::optional<QString> ownDevice = c_.engine_->audioDeviceUID();
    const std::vector<ControlMonitor> ownMonitors = c_.monitors_;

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
    c_.setRemoteOutputIDs(remote);
    apply(file);
    c_.engine_->setAudioDeviceUID(ownDevice);
    c_.setMonitors(ownMonitors);
    if (first || standby != c_.selection_)
        c_.setSelection(standby ? standby : (c_.cues_.empty() ? std::nullopt : std::optional<QUuid>(c_.cues_.front().id)));
    c_.setFileURL(std::nullopt);
    c_.setIsDirty(false);
}

bool ShowFiles::write(const QString& path, std::function<void(bool saved)> done) {
    const QString name = baseName(path);
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // The show as it stands now; encoding and writing happen on the runner.
    auto file = std::make_shared<const ShowFile>(currentShowFile(name));
    auto error = std::make_shared<std::optional<QString>>();
    auto outcome = std::make_shared<std::optional<bool>>();
    const uint64_t editsAtStart = c_.edits_;
    c_.services_.showFiles->run([path, file, error] { *error = file->write(path); },
                             [this, self = QPointer<ShowController>(&c_), name, absolute, error, outcome,
                              editsAtStart, done = std::move(done)] {
                                 if (!self) return;
                                 if (*error) {
                                     c_.setMessage(controlTexts::saveFailed(systemErrorText(**error)));
                                     *outcome = false;
                                     if (done) done(false);
                                     return;
                                 }
                                 c_.services_.settings->setValue(QLatin1String(settingKeys::lastShowPath), absolute);
                                 c_.setFileURL(absolute);
                                 c_.setShowName(name);
                                 // Edits made while the file was written are not in it.
                                 if (c_.edits_ == editsAtStart) c_.setIsDirty(false);
                                 c_.log_->log(controlTexts::logShow, controlTexts::saved(QFileInfo(absolute).fileName()));
                                 *outcome = true;
                                 if (done) done(true);
                             });
    return outcome->value_or(true);
}

bool ShowFiles::save(std::function<void(bool saved)> done) {
    if (opening_) {
        afterOpen_.push_back([this, done = std::move(done)]() mutable { save(std::move(done)); });
        return true;
    }
    if (c_.fileURL_) return write(*c_.fileURL_, std::move(done));
    return saveAs(std::move(done));
}

bool ShowFiles::saveAs(std::function<void(bool saved)> done) {
    FilePanelRequest r;
    r.title = controlTexts::savePanelTitle;
    r.suggestedName = (c_.fileURL_ ? baseName(*c_.fileURL_) : c_.showName_) + QStringLiteral(".json");
    if (c_.fileURL_) r.folder = QFileInfo(*c_.fileURL_).absolutePath();
    r.nameFilters = {controlTexts::showFilter};
    const auto path = c_.services_.filePanels->saveFile(r);
    if (!path) return false;
    return write(*path, std::move(done));
}

void ShowFiles::newShow() {
    if (!confirmDiscard([this, self = QPointer<ShowController>(&c_)] {
            if (self) resetToNewShow();
        }))
        return;
    resetToNewShow();
}

void ShowFiles::resetToNewShow() {
    c_.stopAll();
    c_.setCues({});
    c_.setCueMappings({});
    OutputConfig first = c_.engine_->outputs().empty() ? OutputConfig{} : c_.engine_->outputs().front();
    first.name = controlTexts::firstOutputName;
    first.region = NormRect::full();
    first.mapping = defaultMapping();
    c_.engine_->setOutputs({first});
    c_.engine_->setLayout(ScreenLayout{});
    c_.engine_->setTargetScreens({});
    if (c_.outputVisible_) c_.services_.windows->showOutputs();
    c_.setSelection(std::nullopt);
    c_.setFileURL(std::nullopt);
    c_.setShowName(controlTexts::untitledShow);
    c_.engine_->setMasterVideo(1.0);
    c_.setSchedule(ShowSchedule{});
    c_.setGridPlay(false);
    c_.setGridEmptyStops(true);
    c_.setProjection(ProjectionStudy{});
    c_.engine_->resetLayerOpacities();
    c_.engine_->setMasterVolume(1.0);
    c_.setIsDirty(false);
}

bool ShowFiles::confirmDiscard(std::function<void()> proceed) {
    // An edited show is asked about even without cues: its stage, outputs and
    // mapping are work too.
    if (!c_.isDirty_) return true;
    AlertRequest a;
    a.title = controlTexts::discardTitle;
    a.text = controlTexts::discardText;
    a.buttons = {controlTexts::save, controlTexts::cancel, controlTexts::dontSave};
    switch (c_.services_.alerts->ask(a)) {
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
        if (c_.fileURL_) write(*c_.fileURL_, finished);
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

bool ShowFiles::confirmQuitWhileLive() {
    if (c_.workMode_ != WorkMode::live) return true;
    AlertRequest a;
    a.title = controlTexts::quitLiveTitle;
    a.text = controlTexts::quitLiveText;
    a.buttons = {controlTexts::cancel, controlTexts::quit};
    return c_.services_.alerts->ask(a) == 1;
}

}  // namespace zevor
