// zevor-probe render SHOW [--script FILE] (--output N | --program | --preview)
// --size WxH --png FILE: runs a show (and a script) on the real engine on
// virtual time, then draws one stage view of it offscreen into a PNG.
#include "Script.h"
#include "Verb.h"

#include "checks/TestSignalImage.h"
#include "probe_modulation.h"


#include "playback/PlaybackEngine.h"
#include "stage/StageView.h"
#include "render/OffscreenRenderer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QRegularExpression>

using namespace zevor;
using probe::waitForReads;

namespace {

// Each side; more than a GL texture can hold is no picture anyone needs.
constexpr int kMaxSide = 8192;

const char* kUsage =
    "uso: zevor-probe render SHOW [--script FILE] (--output N | --program | --preview) --size LARGHEZZAxALTEZZA "
    "--png FILE";

int fail(const QString& text, int code) {
    probe::err() << text << "\n";
    return code;
}

// Filled by parse() and read by runRender(). The empty and zero defaults double as "not given
// yet": parse() tests them to refuse a second --script or --png, to tell the first plain word from
// a later one, and to name what is missing once all arguments are read.
struct Request {
    QString show;
    QString script;
    std::optional<StageSource> source;
    int output = 0;  // from 1; 0 = no output
    QSize size;
    QString png;
};

// A usage error text, or none when the arguments make a request.
std::optional<QString> parse(const QStringList& args, Request& r) {
    // Moves the caller's index onto the option's value, so the loop's own ++i then steps past it.
    // The next word is taken as it stands, even when it begins with dashes: `--png --program`
    // names a file called "--program".
    auto value = [&](int& i) -> std::optional<QString> {
        if (i + 1 >= args.size()) return std::nullopt;
        return args[++i];
    };
    // --output, --program and --preview all pass through here, so only one of them is accepted;
    // the same one given twice is refused too.
    auto setSource = [&](StageSource s) -> std::optional<QString> {
        if (r.source) return QStringLiteral("scegliere una sola fra --output, --program e --preview");
        r.source = s;
        return std::nullopt;
    };
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--script")) {
            auto v = value(i);
            if (!v || !r.script.isEmpty()) return QStringLiteral("«--script» vuole un file, una volta sola");
            r.script = *v;
        } else if (a == QLatin1String("--png")) {
            auto v = value(i);
            if (!v || v->isEmpty() || !r.png.isEmpty()) return QStringLiteral("«--png» vuole un file, una volta sola");
            r.png = *v;
        } else if (a == QLatin1String("--size")) {
            auto v = value(i);
            // Five digits at most per side, so toInt() cannot overflow. 1920x1080 gives w = 1920
            // and h = 1080; a missing value or a text that does not match leaves both at 0, and
            // the range test below turns that into the error, as it does for 0x600 or 9000x100.
            const auto m = QRegularExpression(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$")).match(v.value_or(QString()));
            const int w = m.hasMatch() ? m.captured(1).toInt() : 0;
            const int h = m.hasMatch() ? m.captured(2).toInt() : 0;
            if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide)
                return QStringLiteral("dimensione non valida: «%1» (atteso LARGHEZZAxALTEZZA, ogni lato da 1 a %2)")
                    .arg(v.value_or(QString()))
                    .arg(kMaxSide);
            r.size = QSize(w, h);
        } else if (a == QLatin1String("--program")) {
            if (auto e = setSource(StageSource::program())) return e;
        } else if (a == QLatin1String("--preview")) {
            if (auto e = setSource(StageSource::preview())) return e;
        } else if (a == QLatin1String("--output")) {
            auto v = value(i);
            bool ok = false;
            const int n = v ? v->toInt(&ok) : 0;
            if (!ok || n < 1) return QStringLiteral("«--output» vuole il numero di un'uscita, da 1");
            // An output is kept as the program source plus its number. Only the lower bound can be
            // checked here: how many outputs there are is known once the show is open, so
            // runRender() tests the upper one.
            if (auto e = setSource(StageSource::program())) return e;
            r.output = n;
        } else if (r.show.isEmpty() && !a.startsWith(QLatin1String("--"))) {
            // Only the first plain word is the show; a second one falls through to the error
            // below. A lone "-" lands here too, since it does not start with two dashes.
            r.show = a;
        } else {
            return QStringLiteral("argomento non riconosciuto: «") + a + QStringLiteral("»");
        }
    }
    // Tested after the loop, so the options may come in any order.
    if (r.show.isEmpty()) return QStringLiteral("manca lo show");
    if (!r.source) return QStringLiteral("manca cosa disegnare: --output N, --program o --preview");
    if (r.size.isEmpty()) return QStringLiteral("manca «--size»");
    if (r.png.isEmpty()) return QStringLiteral("manca «--png»");
    return std::nullopt;
}

// Returns 2 for a usage error, 1 when the show, the script, the drawing or the writing fails, and
// 0 once the PNG is written. The order of the steps matters: the view needs the engine, the script
// needs the view already set up, and the picture is taken from the state the script leaves behind.
int runRender(const QStringList& args) {
    Request req;
    if (auto problem = parse(args, req)) {
        probe::err() << *problem << "\n" << kUsage << "\n";
        return 2;
    }

    // Without OpenGL nothing can be drawn: say so before running anything.
    render::OffscreenRenderer renderer;
    if (!renderer.isValid())
        return fail(QStringLiteral("rendering impossibile: ") +
                        (renderer.errorText().isEmpty() ? QStringLiteral("OpenGL non disponibile") : renderer.errorText()),
                    1);

    probe::ScriptContext context;
    context.start();
    PlaybackEngine* engine = context.playback;
    if (!engine) return fail(QStringLiteral("rendering impossibile: manca il motore di riproduzione"), 1);

    // With "-" or "new" nothing is opened and the run goes on with the show the context started
    // with.
    if (req.show != QLatin1String("-") && req.show != QLatin1String("new")) {
        if (auto error = probe::openShow(context, req.show)) return fail(*error, 1);
        // Drops what opening the show left in the list, so the script starts with no commands
        // recorded.
        context.commands.clear();
    }
    // The media reads have to end before the view is built and the script starts; otherwise the
    // picture could depend on how far they had got.
    if (!waitForReads(*engine)) return fail(QStringLiteral("la lettura dei media non finisce"), 1);

    std::optional<QUuid> outputID;
    if (req.output > 0) {
        const auto& outputs = engine->outputs();
        // Outputs are counted from 1 but indexed from 0: with three of them, 3 selects outputs[2]
        // and 4 stops here, before the index would run past the end.
        if (req.output > int(outputs.size()))
            return fail(QStringLiteral("nessuna uscita %1: lo show ne ha %2").arg(req.output).arg(outputs.size()), 1);
        outputID = outputs[size_t(req.output - 1)].id;
    }

    // The view lives through the script as a monitor would: it follows every
    // change and its animations (the board's plates coming in) start when
    // their cue goes on air, not when the picture is taken.
    StageView::Services services;
    // The view keeps a pointer to the run's clock. The context is declared before the view and so
    // outlives it, and `now` below is read from the same clock, so animations and picture share
    // one time.
    services.clock = &context.time;
    services.modulations = probe::modulationOf(context);
    services.testSignalImage = TestSignalImage::cached;
    StageView view(*engine, *req.source, services);
    // An output is drawn as its projector receives it.
    view.isProjector = outputID.has_value();
    view.setDisplayScale(1.0);  // the size is in pixels
    view.setViewSize(QSizeF(req.size));
    // Empty for --program and --preview; it holds an id only when --output was given.
    view.setOutputID(outputID);

    if (!req.script.isEmpty()) {
        QFile file;
        bool opened;
        if (req.script == QLatin1String("-")) {
            opened = file.open(stdin, QIODevice::ReadOnly);
        } else {
            file.setFileName(req.script);
            opened = file.open(QIODevice::ReadOnly);
        }
        if (!opened)
            return fail(QStringLiteral("Impossibile leggere lo script \"") + req.script + QStringLiteral("\": ") +
                            file.errorString(),
                        1);
        QTextStream script(&file);
        script.setEncoding(QStringConverter::Utf8);
        QString error;
        if (probe::runScript(context, script, probe::out(), error) != 0) return fail(error, 1);
        // The script may have started new reads, so the wait is repeated before the picture is
        // taken.
        if (!waitForReads(*engine)) return fail(QStringLiteral("la lettura dei media non finisce"), 1);
    }

    view.render();
    // Read once and used twice, so that the modulations and the drawing refer to the same instant.
    // They are applied after view.render(), on the layers as the script left them.
    const double now = context.time.now();
    view.applyModulations(now);

    const QImage img = renderer.render(*view.rootLayer(), QSizeF(req.size), 1.0, now, Qt::black);
    if (img.isNull()) return fail(QStringLiteral("rendering impossibile: nessuna immagine"), 1);
    QImageWriter writer(req.png, "png");
    if (!writer.write(img))
        return fail(QStringLiteral("impossibile scrivere «") + req.png + QStringLiteral("»: ") + writer.errorString(), 1);

    // For the preview this can only be 0 or 1. The cue case is there to cover the enum: parse()
    // sets no other source than program() or preview(), so it would leave the count at 0.
    size_t clips = 0;
    switch (req.source->kind) {
    case StageSource::Kind::program: clips = engine->clips().size(); break;
    case StageSource::Kind::preview: clips = engine->previewClip() ? 1 : 0; break;
    case StageSource::Kind::cue: break;
    }
    probe::out() << "immagine " << img.width() << "x" << img.height() << " " << QFileInfo(req.png).absoluteFilePath()
                 << "\n"
                 << "clip " << clips << "\n";
    return 0;
}

}  // namespace

ZEVOR_PROBE_VERB("render",
                 "SHOW [--script FILE] (--output N | --program | --preview) --size LARGHEZZAxALTEZZA --png FILE",
                 runRender);

