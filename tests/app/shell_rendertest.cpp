// The real application under Xvfb, driven with xdotool as the operator
// drives it: what works from which window, what the operator sees.
#include "ColourShow.h"
#include "model/ShowFile.h"
#include "support/RealApp.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFile>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QFileInfo>
#include <QLocalSocket>
#include <QRegularExpression>

#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

using namespace zevor::test;
using zevor::Cue;
using zevor::CueKind;
using zevor::ShowFile;

namespace {

// The tools are in scripts/packages.txt.
#define REQUIRE_X()                                                                                     \
    do {                                                                                                \
        ASSERT_TRUE(haveTool("Xvfb") && haveTool("xdotool") && haveTool("import"))                       \
            << "servono Xvfb, xdotool e imagemagick";                                                  \
    } while (0)

QColor centre(const QImage& img) { return img.isNull() ? QColor() : img.pixelColor(img.width() / 2, img.height() / 2); }
bool reddish(QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }
bool dark(QColor c) { return c.isValid() && c.red() < 40 && c.green() < 40 && c.blue() < 40; }

int luminance(QRgb c) { return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000; }

// Pixels whose luminance is far from the most common one (the background).
int contrastingPixels(const QImage& img, int by = 90) {
    std::map<int, int> counts;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) ++counts[luminance(img.pixel(x, y))];
    int background = 0, most = -1;
    for (auto [l, n] : counts)
        if (n > most) most = n, background = l;
    int out = 0;
    for (auto [l, n] : counts)
        if (std::abs(l - background) > by) out += n;
    return out;
}

// The CPU seconds the process has used so far, all its threads together.
double cpuSeconds(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray stat = f.readAll();
    // The fields after the command's name, from the state on: utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// The CPU seconds it uses over the next `seconds` of wall time.
double cpuOver(const RealApp& app, double seconds) {
    const double before = cpuSeconds(app.pid());
    QElapsedTimer t;
    t.start();
    waitUntil([&] { return t.elapsed() >= qint64(seconds * 1000); }, int(seconds * 1000) + 5000);
    return cpuSeconds(app.pid()) - before;
}

}  // namespace

TEST(RealShell, OutputShortcutAndShowKeysActFromTheOutputWindow) {
    REQUIRE_X();
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    const QString show = writeColourShow(app.folder().path(), QStringLiteral("gala"), {Qt::red});
    ASSERT_TRUE(app.start({show})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("gala"));
    ASSERT_FALSE(main.isEmpty());
    app.key(main, QStringLiteral("ctrl+shift+o"));
    const QString output = app.waitForWindow(QStringLiteral("Uscita 1"));
    ASSERT_FALSE(output.isEmpty()) << app.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return dark(centre(app.grab(output))); })) << centre(app.grab(output)).name().toStdString();

    // Space typed into the output window fires GO: the picture goes on air.
    app.key(output, QStringLiteral("space"));
    EXPECT_TRUE(waitUntil([&] { return reddish(centre(app.grab(output))); }))
        << centre(app.grab(output)).name().toStdString();
    EXPECT_TRUE(app.log().contains(QStringLiteral("[GO]  Cue 1"))) << app.log().toStdString();

    // Ctrl+Shift+O typed into the output window switches the outputs off.
    app.key(output, QStringLiteral("ctrl+shift+o"));
    EXPECT_TRUE(waitUntil([&] { return app.window(QStringLiteral("Uscita 1")).isEmpty(); }));
    EXPECT_TRUE(app.log().contains(QStringLiteral("Uscite spente"))) << app.log().toStdString();
}

// A still written by ImageMagick as Photoshop (packed rows, each with a
// filler byte) goes on air red, not as nothing.
TEST(RealShell, APhotoshopStillWrittenByImageMagickGoesOnAir) {
    REQUIRE_X();
    ASSERT_TRUE(haveTool("convert")) << "serve imagemagick";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    QImage picture(64, 36, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString png = app.path(QStringLiteral("red.png"));
    ASSERT_TRUE(picture.save(png));
    const QString psd = app.path(QStringLiteral("single.psd"));
    runTool(QStringLiteral("convert"), {png, "-type", "TrueColor", "-depth", "8", psd}, app.environment());
    ASSERT_TRUE(QFileInfo::exists(psd));
    zevor::ShowFile file;
    file.name = QStringLiteral("foto");
    zevor::Cue cue;
    cue.number = QStringLiteral("1");
    cue.kind = zevor::CueKind::image;
    cue.filePath = psd;
    cue.transition = zevor::TransitionKind::cut;
    file.cues.push_back(cue);
    const QString show = app.path(QStringLiteral("foto.json"));
    ASSERT_FALSE(file.write(show).has_value());
    ASSERT_TRUE(app.start({show})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("foto"));
    ASSERT_FALSE(main.isEmpty());
    app.key(main, QStringLiteral("ctrl+shift+o"));
    const QString output = app.waitForWindow(QStringLiteral("Uscita 1"));
    ASSERT_FALSE(output.isEmpty()) << app.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return dark(centre(app.grab(output))); }));
    app.key(main, QStringLiteral("space"));
    EXPECT_TRUE(waitUntil([&] { return reddish(centre(app.grab(output))); }))
        << centre(app.grab(output)).name().toStdString() << app.log().toStdString();
    EXPECT_FALSE(app.log().contains(QStringLiteral("impossibile leggere"))) << app.log().toStdString();
}

TEST(RealShell, ASecondLaunchStillFindsTheFirstAfterThousandsOfIdleConnections) {
    REQUIRE_X();
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    const QString first = writeColourShow(app.folder().path(), QStringLiteral("prima"), {Qt::red});
    const QString second = writeColourShow(app.folder().path(), QStringLiteral("seconda"), {Qt::blue});
    ASSERT_TRUE(app.start({first}, 1024)) << app.output().toStdString();
    ASSERT_FALSE(app.waitForWindow(QStringLiteral("prima")).isEmpty());
    // More idle connections than the application has file descriptors.
    struct rlimit lim {};
    getrlimit(RLIMIT_NOFILE, &lim);
    lim.rlim_cur = std::min<rlim_t>(lim.rlim_max, 4096);
    setrlimit(RLIMIT_NOFILE, &lim);
    const int wanted = std::min<int>(1100, int(lim.rlim_cur) - 100);
    ASSERT_GT(wanted, 1024) << "il test non può aprire abbastanza connessioni";
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < wanted; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(app.instanceSocket());
        if (!idle.back()->waitForConnected(2000)) break;
    }
    EXPECT_EQ(int(idle.size()), wanted);
    QCoreApplication::processEvents();
    // The next launch hands its show over and ends; the first opens it.
    EXPECT_EQ(app.launchAgain({second}), 0);
    EXPECT_FALSE(app.waitForWindow(QStringLiteral("seconda")).isEmpty()) << app.log().toStdString();
    idle.clear();
}

namespace {

// Starts the application with the show `gala` (a red cue), opens its output,
// puts the cue on air and goes LIVE (the top bar changes: the display picker
// goes away).
void putOnAirInLive(RealApp& app, const QString& gala, QString& main, QString& output) {
    ASSERT_TRUE(app.start({gala})) << app.output().toStdString();
    main = app.waitForWindow(QStringLiteral("gala"));
    ASSERT_FALSE(main.isEmpty());
    app.key(main, QStringLiteral("ctrl+shift+o"));
    output = app.waitForWindow(QStringLiteral("Uscita 1"));
    ASSERT_FALSE(output.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return dark(centre(app.grab(output))); }));
    app.key(main, QStringLiteral("space"));
    ASSERT_TRUE(waitUntil([&] { return reddish(centre(app.grab(output))); })) << app.log().toStdString();
    auto topBar = [&] {
        const QImage img = app.grab(main);
        return img.copy(0, 0, img.width(), 70);
    };
    const QImage programTop = topBar();
    app.key(main, QStringLiteral("ctrl+3"));
    ASSERT_TRUE(waitUntil([&] { return topBar() != programTop; }));
}

}  // namespace

TEST(RealShell, AShowHandedOverInLiveLeavesTheShowOnAir) {
    REQUIRE_X();
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    const QString gala = writeColourShow(app.folder().path(), QStringLiteral("gala"), {Qt::red});
    const QString other = writeColourShow(app.folder().path(), QStringLiteral("altro"), {Qt::blue});
    QString main, output;
    ASSERT_NO_FATAL_FAILURE(putOnAirInLive(app, gala, main, output));
    // Its windows so far (the panes and the output draw in inner windows of their own).
    const size_t windows = app.windows().size();

    EXPECT_EQ(app.launchAgain({other}), 0);
    ASSERT_TRUE(waitUntil([&] { return app.log().contains(QStringLiteral("non aperto")); })) << app.log().toStdString();
    // No question over the live surface, the same show, the picture still on air.
    EXPECT_EQ(app.windows().size(), windows);
    EXPECT_FALSE(app.window(QStringLiteral("gala")).isEmpty());
    EXPECT_TRUE(app.window(QStringLiteral("altro")).isEmpty());
    EXPECT_TRUE(reddish(centre(app.grab(output)))) << centre(app.grab(output)).name().toStdString();
}

// A stage plan handed over by a second launch in LIVE opens no stage window
// and no import sheet over the live surface.
TEST(RealShell, APhotoshopPlanHandedOverInLiveOpensNothing) {
    REQUIRE_X();
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    const QString gala = writeColourShow(app.folder().path(), QStringLiteral("gala"), {Qt::red});
    const QString plan = app.path(QStringLiteral("palco.psd"));
    runTool(QStringLiteral("convert"), {"-size", "64x36", "xc:blue", plan}, app.environment());
    ASSERT_TRUE(QFileInfo::exists(plan));
    QString main, output;
    ASSERT_NO_FATAL_FAILURE(putOnAirInLive(app, gala, main, output));
    const size_t windows = app.windows().size();

    EXPECT_EQ(app.launchAgain({plan}), 0);
    ASSERT_TRUE(waitUntil([&] { return app.log().contains(QStringLiteral("«palco.psd» non aperto")); }))
        << app.log().toStdString();
    EXPECT_TRUE(app.window(QStringLiteral("Configura il palco")).isEmpty());
    EXPECT_EQ(app.windows().size(), windows);
    EXPECT_TRUE(reddish(centre(app.grab(output)))) << centre(app.grab(output)).name().toStdString();
}

TEST(RealShell, TheLegalNotesAreLightTextOnTheDarkWindow) {
    REQUIRE_X();
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    ASSERT_TRUE(app.start()) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("Senza titolo"));
    ASSERT_FALSE(main.isEmpty());
    // Aiuto ▸ Note legali: the last menu of the bar, its last item (after the guide and the tutorial).
    app.click(main, 290, 8);
    app.keyAnywhere(QStringLiteral("Up"));
    app.keyAnywhere(QStringLiteral("Return"));
    const QString legal = app.waitForWindow(QStringLiteral("Note legali"));
    ASSERT_FALSE(legal.isEmpty());
    QImage shot;
    EXPECT_TRUE(waitUntil([&] { return contrastingPixels(shot = app.grab(legal)) > 500; }, 10000))
        << contrastingPixels(shot);
    const QColor background = shot.pixelColor(2, 2);
    EXPECT_LT(background.lightness(), 80);  // still the dark theme
}

TEST(RealShell, ReturnInTheDurationFieldGivesSpaceBackToGo) {
    REQUIRE_X();
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    const QString show = writeColourShow(app.folder().path(), QStringLiteral("gala"), {Qt::red});
    ASSERT_TRUE(app.start({show})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("gala"));
    ASSERT_FALSE(main.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return app.log().contains(QStringLiteral("Aperto: gala.json")); }));
    // The seconds field under Cut / Mix / Via nero.
    app.click(main, 800, 196);
    app.key(main, QStringLiteral("ctrl+a"));
    app.type(main, QStringLiteral("3,0"));
    app.key(main, QStringLiteral("Return"));
    app.key(main, QStringLiteral("space"));
    EXPECT_TRUE(waitUntil([&] { return app.log().contains(QStringLiteral("[GO]  Cue 1")); }, 10000))
        << app.log().toStdString();
}

namespace {

// The T-bar's handle in the live surface: rows each holding a run of 12 to 60
// pixels of its grey (210, 210, 210) from about the same column, crossed by
// its dark middle line.
QRect tbarHandle(const QImage& img) {
    QRect block;
    int gap = 0;
    for (int y = 40; y < img.height() * 2 / 3; ++y) {
        int found = -1;
        for (int x = img.width() / 3; x < img.width() * 2 / 3 && found < 0; ++x) {
            if (img.pixel(x, y) != qRgb(210, 210, 210)) continue;
            int end = x;
            while (end < img.width() && img.pixel(end, y) == qRgb(210, 210, 210)) ++end;
            if (end - x >= 12 && end - x <= 60) found = x;
            x = end;
        }
        if (found >= 0 && (block.isEmpty() || std::abs(found - block.left()) <= 3)) {
            block |= QRect(found, y, 12, 1);
            gap = 0;
        } else if (!block.isEmpty() && ++gap > 2) {
            if (block.height() >= 10) return block;
            block = QRect();
            gap = 0;
        }
    }
    return block.height() >= 10 ? block : QRect();
}

// The danger red of a missing file's name.
bool dangerRed(QRgb c) { return qRed(c) > 170 && qGreen(c) < 90 && qBlue(c) < 90; }

int redIn(const QImage& img, const QRect& area) {
    int n = 0;
    const QRect r = area & img.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += dangerRed(img.pixel(x, y));
    return n;
}

}  // namespace

// After a completed move the handle rests at the bottom and the next move
// goes up: the tooltip over the bar says so (a shorter text than "verso il
// basso", so a narrower tooltip window).
TEST(RealShell, TheTBarsTooltipNamesTheWayTheNextMoveGoes) {
    REQUIRE_X();
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    const QString show = writeColourShow(app.folder().path(), "tbar", {Qt::red, Qt::blue});
    ASSERT_TRUE(app.start({show})) << app.output().toStdString();
    const QString main = app.waitForWindow("tbar");
    ASSERT_FALSE(main.isEmpty());
    app.key(main, "ctrl+3");  // live; the window has the keyboard, so tooltips show
    QRect handle;
    ASSERT_TRUE(waitUntil([&] { return !(handle = tbarHandle(app.grab(main))).isEmpty(); })) << "no T-bar";
    const int x = handle.center().x();
    QProcessEnvironment env = app.environment();
    const auto xdo = [&](QStringList args) { runTool("xdotool", args, env); };

    // The width of the tooltip shown while the pointer rests on the bar.
    const auto tooltipWidth = [&](int y) {
        xdo({"mousemove", "--window", main, "5", "5"});
        std::set<QString> before;
        for (const auto& w : app.windows()) before.insert(w.id);
        xdo({"mousemove", "--window", main, QString::number(x), QString::number(y)});
        int width = 0;
        waitUntil([&] {
            for (const auto& w : app.windows())
                if (!before.count(w.id)) {
                    const QRect r = app.geometry(w.id);
                    if (!r.isEmpty() && r.height() < 80) width = r.width();
                }
            return width > 0;
        }, 10000);
        return width;
    };
    const int down = tooltipWidth(handle.bottom() + 30);
    ASSERT_GT(down, 200) << "no tooltip over the T-bar";

    // One whole move down: the standby cue goes on air, the handle rests at the bottom.
    xdo({"mousemove", "--window", main, QString::number(x), QString::number(handle.center().y())});
    xdo({"mousedown", "1"});
    for (int step = 1; step <= 10; ++step)
        xdo({"mousemove", "--window", main, QString::number(x), QString::number(handle.center().y() + step * 30)});
    xdo({"mouseup", "1"});
    QRect rest;
    ASSERT_TRUE(waitUntil([&] { return (rest = tbarHandle(app.grab(main))).top() > handle.bottom() + 40; }))
        << "the move did not complete: " << app.log().toStdString();

    const int up = tooltipWidth(rest.top() - 30);
    ASSERT_GT(up, 200) << "no tooltip over the T-bar";
    EXPECT_LT(up, down) << "the tooltip still says to drag the bar down";
}

// A show whose movie was deleted: in the list (the arrangement kept from last
// time) the "File" column and in the inspector the "File" row name it in red.
TEST(RealShell, AMovieDeletedFromDiskIsNamedInRedInTheListAndTheInspector) {
    REQUIRE_X();
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    app.setting(QStringLiteral("inputViewMode"), QStringLiteral("list"));
    const QString movie = app.path(QStringLiteral("movie2.mp4"));
    {
        QFile f(movie);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ShowFile file;
    file.name = QStringLiteral("mancante");
    Cue cue;
    cue.number = QStringLiteral("1");
    cue.name = QStringLiteral("Apertura");
    cue.kind = CueKind::video;
    cue.filePath = movie;
    file.cues.push_back(cue);
    const QString show = app.path(QStringLiteral("mancante.json"));
    ASSERT_FALSE(file.write(show));
    ASSERT_TRUE(QFile::remove(movie));

    ASSERT_TRUE(app.start({show})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("mancante"));
    ASSERT_FALSE(main.isEmpty());
    // The programming area is the lower part of the window; the inspector is
    // its right-hand column, at most 440 points wide.
    QImage shot;
    int list = 0, inspector = 0;
    const bool both = waitUntil([&] {
        shot = app.grab(main);
        if (shot.isNull()) return false;
        const int top = shot.height() / 2, right = shot.width() - 440;
        // Above the bottom bar, whose message may be red too.
        const int tall = shot.height() - top - 32;
        list = redIn(shot, QRect(0, top, right - 20, tall));
        inspector = redIn(shot, QRect(right, top, 440, tall));
        return list > 20 && inspector > 20;
    });
    const QString artefacts = qEnvironmentVariable("ZEVOR_ARTEFACTS");
    if (!artefacts.isEmpty()) shot.save(artefacts + QStringLiteral("/missing-media.png"));
    EXPECT_TRUE(both) << "punti rossi: lista " << list << ", inspector " << inspector;
}

// A still on air with the outputs off changes only the clock and the tile's
// strip: the main window must not be recomposed whole for them, which cost
// most of a core. Measured as the process's own CPU time, so a loaded machine
// does not inflate it much; the bound is far above the quiet figure. Qt names
// each flush of the main window (its region, and the OpenGL children composed
// into it): each is a small part of the window and composes none.
TEST(RealShell, AStillOnAirLeavesTheApplicationAlmostIdle) {
    REQUIRE_X();
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    app.environment().insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.widgets.painting.info=true"));
    const QString show = writeColourShow(app.folder().path(), QStringLiteral("quieta"), {Qt::red});
    ASSERT_TRUE(app.start({show})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("quieta"));
    ASSERT_FALSE(main.isEmpty());
    const double idle = cpuOver(app, 5);
    app.key(main, QStringLiteral("space"));
    ASSERT_TRUE(waitUntil([&] { return app.log().contains(QStringLiteral("[GO]  Cue 1")); })) << app.log().toStdString();
    cpuOver(app, 1);  // the GO's own drawing
    const qsizetype from = app.output().size();
    const double onAir = cpuOver(app, 5);
    const QStringList lines = app.output().mid(from).split(QLatin1Char('\n'));
    const QRect window = app.geometry(main);
    ASSERT_FALSE(window.isEmpty());
    static const QRegularExpression flush(
        QStringLiteral(R"(Flushing QRegion\((?:size=\d+, bounds=\()?(-?\d+),(-?\d+) (\d+)x(\d+).* of zevor::MainWindow)"));
    int flushes = 0;
    qint64 largest = 0;
    for (const QString& line : lines) {
        if (line.contains(QStringLiteral("Flushing top level")))
            EXPECT_TRUE(line.endsWith(QStringLiteral("and children QList()"))) << line.toStdString();
        const QRegularExpressionMatch m = flush.match(line);
        if (!m.hasMatch()) continue;
        ++flushes;
        largest = std::max(largest, m.captured(3).toLongLong() * m.captured(4).toLongLong());
    }
    // The figures for the performance notes (ctest -V shows them).
    std::cout << "CPU over 5 s: " << idle << " s with nothing on air, " << onAir << " s with a still on air; "
              << flushes << " flushes of the main window, the largest " << largest << " of its "
              << qint64(window.width()) * window.height() << " pixels\n";
    EXPECT_LT(onAir, 1.5) << "CPU seconds over 5 s: " << onAir << " with a still on air, " << idle << " with nothing";
    EXPECT_GT(flushes, 0) << "the clock runs while the still is on air";
    EXPECT_LT(largest * 20, qint64(window.width()) * window.height()) << "a flush of the window's panes or more";
    EXPECT_TRUE(app.running()) << app.state().toStdString();
}
