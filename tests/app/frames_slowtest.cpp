// The real application on its own Xvfb server, driven with xdotool and looked
// at with ImageMagick's window grabs: movies made by ffmpeg at test time play
// on the output window frame after frame, PREVIEW shows a movie cue's first
// frame by itself, and the main window draws again after a full-screen output
// is switched off. ZEVOR_MEDIA_RENDER (the player's drawing path) is passed
// to the application as the parameter says; empty leaves it as inherited.
#include "model/Output.h"
#include "model/ShowFile.h"
#include "platform/Displays.h"

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

using namespace zevor;

namespace {

bool installed(const char* tool) { return !QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(); }

QString run(const QString& program, const QStringList& args, const QProcessEnvironment& env, int timeoutMs = 20000,
            QByteArray* rawOut = nullptr) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
        return {};
    }
    const QByteArray out = p.readAllStandardOutput();
    if (rawOut) *rawOut = out;
    return p.exitCode() == 0 ? QString::fromUtf8(out).trimmed() : QString();
}

bool waitFor(const std::function<bool()>& ready, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (ready()) return true;
        QThread::msleep(50);
    }
    return ready();
}

// Centre colour names for the colour movie.
enum class Hue { red, green, blue, white, black, other };

Hue hueOf(QColor c) {
    const int r = c.red(), g = c.green(), b = c.blue();
    if (r > 180 && g < 80 && b < 80) return Hue::red;
    if (g > 180 && r < 80 && b < 80) return Hue::green;
    if (b > 180 && r < 80 && g < 80) return Hue::blue;
    if (r > 200 && g > 200 && b > 200) return Hue::white;
    if (r < 40 && g < 40 && b < 40) return Hue::black;
    return Hue::other;
}

int distinctColours(const QImage& img) {
    std::set<QRgb> seen;
    for (int y = 0; y < img.height(); y += 6)
        for (int x = 0; x < img.width(); x += 6) seen.insert(img.pixel(x, y) & 0xF0F0F0);
    return int(seen.size());
}

class AppSession {
public:
    explicit AppSession(const QString& mediaRender) {
        env_ = QProcessEnvironment::systemEnvironment();
        if (!mediaRender.isEmpty()) env_.insert(QStringLiteral("ZEVOR_MEDIA_RENDER"), mediaRender);
        for (const char* dir : {"data", "state", "config", "run"}) QDir(tmp_.path()).mkpath(QString::fromLatin1(dir));
        QFile::setPermissions(tmp_.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env_.insert("XDG_DATA_HOME", tmp_.filePath("data"));
        env_.insert("XDG_STATE_HOME", tmp_.filePath("state"));
        env_.insert("XDG_CONFIG_HOME", tmp_.filePath("config"));
        env_.insert("XDG_RUNTIME_DIR", tmp_.filePath("run"));
        env_.insert("QT_QPA_PLATFORM", "xcb");
        env_.insert("LC_ALL", "C.UTF-8");
        QDir(tmp_.filePath("config")).mkpath("Dorbel");
        QFile conf(tmp_.filePath("config/Dorbel/KIVO Zevor.conf"));
        // The notice shown at the first start was accepted; GO moves the standby on.
        if (conf.open(QIODevice::WriteOnly)) conf.write("[General]\nlegalAcceptedVersion=1\nadvanceInSeries=true\n");
    }

    ~AppSession() {
        for (QProcess* p : {&app_, &xvfb_}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(2000);
            }
        }
    }

    QString path(const QString& name) const { return tmp_.filePath(name); }

    // A movie of `filter` (a lavfi source) made by ffmpeg.
    bool makeMovie(const QString& name, const QString& filter) {
        QProcess p;
        p.start("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i", filter, "-pix_fmt", "yuv420p", "-c:v",
                           "libx264", "-preset", "ultrafast", path(name)});
        return p.waitForFinished(60000) && p.exitCode() == 0 && QFile::exists(path(name));
    }

    bool startDisplay() {
        xvfb_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1920x1200x24", "-nolisten", "tcp"});
        if (!xvfb_.waitForStarted(10000)) return false;
        QByteArray number;
        waitFor(
            [&] {
                xvfb_.waitForReadyRead(100);
                number += xvfb_.readAllStandardOutput();
                return number.contains('\n');
            },
            15000);
        if (!number.contains('\n')) return false;
        env_.insert("DISPLAY", QStringLiteral(":") + QString::fromLatin1(number.trimmed()));
        return true;
    }

    bool startApp(const QString& show) {
        app_.setProcessEnvironment(env_);
        app_.setProcessChannelMode(QProcess::MergedChannels);
        app_.setStandardOutputFile(path("app.log"));
        app_.start(QStringLiteral(ZEVOR_APP), {show});
        if (!app_.waitForStarted(10000)) return false;
        return waitFor([&] { return !window(QStringLiteral("^") + QFileInfo(show).baseName()).isEmpty(); }, 60000);
    }

    QString xdotool(const QStringList& args) { return run("xdotool", args, env_); }

    // The first visible window of the application whose title matches `pattern`.
    QString window(const QString& pattern) {
        const QString ids = xdotool({"search", "--all", "--onlyvisible", "--pid", QString::number(app_.processId()), "--name", pattern});
        return ids.section('\n', 0, 0).trimmed();
    }
    QStringList windows() {
        return xdotool({"search", "--onlyvisible", "--pid", QString::number(app_.processId())}).split('\n', Qt::SkipEmptyParts);
    }

    void keys(const QString& windowID, const QString& key) {
        xdotool({"windowfocus", "--sync", windowID});
        xdotool({"key", "--clearmodifiers", key});
    }

    // What the screen shows where the window is (an OpenGL child window has
    // its own visual, so a grab of its top level alone would miss it).
    QImage grab(const QString& windowID) { return grabArea(windowID, false); }
    // The 16 × 16 pixels at the window's centre: quick enough to sample a movie.
    QColor centre(const QString& windowID) {
        const QImage img = grabArea(windowID, true);
        return img.isNull() ? QColor() : img.pixelColor(img.width() / 2, img.height() / 2);
    }

    QImage grabArea(const QString& windowID, bool centreOnly) {
        auto known = geometry_.find(windowID);
        if (known == geometry_.end()) {
            QRect r;
            for (const QString& line : xdotool({"getwindowgeometry", "--shell", windowID}).split('\n')) {
                const QString key = line.section('=', 0, 0);
                const int value = line.section('=', 1).toInt();
                if (key == "X") r.moveLeft(value);
                if (key == "Y") r.moveTop(value);
                if (key == "WIDTH") r.setWidth(value);
                if (key == "HEIGHT") r.setHeight(value);
            }
            if (r.isEmpty()) return {};
            known = geometry_.emplace(windowID, r).first;
        }
        QRect r = known->second;
        if (centreOnly) r = QRect(r.center() - QPoint(8, 8), QSize(16, 16));
        QByteArray ppm;
        run("import",
            {"-window", "root", "-crop", QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()),
             "ppm:-"},
            env_, 20000, &ppm);
        return QImage::fromData(ppm, "PPM");
    }

    // Without a window manager windows stay where they are put.
    void move(const QString& windowID, int x, int y) {
        xdotool({"windowmove", "--sync", windowID, QString::number(x), QString::number(y)});
        geometry_.erase(windowID);
    }

    bool running() const { return app_.state() == QProcess::Running; }

    QString log() const {
        QFile f(path("app.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).right(3000) : QString();
    }

private:
    QTemporaryDir tmp_;
    QProcessEnvironment env_;
    QProcess xvfb_;
    QProcess app_;
    std::map<QString, QRect> geometry_;
};

Cue movieCue(const QString& number, const QString& name, const QString& path) {
    Cue c;
    c.number = number;
    c.name = name;
    c.kind = CueKind::video;
    c.filePath = path;
    c.transition = TransitionKind::cut;
    return c;
}

bool toolsMissing() {
    return !installed("Xvfb") || !installed("xdotool") || !installed("import") || !installed("ffmpeg");
}

class AppFrames : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(AppFrames, MoviesPlayFrameAfterFrameOnTheOutputAndPreviewShowsTheFirstFrame) {
    if (toolsMissing()) GTEST_SKIP() << "servono Xvfb, xdotool, ImageMagick e ffmpeg";
    AppSession s(QString::fromLatin1(GetParam()));
    // Red, green, blue, white, one second each.
    ASSERT_TRUE(s.makeMovie("colori.mp4",
                            "color=s=320x180:r=30:d=4,format=rgb24,"
                            "geq=r='if(lt(T\\,1)\\,255\\,if(lt(T\\,3)\\,0\\,255))':"
                            "g='if(between(T\\,1\\,2-0.001)+gte(T\\,3)\\,255\\,0)':"
                            "b='if(gte(T\\,2)\\,255\\,0)'"));
    ASSERT_TRUE(s.makeMovie("moto.mp4", "testsrc2=s=640x360:r=30:d=30"));

    ShowFile file;
    file.name = "frames";
    file.cues = {movieCue("1", "Colori", s.path("colori.mp4")), movieCue("2", "Moto", s.path("moto.mp4"))};
    OutputConfig out(QStringLiteral("Uscita 1"));
    out.windowed = true;
    file.outputs = std::vector<OutputConfig>{out};
    ControlMonitor preview;
    preview.name = QStringLiteral("Monitor anteprima");
    preview.content = ControlMonitor::Content::preview;
    preview.windowed = true;
    file.monitors = std::vector<ControlMonitor>{preview};
    ASSERT_FALSE(file.write(s.path("frames.json")).has_value());

    ASSERT_TRUE(s.startDisplay());
    ASSERT_TRUE(s.startApp(s.path("frames.json"))) << s.log().toStdString();
    const QString main = s.window("^frames");

    // USCITA ON: the output and the preview monitor open.
    s.keys(main, "ctrl+shift+o");
    QString output, monitor;
    ASSERT_TRUE(waitFor(
        [&] {
            output = s.window("^Uscita 1$");
            monitor = s.window("^Monitor anteprima$");
            return !output.isEmpty() && !monitor.isEmpty();
        },
        20000))
        << "windows: " << s.windows().join(' ').toStdString();
    s.move(output, 0, 0);
    s.move(monitor, 960, 600);

    // The monitor set to PREVIEW shows the standby movie's first frame (red).
    auto centre = [&](const QString& id) { return s.centre(id); };
    EXPECT_TRUE(waitFor([&] { return hueOf(centre(monitor)) == Hue::red; }, 10000))
        << "preview monitor centre " << centre(monitor).name().toStdString();

    // GO: the output shows each second's colour in turn.
    s.keys(main, "space");
    std::vector<Hue> seen;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 6000) {
        const Hue h = hueOf(centre(output));
        if (h != Hue::other && h != Hue::black && (seen.empty() || seen.back() != h)) seen.push_back(h);
        QThread::msleep(80);
    }
    const std::vector<Hue> expected{Hue::red, Hue::green, Hue::blue, Hue::white};
    EXPECT_EQ(seen, expected) << "the output stayed on one frame or skipped a colour";
    ASSERT_TRUE(s.running()) << s.log().toStdString();

    // The standby moved onto the moving movie as GO fired: PREVIEW has had its
    // first frame for seconds by now. The next GO puts it on air: grabs 0.15 s
    // apart nearly all differ.
    EXPECT_GT(distinctColours(s.grab(monitor)), 8) << "preview monitor shows no movie frame";
    s.keys(main, "space");
    ASSERT_TRUE(waitFor([&] { return distinctColours(s.grab(output)) > 8; }, 10000));
    std::vector<QImage> grabs;
    for (int i = 0; i < 10; ++i) {
        grabs.push_back(s.grab(output));
        QThread::msleep(150);
    }
    int differ = 0;
    for (size_t i = 1; i < grabs.size(); ++i)
        if (!grabs[i].isNull() && grabs[i] != grabs[i - 1]) ++differ;
    EXPECT_GE(differ, 8) << "of 9 pairs of grabs";
}

TEST_P(AppFrames, PreviewShowsAMovieCuesFirstFrameWhenTheStandbyMovesOntoIt) {
    if (toolsMissing()) GTEST_SKIP() << "servono Xvfb, xdotool, ImageMagick e ffmpeg";
    AppSession s(QString::fromLatin1(GetParam()));
    ASSERT_TRUE(s.makeMovie("rosso.mp4", "color=c=red:s=320x180:r=30:d=10"));
    ASSERT_TRUE(s.makeMovie("moto.mp4", "testsrc2=s=640x360:r=30:d=10"));
    ShowFile file;
    file.name = "anteprima";
    file.cues = {movieCue("1", "Rosso", s.path("rosso.mp4")), movieCue("2", "Moto", s.path("moto.mp4"))};
    ControlMonitor preview;
    preview.name = QStringLiteral("Monitor anteprima");
    preview.content = ControlMonitor::Content::preview;
    file.monitors = std::vector<ControlMonitor>{preview};
    OutputConfig out(QStringLiteral("Uscita 1"));
    file.outputs = std::vector<OutputConfig>{out};
    ASSERT_FALSE(file.write(s.path("anteprima.json")).has_value());
    ASSERT_TRUE(s.startDisplay());
    ASSERT_TRUE(s.startApp(s.path("anteprima.json"))) << s.log().toStdString();
    const QString main = s.window("^anteprima");
    QString monitor;
    ASSERT_TRUE(waitFor([&] { return !(monitor = s.window("^Monitor anteprima$")).isEmpty(); }, 20000));
    s.move(monitor, 960, 600);
    ASSERT_TRUE(waitFor(
        [&] {
            const QImage img = s.grab(monitor);
            return !img.isNull() && hueOf(img.pixelColor(img.width() / 2, img.height() / 2)) == Hue::red;
        },
        10000));

    // GO: the standby moves onto the moving movie. Its first frame shows by
    // itself, as soon as the player has it (nothing else changes on screen
    // meanwhile); the time is a figure for the notes, the bound a safety net.
    s.keys(main, "space");
    QElapsedTimer t;
    t.start();
    // The time a grab began that showed the frame: the grab's own time is not the application's.
    qint64 ms = -1;
    const bool shown = waitFor(
        [&] {
            const qint64 began = t.elapsed();
            if (distinctColours(s.grab(monitor)) <= 8) return false;
            ms = began;
            return true;
        },
        15000);
    EXPECT_TRUE(shown) << "PREVIEW stayed black";
    RecordProperty("previewFirstFrameMs", int(ms));
}

TEST_P(AppFrames, MainWindowDrawsAgainAfterAFullScreenOutputIsSwitchedOff) {
    if (toolsMissing()) GTEST_SKIP() << "servono Xvfb, xdotool, ImageMagick e ffmpeg";
    AppSession s(QString::fromLatin1(GetParam()));
    ShowFile file;
    file.name = "pieno";
    Cue black;
    black.number = "1";
    black.kind = CueKind::blackout;
    file.cues = {black};
    OutputConfig out(QStringLiteral("Uscita 1"));
    out.windowed = false;
    out.displayID = displayIdForName(QStringLiteral("screen"));  // Xvfb's one screen as Qt names it
    file.outputs = std::vector<OutputConfig>{out};
    ASSERT_FALSE(file.write(s.path("pieno.json")).has_value());
    ASSERT_TRUE(s.startDisplay());
    ASSERT_TRUE(s.startApp(s.path("pieno.json"))) << s.log().toStdString();
    const QString main = s.window("^pieno");
    auto lit = [&] {
        const QImage img = s.grab(main);
        int n = 0;
        for (int y = 0; y < img.height(); y += 10)
            for (int x = 0; x < img.width(); x += 10)
                if (qGray(img.pixel(x, y)) > 60) ++n;
        return n;
    };
    ASSERT_TRUE(waitFor([&] { return lit() > 50; }, 10000)) << "the main window never drew";

    s.keys(main, "ctrl+shift+o");
    QString output;
    ASSERT_TRUE(waitFor([&] { return !(output = s.window("^Uscita 1$")).isEmpty(); }, 20000));
    ASSERT_TRUE(waitFor([&] { return lit() < 5; }, 10000)) << "the output did not cover the main window";
    s.keys(main, "ctrl+shift+o");
    ASSERT_TRUE(waitFor([&] { return s.window("^Uscita 1$").isEmpty(); }, 20000));
    EXPECT_TRUE(waitFor([&] { return lit() > 50; }, 10000)) << "main window black after the output went off";
    // And it keeps drawing: a key that changes the window shows.
    s.keys(main, "ctrl+shift+o");
    ASSERT_TRUE(waitFor([&] { return !s.window("^Uscita 1$").isEmpty(); }, 20000));
    s.keys(main, "ctrl+shift+o");
    EXPECT_TRUE(waitFor([&] { return lit() > 50; }, 10000)) << "main window black after the second switch-off";
}

INSTANTIATE_TEST_SUITE_P(RenderPaths, AppFrames, ::testing::Values("software"));
