// The indexed mesh scene on a real OpenGL context: one buffer set per geometry (one changed node
// among 200 uploads that node alone, a removed one frees its buffers), the per-frame upload bound,
// materials (lit both-sided, unlit, alpha, depth test off drawn over), and the packing's refusals.
#include "render/OffscreenMeshRenderer.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace zevor::render;

namespace {

// A square of side 2 at depth z, facing +Z, as two triangles.
std::shared_ptr<const MeshGeometry> square(float z, int extra = 0) {
    std::vector<QVector3D> p = {{-1, -1, z}, {1, -1, z}, {1, 1, z}, {-1, 1, z}};
    std::vector<QVector3D> n(4, QVector3D(0, 0, 1));
    for (int i = 0; i < extra; ++i) {
        p.push_back({0, 0, z});
        n.push_back({0, 0, 1});
    }
    return MeshGeometry::make(MeshGeometry::Primitive::triangles, p, n, {0, 1, 2, 0, 2, 3});
}

MeshNode node(std::shared_ptr<const MeshGeometry> g, QColor color, int order = 0) {
    MeshNode n;
    n.geometry = std::move(g);
    n.material.color = color;
    n.material.order = order;
    return n;
}

SceneCamera front() {
    SceneCamera c;
    c.position = {0, 0, 4};
    c.target = {0, 0, 0};
    c.fieldOfView = 55;
    return c;
}

SceneLights dark() {
    SceneLights l;
    l.background = QColor(10, 10, 10);
    l.ambient = 0.3;
    l.directional = 0.7;
    l.direction = {0, 0, -1};
    return l;
}

}  // namespace

TEST(MeshGeometry, DropsWhatIsOutOfRange) {
    const std::vector<QVector3D> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const struct {
        MeshGeometry::Primitive primitive;
        std::vector<uint32_t> indices;
        std::vector<uint32_t> kept;
    } cases[] = {
        {MeshGeometry::Primitive::triangles, {0, 1, 2, 0, 9, 1, 2, 1}, {0, 1, 2}},
        {MeshGeometry::Primitive::lines, {0, 1, 1, 3, 2}, {0, 1}},
        {MeshGeometry::Primitive::triangles, {}, {}},
    };
    for (const auto& c : cases) {
        const auto g = MeshGeometry::make(c.primitive, p, {}, c.indices);
        EXPECT_EQ(g->indices, c.kept);
        EXPECT_EQ(g->vertexCount(), 3u);
    }
}

TEST(MeshSceneRenderer, OneBufferSetPerGeometry) {
    OffscreenMeshRenderer renderer(0);
    ASSERT_TRUE(renderer.isValid()) << renderer.errorText().toStdString();
    MeshScene scene;
    for (int i = 0; i < 200; ++i) scene.set(QString::number(i), node(square(-float(i)), Qt::gray));
    renderer.render(scene, front(), dark(), QSize(64, 64));
    EXPECT_EQ(renderer.lastStats().uploads, 200);
    renderer.render(scene, front(), dark(), QSize(64, 64));
    EXPECT_EQ(renderer.lastStats().uploads, 0);
    EXPECT_EQ(renderer.lastStats().drawCalls, 200);

    scene.set(QStringLiteral("7"), node(square(-7), Qt::red));  // one piece changed
    renderer.render(scene, front(), dark(), QSize(64, 64));
    EXPECT_EQ(renderer.lastStats().uploads, 1);
    // The same geometry under a new material or transform writes nothing.
    MeshNode moved = scene.nodes().at(QStringLiteral("8"));
    moved.transform.translate(0.1f, 0, 0);
    scene.set(QStringLiteral("8"), moved);
    renderer.render(scene, front(), dark(), QSize(64, 64));
    EXPECT_EQ(renderer.lastStats().uploads, 0);
    scene.remove(QStringLiteral("9"));
    renderer.render(scene, front(), dark(), QSize(64, 64));
    EXPECT_EQ(renderer.lastStats().drawCalls, 199);
}

TEST(MeshSceneRenderer, UploadsBoundedPerFrame) {
    OffscreenMeshRenderer renderer(0);
    ASSERT_TRUE(renderer.isValid());
    renderer.setUploadBudget(1);  // each frame takes its first upload only
    MeshScene scene;
    scene.set(QStringLiteral("a"), node(square(0), Qt::red));
    scene.set(QStringLiteral("b"), node(square(-1), Qt::green));
    scene.set(QStringLiteral("c"), node(square(-2), Qt::blue));
    const int expected[][2] = {{1, 2}, {1, 1}, {1, 0}, {0, 0}};
    for (const auto& [uploads, waiting] : expected) {
        renderer.render(scene, front(), dark(), QSize(32, 32));
        EXPECT_EQ(renderer.lastStats().uploads, uploads);
        EXPECT_EQ(renderer.lastStats().waiting, waiting);
        EXPECT_EQ(renderer.lastStats().drawCalls, 3 - waiting);
    }
}

TEST(MeshSceneRenderer, Materials) {
    OffscreenMeshRenderer renderer(4);
    ASSERT_TRUE(renderer.isValid());
    const QSize size(100, 100);
    MeshScene scene;
    const QImage empty = renderer.render(scene, front(), dark(), size);
    EXPECT_EQ(QColor(empty.pixel(50, 50)), QColor(10, 10, 10));

    // Lit grey facing the light: ambient + diffuse = full; seen from behind it is lit the same.
    MeshNode lit = node(square(0), QColor(200, 200, 200));
    lit.material.shading = MeshMaterial::Shading::lit;
    scene.set(QStringLiteral("muro"), lit);
    EXPECT_NEAR(qRed(renderer.render(scene, front(), dark(), size).pixel(50, 50)), 200, 3);
    SceneCamera back = front();
    back.position = {0, 0, -4};
    SceneLights fromBehind = dark();
    fromBehind.direction = {0, 0, 1};
    EXPECT_NEAR(qRed(renderer.render(scene, back, fromBehind, size).pixel(50, 50)), 200, 3);

    // Half-transparent red in front, after the wall: blended.
    MeshNode glass = node(square(0.5f), Qt::red, 1);
    glass.material.alpha = 0.5;
    scene.set(QStringLiteral("vetro"), glass);
    const QRgb blended = renderer.render(scene, front(), dark(), size).pixel(50, 50);
    EXPECT_NEAR(qRed(blended), 228, 4);
    EXPECT_NEAR(qGreen(blended), 100, 4);

    // Green behind the wall: hidden with depth test, on top without.
    scene.remove(QStringLiteral("vetro"));
    MeshNode marker = node(square(-1), Qt::green, 10);
    scene.set(QStringLiteral("segno"), marker);
    const QRgb hidden = renderer.render(scene, front(), dark(), size).pixel(50, 50);
    EXPECT_NEAR(qGreen(hidden), 200, 3);
    EXPECT_NEAR(qRed(hidden), 200, 3);
    marker.material.depthTest = false;
    scene.set(QStringLiteral("segno"), marker);
    const QRgb over = renderer.render(scene, front(), dark(), size).pixel(50, 50);
    EXPECT_EQ(qGreen(over), 255);
    EXPECT_EQ(qRed(over), 0);
}
