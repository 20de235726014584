// zevor-probe calibration: the stripe pictures of a plan written to a folder,
// a folder of photos decoded into the map's figures, and the synthetic camera
// over a folder; the script verb `calibration show` and the dump section
// `calibrationPattern`.
#include "verb_calibration_run.h"
#include "Script.h"
#include "Verb.h"

#include "calibration/GrayCodeDecoder.h"
#include "calibration/SyntheticCamera.h"
#include "playback/PlaybackEngine.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>

#include <cmath>

using namespace zevor;

namespace {

// Covers patterns, decode and photograph. The camera subcommands print kCameraUsage from
// verb_calibration_cameras.cpp, so an option added to a parser here has to be added to this text
// by hand.
const char* kUsage =
    "uso: zevor-probe calibration patterns CARTELLA [--plan LxA/BLOCCO]\n"
    "     zevor-probe calibration decode CARTELLA [--plan LxA/BLOCCO] [--min-contrast N] [--at X Y]... [--points]\n"
    "                                    [--overlay USCITA.png]\n"
    "     zevor-probe calibration photograph ENTRATA USCITA --homography H0 ... H8 [--size LxA] [--gain G]\n"
    "                                        [--offset O] [--blur S] [--noise S] [--seed N]\n";

// Returns 2, the exit code for a malformed command line, so a parser can report and leave in one
// return statement. fail() below returns 1 for work that was asked for correctly but could not be
// done.
int usage(const QString& problem = {}) {
    if (!problem.isEmpty()) probe::err() << problem << "\n";
    probe::err() << kUsage;
    return 2;
}

// Leaves out the usage text, because the arguments were understood and only the work failed.
int fail(const QString& text) {
    probe::err() << text << "\n";
    return 1;
}

// The digit limits keep toInt() within range, and the test after the match refuses zeros.
// "1920x1080/4" gives width 1920, height 1080 and block 4, while "0x1080/4" matches the pattern
// but still comes back empty.
std::optional<GrayCodePlan> parsePlan(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^(\\d{1,5})x(\\d{1,5})/(\\d{1,4})$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    GrayCodePlan plan{m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()};
    if (plan.width < 1 || plan.height < 1 || plan.block < 1) return std::nullopt;
    return plan;
}

// QSize::isEmpty() is true when either side is below 1, so "0x480" is refused even though it
// matches the pattern.
std::optional<QSize> parseSize(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QSize s(m.captured(1).toInt(), m.captured(2).toInt());
    if (s.isEmpty()) return std::nullopt;
    return s;
}

std::optional<double> number(const QString& text) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Sets `error` only when it returns empty, so callers read it just on that path.
std::optional<QImage> readPicture(const QString& path, QString& error) {
    QImageReader reader(path);
    // Keeps the pixels as they are stored, even if the file carries an orientation tag. Positions
    // measured in the photo therefore refer to the stored raster.
    reader.setAutoTransform(false);
    QImage img = reader.read();
    if (img.isNull()) {
        error = QStringLiteral("impossibile leggere «") + path + QStringLiteral("»: ") + reader.errorString();
        return std::nullopt;
    }
    return img;
}

bool writePicture(const QImage& img, const QString& path, QString& error) {
    // The format is given explicitly, so the file is a PNG whatever extension the caller's path
    // has.
    QImageWriter writer(path, "png");
    if (writer.write(img)) return true;
    error = QStringLiteral("impossibile scrivere «") + path + QStringLiteral("»: ") + writer.errorString();
    return false;
}

// Writes one picture per frame of the plan under the frame's own name. runDecode looks for exactly
// these names, so both must be given the same plan. The first failed write ends the run and leaves
// the earlier files in the folder.
int runPatterns(QStringList args) {
    GrayCodePlan plan;
    QString folder;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--plan")) {
            // A missing value and a malformed one both end up empty here, so a single test covers
            // them and takeFirst() is not called on an empty list.
            const auto p = args.isEmpty() ? std::nullopt : parsePlan(args.takeFirst());
            if (!p) return usage(QStringLiteral("«--plan» vuole LARGHEZZAxALTEZZA/BLOCCO, per esempio 1920x1080/4"));
            plan = *p;
        } else if (folder.isEmpty() && !a.startsWith(QLatin1String("--"))) {
            // The first word without leading dashes is the folder. A second one finds `folder`
            // filled and falls through to the unknown argument error, as does a misspelt option.
            folder = a;
        } else {
            return usage(QStringLiteral("argomento sconosciuto «") + a + QStringLiteral("»"));
        }
    }
    if (folder.isEmpty()) return usage(QStringLiteral("manca la cartella"));
    // mkpath() also creates missing parents and succeeds when the folder already exists, so a run
    // can be repeated into the same place.
    if (!QDir().mkpath(folder)) return fail(QStringLiteral("impossibile creare la cartella «") + folder + QStringLiteral("»"));
    const QDir dir(folder);
    for (const GrayCodeFrame& frame : plan.frames()) {
        const QString path = dir.filePath(frame.name() + QStringLiteral(".png"));
        QString error;
        if (!writePicture(plan.image(frame), path, error)) return fail(error);
        probe::out() << "file " << frame.name() << ".png " << plan.width << "x" << plan.height << "\n";
    }
    probe::out() << "fotogrammi " << plan.frames().size() << "\n";
    return 0;
}

// Gives null rather than leaving the value out, so each "--at" point keeps its entry and its
// position in the output.
Json pointOrNull(const std::optional<NormPoint>& p) {
    if (!p) return nullptr;
    return Json::array({p->x, p->y});
}

// Reads the photos of the plan's frames, has GrayCodeDecoder turn them into a map and prints that
// map's figures as JSON. The JSON is printed last, so a failure in reading, decoding or writing
// the overlay leaves standard output empty.
int runDecode(QStringList args) {
    GrayCodePlan plan;
    QString folder, overlayPath;
    int minContrast = 25;
    bool points = false;
    std::vector<QPointF> at;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--plan")) {
            const auto p = args.isEmpty() ? std::nullopt : parsePlan(args.takeFirst());
            if (!p) return usage(QStringLiteral("«--plan» vuole LARGHEZZAxALTEZZA/BLOCCO, per esempio 1920x1080/4"));
            plan = *p;
        } else if (a == QLatin1String("--min-contrast")) {
            bool ok = false;
            // With no value left `ok` stays false, so the 0 is never used as a contrast and the
            // next line reports the problem.
            minContrast = args.isEmpty() ? 0 : args.takeFirst().toInt(&ok);
            if (!ok) return usage(QStringLiteral("«--min-contrast» vuole un numero intero"));
        } else if (a == QLatin1String("--at")) {
            // X and Y are taken in two separate statements, which fixes their order. With "--at
            // 0.5" at the end of the line X is 0.5, Y is empty and the command is refused.
            const auto x = args.isEmpty() ? std::nullopt : number(args.takeFirst());
            const auto y = args.isEmpty() ? std::nullopt : number(args.takeFirst());
            if (!x || !y) return usage(QStringLiteral("«--at» vuole due numeri: X e Y in frazioni della foto"));
            at.emplace_back(*x, *y);
        } else if (a == QLatin1String("--points")) {
            points = true;
        } else if (a == QLatin1String("--overlay")) {
            if (args.isEmpty()) return usage(QStringLiteral("«--overlay» vuole un file PNG"));
            overlayPath = args.takeFirst();
        } else if (folder.isEmpty() && !a.startsWith(QLatin1String("--"))) {
            folder = a;
        } else {
            return usage(QStringLiteral("argomento sconosciuto «") + a + QStringLiteral("»"));
        }
    }
    if (folder.isEmpty()) return usage(QStringLiteral("manca la cartella"));
    const QDir dir(folder);
    if (!dir.exists()) return fail(QStringLiteral("la cartella «") + folder + QStringLiteral("» non esiste"));

    // A file that is not there is a frame that is missing: the decoder says so.
    GrayCodeDecoder::Captures captures;
    for (const GrayCodeFrame& frame : plan.frames()) {
        const QString path = dir.filePath(frame.name() + QStringLiteral(".png"));
        // Only absence is tolerated. A file that exists but cannot be read ends the command below,
        // so a damaged photo is not mistaken for a frame that was never taken.
        if (!QFileInfo::exists(path)) continue;
        QString error;
        const auto img = readPicture(path, error);
        if (!img) return fail(error);
        const auto grey = GrayImage::fromImage(*img, 1280);
        if (!grey) return fail(QStringLiteral("impossibile rendere grigia «") + path + QStringLiteral("»"));
        // Photos are stored by frame and not by reading order, so a gap in the folder does not
        // shift the ones after it.
        captures[frame] = *grey;
    }
    const auto result = GrayCodeDecoder::decode(plan, captures, minContrast);
    // The result holds either an error or a map. Leaving here on the error is what makes the
    // std::get on the next line valid, since it would throw on the wrong alternative.
    if (const auto* e = std::get_if<GrayCodeDecoder::DecodeError>(&result)) return fail(GrayCodeDecoder::text(*e));
    const CalibrationMap& map = std::get<CalibrationMap>(result);

    Json out = Json::object();
    out["width"] = map.width;
    out["height"] = map.height;
    out["validCount"] = map.validCount();
    // The map may have no lit corners to give. The key is written in both cases, with null for
    // none, so a reader of the JSON can rely on it being there.
    if (const auto lit = map.litCorners()) {
        Json corners = Json::array();
        for (const QPointF& p : *lit) corners.push_back(Json::array({p.x(), p.y()}));
        out["litCorners"] = corners;
    } else {
        out["litCorners"] = nullptr;
    }
    Json seen = Json::array();
    for (const QPointF& p : at)
        seen.push_back({{"camera", Json::array({p.x(), p.y()})}, {"projector", pointOrNull(map.projector(p, 4))}});
    out["at"] = seen;
    // One entry per element of map.points, with null where nothing was decoded, so an index in the
    // output is the same index in the map. The list stays behind "--points" because it grows with
    // the map.
    if (points) {
        Json all = Json::array();
        for (const auto& p : map.points) {
            if (p.decoded()) all.push_back(Json::array({double(p.x), double(p.y)}));
            else all.push_back(nullptr);
        }
        out["points"] = std::move(all);
    }
    if (!overlayPath.isEmpty()) {
        QString error;
        if (!writePicture(map.overlay(60, 220, 120), overlayPath, error)) return fail(error);
    }
    // dump() without an indent prints the whole object on one line, which lets a script read the
    // result as a single line.
    probe::out() << QString::fromStdString(out.dump()) << "\n";
    return 0;
}

// Passes each PNG of the first folder through the synthetic camera and writes it under the same
// name in the second. Pictures made by runPatterns thus come out with names that runDecode can
// find.
int runPhotograph(QStringList args) {
    SyntheticCamera camera;
    QStringList folders;
    bool haveHomography = false;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        // Prints the usage message itself when the number is missing or bad, naming the option
        // held in `a`. Callers must then return 2 without printing again.
        auto value = [&](const char* what) -> std::optional<double> {
            const auto v = args.isEmpty() ? std::nullopt : number(args.takeFirst());
            if (!v) usage(QStringLiteral("«") + a + QStringLiteral("» vuole ") + QString::fromUtf8(what));
            return v;
        };
        if (a == QLatin1String("--homography")) {
            // Takes one number per element of the matrix straight from the argument list, ahead of
            // the test for leading dashes, so a negative value such as -0.2 is read as a number.
            // Too few values end in the usage message.
            for (double& h : camera.homography) {
                const auto v = value("nove numeri");
                if (!v) return 2;
                h = *v;
            }
            haveHomography = true;
        } else if (a == QLatin1String("--size")) {
            const auto s = args.isEmpty() ? std::nullopt : parseSize(args.takeFirst());
            if (!s) return usage(QStringLiteral("«--size» vuole LARGHEZZAxALTEZZA"));
            camera.size = *s;
        } else if (a == QLatin1String("--gain") || a == QLatin1String("--offset") || a == QLatin1String("--blur") ||
                   a == QLatin1String("--noise")) {
            const auto v = value("un numero");
            if (!v) return 2;
            // The order of this chain matters: gain and offset are assigned before the sign test
            // and may be negative, while blur and noise reach it and are refused below zero.
            if (a == QLatin1String("--gain")) camera.gain = *v;
            else if (a == QLatin1String("--offset")) camera.offset = *v;
            else if (*v < 0) return usage(QStringLiteral("«") + a + QStringLiteral("» vuole un numero non negativo"));
            else if (a == QLatin1String("--blur")) camera.blurSigma = *v;
            else camera.noiseSigma = *v;
        } else if (a == QLatin1String("--seed")) {
            bool ok = false;
            camera.seed = args.isEmpty() ? 0 : args.takeFirst().toULongLong(&ok);
            if (!ok) return usage(QStringLiteral("«--seed» vuole un numero intero"));
        } else if (folders.size() < 2 && !a.startsWith(QLatin1String("--"))) {
            folders << a;
        } else {
            return usage(QStringLiteral("argomento sconosciuto «") + a + QStringLiteral("»"));
        }
    }
    if (folders.size() != 2) return usage(QStringLiteral("servono la cartella d'entrata e quella d'uscita"));
    if (!haveHomography) return usage(QStringLiteral("manca «--homography»"));
    const QDir in(folders[0]);
    // The input folder is checked before the output folder is created, so a mistyped input leaves
    // no empty folder behind.
    if (!in.exists()) return fail(QStringLiteral("la cartella «") + folders[0] + QStringLiteral("» non esiste"));
    if (!QDir().mkpath(folders[1]))
        return fail(QStringLiteral("impossibile creare la cartella «") + folders[1] + QStringLiteral("»"));
    const QDir out(folders[1]);
    // The list is complete before the first photo is written, so files created during the loop are
    // not picked up. Sorting by name makes the shot numbers below repeatable for the same set of
    // files.
    const QStringList files = in.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    std::uint64_t shot = 0;
    for (const QString& name : files) {
        QString error;
        const auto img = readPicture(in.filePath(name), error);
        if (!img) return fail(error);
        // The shot number counts files in name order: the first gets 0 and the third gets 2.
        // Adding a file early in the order shifts the number of each one after it.
        const QImage photo = camera.photograph(*img, shot++).toImage();
        if (!writePicture(photo, out.filePath(name), error)) return fail(error);
        probe::out() << "file " << name << " " << photo.width() << "x" << photo.height() << "\n";
    }
    probe::out() << "foto " << files.size() << "\n";
    return 0;
}

}  // namespace

// Defined in verb_calibration_cameras.cpp and declared here by hand, so the two signatures must
// stay alike. It has to stand outside the unnamed namespace, otherwise this would declare a
// separate local function with no definition.
std::optional<int> runCalibrationCameras(const QString& what, const QStringList& args);

namespace {

int runCalibration(const QStringList& all) {
    QStringList args = all;
    if (args.isEmpty()) return usage();
    const QString what = args.takeFirst();
    // The test asks whether an exit code is present, not whether it is non-zero, so a camera
    // subcommand that succeeds with 0 also ends here. An empty answer means the word belongs to
    // the subcommands below.
    if (const auto done = runCalibrationCameras(what, args)) return *done;
    if (what == QLatin1String("patterns")) return runPatterns(args);
    if (what == QLatin1String("decode")) return runDecode(args);
    if (what == QLatin1String("photograph")) return runPhotograph(args);
    return usage(QStringLiteral("«calibration» vuole patterns, decode, photograph, cameras, simulate o snap"));
}

// The frame last shown by `calibration show`, to name it in `dump`.
struct Shown {
    // QImage::cacheKey() of the pattern handed to the engine. patternSection compares it with the
    // engine's current image to tell whether `frame` still describes what is shown.
    qint64 cacheKey = 0;
    QString frame;
};

// Creates the record on first use and keeps it in the script context, so it lasts from one script
// line to the next. The cast is unchecked: nothing else may store another type under
// "calibration", and the camera verbs use their own key.
std::shared_ptr<Shown> shownOf(probe::ScriptContext& ctx) {
    auto& part = ctx.parts["calibration"];
    if (!part) part = std::make_shared<Shown>();
    return std::static_pointer_cast<Shown>(part);
}

// `calibration show FRAME [OUTPUT]` / `calibration show none`: the pattern of
// the controller's plan on an output (from 1), through the engine.
std::optional<QString> calibrationVerb(probe::ScriptContext& ctx, const QString& line, QTextStream& out) {
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // calibrationRunVerb sees the words first. A filled answer from it ends the verb, and just an
    // empty one lets "show" be tried.
    if (auto handled = probe::calibrationRunVerb(ctx, words, out)) return *handled;
    // A returned text is the script error, while an empty return means the line succeeded.
    if (words.isEmpty() || words[0] != QLatin1String("show") || words.size() < 2 || words.size() > 3)
        return QStringLiteral("«calibration» vuole «show FOTOGRAMMA [USCITA]» o «show none»");
    PlaybackEngine* engine = ctx.playback;
    if (!engine) return QStringLiteral("«calibration show» vuole il motore di riproduzione");
    if (words[1] == QLatin1String("none")) {
        if (words.size() != 2) return QStringLiteral("«calibration show none» non vuole altro");
        // The engine's pattern and the remembered frame are cleared together, so the dump has no
        // old name to match.
        engine->setCalibrationPattern(std::nullopt);
        *shownOf(ctx) = {};
        return std::nullopt;
    }
    const auto frame = GrayCodeFrame::fromName(words[1]);
    const GrayCodePlan plan;
    const auto frames = plan.frames();
    // A name can be well formed and still lie outside the default plan, so it must also be among
    // the plan's frames before a picture is made.
    if (!frame || std::find(frames.begin(), frames.end(), *frame) == frames.end())
        return QStringLiteral("fotogramma sconosciuto «") + words[1] + QStringLiteral("»");
    int output = 1;
    if (words.size() == 3) {
        bool ok = false;
        output = words[2].toInt(&ok);
        if (!ok || output < 1) return QStringLiteral("«") + words[2] + QStringLiteral("» non è il numero di un'uscita, da 1");
    }
    const auto& outputs = engine->outputs();
    // Outputs are numbered from 1 in scripts and from 0 in the list. With two outputs, 2 selects
    // index 1 and 3 is refused here, before the list is indexed.
    if (output > int(outputs.size()))
        return QStringLiteral("nessuna uscita %1: lo show ne ha %2").arg(output).arg(outputs.size());
    // The same image is used for the key and for the engine. Copies of a QImage share the key, but
    // a second call to plan.image() could give a picture with another key, and the dump would then
    // lose the frame's name.
    const QImage image = plan.image(*frame);
    *shownOf(ctx) = {image.cacheKey(), frame->name()};
    engine->setCalibrationPattern(CalibrationPattern{outputs[size_t(output - 1)].id, image});
    return std::nullopt;
}

// Gives null without an engine or a pattern. Otherwise "output" is the position counted from 1 of
// the output with the pattern's id, and stays null when no output in the list has that id.
Json patternSection(probe::ScriptContext& ctx) {
    if (!ctx.playback || !ctx.playback->calibrationPattern()) return nullptr;
    const CalibrationPattern& p = *ctx.playback->calibrationPattern();
    Json j = Json::object();
    const auto& outputs = ctx.playback->outputs();
    j["output"] = nullptr;
    for (size_t i = 0; i < outputs.size(); ++i)
        if (outputs[i].id == p.outputID) j["output"] = int(i + 1);
    const auto shown = shownOf(ctx);
    // The name is given only while the engine still holds the image that `calibration show` set. A
    // pattern put there in another way has a different key and is dumped with a null frame.
    if (shown->cacheKey == p.image.cacheKey() && !shown->frame.isEmpty()) j["frame"] = shown->frame.toStdString();
    else j["frame"] = nullptr;
    return j;
}

// The variable exists for its initialiser, which registers both entries while the program's static
// objects are set up. The second registration runs only if the first returns true.
const bool registered =
    probe::registerScriptVerb("calibration", calibrationVerb) && probe::registerDumpSection("calibrationPattern", patternSection);

}  // namespace

// The help text also lists cameras, simulate and snap, because runCalibration hands those words on
// to the camera subcommands.
ZEVOR_PROBE_VERB("calibration",
                 "patterns CARTELLA [--plan LxA/BLOCCO] | decode CARTELLA [...] | photograph ENTRATA USCITA --homography ... | "
                 "cameras [--simulator] | simulate [FOTOGRAMMA|none] [--count N] --png USCITA | snap ID USCITA.png",
                 runCalibration);
