// Model files read through assimp (OBJ, ASCII and binary PLY, ASCII and binary STL written here),
// the load errors, the unit guess, the transforms and the cutting into packets.
#include "scan/ModelImporter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <sys/stat.h>

using namespace zevor;
using namespace zevor::scan;
namespace mi = zevor::scan::ModelImporter;
using Kind = mi::ImportError::Kind;
using Vec3 = std::array<float, 3>;

namespace {

// Lays out a zero header of 80 bytes, a 4-byte count and 50 bytes per triangle: 12 for the normal,
// 36 for the three corners and 2 for the attribute field. Two triangles give 80 + 4 + 2 * 50 = 184
// bytes. Numbers are copied in the machine's own byte order, which the format needs to be
// little-endian.
QByteArray binarySTL(const std::vector<std::array<Vec3, 3>>& triangles) {
    QByteArray bytes(80, '\0');
    const uint32_t count = uint32_t(triangles.size());
    bytes.append(reinterpret_cast<const char*>(&count), 4);
    for (const auto& t : triangles) {
        const float normal[3] = {0, 0, 1};
        bytes.append(reinterpret_cast<const char*>(normal), 12);
        for (const auto& v : t) bytes.append(reinterpret_cast<const char*>(v.data()), 12);
        // Without these two bytes the next triangle would be read from the wrong offset.
        bytes.append(2, '\0');
    }
    return bytes;
}

// The text header states the counts and types, and the raw body starts right after its last
// newline. Indices are written as given, with no check against the vertex list, so a test can also
// build a face that points past it.
QByteArray binaryPLY(const std::vector<Vec3>& vertices, const std::vector<std::vector<uint32_t>>& faces) {
    QByteArray bytes = "ply\nformat binary_little_endian 1.0\nelement vertex " + QByteArray::number(vertices.size()) +
                       "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                       QByteArray::number(faces.size()) + "\nproperty list uchar uint vertex_indices\nend_header\n";
    for (const auto& v : vertices) bytes.append(reinterpret_cast<const char*>(v.data()), 12);
    for (const auto& f : faces) {
        // The header declares the list length as a uchar, so a face can have at most 255 corners.
        // A triangle takes 1 + 3 * 4 = 13 bytes.
        bytes.append(char(f.size()));
        for (uint32_t i : f) bytes.append(reinterpret_cast<const char*>(&i), 4);
    }
    return bytes;
}

// Each test gets its own temporary folder, removed with the fixture, so file names can repeat
// between tests.
class ModelFiles : public ::testing::Test {
protected:
    // Returns the full path, ready to hand to the importer. The file is closed when f goes out of
    // scope, so the bytes are flushed before the caller opens it.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir dir;
};

// Builds a model in memory without going through a file, so a test sets the exact vertices and
// indices that the later steps receive.
ImportedModel modelOf(std::vector<Vec3> vertices, std::vector<uint32_t> indices = {0, 1, 2}) {
    ImportedModel m;
    m.name = "m";
    m.vertices = std::move(vertices);
    m.indices = std::move(indices);
    return m;
}

// The tolerance is absolute. Near 300002 neighbouring floats are 1/32 apart, so there it amounts
// to exact equality.
void expectNear(const Vec3& got, const Vec3& want) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-6f) << "axis " << i;
}

}  // namespace

TEST_F(ModelFiles, EachReadableFormatGivesItsTriangles) {
    // The index list is declared as int here and as uint in binaryPLY, so both index types are
    // read.
    const QByteArray plyAscii =
        "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
        "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n4 0 1 2 3\n";
    const QByteArray stlAscii =
        "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
        "endsolid t\n";
    struct Case {
        const char* name;
        QByteArray bytes;
        size_t triangles;
    } cases[] = {
        // A quad becomes two triangles; the line is skipped.
        {"quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\nl 1 3\n", 2},
        {"CAPITALS.OBJ", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", 1},
        {"ascii.ply", plyAscii, 2},
        {"binary.ply", binaryPLY({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}}), 2},
        {"ascii.stl", stlAscii, 1},
        {"binary.stl", binarySTL({{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}}}), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ImportedModel m = mi::load(write(c.name, c.bytes));
        EXPECT_EQ(m.name, QString::fromLatin1(c.name));
        EXPECT_EQ(m.indices.size(), 3 * c.triangles);
        // The number of vertices is left open, since a reader may share or repeat corner points;
        // what must hold is that each index lands inside the list.
        for (uint32_t i : m.indices) EXPECT_LT(i, m.vertices.size());
    }
}

TEST_F(ModelFiles, MeshesOfOneFileShareTheVertexListInOrder) {
    const ImportedModel m = mi::load(write("two.obj", "o a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"
                                                      "o b\nv 5 5 5\nv 6 5 5\nv 5 6 5\nf 4 5 6\n"));
    // These stop the test on a wrong size, because the lookups below would otherwise read past the
    // lists.
    ASSERT_EQ(m.indices.size(), 6u);
    ASSERT_EQ(m.vertices.size(), 6u);
    // Positions are compared through the indices. If the second mesh's indices were not shifted by
    // the three vertices of the first, these would lead back to object a's corners.
    expectNear(m.vertices[m.indices[3]], {5, 5, 5});
    expectNear(m.vertices[m.indices[4]], {6, 5, 5});
    expectNear(m.vertices[m.indices[5]], {5, 6, 5});
}

TEST_F(ModelFiles, LoadErrorsCarryTheirKindAndText) {
    // Nothing writes to this pipe, so an ordinary blocking open for reading would wait forever. It
    // is made before the loop, which writes no file for this case.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.obj")).constData(), 0600), 0);
    struct Case {
        const char* name;
        QByteArray bytes;  // none: no file is written
        Kind kind;
        QString ext;
    } cases[] = {
        {"model.fbx", "x", Kind::unsupported, "fbx"},
        {"scan.USDZ", "x", Kind::unsupported, "usdz"},
        {"scene.abc", "x", Kind::unsupported, "abc"},
        {"lines.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2\nl 2 3\n", Kind::empty, {}},
        {"points.ply", binaryPLY({{0, 0, 0}, {1, 0, 0}}, {}), Kind::empty, {}},
        // An index equal to the vertex count, seen by assimp's OBJ reader and by our own check.
        {"past.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n", Kind::damaged, {}},
        {"past.ply", binaryPLY({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 3}}), Kind::damaged, {}},
        {"blank.stl", "", Kind::unreadable, {}},
        {"noise.ply", QByteArray(300, '\x9c'), Kind::unreadable, {}},
        {"missing.obj", {}, Kind::unreadable, {}},
        // A FIFO is refused at once instead of hanging the reader.
        {"pipe.obj", {}, Kind::unreadable, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty literal gives an empty but non-null array, so blank.stl is written with zero
        // bytes, while {} gives a null one and leaves missing.obj absent.
        const QString path = c.bytes.isNull() ? dir.filePath(c.name) : write(c.name, c.bytes);
        try {
            mi::load(path);
            // Reached only when nothing was thrown. It records the failure without ending the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "loaded";
        } catch (const mi::ImportError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            // The extension comes back in lower case, "usdz" for scan.USDZ, and is empty for the
            // other kinds.
            EXPECT_EQ(e.extension(), c.ext);
        }
    }
    EXPECT_EQ(mi::ImportError(Kind::unsupported, "usdz").description(),
              QStringLiteral("Formato .usdz non supportato. Usa OBJ, PLY o STL."));
    EXPECT_EQ(mi::ImportError(Kind::damaged).description(),
              QStringLiteral("Il file è rovinato: i triangoli puntano a vertici che non esistono, oppure è troppo grande."));
}

TEST_F(ModelFiles, TrianglesOnNonFiniteVerticesAreDropped) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // One bad coordinate in one corner discards the whole triangle, so only the first of these
    // three is left.
    const ImportedModel m = mi::load(write("holes.stl", binarySTL({{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
                                                                 {{{nan, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
                                                                 {{{0, 0, 0}, {1, inf, 0}, {0, 1, 0}}}})));
    EXPECT_EQ(m.indices.size(), 3u);
    // The dropped triangles' points count for nothing in the guess and the size.
    EXPECT_EQ(mi::guessUnit(m), ModelUnit::meters);
    expectNear(mi::dimensions(m, {}), {1, 1, 0});
    // Nothing but NaN and infinity: no triangle is left.
    try {
        mi::load(write("all.stl", binarySTL({{{{nan, 0, 0}, {1, 0, 0}, {0, 1, 0}}}})));
        ADD_FAILURE() << "loaded";
    } catch (const mi::ImportError& e) {
        EXPECT_EQ(e.kind(), Kind::empty);
    }
}

// The limits are strict: above 5000 means millimetres, above 500 up to 5000 centimetres, and 500
// or less metres.
TEST(ModelUnits, GuessByTheLongestSide) {
    struct Case {
        float side;
        ModelUnit unit;
    } cases[] = {{5000.5f, ModelUnit::millimeters}, {5000, ModelUnit::centimeters}, {500.5f, ModelUnit::centimeters},
                 {500, ModelUnit::meters},          {0, ModelUnit::meters}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        // The x and z sides are 1 and 2, so the tested side decides the unit except in the case of
        // 0, where the longest side is 2.
        EXPECT_EQ(mi::guessUnit(modelOf({{0, 0, 0}, {1, c.side, 2}, {0, 1, 0}})), c.unit);
    }
    // With no vertices there is nothing to measure, and the guess falls back to metres.
    EXPECT_EQ(mi::guessUnit(modelOf({}, {})), ModelUnit::meters);
    // NaN coordinates are skipped.
    EXPECT_EQ(mi::guessUnit(modelOf({{0, 0, 0}, {std::nanf(""), 9000, 1}})), ModelUnit::millimeters);
    // The round trip also needs the labels to differ: two units sharing one could not both come
    // back.
    for (ModelUnit u : mi::allUnits()) EXPECT_EQ(mi::unitFromLabel(mi::label(u)), u);
    EXPECT_EQ(mi::label(ModelUnit::inches), "Pollici");
    // This list is wider than what load reads: usdz and abc are in it, though load refuses both as
    // unsupported. The order is compared too.
    EXPECT_EQ(mi::fileExtensions(), (QStringList{"obj", "usdz", "usd", "usda", "usdc", "ply", "stl", "abc"}));
}

TEST(ModelTransforms, UnitAxisLengthAndCentring) {
    ModelImportOptions mm;
    mm.unit = ModelUnit::millimeters;
    mm.zUp = true;
    mm.recenter = false;
    const ImportedModel point = modelOf({{1, 2, 3}}, {});
    // With zUp, (x, y, z) becomes (x, z, -y): (1, 2, 3) turns into (1, 3, -2), then millimetres
    // scale it by 0.001.
    expectNear(mi::apply(mi::baseTransform(point, mm), {1, 2, 3}), {0.001f, 0.003f, -0.002f});
    // With recentring off, the full transform adds nothing to the base one.
    expectNear(mi::apply(mi::transform(point, mm), {1, 2, 3}), {0.001f, 0.003f, -0.002f});

    // A plan of 20 x 5 (x by z) and a height of 30: scaled by 0.5 to a real length of 10.
    const ImportedModel box = modelOf({{-4, 2, 1}, {16, 32, 6}});
    ModelImportOptions real;
    real.realLength = 10;
    // The real length applies to the longer side of the plan, not to the height: 10 / 20 = 0.5.
    // Measured on the height, the scale would be 10 / 30.
    expectNear(mi::dimensions(box, real), {10, 15, 2.5f});
    // Zero or a negative length counts as no length given, so the sizes stay as they were.
    for (float none : {0.0f, -3.0f}) {
        real.realLength = none;
        expectNear(mi::dimensions(box, real), {20, 30, 5});
    }
    // Centring moves the plan onto the origin and the lowest point onto the floor, sizes kept.
    ModelImportOptions centred;
    centred.unit = ModelUnit::centimeters;
    const auto m = mi::transform(box, centred);
    // The plan's centre is x = 6, z = 3.5 and the lowest y is 2, so this corner moves to (-10, 0,
    // -2.5) before the scale of 0.01.
    expectNear(mi::apply(m, {-4, 2, 1}), {-0.1f, 0, -0.025f});
    expectNear(mi::apply(m, {16, 32, 6}), {0.1f, 0.3f, 0.025f});
    expectNear(mi::dimensions(box, centred), {0.2f, 0.3f, 0.05f});
}

TEST(ModelPackets, RunsOf900000IndicesInFirstUseOrder) {
    // 300,001 triangles over a fan of vertices: the last one reuses vertices of the first run.
    ImportedModel m;
    // Each vertex has its own x, so it can still be recognised after renumbering. Whole numbers of
    // this size are exact in a float.
    for (int i = 0; i < 300003; ++i) m.vertices.push_back({float(i), float(i % 7), 1});
    // The corners run backwards so that order of first use differs from the original order;
    // otherwise a packet that kept the old numbering could pass.
    for (uint32_t t = 0; t < 300000; ++t) m.indices.insert(m.indices.end(), {t + 2, t + 1, t});
    m.indices.insert(m.indices.end(), {5, 300002, 5});
    ModelImportOptions options;
    options.recenter = false;
    const auto packets = mi::packets(m, options);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].indices.size(), 900000u);
    // Triangles 0 to 299999 use vertices 0 to 300001, which makes 300002. The last vertex belongs
    // to the second packet alone.
    EXPECT_EQ(packets[0].vertices.size(), 300002u);
    // Numbering restarts in each packet: 5 becomes 0 and 300002 becomes 1. Vertex 5 is therefore
    // present in both packets, and the triangle that names it twice is kept.
    EXPECT_EQ(packets[1].indices, (std::vector<uint32_t>{0, 1, 0}));
    ASSERT_EQ(packets[1].vertices.size(), 2u);
    expectNear(packets[1].vertices[0], {5, 5, 1});
    expectNear(packets[1].vertices[1], {300002, 300002 % 7, 1});
    // First use: the first triangle (2, 1, 0) numbers its vertices 0, 1, 2.
    EXPECT_EQ((std::vector<uint32_t>(packets[0].indices.begin(), packets[0].indices.begin() + 6)),
              (std::vector<uint32_t>{0, 1, 2, 3, 0, 1}));
    // Entry 0 is the original vertex 2, the first one used. The second triangle (3, 2, 1) adds
    // only vertex 3, hence 3, 0, 1 above.
    expectNear(packets[0].vertices[0], {2, 2, 1});
    const devicelink::Matrix4 identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const auto& p : packets) {
        EXPECT_EQ(p.transform, identity);
        EXPECT_FALSE(p.id.isNull());
        // Every piece fits the saved scan's reader.
        EXPECT_NO_THROW(devicelink::ScanMeshPacket::decode(p.encoded()));
    }
    EXPECT_NE(packets[0].id, packets[1].id);
    // No triangles means no packets, not one empty packet.
    EXPECT_TRUE(mi::packets(modelOf({{0, 0, 0}}, {}), options).empty());
}

TEST(ModelPackets, AScaleThatOverflowsPutsNoInfinityIntoAPiece) {
    // A plan of 1e-20 scaled to 1e10 metres: the height of 1e20 overflows, the floor triangle does not.
    const ImportedModel m = modelOf({{0, 0, 0}, {1e-20f, 0, 0}, {0, 0, 1e-20f}, {0, 1e20f, 0}}, {0, 1, 2, 0, 3, 2});
    ModelImportOptions options;
    // The scale is 1e10 / 1e-20 = 1e30. The plan side becomes 1e10, which fits a float, but the
    // height would become 1e50, far above the limit of about 3.4e38.
    options.realLength = 1e10f;
    const auto packets = mi::packets(m, options);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].indices.size(), 3u);
    // This covers the vertex list itself, so the overflowing vertex must be gone too, not just the
    // triangle that used it.
    for (const auto& v : packets[0].vertices)
        for (float c : v) EXPECT_TRUE(std::isfinite(c));
}
