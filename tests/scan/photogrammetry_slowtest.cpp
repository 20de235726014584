// A real COLMAP run: 24 views of a noise-textured box on a textured floor, drawn by the renderer
// (each face a layer placed by its perspective), rebuilt into a mesh the importer reads.
#include "scan/ColmapReconstruction.h"
#include "scan/ModelImporter.h"
#include "scan/Photogrammetry.h"

#include "model/Homography.h"
#include "platform/AppPaths.h"
#include "platform/Programs.h"
#include "platform/Settings.h"
#include "platform/Time.h"
#include "platform/WorkRunner.h"
#include "render/Layer.h"
#include "render/OffscreenRenderer.h"
#include "support/RealApp.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>
#include <random>

using namespace zevor;
using namespace zevor::scan;
using render::Layer;
using render::Transform3D;

namespace {

using V3 = std::array<double, 3>;
V3 operator-(V3 a, V3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 operator+(V3 a, V3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V3 operator*(V3 a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dot(V3 a, V3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// Right-handed: x × y gives z. The order of the operands sets which side of a face counts as
// outside, and which way the camera's axes point.
V3 cross(V3 a, V3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
// Divides by the length, so the vector must not be zero.
V3 unit(V3 a) { return a * (1 / std::sqrt(dot(a, a))); }

// Blobs, strokes and specks at several sizes: corners for SIFT at every scale it looks at.
QImage noise(std::mt19937& rng, int size) {
    // The generator is passed by reference and moves on with each call, so each texture gets its
    // own pattern.
    QImage img(size, size, QImage::Format_RGB32);
    img.fill(QColor(128, 128, 128));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    std::uniform_int_distribution<int> grey(0, 255), pos(0, size);
    // Large marks come first, so the small ones stay visible on top. The count grows as the radius
    // shrinks, 18 at radius 48 and 4854 at radius 3 for a size of 512, so each size paints a
    // similar total area.
    for (int r : {48, 24, 12, 6, 3})
        for (int i = 0; i < size * size / (r * r * 6); ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(grey(rng), grey(rng), grey(rng)));
            if (i % 2) p.drawEllipse(QPoint(pos(rng), pos(rng)), r, r);
            else p.drawRect(pos(rng), pos(rng), r * 2, r);
        }
    return img;
}

// The texture's top-left corner lands on origin, its x axis runs along u and its y axis along v.
// It must be square, because view uses its width for both sides.
struct Face {
    V3 origin, u, v;  // corners origin, +u, +u+v, +v; the outside is u × v
    QImage texture;
};

// A pinhole camera whose three axes are perpendicular and of length one. The centre (320, 240) is
// the middle of the 640 x 480 picture that view draws.
struct Camera {
    V3 eye, right, down, forward;
    double focal = 560, cx = 320, cy = 240;
    // The point must lie in front of the eye, as the depth z is the divisor. A point 1 to the
    // right at depth 5.6 lands 560 / 5.6 = 100 pixels right of the centre.
    QPointF project(V3 p) const {
        const V3 d = p - eye;
        const double z = dot(d, forward);
        return {focal * dot(d, right) / z + cx, focal * dot(d, down) / z + cy};
    }
};

// Aims at the world's origin. The eye must not be on the y axis, where the cross product with (0,
// 1, 0) would be zero and have no direction.
Camera lookAt(V3 eye) {
    Camera c;
    c.eye = eye;
    c.forward = unit(V3{0, 0, 0} - eye);
    c.right = unit(cross(c.forward, {0, 1, 0}));
    // Needs no scaling, since forward and right are already perpendicular unit vectors. From (0,
    // 0, 5) it gives (0, -1, 0), matching picture rows that grow downwards.
    c.down = cross(c.forward, c.right);
    return c;
}

// Draws the faces in list order with no depth test, so whatever must be covered has to come
// earlier in the list.
QImage view(render::OffscreenRenderer& renderer, const Camera& cam, const std::vector<Face>& faces) {
    auto root = Layer::create(QStringLiteral("root"));
    root->setAnchorPoint({0, 0});
    root->setBounds(QRectF(0, 0, 640, 480));
    for (const Face& f : faces) {
        // The floor comes first and is drawn under the box; box faces turned away are left out,
        // so no two drawn faces overlap.
        const V3 centre = f.origin + f.u * 0.5 + f.v * 0.5;
        // Positive only when the eye is on the outer side. The front face has normal (0, 0, 2.4)
        // and centre (0, 0, 0.7): from (5, 2.2, 0) the product is 2.4 * -0.7 = -1.68, so it is
        // skipped.
        if (dot(cross(f.u, f.v), cam.eye - centre) <= 0) continue;
        const double n = f.texture.width();
        const std::vector<QPointF> src = {{0, 0}, {n, 0}, {n, n}, {0, n}};
        const std::vector<QPointF> dst = {cam.project(f.origin), cam.project(f.origin + f.u),
                                          cam.project(f.origin + f.u + f.v), cam.project(f.origin + f.v)};
        const auto h = Homography::matrix(src, dst);
        if (!h) continue;
        Transform3D t;
        // The 3 x 3 matrix is written transposed, because the layer transform multiplies row
        // vectors: the translation goes to m41 and m42, the perspective terms to m14 and m24.
        t.m11 = (*h)[0]; t.m12 = (*h)[3]; t.m14 = (*h)[6];
        t.m21 = (*h)[1]; t.m22 = (*h)[4]; t.m24 = (*h)[7];
        t.m41 = (*h)[2]; t.m42 = (*h)[5]; t.m44 = (*h)[8];
        auto layer = Layer::create();
        layer->setAnchorPoint({0, 0});
        layer->setBounds(QRectF(0, 0, n, n));
        layer->setTransform(t);
        layer->setContents(f.texture);
        root->addSublayer(layer);
    }
    return renderer.render(*root, {640, 480}, 1.0, 0, QColor(90, 90, 90));
}

}  // namespace

TEST(PhotogrammetryReal, TwentyFourRenderedViewsBecomeAMesh) {
    // A machine without the program or a usable renderer skips the test instead of failing it.
    if (findProgram("colmap").isEmpty()) GTEST_SKIP() << "colmap missing";
    render::OffscreenRenderer renderer;
    if (!renderer.isValid()) GTEST_SKIP() << renderer.errorText().toStdString();

    // A fixed seed, so the textures do not change from run to run.
    std::mt19937 rng(51);
    // A box of 2 × 1.2 × 1.4 on a floor of 6 × 6.
    const double x = 1.0, y = 0.6, z = 0.7;
    // The floor must stay first, as view paints in this order. In each row u × v points out of the
    // box, or upwards for the floor.
    std::vector<Face> faces = {
        {{-3, -y, 3}, {6, 0, 0}, {0, 0, -6}, noise(rng, 1024)},     // floor, facing up
        {{-x, -y, z}, {2 * x, 0, 0}, {0, 2 * y, 0}, noise(rng, 512)},   // front (+z)
        {{x, -y, -z}, {-2 * x, 0, 0}, {0, 2 * y, 0}, noise(rng, 512)},  // back (−z)
        {{x, -y, z}, {0, 0, -2 * z}, {0, 2 * y, 0}, noise(rng, 512)},   // right (+x)
        {{-x, -y, -z}, {0, 0, 2 * z}, {0, 2 * y, 0}, noise(rng, 512)},  // left (−x)
        {{-x, y, z}, {2 * x, 0, 0}, {0, 0, -2 * z}, noise(rng, 512)},   // top (+y)
    };
    QTemporaryDir root;
    if (qEnvironmentVariableIsSet("ZEVOR_KEEP_PHOTOS")) root.setAutoRemove(false);
    const QString photos = root.filePath("Scatola");
    QDir().mkpath(photos);
    for (int i = 0; i < 24; ++i) {
        // Two rings of 12 views, 30° apart. The second is turned by 15°, so its views fall between
        // those of the first.
        const double a = 2 * M_PI * i / 12 + (i >= 12 ? M_PI / 12 : 0);
        // Both rings are about 5.5 from the origin, so the box keeps a similar size in the
        // pictures while the viewing angle changes.
        const double height = i < 12 ? 2.2 : 3.6, radius = i < 12 ? 5.0 : 4.2;
        const QImage img = view(renderer, lookAt({radius * std::cos(a), height, radius * std::sin(a)}), faces);
        ASSERT_FALSE(img.isNull());
        ASSERT_TRUE(img.convertToFormat(QImage::Format_RGB32).save(photos + QStringLiteral("/vista_%1.jpg").arg(i, 2, 10, QChar('0')), "JPG", 92));
    }

    FixedAppPaths paths(root.path());
    MemorySettings settings;
    // Allocated once and never destroyed, so it outlives the reconstruction that uses it.
    static WorkPool& pool = *new WorkPool(QStringLiteral("test.photogrammetry"), 1);
    ColmapReconstruction colmap(mainScheduler(), systemMediaClock(), pool);
    PhotogrammetryJob job(colmap, settings, paths);
    job.setDetail(PhotogrammetryDetail::preview);
    QString model;
    job.onModel = [&model](const QString& path) { model = path; };
    job.start(photos);
    using K = PhotogrammetryPhase::Kind;
    // Idle is excluded as well as running, so the wait cannot end before the job has moved out of
    // its initial phase.
    ASSERT_TRUE(test::waitUntil([&] { return job.phase().kind != K::idle && job.phase().kind != K::running; }, 600000));
    ASSERT_EQ(job.phase().kind, K::finished) << job.phase().message.toStdString();
    const ImportedModel mesh = ModelImporter::load(model);
    // A real reconstruction is not exact, so the test sets bounds: at least 1000 triangles, and at
    // most 4 of the 24 photos skipped.
    EXPECT_GE(mesh.indices.size() / 3, 1000u);
    EXPECT_LE(job.skipped(), 4);
}
