/*
 * Drives one reconstruction at a time, from a folder of photos to a model file, and publishes its
 * state through change signals. `start` counts the photos and asks for support; the reply goes to
 * `afterSupport`, which creates the session and starts it, and the session's reports come back
 * through `handle`. A finished, failed or cancelled run passes through `dropSession` before the
 * phase changes. `generation_` guards the callbacks: its lifetime tells them whether the job still
 * exists, its value whether their session is still the current one.
 */
#include "scan/Photogrammetry.h"

#include "platform/AppPaths.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace zevor::scan {

namespace {
constexpr const char* kDetailKey = "photogrammetryDetail";
}

// `setDetail` stores these names and the constructor reads them back, so renaming one makes a
// saved choice fall back to medium.
QString detailName(PhotogrammetryDetail d) {
    switch (d) {
    case PhotogrammetryDetail::preview: return QStringLiteral("preview");
    case PhotogrammetryDetail::reduced: return QStringLiteral("reduced");
    case PhotogrammetryDetail::medium: return QStringLiteral("medium");
    case PhotogrammetryDetail::full: return QStringLiteral("full");
    }
    return QStringLiteral("medium");
}

QString detailLabel(PhotogrammetryDetail d) {
    switch (d) {
    case PhotogrammetryDetail::preview: return QStringLiteral("Anteprima (veloce)");
    case PhotogrammetryDetail::reduced: return QStringLiteral("Ridotto");
    case PhotogrammetryDetail::medium: return QStringLiteral("Medio");
    case PhotogrammetryDetail::full: return QStringLiteral("Completo (lento)");
    }
    return {};
}

// The levels are listed by hand; one missing here would be saved but not recognised when read
// back.
std::optional<PhotogrammetryDetail> detailFromName(const QString& name) {
    for (auto d : {PhotogrammetryDetail::preview, PhotogrammetryDetail::reduced, PhotogrammetryDetail::medium,
                   PhotogrammetryDetail::full})
        if (detailName(d) == name) return d;
    return std::nullopt;
}

QString PhotogrammetryPhase::name() const {
    switch (kind) {
    case Kind::idle: return QStringLiteral("idle");
    case Kind::running: return QStringLiteral("running");
    case Kind::finished: return QStringLiteral("finished");
    case Kind::cancelled: return QStringLiteral("cancelled");
    case Kind::failed: return QStringLiteral("failed");
    }
    return {};
}

QString describe(ReconstructionStage stage) {
    switch (stage) {
    case ReconstructionStage::preProcessing: return QStringLiteral("Preparazione delle foto");
    case ReconstructionStage::imageAlignment: return QStringLiteral("Allineamento delle foto");
    case ReconstructionStage::pointCloudGeneration: return QStringLiteral("Nuvola di punti");
    case ReconstructionStage::meshGeneration: return QStringLiteral("Superfici");
    case ReconstructionStage::textureMapping: return QStringLiteral("Colori");
    case ReconstructionStage::optimization: return QStringLiteral("Ottimizzazione");
    case ReconstructionStage::other: break;
    }
    return QStringLiteral("Elaborazione");
}

PhotogrammetryJob::PhotogrammetryJob(Reconstruction& reconstruction, SettingsStore& settings, const AppPaths& paths)
    : reconstruction_(reconstruction), settings_(settings), paths_(paths) {
    if (auto text = settings_.text(QString::fromLatin1(kDetailKey)))
        detail_ = detailFromName(*text).value_or(PhotogrammetryDetail::medium);
}

PhotogrammetryJob::~PhotogrammetryJob() {
    ++*generation_;
    // A run still going is stopped; its workspace goes with it.
    if (session_) {
        // Cleared first, so a report sent from inside `cancel` cannot reach a job that is being
        // destroyed.
        session_->outputs = nullptr;
        session_->cancel();
    }
}

// Sorted by name. The suffix is lowered before the lookup, so IMG_1.JPG is matched as jpg.
QStringList PhotogrammetryJob::imageFiles(const QString& folder) {
    QStringList out;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QFileInfo& e : entries)
        if (!e.fileName().startsWith(u'.') && imageExtensions.contains(e.suffix().toLower()))
            out << e.absoluteFilePath();
    return out;
}

int PhotogrammetryJob::images(const QString& folder) { return int(imageFiles(folder).size()); }

// A slash in the name would add a folder level, so "A/B" becomes "A-B.ply"; an empty name gives
// "Modello.ply".
QString PhotogrammetryJob::modelPath(const QString& supportFolder, const QString& folderName) {
    QString name = folderName;
    name.replace(u'/', u'-');
    if (name.isEmpty()) name = QStringLiteral("Modello");
    return supportFolder + QStringLiteral("/Fotogrammetria/") + name + QStringLiteral(".ply");
}

void PhotogrammetryJob::setDetail(PhotogrammetryDetail d) {
    settings_.setValue(QString::fromLatin1(kDetailKey), detailName(d));
    if (d == detail_) return;
    detail_ = d;
    emit detailChanged();
}

void PhotogrammetryJob::start(const QString& folder) {
    // Until the support reply arrives the phase is not yet running, so `checking_` blocks a second
    // start in that gap.
    if (phase_.kind == PhotogrammetryPhase::Kind::running || checking_) return;
    // "/photos/Chiesa/" is the folder Chiesa too.
    setFolderName(QFileInfo(QDir::cleanPath(folder)).fileName());
    setImageCount(images(folder));
    setSkipped(0);
    setProgress(0);
    setRemaining(std::nullopt);
    setStage(std::nullopt);
    // If the reply came inside the call below, setting this afterwards would leave it true and
    // block later starts.
    checking_ = true;
    std::weak_ptr<int> alive = generation_;
    reconstruction_.checkSupport([this, alive, folder](bool supported) {
        if (alive.expired()) return;
        checking_ = false;
        afterSupport(supported, folder);
    });
}

void PhotogrammetryJob::afterSupport(bool supported, const QString& folder) {
    if (!supported) {
        fail(QStringLiteral("Questo computer non ha COLMAP, il programma che ricostruisce i modelli dalle foto: "
                            "installa il pacchetto «colmap»."));
        return;
    }
    if (imageCount_ < kMinimumPhotos) {
        fail(QStringLiteral("Nella cartella ci sono %1 foto: ne servono almeno %2 (meglio 50–200).")
                 .arg(imageCount_)
                 .arg(kMinimumPhotos));
        return;
    }
    // The earlier model of this name stays until a new one replaces it (the session writes
    // under a temporary name and renames only on success).
    const QString output = modelPath(paths_.supportFolder(), folderName_.value_or(QString()));
    QString error;
    std::unique_ptr<ReconstructionSession> session = reconstruction_.create(folder, &error);
    if (!session) {
        fail(QStringLiteral("Non riesco a leggere la cartella di foto: ") + error);
        return;
    }
    // If the counter stood at 3, this session gets 4; once `dropSession` makes it 5, a late report
    // carrying 4 is ignored.
    const int generation = ++*generation_;
    std::weak_ptr<int> alive = generation_;
    session->outputs = [this, alive, generation](const ReconstructionOutput& out) {
        const auto g = alive.lock();
        if (!g || *g != generation) return;
        handle(out);
    };
    session_ = std::move(session);
    // Must come before `process`: `handle` ignores errors unless the phase is running, so one
    // reported from inside that call would be lost.
    setPhase({PhotogrammetryPhase::Kind::running, {}});
    if (auto problem = session_->process(output, detail_)) {
        // If `handle` already failed the run during `process`, its message stays and this one is
        // dropped.
        if (phase_.kind == PhotogrammetryPhase::Kind::running) {
            fail(QStringLiteral("Non riesco ad avviare la ricostruzione: ") + *problem);
        }
    }
}

// Only a request: the phase changes when the session reports `cancelled` to `handle`.
void PhotogrammetryJob::cancel() {
    if (session_) session_->cancel();
}

// Destroys the session at once, unlike `dropSession`, so it must not be called from within a
// session's report. The phase stays as it was and no signal is emitted.
void PhotogrammetryJob::shutdown() {
    ++*generation_;
    if (session_) session_->outputs = nullptr;
    session_.reset();
}

void PhotogrammetryJob::dropSession() {
    ++*generation_;
    if (!session_) return;
    // Not destroyed inside its own callback.
    std::shared_ptr<ReconstructionSession> old(std::move(session_));
    old->outputs = nullptr;
    // The lambda holds the last reference, so the session is destroyed on a later turn of the
    // event loop, not while `handle` is still running on its behalf.
    QTimer::singleShot(0, [old] {});
}

void PhotogrammetryJob::fail(const QString& message) {
    // Dropped before the phase is announced: a slot that starts a new run on the signal would
    // otherwise risk having its new session dropped here.
    dropSession();
    setPhase({PhotogrammetryPhase::Kind::failed, message});
}

void PhotogrammetryJob::handle(const ReconstructionOutput& out) {
    using K = ReconstructionOutput::Kind;
    const bool running = phase_.kind == PhotogrammetryPhase::Kind::running;
    switch (out.kind) {
    case K::requestError: {
        if (!running) return;
        // The text added below begins with its own full stop, so "No matches.." is first cut to
        // "No matches".
        QString text = out.text.trimmed();
        while (text.endsWith(u'.')) text.chop(1);
        fail(QStringLiteral("Ricostruzione non riuscita: ") + text +
             QStringLiteral(". Servono più foto, ben sovrapposte e nitide."));
        return;
    }
    case K::endedWithError:
        if (!running) return;
        fail(QStringLiteral("La ricostruzione si è interrotta: ") + out.text);
        return;
    case K::requestComplete: {
        // The session goes first and the callback last, so `onModel` sees progress 1 and a
        // finished phase, and `start` would accept a new run from inside it.
        dropSession();
        setProgress(1);
        setPhase({PhotogrammetryPhase::Kind::finished, {}});
        if (onModel) onModel(out.text);
        return;
    }
    case K::progress:
        setProgress(out.fraction);
        return;
    case K::progressInfo:
        setRemaining(out.remaining);
        // A report without a stage clears the text instead of leaving the previous one.
        setStage(out.stage ? std::optional<QString>(describe(*out.stage)) : std::nullopt);
        return;
    case K::invalidSample:
        return;
    case K::skippedSample:
        setSkipped(skipped_ + 1);
        return;
    case K::cancelled:
        // The session removed its own files; an earlier model of this name is kept.
        dropSession();
        setPhase({PhotogrammetryPhase::Kind::cancelled, {}});
        return;
    }
}

// This and the setters below store before they emit, so a slot reads the new value, and they stay
// silent when nothing changed.
void PhotogrammetryJob::setPhase(PhotogrammetryPhase v) {
    if (v == phase_) return;
    phase_ = std::move(v);
    emit phaseChanged();
}
void PhotogrammetryJob::setFolderName(std::optional<QString> v) {
    if (v == folderName_) return;
    folderName_ = std::move(v);
    emit folderNameChanged();
}
void PhotogrammetryJob::setImageCount(int v) {
    if (v == imageCount_) return;
    imageCount_ = v;
    emit imageCountChanged();
}
void PhotogrammetryJob::setSkipped(int v) {
    if (v == skipped_) return;
    skipped_ = v;
    emit skippedChanged();
}
// Accepts a lower value too, which lets `start` take an ended job back to 0.
void PhotogrammetryJob::setProgress(double v) {
    if (v == progress_) return;
    progress_ = v;
    emit progressChanged();
}
void PhotogrammetryJob::setRemaining(std::optional<double> v) {
    if (v == remaining_) return;
    remaining_ = v;
    emit remainingChanged();
}
void PhotogrammetryJob::setStage(std::optional<QString> v) {
    if (v == stage_) return;
    stage_ = std::move(v);
    emit stageChanged();
}

}  // namespace zevor::scan
