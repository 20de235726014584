// zevor-probe model FILE …: a 3D model file read as the scan window reads it; photos FOLDER and
// photogrammetry FOLDER …: the photo count and a whole reconstruction run by the job.
#include "Verb.h"

#include "model/Json.h"
#include "platform/AppPaths.h"
#include "platform/Settings.h"
#include "platform/Time.h"
#include "platform/WorkRunner.h"
#include "scan/ColmapReconstruction.h"
#include "scan/ModelImporter.h"
#include "scan/Photogrammetry.h"
#include "scan/SavedScan.h"

#include <QEventLoop>
#include <QSaveFile>

#include <cmath>

namespace {

using namespace zevor;
using namespace zevor::scan;
namespace mi = zevor::scan::ModelImporter;

Json vec(const std::array<float, 3>& v) { return Json::array({double(v[0]), double(v[1]), double(v[2])}); }

// Parses all options before touching the file, then loads the model and derives every printed
// figure from the same options. Returns 2 for bad arguments and 1 when the model cannot be
// imported or the scan cannot be written.
int modelVerb(const QStringList& all) {
    QStringList args = all;
    const char* use =
        "uso: zevor-probe model FILE [--unit Metri|Centimetri|Millimetri|Pollici|Piedi] [--zup] [--no-recenter]"
        " [--real-length L] [--save OUT.dorbelscan]\n";
    std::optional<ModelUnit> unit;
    ModelImportOptions options;
    std::optional<QString> save;
    QString file;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // An option that needs a value but comes last matches none of the value branches. Its
        // leading "--" also keeps it from being taken as the file name, so it ends in the usage
        // branch.
        const bool hasValue = i + 1 < args.size();
        if (a == u"--unit" && hasValue) {
            unit = mi::unitFromLabel(args[++i]);
            if (!unit) {
                probe::err() << use;
                return 2;
            }
        } else if (a == u"--zup") {
            options.zUp = true;
        } else if (a == u"--no-recenter") {
            options.recenter = false;
        } else if (a == u"--real-length" && hasValue) {
            bool ok = false;
            options.realLength = args[++i].toFloat(&ok);
            if (!ok) {
                probe::err() << use;
                return 2;
            }
        } else if (a == u"--save" && hasValue) {
            save = args[++i];
        } else if (!a.startsWith(u"--") && file.isEmpty()) {
            // Only the first plain argument is the file; a second one finds file already filled
            // and is refused.
            file = a;
        } else {
            probe::err() << use;
            return 2;
        }
    }
    if (file.isEmpty()) {
        probe::err() << use;
        return 2;
    }
    ImportedModel model;
    try {
        model = mi::load(file);
    } catch (const mi::ImportError& e) {
        probe::err() << e.description() << "\n";
        return 1;
    }
    // The guess is made even when --unit is given, because it is printed as guessedUnit. With
    // "--unit Metri" the geometry uses Metri while the output still shows what would have been
    // guessed.
    const ModelUnit guessed = mi::guessUnit(model);
    // Must be settled before transform(), dimensions() and packets(), which all receive these
    // options and have to agree on the unit.
    options.unit = unit.value_or(guessed);
    const auto m = mi::transform(model, options);
    // The zeros are only placeholders: seen tells, for each axis, whether a real value has
    // replaced them. An axis without a finite coordinate stays at 0 in both bounds.
    std::array<float, 3> lo{}, hi{};
    std::array<bool, 3> seen{};
    for (const auto& v : model.vertices) {
        const auto p = mi::apply(m, v);
        for (int a = 0; a < 3; ++a) {
            // Skips just this axis, so a vertex with one non-finite coordinate still counts for
            // the other two.
            if (!std::isfinite(p[a])) continue;
            // The first value is taken as it is. For x values 5 and 7 the result is 5 to 7; a
            // plain min against the initial zero would have given 0 to 7. seen is set only after
            // both bounds have read it.
            lo[a] = seen[a] ? std::min(lo[a], p[a]) : p[a];
            hi[a] = seen[a] ? std::max(hi[a], p[a]) : p[a];
            seen[a] = true;
        }
    }
    const auto packets = mi::packets(model, options);
    Json j = Json::object();
    j["name"] = model.name.toStdString();
    j["vertices"] = model.vertices.size();
    j["triangles"] = model.indices.size() / 3;
    j["guessedUnit"] = mi::label(guessed).toStdString();
    j["dimensions"] = vec(mi::dimensions(model, options));
    j["bounds"] = Json{{"min", vec(lo)}, {"max", vec(hi)}};
    Json sizes = Json::array();
    // These are index counts, not divided by three as the triangles figure above is.
    for (const auto& p : packets) sizes.push_back(p.indices.size());
    j["packets"] = sizes;
    if (save) {
        std::vector<PacketRef> refs;
        for (auto& p : packets) refs.push_back(std::make_shared<const devicelink::ScanMeshPacket>(std::move(p)));
        // QSaveFile writes to a temporary file and puts it in place only on commit(), so a failed
        // or short write leaves an existing scan as it was. On failure the JSON summary is not
        // printed either.
        QSaveFile out(*save);
        const QByteArray bytes = savedScanBytes(refs);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
            probe::err() << "non riesco a scrivere " << *save << "\n";
            return 1;
        }
    }
    probe::out() << QString::fromStdString(json::dumpCompact(j)) << "\n";
    return 0;
}

int photosVerb(const QStringList& args) {
    if (args.size() != 1) {
        probe::err() << "uso: zevor-probe photos CARTELLA\n";
        return 2;
    }
    probe::out() << "foto: " << PhotogrammetryJob::images(args[0]) << "\n";
    return 0;
}

// Roots the support, logs and cache folders at the --state directory, so that a run uses the
// folder chosen on the command line for them.
class StatePaths final : public AppPaths {
public:
    explicit StatePaths(QString root) : root_(std::move(root)) {}
    QString supportFolder() const override { return root_; }
    QString logsFolder() const override { return root_ + QStringLiteral("/logs"); }
    QString cacheFolder() const override { return root_ + QStringLiteral("/cache"); }
    QString runtimeFolder() const override { return {}; }

private:
    QString root_;
};

// Starts the job and lets the event loop deliver its signals, each printed as one JSON line, until
// the phase is finished, failed or cancelled. The exit code tells these apart: 0 finished, 3
// cancelled, 1 for anything else, and 2 for bad arguments.
int photogrammetryVerb(const QStringList& args) {
    const char* use = "uso: zevor-probe photogrammetry CARTELLA --state DIR [--detail preview|reduced|medium|full]"
                      " [--cancel-after S]\n";
    QString folder, state;
    std::optional<PhotogrammetryDetail> detail;
    std::optional<double> cancelAfter;
    for (int i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == u"--state" && hasValue) {
            state = args[++i];
        } else if (args[i] == u"--detail" && hasValue) {
            detail = detailFromName(args[++i]);
            if (!detail) {
                probe::err() << use;
                return 2;
            }
        } else if (args[i] == u"--cancel-after" && hasValue) {
            bool ok = false;
            cancelAfter = args[++i].toDouble(&ok);
            if (!ok) {
                probe::err() << use;
                return 2;
            }
        } else if (!args[i].startsWith(u"--") && folder.isEmpty()) {
            folder = args[i];
        } else {
            probe::err() << use;
            return 2;
        }
    }
    // Both the photo folder and --state are required; there is no default state folder.
    if (folder.isEmpty() || state.isEmpty()) {
        probe::err() << use;
        return 2;
    }
    // Created on the first call and never deleted, so it outlives colmap, which uses it, and no
    // pool destructor runs at process exit.
    static WorkPool& pool = *new WorkPool(QStringLiteral("fotogrammetria"), 1);
    // settings, paths and colmap are declared before job because it is built on them; locals are
    // destroyed in reverse order, so job goes first.
    MemorySettings settings;
    StatePaths paths(state);
    ColmapReconstruction colmap(mainScheduler(), systemMediaClock(), pool);
    PhotogrammetryJob job(colmap, settings, paths);
    if (detail) job.setDetail(*detail);

    // Flushed after every line, so a program reading through a pipe sees the progress as it
    // happens and not in one block at the end.
    auto line = [](const char* key, Json value) {
        Json j = Json::object();
        j[key] = std::move(value);
        probe::out() << QString::fromStdString(json::dumpCompact(j)) << "\n";
        probe::out().flush();
    };
    auto optional = [](const auto& v) -> Json { return v ? Json(*v) : Json(nullptr); };
    // Also the context object of the connections below, which end with it. Being declared after
    // job, it is destroyed first, so signals sent while job is being destroyed no longer reach
    // these lambdas and the locals they capture.
    QEventLoop loop;
    QString model;
    QObject::connect(&job, &PhotogrammetryJob::phaseChanged, &loop, [&] {
        line("phase", job.phase().name().toStdString());
        const auto k = job.phase().kind;
        if (k == PhotogrammetryPhase::Kind::finished || k == PhotogrammetryPhase::Kind::failed ||
            k == PhotogrammetryPhase::Kind::cancelled)
            loop.quit();
    });
    QObject::connect(&job, &PhotogrammetryJob::folderNameChanged, &loop,
                     [&] { line("folderName", job.folderName() ? Json(job.folderName()->toStdString()) : Json(nullptr)); });
    QObject::connect(&job, &PhotogrammetryJob::imageCountChanged, &loop, [&] { line("imageCount", job.imageCount()); });
    QObject::connect(&job, &PhotogrammetryJob::progressChanged, &loop, [&] { line("progress", job.progress()); });
    QObject::connect(&job, &PhotogrammetryJob::stageChanged, &loop,
                     [&] { line("stage", job.stage() ? Json(job.stage()->toStdString()) : Json(nullptr)); });
    QObject::connect(&job, &PhotogrammetryJob::remainingChanged, &loop, [&] { line("remaining", optional(job.remaining())); });
    QObject::connect(&job, &PhotogrammetryJob::skippedChanged, &loop, [&] { line("skipped", job.skipped()); });
    // The path is only stored here; it is printed at the end, and only if the job finished.
    job.onModel = [&model](const QString& path) { model = path; };
    // Scheduled before start(), so the seconds include whatever start() itself takes.
    if (cancelAfter) mainScheduler().after(*cancelAfter, [&job] { job.cancel(); });
    job.start(folder);
    // start() may already have reached a final phase, for example by failing at once. The quit()
    // sent then had no running loop to stop, so entering exec() would wait for a phase change that
    // may never come.
    const auto k = job.phase().kind;
    if (k != PhotogrammetryPhase::Kind::failed && k != PhotogrammetryPhase::Kind::finished &&
        k != PhotogrammetryPhase::Kind::cancelled)
        loop.exec();
    // The workspace is removed on the pool: done before the probe ends.
    job.shutdown();
    // The wait is bounded, so a task that does not end cannot hold the probe forever.
    pool.waitForDone(30000);
    switch (job.phase().kind) {
    case PhotogrammetryPhase::Kind::finished:
        probe::out() << "modello: " << model << "\n";
        return 0;
    case PhotogrammetryPhase::Kind::cancelled:
        probe::out() << "annullata\n";
        return 3;
    // Covers the failed phase, whose message is the explanation shown, and any phase that is not
    // final.
    default:
        probe::out() << job.phase().message << "\n";
        return 1;
    }
}

}  // namespace

ZEVOR_PROBE_VERB("model",
                 "FILE [--unit Metri|Centimetri|Millimetri|Pollici|Piedi] [--zup] [--no-recenter] [--real-length L]"
                 " [--save USCITA.dorbelscan]",
                 modelVerb);
ZEVOR_PROBE_VERB("photos", "CARTELLA", photosVerb);
ZEVOR_PROBE_VERB("photogrammetry", "CARTELLA --state DIR [--detail preview|reduced|medium|full] [--cancel-after S]",
                 photogrammetryVerb);
