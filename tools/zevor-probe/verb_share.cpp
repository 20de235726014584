// zevor-probe share SHOW [--script FILE] --for SECONDS [--pipewire] [--ndi]
// [--return]: runs the show's program on the real engine and clock into the
// program share for SECONDS (PipeWire, NDI, the return picture as asked) and
// prints the frames drawn, sent and dropped per way out, the main thread's
// time per drawn frame and the statuses the settings pane would show.
#include "Script.h"
#include "Verb.h"


#include "media/ndi/NdiRuntime.h"
#include "media/qt/ShareSystem.h"
#include "media/share/GLShareCanvas.h"
#include "media/share/SharePane.h"
#include "playback/PlaybackEngine.h"
#include "platform/Settings.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>

using namespace zevor;
using namespace zevor::media;

namespace {

// Runs a show for a set time on the real clock, sends its program out through the channels asked
// for, and prints frame counts and drawing times. runShare() opens the show and runs the script
// first, then builds a ShareSystem on the same engine, switches the channels on and lets an event
// loop turn until a timer stops it. Status lines are printed along the way as the share reports
// changes, and the totals come last. ReturnCounter stands at the end of the return path, where it
// counts the pictures and keeps only the size of the latest.
const char* kUsage = "uso: zevor-probe share SHOW [--script FILE] --for SECONDI [--pipewire] [--ndi] [--return]";

int fail(const QString& text, int code) {
    probe::err() << text << "\n";
    return code;
}

// Counts the return pictures that would reach the guests, and their size.
struct ReturnCounter final : ReturnPictureSink {
    uint64_t pictures = 0;
    qsizetype lastBytes = 0;
    void broadcast(const QByteArray& message, bool) override {
        ++pictures;
        lastBytes = message.size();
    }
};

int runShare(const QStringList& args) {
    QString show, script;
    double seconds = 0;
    bool pipewire = false, ndi = false, ret = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&]() -> QString { return i + 1 < args.size() ? args[++i] : QString(); };
        bool ok = true;
        if (a == QLatin1String("--script")) script = value();
        else if (a == QLatin1String("--for")) seconds = value().toDouble(&ok);
        else if (a == QLatin1String("--pipewire")) pipewire = true;
        else if (a == QLatin1String("--ndi")) ndi = true;
        else if (a == QLatin1String("--return")) ret = true;
        else if (show.isEmpty() && !a.startsWith(QLatin1String("--"))) show = a;
        else return fail(QString::fromLatin1(kUsage), 2);
        if (!ok) return fail(QString::fromLatin1(kUsage), 2);
    }
    // The negated range also refuses NaN and the 0 left by a missing --for, which makes that
    // option compulsory. The upper limit keeps the milliseconds for the timer below at 600000,
    // well within an int.
    if (show.isEmpty() || !(seconds > 0 && seconds <= 600))
        return fail(QString::fromLatin1(kUsage) + QStringLiteral(" (SECONDI da 0 a 600)"), 2);

    probe::ScriptContext context;
    // Set before start(), so the context starts on the real clock.
    context.real = true;
    context.start();
    PlaybackEngine* engine = context.playback;
    if (!engine) return fail(QStringLiteral("motore di riproduzione assente"), 1);
    // The script is over before the share exists, so the counts and times below begin from the
    // state it leaves.
    if (auto error = probe::openAndRun(context, show, script)) return fail(*error, 1);

    // Settings of this run only: the user's stay as they are.
    MemorySettings settings;
    // Declared before `system`, which gets its address, so it is still there when the system is
    // destroyed; the same holds for the settings.
    ReturnCounter calls;
    ShareSystem system(settings, context.scheduler(), *engine, nullptr, &calls);
    // A canvas that is not valid is only reported. The run goes on, so the statuses and counts
    // still get printed.
    if (!system.canvas().isValid())
        probe::err() << system.canvas().errorText() << " (piattaforma " << QGuiApplication::platformName() << ")\n";
    VideoShare& share = system.share();
    if (pipewire) share.setPipeWireEnabled(true);
    if (ndi) share.setNdiEnabled(true);
    if (ret) share.setReturnActive(true);
    // Asked after the switch above, because only then does a missing sender mean that PipeWire
    // could not be reached.
    if (pipewire && !share.hasPipeWireSender())
        probe::err() << "PipeWire non è in esecuzione: il programma non è condiviso con le altre app.\n";

    // The statuses as they change, with the seconds since the start.
    const auto& rt = NdiRuntime::shared();
    QElapsedTimer since;
    since.start();
    QString last;
    // Puts the texts that are present on one line and leaves out the others. An empty result means
    // there is nothing to report, and the NDI warning is shown only while NDI is on.
    auto statuses = [&] {
        const SharePaneState s = sharePaneState(share, rt->isReady(), rt->libraryPath(), {});
        QStringList parts;
        if (s.pipewireStatus) parts << QStringLiteral("PipeWire «") + s.pipewireStatus->text + QStringLiteral("»");
        if (s.ndiStatus) parts << QStringLiteral("NDI «") + s.ndiStatus->text + QStringLiteral("»");
        if (s.ndiOn && s.ndiWarning) parts << QStringLiteral("NDI «") + *s.ndiWarning + QStringLiteral("»");
        if (s.picture) parts << QStringLiteral("Immagine «") + *s.picture + QStringLiteral("»");
        return parts.join(QStringLiteral(", "));
    };
    auto report = [&] {
        const QString now = statuses();
        // A change signal need not change the text, so equal lines are printed once. `last` starts
        // empty, so an empty first status prints nothing; the "niente da mandare" line appears
        // only when earlier statuses have gone away.
        if (now == last) return;
        last = now;
        probe::out() << QString::number(double(since.elapsed()) / 1000.0, 'f', 2) << " s: "
                     << (now.isEmpty() ? QStringLiteral("niente da mandare") : now) << "\n";
        // Flushed line by line, so the statuses can be followed while the run is still going.
        probe::out().flush();
    };
    // Called once by hand before the connection is made, because the channels were switched on
    // earlier and their first state would otherwise go unprinted.
    report();
    QObject::connect(&share, &VideoShare::changed, &share, report);
    QEventLoop loop;
    // 2.5 seconds become 2500 ms. The timer is started before exec(), which blocks here and
    // delivers timers and signals on this thread until quit() is called.
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();

    const auto& c = share.counts();
    probe::out() << "disegnati " << c.drawn << ", persi " << c.lost << "\n";
    if (pipewire) probe::out() << "PipeWire: mandati " << c.pipewireFrames << ", scartati " << c.pipewireDropped << "\n";
    if (ndi) probe::out() << "NDI: mandati " << c.ndiFrames << ", scartati " << c.ndiDropped << "\n";
    if (ret) probe::out() << "immagine di ritorno: " << calls.pictures << " (ultima " << calls.lastBytes << " byte)\n";
    // The mean is guarded against a run with no drawn frame, which prints 0.00. With 300 frames
    // and 0.6 s of drawing it is 0.6 / 300 × 1000 = 2.00 ms.
    probe::out() << "thread principale per fotogramma disegnato: medio "
                 << QString::number(c.drawn ? c.drawSeconds / double(c.drawn) * 1000 : 0, 'f', 2) << " ms, massimo "
                 << QString::number(c.longestDraw * 1000, 'f', 2) << " ms\n";
    return 0;
}

}  // namespace

ZEVOR_PROBE_VERB("share", "SHOW [--script FILE] --for SECONDI [--pipewire] [--ndi] [--return]", runShare);

