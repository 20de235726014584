// The reference photo without widgets: its placement on the canvas, the
// section's texts and its writes through the controller; photos made with
// ImageMagick through the cache.

#include "control/ControllerRig.h"
#include "mapping/ReferenceLogic.h"
#include "model/ReferenceImageCache.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

namespace zevor {
namespace {

using namespace referencephoto;

// The ASSERT leaves only this helper when there is no rectangle, so nothing below reads an empty
// optional, while the calling test goes on with its next row. The name in each message tells which
// row failed.
void expectRect(const std::optional<QRectF>& got, QRectF want, const char* name) {
    ASSERT_TRUE(got) << name;
    EXPECT_NEAR(got->x(), want.x(), 1e-9) << name;
    EXPECT_NEAR(got->y(), want.y(), 1e-9) << name;
    EXPECT_NEAR(got->width(), want.width(), 1e-9) << name;
    EXPECT_NEAR(got->height(), want.height(), 1e-9) << name;
}

// Builds a reference with the settings that decide its placement. The photo's pixel size is not
// part of it: placement() takes that as a separate argument. Opacity keeps its default.
ReferencePhoto photo(double scale = 1, double dx = 0, double dy = 0) {
    ReferencePhoto p;
    p.path = QStringLiteral("/foto.jpg");
    p.scale = scale;
    p.offsetX = dx;
    p.offsetY = dy;
    return p;
}

// Rectangles are fractions of the canvas, measured from its top left corner. A 3200×900 photo has
// aspect 3.556; on a 16:9 canvas it takes the full width and 1.778 / 3.556 = 0.5 of the height, so
// it starts at y 0.25.
TEST(ReferencePlacement, FitScaleAndOffsets) {
    const double a = 16.0 / 9;
    struct Case {
        const char* name;
        ReferencePhoto ref;
        QSize photo;
        QRectF fraction;
    } cases[] = {
        {"wider fills the width", photo(), {3200, 900}, {0, 0.5 - (a / (3200.0 / 900)) / 2, 1, a / (3200.0 / 900)}},
        {"taller fills the height", photo(), {900, 1600}, {0.5 - (0.5625 / a) / 2, 0, 0.5625 / a, 1}},
        {"same aspect fills it", photo(), {1920, 1080}, {0, 0, 1, 1}},
        {"scale 2 centred", photo(2), {1920, 1080}, {-0.5, -0.5, 2, 2}},
        {"offsets move the centre", photo(0.5, 0.25, -0.1), {1920, 1080}, {0.5, 0.15, 0.5, 0.5}},
    };
    // For the last row, scale 0.5 gives a 0.5 × 0.5 rectangle and the offsets put its centre at
    // (0.75, 0.4), hence the corner at (0.5, 0.15). Scale works about the centre, which is why
    // scale 2 starts at -0.5 on both axes.
    for (const auto& c : cases) expectRect(placement(c.ref, c.photo, a), c.fraction, c.name);
    // The same fractions times the 800 × 450 view: 0.5 · 800 = 400 and 0.15 · 450 = 67.5.
    expectRect(referenceOverlay(photo(0.5, 0.25, -0.1), {1920, 1080}, {800, 450}, a), {400, 67.5, 400, 225},
               "in points");
    // A photo of 0 × 0 has no aspect to fit, so the result is empty and not a rectangle with a NaN
    // in it.
    EXPECT_FALSE(placement(photo(), {0, 0}, a));
}

TEST(ReferenceSection, SlidersAndPercentTexts) {
    ASSERT_EQ(sliders().size(), 4u);
    EXPECT_EQ(sliders()[2].label, QStringLiteral("Sposta ← →"));
    EXPECT_EQ(sliders()[1].min, 0.25);
    EXPECT_EQ(sliders()[1].max, 4);
    struct Case {
        double v;
        const char* text;
    } cases[] = {{0.6, "60%"}, {1, "100%"}, {-0.25, "-25%"}, {0.005, "1%"}, {-0.005, "-1%"}, {0.75, "75%"}};
    // Percentages are whole, and halves go away from zero on both sides: 0.005 is 0.5 % and reads
    // 1%, -0.005 reads -1%.
    for (const auto& c : cases) EXPECT_EQ(percentText(c.v), QString::fromUtf8(c.text)) << c.v;
    EXPECT_EQ(fileName(QStringLiteral("/home/tecnico/foto/facciata est.jpg")), QStringLiteral("facciata est.jpg"));
}

TEST(ReferenceSection, ChooseCentreAndRemoveThroughTheController) {
    test::Rig rig;
    auto& c = rig.make();
    OutputConfig o(QStringLiteral("P"));
    rig.engine.setOutputs({o});

    choose(c, o.id, QStringLiteral("/a.jpg"));
    // The values after the path are opacity, scale, offsetX and offsetY. A first photo starts at
    // opacity 0.6, full size and centred.
    EXPECT_EQ(rig.engine.outputs()[0].reference, (ReferencePhoto{QStringLiteral("/a.jpg"), 0.6, 1, 0, 0}));
    setValue(c, o.id, Field::opacity, 0.3);
    setValue(c, o.id, Field::scale, 2);
    setValue(c, o.id, Field::offsetY, 0.2);
    choose(c, o.id, QStringLiteral("/b.jpg"));  // "Cambia…" keeps the settings
    EXPECT_EQ(rig.engine.outputs()[0].reference, (ReferencePhoto{QStringLiteral("/b.jpg"), 0.3, 2, 0, 0.2}));
    // Centring resets the scale as well as both offsets, and leaves path and opacity alone.
    center(c, o.id);
    EXPECT_EQ(rig.engine.outputs()[0].reference, (ReferencePhoto{QStringLiteral("/b.jpg"), 0.3, 1, 0, 0}));

    bool hadPhotoWhenStopped = false;
    // The callback reads the engine at the moment it is called, so it sees the photo only if
    // remove() calls it before clearing the reference.
    remove(c, o.id, [&] { hadPhotoWhenStopped = rig.engine.outputs()[0].reference.has_value(); });
    EXPECT_TRUE(hadPhotoWhenStopped);  // the projection stops first
    EXPECT_FALSE(rig.engine.outputs()[0].reference);

    // Without a photo the sliders and the centre button write nothing.
    c.setIsDirty(false);
    // The dirty flag is the witness here: it was cleared just above, so a write by either call
    // would set it again.
    setValue(c, o.id, Field::scale, 3);
    center(c, o.id);
    EXPECT_FALSE(c.isDirty());
    // The opacity 0.3 went away with the removed photo: choosing after a removal starts from 0.6
    // again, unlike choosing over a photo that is still there.
    choose(c, o.id, QStringLiteral("/c.jpg"));
    EXPECT_EQ(rig.engine.outputs()[0].reference->opacity, 0.6);
}

// Photos as a camera gives them, made by ImageMagick, through the cache and
// onto a 16:9 picture.
TEST(ReferencePhotos, ImageMagickPhotosArePlacedByTheirAspect) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        const char* size;
        QSize decoded;
        bool fillsWidth;
    } cases[] = {
        {"wider.png", "640x200", {640, 200}, true},
        {"taller.png", "200x640", {200, 640}, false},
        {"same.png", "320x180", {320, 180}, true},
        {"huge.jpg", "12000x8000", {4096, 2730}, false},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        // execute() waits for the program and returns a negative number when it cannot start, so a
        // machine without ImageMagick fails here and not at the decode.
        ASSERT_EQ(QProcess::execute(QStringLiteral("convert"),
                                    {QStringLiteral("-size"), QString::fromUtf8(c.size), QStringLiteral("xc:#3080c0"), path}),
                  0)
            << c.name;
        const auto img = ReferenceImageCache::decode(path);
        ASSERT_TRUE(img) << c.name;
        // The huge photo comes back with its long side at 4096. Its height would be 4096 · 8000 /
        // 12000 = 2730.67 and is cut to 2730.
        EXPECT_EQ(img->size(), c.decoded) << c.name;
        // Only the decoded size matters to the placement, so the path inside photo() need not be
        // this file's. The 3:2 photo is narrower than 16:9 and therefore fills the height.
        const auto p = placement(photo(), img->size(), 16.0 / 9);
        ASSERT_TRUE(p);
        EXPECT_NEAR(c.fillsWidth ? p->width() : p->height(), 1, 1e-12) << c.name;
    }
}

}  // namespace
}  // namespace zevor
