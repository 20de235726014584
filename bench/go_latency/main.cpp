// Space to the screen: how long the real application takes from the GO key to
// the output window's pixels and to the PROGRAM pane's, against a bare Qt
// OpenGL window and a bare OpenGL widget in a widget window recoloured on the
// same key, measured the same way on the same display in the same run.
//
//   go_latency [--gos N] [--pause MS] [--picture WxH] [--screen WxH] [--verbose]
//
// It starts an Xvfb of its own and the application on it (the build's, or
// ZEVOR_APP) with a show of still cues in two alternating colours and its
// output window on, and runs itself twice more as the two references. Each
// round sends Space once to each of the three through the X test extension and
// polls one pixel of each picture in one loop until it shows the new colour.

#include "XProbe.h"

#include "model/Output.h"
#include "model/ShowFile.h"
#include "support/RealApp.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QOpenGLWindow>
#include <QProcess>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// The two colours GO alternates between; black before the first.
constexpr uint32_t kColourA = 0xD8401C;
constexpr uint32_t kColourB = 0x1C58D8;

// The colour follows from the number of presses alone: 0 is black, 1 is A, 2 is B, 3 is A again.
// The reference windows draw with it and press() expects by it, so both sides agree as long as
// they count the same presses.
uint32_t colourOfPress(int press) { return press == 0 ? 0x000000 : (press % 2 == 1 ? kColourA : kColourB); }

// Compares red, green and blue separately and allows a difference of 8 in each, so small rounding
// in drawing still matches. Red 0xD0 passes for 0xD8, 0xCF does not. Bits above the low 24 are
// ignored, so a failed pixel read counts as white, which is near neither GO colour.
bool near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 8) return false;
    return true;
}

// A steady clock, so that a change of the system time during a run cannot bend a measurement. Only
// differences between two readings mean anything.
double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Splits 0xRRGGBB into the 0 to 1 components OpenGL takes: the 0xD8 of colour A becomes 216 / 255,
// about 0.85. Needs the context of `gl` to be current, as it is inside paintGL().
void clearTo(QOpenGLFunctions* gl, uint32_t rgb) {
    gl->glClearColor(((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
}

// ---- the references ----------------------------------------------------------------

class BareWindow final : public QOpenGLWindow {
protected:
    void keyPressEvent(QKeyEvent* e) override {
        // Auto-repeat must not count: one extra press would swap the two colours for the rest of
        // the run, and press() would wait for the wrong one.
        if (e->key() != Qt::Key_Space || e->isAutoRepeat()) return;
        ++presses_;
        update();
    }
    void paintGL() override { clearTo(context()->functions(), colourOfPress(presses_)); }

private:
    int presses_ = 0;
};

class BareWidget final : public QOpenGLWidget {
public:
    // Without a focus policy that accepts it, the widget would be a poor target for keys;
    // runReference() also gives it the focus explicitly.
    BareWidget() { setFocusPolicy(Qt::StrongFocus); }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() != Qt::Key_Space || e->isAutoRepeat()) return;
        ++presses_;
        update();
    }
    void paintGL() override { clearTo(context()->functions(), colourOfPress(presses_)); }

private:
    int presses_ = 0;
};

// The reference's half of the handshake with Reference::start(), which parses this exact line. The
// flush matters because stdout is a pipe there and would otherwise hold the text in its buffer.
void announce(unsigned long id) {
    std::printf("ready %lu\n", id);
    std::fflush(stdout);
}

// Body of the child process. The window id is announced at the first swapped frame and not at
// show(), so the parent gets it once there is a picture to read. Any kind other than "window" gets
// the widget.
int runReference(int argc, char** argv, const std::string& kind, const QRect& place) {
    if (kind == "window") {
        QGuiApplication app(argc, argv);
        BareWindow w;
        w.setTitle(QStringLiteral("go_latency finestra"));
        w.setGeometry(place);
        bool told = false;
        QObject::connect(&w, &QOpenGLWindow::frameSwapped, [&] {
            // The signal comes with every frame; the exchange lets the first one through and
            // silences the rest.
            if (!std::exchange(told, true)) announce(w.winId());
        });
        w.show();
        return app.exec();
    }
    QApplication app(argc, argv);
    QWidget top;
    top.setWindowTitle(QStringLiteral("go_latency widget"));
    auto* layout = new QVBoxLayout(&top);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* pane = new BareWidget;
    layout->addWidget(pane);
    top.setGeometry(place);
    bool told = false;
    QObject::connect(pane, &QOpenGLWidget::frameSwapped, [&] {
        // Announces the top-level window, since that is the one to be given the X focus; Qt then
        // passes the key to the pane, which holds the focus inside it.
        if (!std::exchange(told, true)) announce(top.winId());
    });
    top.show();
    pane->setFocus();
    return app.exec();
}

// ---- the run --------------------------------------------------------------------------

struct Options {
    int gos = 20;
    // Waited before every measured press, so that the previous change has settled.
    int pauseMs = 700;
    QSize picture{1920, 1080};
    QSize screen{3840, 2160};
    bool verbose = false;
};

// "1920x1080" gives that size. Text that does not fit, or a side of zero or less, gives an empty
// QSize, which parse() rejects at its end.
QSize parseSize(const char* text) {
    int w = 0, h = 0;
    return std::sscanf(text, "%dx%d", &w, &h) == 2 && w > 0 && h > 0 ? QSize(w, h) : QSize();
}

std::optional<Options> parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Null for the last argument, so an option missing its value falls through to the final
        // branch and is refused like an unknown one.
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--gos" && next) {
            o.gos = std::atoi(argv[++i]);
        } else if (a == "--pause" && next) {
            o.pauseMs = std::atoi(argv[++i]);
        } else if (a == "--picture" && next) {
            o.picture = parseSize(argv[++i]);
        } else if (a == "--screen" && next) {
            o.screen = parseSize(argv[++i]);
        } else {
            return std::nullopt;
        }
    }
    if (o.gos < 1 || o.gos > 1000 || o.pauseMs < 0 || o.picture.isEmpty() || o.screen.isEmpty()) return std::nullopt;
    return o;
}

using golat::Rect;
using golat::XProbe;

// One thing Space is sent to, and the pixels that show it took effect.
struct Target {
    // Presses counts the Spaces sent so far and must stay in step with what the target received,
    // because the expected colour is worked out from it.
    std::string name;
    unsigned long window = 0;  // the one given the focus
    std::vector<std::pair<std::string, Rect>> pictures;
    int presses = 0;
};

// The loop every figure comes from: Space, then one pixel of each picture read
// in turn until each shows the colour of this press. Milliseconds per picture,
// negative when it did not show within `timeoutMs`.
std::vector<double> press(XProbe& x, Target& t, int pauseMs, int timeoutMs = 10000) {
    // The focus is changed before the pause, so the time the switch takes stays out of the figure.
    if (x.focused() != t.window) x.focus(t.window);
    QThread::msleep(pauseMs);
    // Incremented first: the first press of a target expects colour A, the second colour B.
    const uint32_t want = colourOfPress(++t.presses);
    std::vector<double> took(t.pictures.size(), -1);
    size_t pending = took.size();
    // The clock starts before the key is sent, so sending it is part of the time.
    const double start = nowMs();
    x.pressSpace();
    while (pending > 0 && nowMs() - start < timeoutMs) {
        for (size_t i = 0; i < t.pictures.size(); ++i) {
            // A picture already seen in the new colour is not read again, which leaves the loop
            // faster for those still pending.
            if (took[i] >= 0) continue;
            const Rect& r = t.pictures[i].second;
            if (near(x.pixel(r.cx(), r.cy()), want)) {
                took[i] = nowMs() - start;
                --pending;
            }
        }
    }
    return took;
}

// Interpolates between the two nearest sorted values. For 10, 20, 30, 40 and p = 0.25 the position
// is 0.75, which gives 10 + 10 * 0.75 = 17.5. Takes a copy, so the caller's order of rounds is
// kept. `p` must lie between 0 and 1.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const double at = p * double(v.size() - 1);
    const size_t lo = size_t(at);
    const size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (at - double(lo));
}

// The first three fields of the file, the 1, 5 and 15 minute averages, or "?" when it can't be
// read. Printed from before and after the run, so a busy machine shows beside the figures.
std::string loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return "?";
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() >= 3 ? (parts[0] + " " + parts[1] + " " + parts[2]).toStdString() : "?";
}

// A reference started on the application's display, and its window once it drew.
struct Reference {
    QProcess process;
    unsigned long window = 0;

    bool start(const QString& self, const QProcessEnvironment& env, const QString& kind, const QRect& r) {
        process.setProcessEnvironment(env);
        process.start(self, {QStringLiteral("--reference"), kind, QString::number(r.x()), QString::number(r.y()),
                             QString::number(r.width()), QString::number(r.height())});
        if (!process.waitForStarted(10000)) return false;
        QByteArray out;
        QElapsedTimer t;
        t.start();
        // The line may arrive in pieces, so output is gathered up to the newline. Short waits let
        // the loop notice a child that has exited instead of sitting out the full 30 s.
        while (!out.contains('\n') && t.elapsed() < 30000 && process.state() == QProcess::Running) {
            process.waitForReadyRead(100);
            out += process.readAllStandardOutput();
        }
        const QByteArray line = out.left(out.indexOf('\n')).trimmed();
        if (!line.startsWith("ready ")) return false;
        // Skips the six characters of "ready ": "ready 4194310" gives 4194310. Text that is not a
        // number gives 0, which counts as failure.
        window = line.mid(6).toULong();
        return window != 0;
    }
    // Asks the child to end, and kills it if it is still there after 5 s, so no reference outlives
    // the run on any return path.
    ~Reference() {
        if (process.state() == QProcess::NotRunning) return;
        process.terminate();
        if (!process.waitForFinished(5000)) process.kill();
        process.waitForFinished(5000);
    }
};

// Writes two plain stills and a show whose cues alternate between them, and returns the show's
// path, or an empty string on failure. Cue 1 has colour A and cue 2 colour B, the same order as
// colourOfPress().
QString writeShow(const QString& folder, const Options& o, int cues) {
    QString pictures[2];
    for (int i = 0; i < 2; ++i) {
        QImage img(o.picture, QImage::Format_RGB32);
        img.fill(QColor::fromRgb(i == 0 ? kColourA : kColourB));
        pictures[i] = QDir(folder).filePath(QStringLiteral("colore-%1.png").arg(i + 1));
        if (!img.save(pictures[i])) return {};
    }
    zevor::ShowFile file;
    file.name = "golat";
    for (int n = 1; n <= cues; ++n) {
        zevor::Cue cue;
        cue.number = QString::number(n);
        cue.name = n % 2 == 1 ? QStringLiteral("A") : QStringLiteral("B");
        cue.kind = zevor::CueKind::image;
        cue.filePath = pictures[(n - 1) % 2];
        // A cut goes to the new colour in one step; a gradual transition would add its own length
        // to the time measured.
        cue.transition = zevor::TransitionKind::cut;
        file.cues.push_back(cue);
    }
    zevor::OutputConfig out(QStringLiteral("Uscita 1"));
    out.windowed = true;
    file.outputs = std::vector<zevor::OutputConfig>{out};
    const QString path = QDir(folder).filePath(QStringLiteral("golat.json"));
    // A result that tests true from write() is taken as an error.
    return file.write(path) ? QString() : path;
}

void printRow(const char* what, const std::vector<double>& v) {
    std::printf("%-26s %8.1f %8.1f %8.1f %8.1f %8.1f\n", what, percentile(v, 0.5), percentile(v, 0), percentile(v, 0.25),
                percentile(v, 0.75), percentile(v, 1));
}

// Returns the exit code, so a caller can report and leave in one statement. With `app`, the last
// 4000 characters of the application's output follow the message.
int fail(const char* why, zevor::test::RealApp* app = nullptr) {
    std::fprintf(stderr, "go_latency: %s\n", why);
    if (app) std::fprintf(stderr, "%s\n", app->output().right(4000).toStdString().c_str());
    return 1;
}

int run(int argc, char** argv, const Options& o) {
    // A core application is enough: this process shows no window of its own and looks at the
    // display through XProbe.
    QCoreApplication core(argc, argv);
    using zevor::test::waitUntil;
    for (const char* tool : {"Xvfb", "xdotool"})
        if (!zevor::test::haveTool(QString::fromLatin1(tool))) return fail("servono Xvfb e xdotool");

    zevor::test::RealApp app(o.screen);
    if (!app.hasDisplay()) return fail("Xvfb did not start");
    // Two cues more than the measured GOs: one for the unmeasured first GO, one left over so that
    // a next cue still exists at the last. With 20 GOs that makes 22 cues.
    const QString show = writeShow(app.folder().path(), o, o.gos + 2);
    if (show.isEmpty()) return fail("could not write the show");
    app.setting(QStringLiteral("advanceInSeries"), QStringLiteral("true"));
    const std::string loadBefore = loadAverage();
    if (!app.start({show})) return fail("the application did not start", &app);
    QString mainId;
    if (!waitUntil([&] { return !(mainId = app.windowStartingWith(QStringLiteral("golat"))).isEmpty(); }, 60000))
        return fail("no main window", &app);

    // USCITA ON, typed again only while the log shows it never arrived.
    const auto switchedOn = [&] { return int(app.log().count(QStringLiteral("Uscite accese"))); };
    QString outputId;
    for (int attempt = 0; attempt < 3 && outputId.isEmpty(); ++attempt) {
        // Counted before the key is sent, so that only a new log entry proves this attempt
        // arrived.
        const int before = switchedOn();
        app.key(mainId, QStringLiteral("ctrl+shift+o"));
        if (!waitUntil([&] { return switchedOn() > before; }, 30000)) continue;
        waitUntil([&] { return !(outputId = app.window(QStringLiteral("Uscita 1"))).isEmpty(); }, 60000);
    }
    if (outputId.isEmpty()) return fail("the output window did not open", &app);

    // Connects to the display the application was started on, which is not the one this process
    // may have inherited.
    XProbe x(app.environment().value(QStringLiteral("DISPLAY")).toStdString());
    if (!x.ok() || !x.canSendKeys()) return fail("no X display with the X test extension");
    const unsigned long mainWindow = mainId.toULong();
    const unsigned long outputWindow = outputId.toULong();
    // Side by side, none covering another: the application's main window, its
    // output to the right, each reference under the picture it stands beside.
    const Rect mainRect = x.geometry(mainWindow);
    app.move(outputId, mainRect.x + mainRect.w, 0);
    Rect outputRect;
    // The move takes effect later, so the place is polled until the left edge is where it was
    // asked to be. The rectangle kept is the one whose centre is read from then on.
    if (!waitUntil([&] { return (outputRect = x.geometry(outputWindow)).x == mainRect.x + mainRect.w; }, 10000))
        return fail("the output window did not move");

    // The first GO, not measured, shows which pane is PROGRAM: of two panes
    // alike in size, the one that took the output's colour while the other
    // (PREVIEW) shows the next cue's.
    Target application{"application", mainWindow, {{"output", outputRect}}, 0};
    // Press 1, so the output must show colour A. It gets a longer pause and a 60 s limit, since
    // this first change is not a measurement.
    if (press(x, application, 1500, 60000)[0] < 0) return fail("the first GO never reached the output", &app);
    std::optional<Rect> program;
    waitUntil(
        [&] {
            std::vector<Rect> a, b;
            for (const auto& w : x.viewableDescendants(mainWindow)) {
                // Leaves out small windows, which can't be a picture pane.
                if (w.rect.w < 120 || w.rect.h < 60) continue;
                const uint32_t p = x.pixel(w.rect.cx(), w.rect.cy());
                if (near(p, kColourA)) a.push_back(w.rect);
                if (near(p, kColourB)) b.push_back(w.rect);
            }
            for (const Rect& r : a)
                for (const Rect& q : b)
                    if (std::abs(r.w - q.w) * 10 <= r.w && std::abs(r.h - q.h) * 10 <= r.h &&
                        (!program || r.w * r.h < program->w * program->h))
                        program = r;
            return program.has_value();
        },
        20000);
    if (!program) return fail("no PROGRAM pane showed the first GO's colour", &app);
    // Added second, so press() returns the output's time at index 0 and PROGRAM's at index 1 from
    // here on.
    application.pictures.push_back({"PROGRAM", *program});

    const int below = std::max(mainRect.y + mainRect.h, outputRect.y + outputRect.h);
    // Declared after `app`, so they are destroyed, and their processes ended, before it.
    Reference bareWindow, bareWidget;
    const QString self = QCoreApplication::applicationFilePath();
    if (!bareWindow.start(self, app.environment(), QStringLiteral("window"),
                          QRect(outputRect.x, below, outputRect.w, outputRect.h)))
        return fail("the bare OpenGL window did not draw");
    if (!bareWidget.start(self, app.environment(), QStringLiteral("widget"), QRect(0, below, program->w, program->h)))
        return fail("the bare OpenGL widget did not draw");
    // The place is read back from the server instead of reusing the one requested, since the
    // window may have ended up elsewhere.
    Target window{"bare window", bareWindow.window, {{"window", x.geometry(bareWindow.window)}}, 0};
    Target widget{"bare widget", bareWidget.window, {{"widget", x.geometry(bareWidget.window)}}, 0};
    // One unmeasured press each, which proves the key arrives. It also brings every target to one
    // press, so the first measured round expects colour B from all three.
    for (Target* t : {&window, &widget})
        if (press(x, *t, 500)[0] < 0) return fail("a reference did not take Space");

    std::vector<double> toOutput, toProgram, toWindow, toWidget;
    for (int round = 0; round < o.gos; ++round) {
        const std::vector<double> a = press(x, application, o.pauseMs);
        const std::vector<double> w = press(x, window, o.pauseMs);
        const std::vector<double> g = press(x, widget, o.pauseMs);
        // Stops the run at the first timeout, so no negative value enters the statistics.
        if (a[0] < 0 || a[1] < 0 || w[0] < 0 || g[0] < 0) return fail("a picture did not change within 10 s", &app);
        toOutput.push_back(a[0]);
        toProgram.push_back(a[1]);
        toWindow.push_back(w[0]);
        toWidget.push_back(g[0]);
        if (o.verbose)
            std::printf("GO %2d: output %6.1f  PROGRAM %6.1f  window %6.1f  widget %6.1f ms\n", round + 1, a[0], a[1],
                        w[0], g[0]);
    }
    const std::string loadAfter = loadAverage();

    std::printf("%d GOs, Xvfb %dx%d, stills %dx%d; output %dx%d, PROGRAM %dx%d; load %s -> %s\n", o.gos,
                o.screen.width(), o.screen.height(), o.picture.width(), o.picture.height(), outputRect.w, outputRect.h,
                program->w, program->h, loadBefore.c_str(), loadAfter.c_str());
    std::printf("%-26s %8s %8s %8s %8s %8s\n", "Space -> change (ms)", "median", "min", "25%", "75%", "max");
    printRow("application output", toOutput);
    printRow("application PROGRAM", toProgram);
    printRow("bare QOpenGLWindow", toWindow);
    printRow("bare QOpenGLWidget", toWidget);
    // Medians, so that a few slow rounds do not decide the ratio. Each application picture is set
    // against the reference of its own kind. The targets printed below are information: missing
    // them does not change the exit code.
    const double ratioOutput = percentile(toOutput, 0.5) / percentile(toWindow, 0.5);
    const double ratioProgram = percentile(toProgram, 0.5) / percentile(toWidget, 0.5);
    std::printf("output / bare window:  %.2f (target <= 1.5)\n", ratioOutput);
    std::printf("PROGRAM / bare widget: %.2f (target <= 2)\n", ratioProgram);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before parse(), which would refuse "--reference". Seven arguments are the program,
    // the flag, the kind and x, y, width, height, in the order Reference::start() passes them.
    if (argc == 7 && std::strcmp(argv[1], "--reference") == 0)
        return runReference(argc, argv, argv[2],
                            QRect(std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6])));
    const std::optional<Options> o = parse(argc, argv);
    if (!o) {
        std::fprintf(stderr,
                     "usage: go_latency [--gos N] [--pause MS] [--picture WxH] [--screen WxH] [--verbose]\n");
        return 2;
    }
    return run(argc, argv, *o);
}
