// The real application on its own virtual X display: a show whose output is
// warped by a 9 × 9 mesh with an edge blend, on a stage of twelve screens of
// which the ninth is switched off. After GO (Space in the main window) the
// output window shows the clip through the mesh without seams, black over the
// switched-off screen and darkened in the blend (needs Xvfb, xdotool and
// ImageMagick; OpenGL through Mesa).
#include "model/ShowFile.h"
#include "support/RealApp.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace zevor;
using zevor::test::haveTool;
using zevor::test::RealApp;
using zevor::test::waitUntil;

namespace {

class AppOutput : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "import"})
            if (!haveTool(QString::fromLatin1(tool))) GTEST_SKIP() << tool << " non installato";
        // A wide display of its own, so no other test's window covers ours.
        app = std::make_unique<RealApp>(QSize(3840, 1080));
        ASSERT_TRUE(app->hasDisplay()) << "Xvfb non parte";
    }

    // The titles of the application's windows, for a failure message.
    std::string seen() const {
        QStringList names;
        for (const auto& w : app->windows()) names << w.name;
        return names.join(", ").toStdString();
    }

    std::unique_ptr<RealApp> app;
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
    const QString path = app->path("mesh.json");
    auto error = show.write(path);
    ASSERT_FALSE(error) << error->toStdString();

    ASSERT_TRUE(app->start({path})) << app->log().toStdString();
    QString main;
    ASSERT_TRUE(waitUntil([&] { return !(main = app->window("mesh")).isEmpty(); }, 60000))
        << "manca la finestra principale; finestre: " << seen();
    // The outputs on (Ctrl+Shift+O), as the operator turns them on.
    app->key(main, "ctrl+shift+o");
    QString output;
    ASSERT_TRUE(waitUntil([&] { return !(output = app->window("Proiettore")).isEmpty(); }, 60000))
        << "manca l'uscita; finestre: " << seen();

    app->key(main, "space");
    QImage img;
    ASSERT_TRUE(waitUntil([&] {
        img = app->grab(output).convertToFormat(QImage::Format_RGB32);
        return !img.isNull() && qRed(img.pixel(img.width() / 2, img.height() / 2)) > 200;
    }, 60000)) << "il bianco non arriva all'uscita";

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
    EXPECT_EQ(seams, 0);
}

}  // namespace
