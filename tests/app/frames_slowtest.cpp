// The real application on its own Xvfb server, driven with xdotool and looked
// at with ImageMagick's window grabs: movies made by ffmpeg at test time play
// on the output window frame after frame, PREVIEW shows a movie cue's first
// frame by itself, and the main window draws again after a full-screen output
// is switched off. ZEVOR_MEDIA_RENDER (the player's drawing path) is passed
// to the application as the parameter says; empty leaves it as inherited.
#include "model/Output.h"
#include "model/ShowFile.h"
#include "platform/Displays.h"
#include "support/RealApp.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace zevor;
using zevor::test::haveTool;
using zevor::test::RealApp;
using zevor::test::runTool;
using zevor::test::waitUntil;

namespace {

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

// The application on a 1920 × 1200 display of its own, with the player's
// drawing path forced as asked ("" leaves it as inherited).
class AppSession {
public:
    explicit AppSession(const QString& mediaRender) : app_(QSize(1920, 1200)) {
        if (!mediaRender.isEmpty()) app_.environment().insert(QStringLiteral("ZEVOR_MEDIA_RENDER"), mediaRender);
        // GO moves the standby on.
        app_.setting(QStringLiteral("advanceInSeries"), QStringLiteral("true"));
    }

    RealApp& app() { return app_; }
    QString path(const QString& name) const { return app_.path(name); }

    // A movie of `filter` (a lavfi source) made by ffmpeg.
    bool makeMovie(const QString& name, const QString& filter) {
        runTool(QStringLiteral("ffmpeg"),
                {"-loglevel", "error", "-y", "-f", "lavfi", "-i", filter, "-pix_fmt", "yuv420p", "-c:v", "libx264",
                 "-preset", "ultrafast", path(name)},
                app_.environment(), 60000);
        return QFileInfo(path(name)).size() > 0;
    }

    bool startDisplay() { return app_.hasDisplay(); }

    // Starts it on `show` and waits for the main window to take the show's name.
    bool startApp(const QString& show) {
        const QString title = QFileInfo(show).baseName();
        return app_.start({show}) && waitUntil([&] { return !app_.windowStartingWith(title).isEmpty(); }, 60000);
    }

    QString window(const QString& title) { return app_.window(title); }
    QString windowStartingWith(const QString& prefix) { return app_.windowStartingWith(prefix); }
    QStringList windows() {
        QStringList names;
        for (const auto& w : app_.windows()) names << w.name;
        return names;
    }
    void keys(const QString& windowID, const QString& key) { app_.key(windowID, key); }
    QImage grab(const QString& windowID) { return app_.grabOnScreen(windowID); }
    QColor centre(const QString& windowID) { return app_.centreColour(windowID); }
    void move(const QString& windowID, int x, int y) { app_.move(windowID, x, y); }
    bool running() const { return app_.running(); }
    QString log() const { return app_.log().right(3000); }

private:
    RealApp app_;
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
    for (const char* tool : {"Xvfb", "xdotool", "import", "ffmpeg"})
        if (!haveTool(QString::fromLatin1(tool))) return true;
    return false;
}

class AppFrames : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(AppFrames, MoviesPlayFrameAfterFrameOnTheOutputAndPreviewShowsTheFirstFrame) {
    if (toolsMissing()) GTEST_SKIP() << "servono Xvfb, xdotool, ImageMagick e ffmpeg";
    AppSession s(QString::fromLatin1(GetParam()));
    // Red, green, blue, white, two seconds each: on a loaded machine one grab
    // of the screen can take over a second, and a shorter colour went unseen.
    ASSERT_TRUE(s.makeMovie("colori.mp4",
                            "color=s=320x180:r=30:d=8,format=rgb24,"
                            "geq=r='if(lt(T\\,2)\\,255\\,if(lt(T\\,6)\\,0\\,255))':"
                            "g='if(between(T\\,2\\,4-0.001)+gte(T\\,6)\\,255\\,0)':"
                            "b='if(gte(T\\,4)\\,255\\,0)'"));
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
    ASSERT_TRUE(s.startApp(s.path("frames.json"))) << s.app().output().toStdString() << s.log().toStdString();
    // Looked up at each use: a window the shell recreates gets a new id.
    const auto main = [&] { return s.windowStartingWith("frames"); };

    // The preview monitor opens with the show: once it is up it can no longer
    // take the focus from the main window while the keys are typed.
    QString output, monitor;
    ASSERT_TRUE(waitUntil([&] { return !(monitor = s.window("Monitor anteprima")).isEmpty(); }, 60000))
        << "windows: " << s.windows().join(' ').toStdString();
    // USCITA ON: the output opens. A window coming up late can still take the
    // focus from under the keys: they are typed again only while the log shows
    // they never arrived, since typed twice they switch the output off again.
    const auto switchedOn = [&] { return int(s.app().log().count(QStringLiteral("Uscite accese"))); };
    bool opened = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int before = switchedOn();
        s.keys(main(), "ctrl+shift+o");
        if (!waitUntil([&] { return switchedOn() > before; }, 30000)) continue;
        opened = waitUntil([&] { return !(output = s.window("Uscita 1")).isEmpty(); }, 60000);
        break;
    }
    ASSERT_TRUE(opened)
        << "windows: " << s.windows().join(' ').toStdString() << "; application " << s.app().state().toStdString()
        << "\n" << s.app().output().right(3000).toStdString() << s.log().toStdString();
    s.move(output, 0, 0);
    s.move(monitor, 960, 600);

    // The monitor set to PREVIEW shows the standby movie's first frame (red).
    auto centre = [&](const QString& id) { return s.centre(id); };
    EXPECT_TRUE(waitUntil([&] { return hueOf(centre(monitor)) == Hue::red; }, 60000))
        << "preview monitor centre " << centre(monitor).name().toStdString();

    // GO: the output shows each colour in turn, sampled until the last one
    // shows (a loaded machine can take seconds to start the movie).
    s.keys(main(), "space");
    std::vector<Hue> seen;
    QElapsedTimer t;
    t.start();
    std::string samples;  // when each grab began (ms) and what it saw
    while (t.elapsed() < 60000 && (seen.empty() || seen.back() != Hue::white)) {
        const qint64 began = t.elapsed();
        const Hue h = hueOf(centre(output));
        samples += std::to_string(began) + ":" + "rgbwko"[int(h)] + " ";
        if (h != Hue::other && h != Hue::black && (seen.empty() || seen.back() != h)) seen.push_back(h);
        QThread::msleep(80);
    }
    const std::vector<Hue> expected{Hue::red, Hue::green, Hue::blue, Hue::white};
    EXPECT_EQ(seen, expected) << "the output stayed on one frame or skipped a colour; grabs " << samples;
    ASSERT_TRUE(s.running()) << s.log().toStdString();

    // The standby moved onto the moving movie as GO fired: PREVIEW has had its
    // first frame for seconds by now. The next GO puts it on air: grabs 0.15 s
    // apart nearly all differ.
    EXPECT_TRUE(waitUntil([&] { return distinctColours(s.grab(monitor)) > 8; }, 60000))
        << "preview monitor shows no movie frame";
    s.keys(main(), "space");
    ASSERT_TRUE(waitUntil([&] { return distinctColours(s.grab(output)) > 8; }, 60000));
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
    // Looked up at each use: a window the shell recreates gets a new id.
    const auto main = [&] { return s.windowStartingWith("anteprima"); };
    QString monitor;
    ASSERT_TRUE(waitUntil([&] { return !(monitor = s.window("Monitor anteprima")).isEmpty(); }, 60000));
    s.move(monitor, 960, 600);
    ASSERT_TRUE(waitUntil(
        [&] {
            const QImage img = s.grab(monitor);
            return !img.isNull() && hueOf(img.pixelColor(img.width() / 2, img.height() / 2)) == Hue::red;
        },
        60000));
    // The main window's PREVIEW pane (in its left half) shows it too.
    const auto redInLeftHalf = [](const QImage& img) {
        int red = 0, all = 0;
        for (int y = 0; y < img.height(); y += 4)
            for (int x = 0; x < img.width() / 2; x += 4, ++all)
                if (hueOf(img.pixelColor(x, y)) == Hue::red) ++red;
        return all ? double(red) / all : 0.0;
    };
    EXPECT_TRUE(waitUntil([&] { return redInLeftHalf(s.grab(main())) > 0.05; }, 60000))
        << "PREVIEW pane black; application " << s.app().state().toStdString() << "; windows "
        << s.windows().join(QStringLiteral(", ")).toStdString() << "\n"
        << s.app().output().right(9000).toStdString() << s.log().toStdString();

    // GO: the standby moves onto the moving movie. Its first frame shows by
    // itself, as soon as the player has it (nothing else changes on screen
    // meanwhile); the time is a figure for the notes, the bound a safety net
    // that a loaded machine does not reach.
    s.keys(main(), "space");
    QElapsedTimer t;
    t.start();
    // The time a grab began that showed the frame: the grab's own time is not the application's.
    qint64 ms = -1;
    const bool shown = waitUntil(
        [&] {
            const qint64 began = t.elapsed();
            if (distinctColours(s.grab(monitor)) <= 8) return false;
            ms = began;
            return true;
        },
        60000);
    EXPECT_TRUE(shown) << "PREVIEW stayed black; application " << s.app().state().toStdString() << "; windows "
                       << s.windows().join(QStringLiteral(", ")).toStdString() << "\n"
                       << s.app().output().right(9000).toStdString() << s.log().toStdString();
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
    // Looked up at each use: a window the shell recreates gets a new id.
    const auto main = [&] { return s.windowStartingWith("pieno"); };
    auto lit = [&] {
        const QImage img = s.grab(main());
        int n = 0;
        for (int y = 0; y < img.height(); y += 10)
            for (int x = 0; x < img.width(); x += 10)
                if (qGray(img.pixel(x, y)) > 60) ++n;
        return n;
    };
    ASSERT_TRUE(waitUntil([&] { return lit() > 50; }, 10000)) << "the main window never drew";

    s.keys(main(), "ctrl+shift+o");
    QString output;
    ASSERT_TRUE(waitUntil([&] { return !(output = s.window("Uscita 1")).isEmpty(); }, 20000));
    ASSERT_TRUE(waitUntil([&] { return lit() < 5; }, 10000)) << "the output did not cover the main window";
    s.keys(main(), "ctrl+shift+o");
    ASSERT_TRUE(waitUntil([&] { return s.window("Uscita 1").isEmpty(); }, 20000));
    EXPECT_TRUE(waitUntil([&] { return lit() > 50; }, 10000)) << "main window black after the output went off";
    // And it keeps drawing: a key that changes the window shows.
    s.keys(main(), "ctrl+shift+o");
    ASSERT_TRUE(waitUntil([&] { return !s.window("Uscita 1").isEmpty(); }, 20000));
    s.keys(main(), "ctrl+shift+o");
    EXPECT_TRUE(waitUntil([&] { return lit() > 50; }, 10000)) << "main window black after the second switch-off";
}

INSTANTIATE_TEST_SUITE_P(RenderPaths, AppFrames, ::testing::Values("software", "opengl"));
