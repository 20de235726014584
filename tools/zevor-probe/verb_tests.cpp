// The test tools in the probe: `testsignal` draws one test picture without OpenGL, `tone` plays the
// test tone or writes its samples; in `run`, the script verb `testsignal` sets the engine's signal
// and `ui open tests` builds the window "Strumenti di test".
#include "ProbeUi.h"
#include "Script.h"
#include "Verb.h"

#include "checks/TestSignalImage.h"
#include "checks/TestTone.h"
#include "checks/views/OutputTestPane.h"
#include "checks/views/DiagnosticsPane.h"
#include "checks/views/ShowCheckPane.h"
#include "checks/views/TestToolsView.h"
#include "platform/qt/DBusFileReveal.h"
#include "control/Diagnostics.h"
#include "playback/PlaybackEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>

#include <cmath>

using namespace zevor;
using zevor::Json;

namespace {

int fail(const QString& text, int code = 1) {
    probe::err() << text << "\n";
    probe::err().flush();
    return code;
}

// The anchors make the whole word match, so 1920x1080 and 12.5x8 are read while -5x3 or 10x is
// refused. A zero side such as 0x0 still matches: limits are left to the caller.
std::optional<QSizeF> readSize(const QString& text) {
    const auto m = QRegularExpression(QStringLiteral("^(\\d+(?:\\.\\d+)?)x(\\d+(?:\\.\\d+)?)$")).match(text);
    if (!m.hasMatch()) return std::nullopt;
    return QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
}

// ---- zevor-probe testsignal ---------------------------------------------------------------------

const char* kSignalUsage =
    "uso: zevor-probe testsignal PATTERN (LxA | --points LxA --scale S) [--title T] [--nolabel] OUT.png";

int runTestSignal(const QStringList& args) {
    if (args.isEmpty()) return fail(QString::fromLatin1(kSignalUsage), 2);
    const auto pattern = testSignalPatternFromKey(args[0]);
    if (!pattern)
        return fail(QStringLiteral("pattern sconosciuto: «%1» (grid, bars, white, black, gray, ramp)").arg(args[0]), 2);
    std::optional<QSizeF> points;
    double scale = 1;
    // True when the size was a bare word rather than --points. It then counts as pixels and
    // --scale has no effect: 1920x1080 --scale 2 is drawn with scale 1, while --points 960x540
    // --scale 2 passes 2 on.
    bool pixels = false;
    QString title, out;
    bool label = true;
    // Starts after the pattern. An option that takes a value moves i past it; as the last word it
    // fails its own test, falls through to the end and prints the usage.
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--points") && i + 1 < args.size()) {
            points = readSize(args[++i]);
            if (!points) return fail(QStringLiteral("dimensione non valida: «%1»").arg(args[i]), 2);
        } else if (a == QLatin1String("--scale") && i + 1 < args.size()) {
            bool ok = false;
            scale = args[++i].toDouble(&ok);
            if (!ok || !std::isfinite(scale) || scale <= 0) return fail(QStringLiteral("scala non valida: «%1»").arg(args[i]), 2);
        } else if (a == QLatin1String("--title") && i + 1 < args.size()) {
            title = args[++i];
        } else if (a == QLatin1String("--nolabel")) {
            label = false;
        } else if (!points && readSize(a)) {
            // Only the first size is taken here. Once points is set, a later word shaped like a
            // size is treated as the output name.
            points = readSize(a);
            pixels = true;
        } else if (out.isEmpty() && !a.startsWith(QLatin1String("--"))) {
            out = a;
        } else {
            return fail(QString::fromLatin1(kSignalUsage), 2);
        }
    }
    if (!points || out.isEmpty()) return fail(QString::fromLatin1(kSignalUsage), 2);
    const TestSignal signal{*pattern, std::nullopt, label};
    // Checked before drawing, so a size beyond the limits gets its own message instead of the null
    // image error below. The same scale choice must be passed to both calls, or the printed size
    // would not describe the picture.
    const auto size = TestSignalImage::pixelSize(*points, pixels ? 1.0 : scale);
    if (!size) return fail(QStringLiteral("dimensione fuori dai limiti: ogni lato da 1 a 16384 pixel"), 1);
    const QImage img = TestSignalImage::cached(signal, *points, pixels ? 1.0 : scale, title);
    if (img.isNull()) return fail(QStringLiteral("immagine non disegnata"), 1);
    QImageWriter writer(out, "png");
    if (!writer.write(img))
        return fail(QStringLiteral("impossibile scrivere «") + out + QStringLiteral("»: ") + writer.errorString(), 1);
    probe::out() << TestSignalImage::cacheKey(signal, *size, title) << "\n"
                 << size->width() << "x" << size->height() << "\n";
    return 0;
}

// ---- zevor-probe tone ---------------------------------------------------------------------------

const char* kToneUsage = "uso: zevor-probe tone CANALE (--for SECONDI [--device UID] | --wav OUT.wav --seconds S)";

int runTone(const QStringList& args) {
    if (args.isEmpty()) return fail(QString::fromLatin1(kToneUsage), 2);
    const auto channel = TestTone::fromKey(args[0]);
    if (!channel) return fail(QStringLiteral("canale sconosciuto: «%1» (both, left, right)").arg(args[0]), 2);
    std::optional<double> forSeconds, seconds;
    std::optional<QString> device, wav;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // Reads the value after the current option and advances the outer i by reference. Accepts
        // numbers above 0 up to 3600; on failure into is left as it was.
        auto number = [&](std::optional<double>& into) {
            if (i + 1 >= args.size()) return false;
            bool ok = false;
            const double v = args[++i].toDouble(&ok);
            if (!ok || !std::isfinite(v) || v <= 0 || v > 3600) return false;
            into = v;
            return true;
        };
        if (a == QLatin1String("--for")) {
            if (!number(forSeconds)) return fail(QStringLiteral("«--for» vuole i secondi, da 0 a 3600"), 2);
        } else if (a == QLatin1String("--seconds")) {
            if (!number(seconds)) return fail(QStringLiteral("«--seconds» vuole i secondi, da 0 a 3600"), 2);
        } else if (a == QLatin1String("--device") && i + 1 < args.size()) {
            device = args[++i];
        } else if (a == QLatin1String("--wav") && i + 1 < args.size()) {
            wav = args[++i];
        } else {
            return fail(QString::fromLatin1(kToneUsage), 2);
        }
    }
    if (wav) {
        // Writing a file needs --seconds and refuses the options of live playing; the branch
        // further down does the reverse.
        if (!seconds || forSeconds || device) return fail(QString::fromLatin1(kToneUsage), 2);
        QSaveFile file(*wav);
        // The tests run left to right and stop at the first failure. QSaveFile writes to a
        // temporary file and replaces the target in commit(), so a failed write leaves an existing
        // file as it was.
        if (!file.open(QIODevice::WriteOnly) || file.write(TestTone::wav(*channel, *seconds)) < 0 || !file.commit())
            return fail(QStringLiteral("impossibile scrivere «") + *wav + QStringLiteral("»: ") + file.errorString(), 1);
        probe::out() << "wav " << qRound64(*seconds * TestTone::sampleRate) << " frame 48000 Hz float stereo\n";
        return 0;
    }
    if (!forSeconds || seconds) return fail(QString::fromLatin1(kToneUsage), 2);
    // The real player, logging into the probe's own folder.
    QTemporaryDir dir;
    // Declaration order matters: tone uses output and log, log writes inside dir, and destruction
    // runs in reverse, so the tone goes first and the temporary folder last.
    Diagnostics log(dir.filePath(QStringLiteral("log")), systemWallClock());
    const auto output = makeAudioSinkToneOutput();
    TestTone tone(*output, &log);
    tone.play(*channel, device);
    QElapsedTimer timer;
    timer.start();
    // Ends when the tone stops by itself or the time is up; 2.5 seconds give 2500 ms. The loop
    // keeps handling events, with a short sleep so that waiting does not take a whole processor
    // core.
    while (tone.playing() && timer.elapsed() < qint64(*forSeconds * 1000)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    // Read before stop(), so it tells whether the tone lasted the whole time; a tone that ended
    // early gives exit code 1.
    const bool played = tone.playing().has_value();
    tone.stop();
    for (const auto& e : log.entries()) probe::out() << e.category << ": " << e.text << "\n";
    return played ? 0 : 1;
}

// ---- run: the script verb and the window --------------------------------------------------------

// testsignal off | testsignal PATTERN [output N] [nolabel]
std::optional<QString> signalVerb(probe::ScriptContext& ctx, const QString& rest, QTextStream&) {
    PlaybackEngine* engine = ctx.playback;
    if (!engine) return QStringLiteral("«testsignal»: manca il motore di riproduzione");
    const QStringList parts = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty()) return QStringLiteral("«testsignal»: atteso off oppure un pattern");
    if (parts[0] == QLatin1String("off")) {
        engine->setTestSignal(std::nullopt);
        return std::nullopt;
    }
    const auto pattern = testSignalPatternFromKey(parts[0]);
    if (!pattern) return QStringLiteral("«testsignal»: pattern sconosciuto «%1»").arg(parts[0]);
    // Built aside and handed to the engine only after the last word has been read, so a wrong word
    // leaves the current signal unchanged.
    TestSignal s{*pattern, std::nullopt, true};
    for (int i = 1; i < parts.size(); ++i) {
        if (parts[i] == QLatin1String("nolabel")) {
            s.showLabel = false;
        } else if (parts[i] == QLatin1String("output") && i + 1 < parts.size()) {
            bool ok = false;
            const int n = parts[++i].toInt(&ok);
            // Outputs are numbered from 1 in scripts: output 2 takes index 1. The range test comes
            // before the index is used, and with no outputs it refuses each number.
            if (!ok || n < 1 || n > int(engine->outputs().size()))
                return QStringLiteral("«testsignal»: nessuna uscita «%1»").arg(parts[i]);
            s.outputID = engine->outputs()[size_t(n - 1)].id;
        } else {
            return QStringLiteral("«testsignal»: parola sconosciuta «%1»").arg(parts[i]);
        }
    }
    engine->setTestSignal(s);
    return std::nullopt;
}

// The run's tone: into a recording sink, or the real player with `run --real`.
struct RunTone {
    // Declared before tone, which is built on it, so that the tone is destroyed first.
    std::unique_ptr<ToneOutput> output;
    std::unique_ptr<TestTone> tone;
};

// Makes the tone on the first call and keeps it in ctx.parts, so later calls in the same run get
// the same object. The cast at the end is unchecked: nothing but a RunTone may be stored under
// this key.
TestTone& scriptTone(probe::ScriptContext& ctx) {
    auto& part = ctx.parts["tests.tone"];
    if (!part) {
        auto t = std::make_shared<RunTone>();
        if (ctx.real)
            t->output = makeAudioSinkToneOutput();
        else
            t->output = std::make_unique<RecordingToneOutput>();
        t->tone = std::make_unique<TestTone>(*t->output, &ctx.log);
        part = t;
    }
    return *std::static_pointer_cast<RunTone>(part)->tone;
}

// Reads the window's state for a script. The cast is unchecked and holds because this function is
// registered together with the factory that returns a TestToolsView.
Json testsState(QWidget* widget) {
    auto* view = static_cast<TestToolsView*>(widget);
    const auto s = view->outputPane().state();
    Json tone = nullptr;
    if (s.stopRow) tone = TestTone::key(TestTone::allChannels[*s.stopRow]).toStdString();
    Json state = {{"tab", TestToolsView::key(view->tab()).toStdString()},
                  {"marked", s.marked ? Json(testSignalKey(*s.marked).toStdString()) : Json(nullptr)},
                  {"label", s.label},
                  {"target", s.target.toStdString()},
                  {"tone", tone}};
    // A null pane adds no keys, so these appear only while the view has the pane; the same goes
    // for the diagnostics below.
    if (const auto* check = view->checkPane()) {
        const auto c = check->state();
        Json issues = Json::array();
        for (const auto& i : c.issues)
            issues.push_back({{"severity", i.severity.toStdString()},
                              {"title", i.title.toStdString()},
                              {"detail", i.detail.toStdString()},
                              {"arrow", i.arrow}});
        state["summary"] = {{"text", c.summary.toStdString()}, {"colour", c.colour.toStdString()}};
        state["checkedAt"] = c.checkedAt.toStdString();
        state["issues"] = issues;
        state["empty"] = c.empty;
    }
    if (const auto* diagnostics = view->diagnosticsPane()) {
        const auto d = diagnostics->state();
        Json log = Json::array();
        for (const auto& e : d.log)
            log.push_back({{"time", e.time.toStdString()},
                           {"category", e.category.toStdString()},
                           {"colour", e.colour.toStdString()},
                           {"text", e.text.toStdString()}});
        state["log"] = log;
        state["empty"] = d.empty.isEmpty() ? Json(nullptr) : Json(d.empty.toStdString());
        state["report"] = d.report ? Json(d.report->toStdString()) : Json(nullptr);
    }
    return state;
}

// The lambda runs during static initialisation and registers the window first, then the verb,
// whose result becomes the value.
const bool registered = [] {
    probe::registerWindowContent(QStringLiteral("tests"),
                                 {[](probe::ScriptContext& ctx) -> QWidget* {
                                      if (!ctx.playback) return nullptr;
                                      // Static, since the view receives its address and lives on
                                      // after the factory returns.
                                      static DBusFileReveal reveal;
                                      return new TestToolsView(*ctx.controller, *ctx.playback, scriptTone(ctx), &reveal);
                                  },
                                  testsState});
    return probe::registerScriptVerb("testsignal", signalVerb);
}();

}  // namespace

// This text repeats the syntax in kSignalUsage, so a change to the options has to be made in both.
ZEVOR_PROBE_VERB("testsignal", "PATTERN (LxA | --points LxA --scale S) [--title T] [--nolabel] OUT.png", runTestSignal);
ZEVOR_PROBE_VERB("tone", "CANALE (--for SECONDI [--device UID] | --wav OUT.wav --seconds S)", runTone);
