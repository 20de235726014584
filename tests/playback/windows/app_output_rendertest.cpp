// The real application on its own virtual X display: a show whose output is
// warped by a 9 × 9 mesh with an edge blend, on a stage of twelve screens of
// which the ninth is switched off. After GO (Space in the main window) the
// output window shows the clip through the mesh without seams, black over the
// switched-off screen and darkened in the blend (needs Xvfb, xdotool and
// ImageMagick; OpenGL through Mesa).
#include "model/ShowFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace zevor;

namespace {

// Runs a tool to its end; its standard output, or none when it failed.
std::optional<QString> run(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                           int timeoutMs = 30000) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished(2000);
        return std::nullopt;
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Polls `ready` until it holds or `ms` pass; no fixed sleeps.
bool waitFor(const std::function<bool()>& ready, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (ready()) return true;
        QThread::msleep(100);
    }
    return ready();
}

class AppOutput : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "import", "xdpyinfo"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " non installato";
        app = QFileInfo(QStringLiteral(ZEVOR_PROBE)).dir().filePath(QStringLiteral("../apps/kivo-zevor"));
        ASSERT_TRUE(QFileInfo(app).isExecutable()) << app.toStdString();

        // A display of our own, so no other test's window covers ours; Xvfb
        // picks a free number itself and writes it to its standard output.
        xvfb.start(QStringLiteral("Xvfb"),
                   {"-displayfd", "1", "-screen", "0", "3840x1080x24", "-nolisten", "tcp", "+extension", "GLX"});
        ASSERT_TRUE(xvfb.waitForStarted(10000));
        QByteArray number;
        ASSERT_TRUE(waitFor([&] {
            xvfb.waitForReadyRead(100);
            number += xvfb.readAllStandardOutput();
            return number.contains('\n') || xvfb.state() == QProcess::NotRunning;
        }, 30000)) << "Xvfb non dice il suo display";
        ASSERT_TRUE(number.trimmed().toInt() > 0 || number.trimmed() == "0") << number.toStdString();
        display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("LC_ALL", "C.UTF-8");
        for (const char* v : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString path = home.filePath(QString::fromLatin1(v));
            QDir().mkpath(path);
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            env.insert(QString::fromLatin1(v), path);
        }
        ASSERT_TRUE(waitFor([&] { return run("xdpyinfo", {}, env, 5000).has_value(); }, 20000)) << "Xvfb non parte";
    }

    void TearDown() override {
        if (appProcess.state() != QProcess::NotRunning) {
            appProcess.terminate();
            if (!appProcess.waitForFinished(5000)) {
                appProcess.kill();
                appProcess.waitForFinished(5000);
            }
        }
        if (xvfb.state() != QProcess::NotRunning) {
            xvfb.terminate();
            if (!xvfb.waitForFinished(5000)) {
                xvfb.kill();
                xvfb.waitForFinished(5000);
            }
        }
    }

    // The visible window of the application with that title.
    QString window(const QString& title) {
        auto ids = run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(appProcess.processId())}, env);
        if (!ids) return {};
        seen.clear();
        for (const QString& id : ids->split('\n', Qt::SkipEmptyParts)) {
            auto name = run("xdotool", {"getwindowname", id}, env);
            if (name) seen << name->trimmed();
            if (name && name->trimmed() == title) return id;
        }
        return {};
    }

    QImage grab(const QString& id) {
        const QString png = home.filePath("grab.png");
        QFile::remove(png);
        if (!run("import", {"-display", display, "-window", id, png}, env)) return {};
        return QImage(png).convertToFormat(QImage::Format_RGB32);
    }

    QTemporaryDir home;
    QString app, display;
    QProcess xvfb, appProcess;
    QProcessEnvironment env;
    QStringList seen;  // the titles of the last search, for the failure message
};

TEST_F(AppOutput, MeshWarpedOutputShowsTheClipWithoutSeamsUnderTheBlackoutAndTheBlend) {
    ShowFile show;
    show.name = "Mesh";
    ScreenLayout layout;
    layout.blackOutsideScreens = false;
    std::vector<QUuid> ids;
    for (int i = 0; i < 12; ++i) {
        StageScreen s;
        s.name = QString("S%1").arg(i + 1);
        s.frame = NormRect{double(i) / 12, 0, 1.0 / 12, 1};
        s.enabled = i != 8;
        ids.push_back(s.id);
        layout.screens.push_back(s);
    }
    show.layout = layout;
    Cue white;
    white.number = "1";
    white.kind = CueKind::generator;
    white.transition = TransitionKind::cut;
    GeneratorSpec g;
    g.style = GeneratorStyle::solid;
    g.color1 = "#FFFFFF";
    white.generator = g;
    white.screenIDs = ids;
    show.cues = {white};
    OutputConfig out("Proiettore");
    const std::vector<NormPoint> corners = {{0.04, 0.05}, {0.96, 0.02}, {0.98, 0.97}, {0.02, 0.94}};
    out.mapping.corners = corners;
    out.mapping.warp.kind = WarpKind::mesh;
    out.mapping.warp.mesh = WarpMesh(9, 9, corners, 4);
    out.blend.enabled = true;
    out.blend.right = 0.1;
    show.outputs = std::vector<OutputConfig>{out};
    const QString path = home.filePath("mesh.json");
    auto error = show.write(path);
    ASSERT_FALSE(error) << error->toStdString();

    appProcess.setProcessEnvironment(env);
    appProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    appProcess.start(app, {path});
    ASSERT_TRUE(appProcess.waitForStarted(10000));

    // First start: the legal notice, accepted with its default button.
    QString legal;
    QString main;
    ASSERT_TRUE(waitFor([&] {
        legal = window("Note legali");
        main = window("mesh");
        return !legal.isEmpty() || !main.isEmpty();
    }, 60000)) << "nessuna finestra; finestre: " << seen.join(", ").toStdString();
    if (!legal.isEmpty()) {
        ASSERT_TRUE(run("xdotool", {"windowfocus", "--sync", legal}, env));
        ASSERT_TRUE(run("xdotool", {"key", "Return"}, env));
    }
    ASSERT_TRUE(waitFor([&] { return !(main = window("mesh")).isEmpty(); }, 60000))
        << "manca la finestra principale; finestre: " << seen.join(", ").toStdString();
    // The outputs on (Ctrl+Shift+O), as the operator turns them on.
    ASSERT_TRUE(run("xdotool", {"windowfocus", "--sync", main}, env));
    ASSERT_TRUE(run("xdotool", {"key", "ctrl+shift+o"}, env));
    QString output;
    ASSERT_TRUE(waitFor([&] { return !(output = window("Proiettore")).isEmpty(); }, 60000))
        << "manca l'uscita; finestre: " << seen.join(", ").toStdString();

    ASSERT_TRUE(run("xdotool", {"windowfocus", "--sync", main}, env));
    ASSERT_TRUE(run("xdotool", {"key", "space"}, env));
    QImage img;
    ASSERT_TRUE(waitFor([&] {
        img = grab(output);
        return !img.isNull() && qRed(img.pixel(img.width() / 2, img.height() / 2)) > 200;
    }, 60000)) << "il bianco non arriva all'uscita";
    img.save(home.filePath("uscita.png"));

    const int w = img.width(), h = img.height();
    auto red = [&](double x, double y) { return qRed(img.pixel(std::min(int(x * w), w - 1), std::min(int(y * h), h - 1))); };
    // Outside the pinned quadrilateral: black.
    EXPECT_LT(red(0.005, 0.5), 10);
    EXPECT_LT(red(0.5, 0.995), 10);
    // The ninth screen (8/12 … 9/12 of the stage) is black through the mesh.
    EXPECT_LT(red(0.71, 0.5), 10);
    // The blend darkens the right tenth towards the edge.
    EXPECT_LT(red(0.965, 0.5), 120);
    // Everywhere else inside: the full white, no seam between the 1,024 cells.
    int seams = 0;
    for (int y = int(0.12 * h); y < int(0.88 * h); ++y)
        for (int x = int(0.08 * w); x < int(0.64 * w); ++x)
            if (qRed(img.pixel(x, y)) < 250) ++seams;
    EXPECT_EQ(seams, 0) << "picture kept in " << home.filePath("uscita.png").toStdString();
    if (seams) home.setAutoRemove(false);
}

}  // namespace
