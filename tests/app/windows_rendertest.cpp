// The real application on an X display without a window manager, where
// nothing but the application places a window: the splash, the tool windows
// and the windowed outputs open where the operator can see them, never over
// the main window's menus or over each other.
#include "model/ShowFile.h"
#include "support/RealApp.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <iostream>
#include <map>

using namespace zevor;
using namespace zevor::test;

namespace {

// Checks where the application puts its windows when no window manager corrects it, by comparing
// the geometry X reports with positions worked out from the screen and the main window. Each test
// first requires the X tools, then makes the display, prepares the settings or the show file, and
// starts the application, which reads them at launch. From there it finds windows by title, or the
// splash by its size, and drives the main window with keys and clicks. Waits poll, because windows
// appear some time after the launch or the key that opens them.
bool haveTools() { return haveTool("Xvfb") && haveTool("xdotool") && haveTool("import") && haveTool("xprop"); }

// The window the X server records it belongs to (WM_TRANSIENT_FOR), "" when none.
QString transientFor(RealApp& app, const QString& id) {
    // xprop has to ask the test's own display, so DISPLAY replaces whatever the machine's
    // environment holds. It prints the id in hexadecimal, while the ids compared with it are
    // decimal strings, hence the conversion: 0x400007 becomes "4194311".
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", app.environment().value("DISPLAY"));
    const QString out = QString::fromLatin1(runTool("xprop", {"-id", id, "WM_TRANSIENT_FOR"}, env));
    const auto m = QRegularExpression(QStringLiteral("window id # (0x[0-9a-fA-F]+)")).match(out);
    return m.hasMatch() ? QString::number(m.captured(1).toULongLong(nullptr, 16)) : QString();
}

QString titles(const RealApp& app) {
    QStringList names;
    for (const auto& w : app.windows()) names << w.name;
    return names.join(QStringLiteral(", "));
}

// Writes a show with a single blackout cue and returns its path, or an empty string when the write
// reports an error. The name serves twice: as the file name and as the title by which the tests
// find the main window. With no outputs given, the show keeps its default ones.
QString writeShow(const RealApp& app, const QString& name, std::vector<OutputConfig> outputs = {}) {
    ShowFile show;
    show.name = name;
    Cue cue;
    cue.number = QStringLiteral("1");
    cue.kind = CueKind::blackout;
    show.cues = {cue};
    if (!outputs.empty()) show.outputs = std::move(outputs);
    const QString path = app.path(name + QStringLiteral(".json"));
    return show.write(path) ? QString() : path;
}

}  // namespace

TEST(WindowsWithoutAWindowManager, TheSplashOpensCentredOnTheScreen) {
    ASSERT_TRUE(haveTools()) << "servono Xvfb, xdotool, xprop e imagemagick";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    {
        // The splash is on for this launch.
        QFile conf(app.path("config/Dorbel/KIVO Zevor.conf"));
        ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
        QByteArray text = conf.readAll().replace("showSplash=false", "showSplash=true");
        conf.close();
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The text reaches the disk at the latest when conf is destroyed at the end of this block,
        // so the block must close before the application starts.
        conf.write(text);
    }
    ASSERT_TRUE(app.start()) << app.output().toStdString();
    // Its first window, shown while the rest starts; 420 × 220.
    QRect splash;
    // The splash is recognised by size alone, and the last window that matches is kept. The result
    // of the wait is ignored because the assertion on the rectangle below covers a timeout.
    waitUntil([&] {
        for (const auto& w : app.windows()) {
            const QRect r = app.geometry(w.id);
            if (r.size() == QSize(420, 220)) splash = r;
        }
        return !splash.isNull();
    }, 20000);
    ASSERT_FALSE(splash.isNull()) << "no splash among: " << titles(app).toStdString();
    // On a 1920 × 1080 screen the corner must be exactly 750, 430.
    EXPECT_EQ(splash.topLeft(), QPoint((1920 - 420) / 2, (1080 - 220) / 2));
}

// A screen twice as wide as the main window: centred over the main window is
// not centred on the screen, and the outputs have room beside it.
TEST(WindowsWithoutAWindowManager, ToolWindowsOpenCentredOverTheMainWindowAndBelongToIt) {
    ASSERT_TRUE(haveTools()) << "servono Xvfb, xdotool, xprop e imagemagick";
    RealApp app(QSize(3840, 1080));
    ASSERT_TRUE(app.hasDisplay());
    const QString show = writeShow(app, QStringLiteral("finestre"));
    ASSERT_FALSE(show.isEmpty());
    ASSERT_TRUE(app.start({show})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("finestre"), 60000);
    ASSERT_FALSE(main.isEmpty()) << titles(app).toStdString();
    const QRect mainFrame = app.geometry(main);
    // The main window covers the left half of the screen, so its centre is at x 959 and the
    // screen's at 1919: a window centred on the wrong one is far outside the one pixel allowed
    // below.
    ASSERT_EQ(mainFrame.topLeft(), QPoint(0, 0));
    ASSERT_EQ(mainFrame.width(), 1920);

    // Each window: how the operator opens it.
    const auto sideButton = [&](const char* mode, size_t index) {
        // The returned function runs after this call has ended, so mode and index are copied; app
        // and main outlive it and are held by reference.
        return [&app, &main, mode, index] {
            app.key(main, QString::fromLatin1(mode));
            std::vector<int> buttons;
            // The buttons are read from a screenshot, again at each poll, until the one wanted
            // exists: index 11 needs at least twelve. If it does not appear nothing is clicked,
            // and the wait for the window's title fails instead.
            waitUntil([&] { return (buttons = sideMenuButtons(app.grab(main))).size() > index; }, 10000);
            if (buttons.size() > index) app.click(main, 60, buttons[index]);
        };
    };
    struct Case {
        const char* title;
        std::function<void()> open;
    };
    const std::vector<Case> cases = {
        {"Configura il palco", sideButton("ctrl+1", 0)},
        {"Proiettori e mapping", sideButton("ctrl+1", 1)},
        {"Libreria media", sideButton("ctrl+2", 10)},
        {"Programmazione", sideButton("ctrl+2", 11)},
        {"Impostazioni", [&] { app.key(main, QStringLiteral("ctrl+comma")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        c.open();
        const QString id = app.waitForWindow(QString::fromUtf8(c.title), 20000);
        ASSERT_FALSE(id.isEmpty()) << "open: " << titles(app).toStdString();
        QRect r;
        ASSERT_TRUE(waitUntil([&] { return !(r = app.geometry(id)).isEmpty(); }, 10000));
        // One pixel of slack, since QRect::center rounds to whole pixels and the two sizes may
        // differ in parity.
        EXPECT_LE(std::abs(r.center().x() - mainFrame.center().x()), 1) << r.x() << "," << r.y() << " " << r.width() << "×" << r.height();
        EXPECT_LE(std::abs(r.center().y() - mainFrame.center().y()), 1) << r.x() << "," << r.y() << " " << r.width() << "×" << r.height();
        EXPECT_EQ(transientFor(app, id), main) << "not a transient of the main window";
        app.move(id, 1920, 0);  // out of the way of the next clicks
    }
}

TEST(WindowsWithoutAWindowManager, WindowedOutputsOpenSideBySideBesideTheMainWindow) {
    ASSERT_TRUE(haveTools()) << "servono Xvfb, xdotool, xprop e imagemagick";
    RealApp app(QSize(3840, 1080));
    ASSERT_TRUE(app.hasDisplay());
    OutputConfig a(QStringLiteral("Proiettore A")), b(QStringLiteral("Proiettore B"));
    a.windowed = true;
    b.windowed = true;
    const QString show = writeShow(app, QStringLiteral("uscite"), {a, b});
    ASSERT_FALSE(show.isEmpty());
    ASSERT_TRUE(app.start({show})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("uscite"), 60000);
    ASSERT_FALSE(main.isEmpty()) << titles(app).toStdString();
    const QRect mainFrame = app.geometry(main);

    app.key(main, QStringLiteral("ctrl+shift+o"));
    QString first, second;
    // Both titles are looked up again at each poll, so the ids used below come from the same pass.
    ASSERT_TRUE(waitUntil([&] {
        first = app.window(QStringLiteral("Proiettore A"));
        second = app.window(QStringLiteral("Proiettore B"));
        return !first.isEmpty() && !second.isEmpty();
    }, 60000)) << titles(app).toStdString();
    const QRect ra = app.geometry(first), rb = app.geometry(second);
    // The outputs fill the right half exactly: the first starts where the main window's 1920
    // pixels end, the second at 1920 + 960 = 2880, and it ends at the screen's edge, 3840.
    EXPECT_EQ(ra, QRect(1920, 0, 960, 540));
    EXPECT_EQ(rb, QRect(2880, 0, 960, 540));
    EXPECT_FALSE(ra.intersects(mainFrame));
    EXPECT_FALSE(rb.intersects(mainFrame));
    EXPECT_FALSE(ra.intersects(rb));
}
