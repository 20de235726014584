// A follower applying the principal's show: the media index its files are relinked on, the
// outputs this computer renders and on which displays, the missing list, the log and the report.
#include "sync/SyncService.h"

#include "control/ShowController.h"
#include "model/CueVocabulary.h"
#include "platform/Displays.h"
#include "platform/Settings.h"
#include "platform/WorkRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

#include <filesystem>
#include <system_error>

namespace zevor::sync {

namespace {

// The display an entry of the local choices names: by id (as text) first, then by name.
const ScreenInfo* chosenScreen(const std::vector<ScreenInfo>& screens, const QString& entry) {
    // The ids are all tried before the names, so the entry "2" picks the display with id 2 even if
    // an earlier one is named "2". The result points into `screens` and lasts only as long as that
    // vector.
    if (entry.isEmpty()) return nullptr;
    for (const ScreenInfo& s : screens)
        if (QString::number(s.id) == entry) return &s;
    for (const ScreenInfo& s : screens)
        if (s.name == entry) return &s;
    return nullptr;
}

}  // namespace

// ---- the media index -----------------------------------------------------------------------

QStringList SyncService::indexFolders() const {
    QStringList folders = d_.libraryFolders ? d_.libraryFolders() : QStringList();
    // The media folder goes first because the index keeps the first path found for a name, so its
    // copy wins over one in the library folders.
    if (const auto media = mediaFolder(); media && !media->isEmpty()) folders.prepend(*media);
    return folders;
}

std::map<QString, QString> SyncService::buildMediaIndex(const QStringList& folders, int maxEntries) {
    namespace fs = std::filesystem;
    // Keyed by the bare file name. If two folders both hold a.mov, the path from the earlier
    // folder stays; inside one folder tree the order of the walk is unspecified, and so is the
    // winner.
    std::map<QString, QString> index;
    int examined = 0;
    for (const QString& folder : folders) {
        std::error_code ec;
        // Symbolic links are listed but never entered; unreadable folders are passed over.
        fs::recursive_directory_iterator it(fs::path(QFile::encodeName(folder).toStdString()),
                                            fs::directory_options::skip_permission_denied, ec);
        if (ec) continue;
        for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
            if (ec) break;
            // The count runs over all the folders together and includes hidden entries. With a
            // limit of 3, the fourth entry ends the search and what was gathered so far is
            // returned.
            if (++examined > maxEntries) return index;
            const std::string leaf = it->path().filename().native();
            if (!leaf.empty() && leaf.front() == '.') {
                // For a hidden folder this also keeps the walk out of everything beneath it.
                it.disable_recursion_pending();
                continue;
            }
            const QString name = QFile::decodeName(QByteArray::fromStdString(leaf));
            if (!index.count(name)) index.emplace(name, QFile::decodeName(QByteArray::fromStdString(it->path().native())));
        }
    }
    return index;
}

void SyncService::refreshMediaIndex(std::function<void()> done) {
    // Callbacks queue up here and run once the index fits the current folders. Those waiting on a
    // build that a newer one replaced are not lost: they stay in the list and run when the newer
    // one finishes.
    if (done) afterIndex_.push_back(std::move(done));
    const QStringList folders = indexFolders();
    // Only the folder list is compared, so new files inside the same folders do not cause a
    // rebuild by themselves; recheckMedia empties the stored list to force one.
    if (folders == mediaIndexFolders_) {
        // Being built for these folders already: the callbacks wait for it.
        if (indexing_) return;
        // The list is emptied before the calls, so a callback that queues another one does not
        // disturb this loop.
        for (auto& f : std::exchange(afterIndex_, {})) f();
        return;
    }
    mediaIndexFolders_ = folders;
    indexing_ = true;
    const uint64_t generation = ++indexGeneration_;
    auto built = std::make_shared<std::map<QString, QString>>();
    // The work touches no member, just its own copy of the folders and the shared map; the members
    // change in `finish`.
    auto work = [folders, built] { *built = buildMediaIndex(folders); };
    auto finish = [this, alive = alive_, generation, built] {
        // `alive` is tested first because the service may be gone by now. A build for older
        // folders is dropped and leaves `indexing_` set, since the newer build is still under way.
        if (!*alive || generation != indexGeneration_) return;
        mediaIndex_ = std::move(*built);
        indexing_ = false;
        ++indexBuilds_;
        for (auto& f : std::exchange(afterIndex_, {})) f();
        drainFrames();
    };
    if (d_.files) d_.files->run(std::move(work), std::move(finish));
    else {
        // Without a runner both steps happen here, so the callbacks have already run when this
        // returns.
        work();
        finish();
    }
}

void SyncService::recheckMedia() {
    mediaIndexFolders_.clear();
    if (lastShow_) applyShow(*lastShow_, false);
}

// ---- displays of an outputs computer -----------------------------------------------------

std::map<QString, QString> SyncService::localDisplays() const {
    std::map<QString, QString> out;
    const auto v = d_.settings->value(syncSettings::outputDisplays);
    // A setting that is not a map counts as no choices, and the loop below passes over entries
    // that are not text.
    if (!v || v->typeId() != QMetaType::QVariantMap) return out;
    const QVariantMap m = v->toMap();
    for (auto it = m.begin(); it != m.end(); ++it)
        if (it.value().typeId() == QMetaType::QString) out[it.key()] = it.value().toString();
    return out;
}

void SyncService::setLocalDisplay(std::optional<uint32_t> displayID, const QUuid& output) {
    QVariantMap m;
    for (const auto& [k, v] : localDisplays()) m.insert(k, v);
    // The value stays empty for no display or for an id that is not among the current screens. The
    // empty entry is still stored, and displayFor treats it differently from a missing one: the
    // output gets no display instead of an automatic one.
    QString value;
    if (displayID) {
        for (const ScreenInfo& s : d_.controller->screens())
            if (s.id == *displayID) value = QString::number(s.id);
    }
    m.insert(syncUuidText(output), value);
    d_.settings->setValue(syncSettings::outputDisplays, m);
    bumpRevision();
    // The last show is applied again so that the choice takes effect without waiting for the
    // principal to send another.
    if (lastShow_) applyShow(*lastShow_, false);
}

std::optional<uint32_t> SyncService::localDisplayID(const QUuid& output) const {
    const auto choices = localDisplays();
    // An empty choice falls through to the outputs of the last applied show, while a chosen
    // display that is not found gives nullopt with no such fallback.
    if (auto it = choices.find(syncUuidText(output)); it != choices.end() && !it->second.isEmpty()) {
        if (const ScreenInfo* s = chosenScreen(d_.controller->screens(), it->second)) return s->id;
        return std::nullopt;
    }
    for (const OutputConfig& o : assignedOutputs_)
        if (o.id == output) return o.displayID;
    return std::nullopt;
}

std::optional<std::tuple<std::optional<uint32_t>, std::optional<QString>, bool>> SyncService::displayFor(
    const OutputConfig& output, const std::vector<QUuid>& assignedIDs, const std::vector<OutputConfig>& fileOutputs,
    const std::map<QString, QString>& choices) const {
    auto isAssigned = [&](const QUuid& id) { return std::find(assignedIDs.begin(), assignedIDs.end(), id) != assignedIDs.end(); };
    // Three outcomes: nullopt for an output not assigned here, a display's id and name with false,
    // or two empty values with true when no display could be found.
    if (!isAssigned(output.id)) return std::nullopt;
    // Counts the assigned outputs that come before this one in the file. With A, B and C in the
    // file and B and C assigned, B gets 0 and C gets 1.
    size_t k = 0;
    for (const OutputConfig& o : fileOutputs) {
        if (o.id == output.id) break;
        if (isAssigned(o.id)) ++k;
    }
    const auto& screens = d_.controller->screens();
    // A local choice settles the matter even when its display is not found; the automatic pick
    // below is for outputs without an entry.
    if (auto it = choices.find(syncUuidText(output.id)); it != choices.end()) {
        if (const ScreenInfo* s = chosenScreen(screens, it->second)) return std::make_tuple(std::optional(s->id), std::optional(s->name), false);
        return std::make_tuple(std::optional<uint32_t>(), std::optional<QString>(), true);
    }
    // The main display is left out of the automatic pick. With one other display connected, the
    // output counted 0 gets it and the output counted 1 gets none.
    std::vector<const ScreenInfo*> others;
    for (const ScreenInfo& s : screens)
        if (!s.isMain) others.push_back(&s);
    if (others.size() > k) return std::make_tuple(std::optional(others[k]->id), std::optional(others[k]->name), false);
    return std::make_tuple(std::optional<uint32_t>(), std::optional<QString>(), true);
}

// ---- applying -------------------------------------------------------------------------------

void SyncService::applyShow(const SyncShow& show, bool first, std::function<void(bool applied)> done) {
    // Applying waits twice, for the media index and for the controller, and a newer show may
    // arrive during either wait. The generation number tells a late callback that it is outdated:
    // it reports false to its own caller and leaves `applying_` to the newer run.
    lastShow_ = show;
    applying_ = true;
    // The flag sticks: if an update replaces the first show before that was applied, the update is
    // applied as the first.
    firstPending_ = firstPending_ || first;
    const uint64_t generation = ++applyGeneration_;
    auto finished = std::make_shared<std::function<void(bool)>>(std::move(done));
    refreshMediaIndex([this, alive = alive_, generation, finished] {
        if (!*alive) return;
        auto end = [this, finished](bool applied) {
            // Cleared first, so the caller's callback and drainFrames both find the apply ended.
            applying_ = false;
            if (*finished) (*finished)(applied);
            drainFrames();
        };
        // A later show took over while the index was built: it finishes, this one does not.
        if (generation != applyGeneration_ || !lastShow_) {
            if (*finished) (*finished)(false);
            return;
        }
        // A copy of its own, because `lastShow_` may be replaced while the controller is still
        // working.
        const SyncShow show = *lastShow_;
        ShowFile file;
        try {
            file = ShowFile::fromJson(show.file);
        } catch (const std::exception& e) {
            log(QStringLiteral("Show ricevuto non leggibile: ") + QString::fromUtf8(e.what()));
            firstPending_ = false;
            end(false);
            return;
        }
        ShowController& c = *d_.controller;
        const std::vector<OutputConfig> fileOutputs = file.outputs.value_or(std::vector<OutputConfig>{});
        std::set<QUuid> remote;
        ShowController::DisplayChoice display;
        std::vector<QUuid> assignedIDs;
        // `remote` collects the outputs that are not for this computer: with A, B and C in the
        // file and B assigned, it holds A and C. An operator computer puts all of them there, and
        // any other role leaves the set empty.
        if (role_ == SyncRole::outputs) {
            assignedIDs = show.outputs.value_or(std::vector<QUuid>{});
            for (const OutputConfig& o : fileOutputs)
                if (std::find(assignedIDs.begin(), assignedIDs.end(), o.id) == assignedIDs.end()) remote.insert(o.id);
            // The local choices are read once and captured by value, so the whole apply works from
            // the same set.
            display = [this, assignedIDs, fileOutputs, choices = localDisplays()](size_t, const OutputConfig& o) {
                return displayFor(o, assignedIDs, fileOutputs, choices);
            };
        } else if (role_ == SyncRole::operatorMac) {
            // A show that carries no rights gives the default ones, which permit no command.
            operatorRightsHere_ = show.rights.value_or(OperatorRights{});
            for (const OutputConfig& o : fileOutputs) remote.insert(o.id);
        }
        // The relink runs on the show-file worker: it reads its own copy of the index.
        auto index = std::make_shared<const std::map<QString, QString>>(mediaIndex_);
        const ShowController::Relink relink = [index](const QString& name) -> std::optional<QString> {
            auto it = index->find(name);
            if (it == index->end()) return std::nullopt;
            return it->second;
        };
        c.applyFromPrincipal(file, show.standby, relink, firstPending_, remote, display,
                             [this, alive = alive_, generation, show, assignedIDs, end, finished](bool applied) {
                                 if (!*alive) return;
                                 if (generation != applyGeneration_) {
                                     if (*finished) (*finished)(false);
                                     return;
                                 }
                                 if (applied) {
                                     const bool wasFirst = firstPending_;
                                     // A failed apply leaves the flag set, so the next show still
                                     // counts as the first.
                                     firstPending_ = false;
                                     finishApply(show, wasFirst, std::set<QUuid>(assignedIDs.begin(), assignedIDs.end()));
                                 }
                                 end(applied);
                             });
    });
}

void SyncService::finishApply(const SyncShow& show, bool first, const std::set<QUuid>& assignedIDs) {
    ShowController& c = *d_.controller;
    QString showName;
    if (const auto it = show.file.find("name"); it != show.file.end() && it->is_string())
        showName = QString::fromStdString(it->get<std::string>());
    if (role_ == SyncRole::outputs) {
        // Taken from the engine after the apply, not from the file; localDisplayID reads their
        // display ids from here.
        assignedOutputs_.clear();
        for (const OutputConfig& o : c.engine().outputs())
            if (assignedIDs.count(o.id)) assignedOutputs_.push_back(o);
    }
    // Only the first show can open the outputs, so a later update does not reopen them after they
    // were closed here.
    if (first && show.outputsOn.value_or(false) && !c.outputVisible() && role_ != SyncRole::operatorMac) {
        ShowController::MirrorScope depth(c);
        c.setOutputVisible(true);
    }
    hasShow_ = true;
    QStringList missing;
    for (const Cue& cue : c.cues()) {
        if (cue.kind != CueKind::video && cue.kind != CueKind::image && cue.kind != CueKind::sequence) continue;
        if (!cue.isMissingMedia()) continue;
        // Cue 12 with the path /media/clip.mov is listed as "12 · clip.mov"; a cue without a path
        // goes by its display name.
        if (cue.filePath && !cue.filePath->isEmpty())
            missing << cue.number + QStringLiteral(" · ") + QFileInfo(*cue.filePath).fileName();
        else
            missing << cue.displayName();
    }
    // Stored before the log and the report, which both read it.
    missing_ = missing;
    if (first) {
        log(QStringLiteral("Show ricevuto: ") + showName + QStringLiteral(" · ") + QString::number(c.cues().size()) +
            QStringLiteral(" cue · ") + QString::number(missing_.size()) + QStringLiteral(" media mancanti"));
    } else {
        log(QStringLiteral("Show aggiornato dal principale: ") +
            (c.cues().empty() ? QStringLiteral("-") : c.cues().front().displayName()));
    }
    sendReport();
    bumpRevision();
}

void SyncService::sendReport() {
    // Nothing is kept for later: a report asked for before the link is authenticated is dropped.
    if (!client_ || !clientAuthenticated_) return;
    const ShowController& c = *d_.controller;
    SyncReport r;
    r.cues = int64_t(c.cues().size());
    for (const QString& m : missing_) r.missing.push_back(m);
    r.lagMs = lagMs_;
    r.outputsOn = c.outputVisible();
    client_->send(SyncKind::report, r.encoded());
}

}  // namespace zevor::sync
