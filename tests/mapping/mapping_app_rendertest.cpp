// The mapping window in the running application: opened from the side menu,
// corner 3 dragged with the pointer on the canvas, the show saved with
// Ctrl+S, and `zevor-probe canon` shows the moved corner; Return closes it.

#include "app/ColourShow.h"
#include "support/Probe.h"
#include "mapping/MappingAppShots.h"
#include "support/RealApp.h"

#include <QImage>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace zevor::test;

namespace {

// The picture's corners carry the handles, clipped to the picture, so the
// box of the orange pixels is the picture's outline.
QRect orangeBox(const QImage& img) { return canvasBox(img); }

// Each corner of the box has handle pixels right by it (not a grab of
// another window that happens to hold orange).
bool handlesAtCorners(const QImage& img, const QRect& box) {
    if (box.width() < 300 || box.height() < 150) return false;
    for (const QPoint corner : {box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()}) {
        int n = 0;
        for (int dy = -12; dy <= 12; ++dy)
            for (int dx = -12; dx <= 12; ++dx) {
                const QPoint p = corner + QPoint(dx, dy);
                if (img.rect().contains(p) && mappingOrange(img.pixel(p))) ++n;
            }
        if (n < 6) return false;
    }
    return true;
}

std::optional<nlohmann::json> savedCorner(const QString& show, int index) {
    const auto r = runProbe({QStringLiteral("canon"), show});
    if (r.exitCode != 0) return std::nullopt;
    const auto j = nlohmann::json::parse(r.out.toStdString(), nullptr, false);
    if (j.is_discarded() || !j.contains("outputs") || j["outputs"].empty()) return std::nullopt;
    const auto& mapping = j["outputs"][0]["mapping"];
    if (!mapping.contains("corners")) return std::nullopt;
    return mapping["corners"][size_t(index)];
}

}  // namespace

TEST(MappingInTheApplication, ACornerDraggedOnTheCanvasIsSavedWithTheShow) {
    ASSERT_TRUE(haveTool("Xvfb") && haveTool("xdotool") && haveTool("import")) << "servono Xvfb, xdotool e imagemagick";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    const QString show = writeColourShow(app.folder().path(), QStringLiteral("mappa"), {Qt::red});
    ASSERT_TRUE(app.start({show})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("mappa"));
    ASSERT_FALSE(main.isEmpty());

    const QString editor = openMappingWindow(app, main);
    ASSERT_FALSE(editor.isEmpty()) << app.log().toStdString();

    QImage shot;
    QRect box;
    ASSERT_TRUE(waitUntil([&] {
        shot = app.grab(editor);
        box = orangeBox(shot);
        return shot.width() >= 1100 && handlesAtCorners(shot, box);
    })) << "the corner handles on the canvas: " << box.x() << "," << box.y() << " " << box.width() << "x" << box.height()
        << " in " << shot.width() << "x" << shot.height();
    if (qEnvironmentVariableIsSet("ZEVOR_KEEP_GRABS")) shot.save("mapping_before.png");

    const auto xdo = [&](const QStringList& args) { runTool(QStringLiteral("xdotool"), args, app.environment()); };
    const auto at = [&](QPointF p) {
        return QStringList{"mousemove", "--window", editor, QString::number(int(std::lround(p.x()))),
                           QString::number(int(std::lround(p.y())))};
    };
    // Bottom right is corner 3; a press beside its centre puts it under the pointer.
    const QPointF from(box.right() - 4, box.bottom() - 4);
    const QPointF to(box.left() + box.width() * 0.75, box.top() + box.height() * 0.75);
    xdo(at(from));
    xdo({"mousedown", "1"});
    for (int i = 1; i <= 5; ++i) xdo(at(from + (to - from) * (i / 5.0)));
    xdo({"mouseup", "1"});
    if (qEnvironmentVariableIsSet("ZEVOR_KEEP_GRABS")) app.grab(editor).save("mapping_after.png");

    std::optional<nlohmann::json> corner;
    ASSERT_TRUE(waitUntil([&] {
        app.key(main, QStringLiteral("ctrl+s"));
        corner = savedCorner(show, 2);
        return corner && (*corner)["x"].get<double>() < 0.9;
    })) << app.log().toStdString();
    EXPECT_NEAR((*corner)["x"].get<double>(), 0.75, 0.02);
    EXPECT_NEAR((*corner)["y"].get<double>(), 0.75, 0.02);
    // The other corners stay where they were.
    const auto first = savedCorner(show, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["x"].get<double>(), 0.0);
    EXPECT_EQ((*first)["y"].get<double>(), 0.0);

    // Return is "Fine": the window closes.
    app.key(editor, QStringLiteral("Return"));
    EXPECT_TRUE(waitUntil([&] { return app.window(QStringLiteral("Proiettori e mapping")).isEmpty(); }));
}
