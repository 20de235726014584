/*
 * Turns an OBJ, PLY or STL file into mesh packets in two stages. `load` has assimp parse the file
 * through the file layer defined here, checks the face indices, triangulates, and passes the scene
 * to `fromScene`, which flattens the node tree into one `ImportedModel` still in the file's units
 * and axes. The options act later: `baseTransform` builds the unit, axis and length matrix,
 * `transform` adds the centring, and `packets` applies the result and cuts up the triangles.
 * Matrices are column-major, with the translation in elements 12 to 14.
 */
#include "scan/ModelImporter.h"
#include "scan/ModelImporterScene.h"

#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <assimp/DefaultIOStream.h>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace zevor::scan::ModelImporter {

using devicelink::Matrix4;
using Vec3 = std::array<float, 3>;

QString ImportError::description() const {
    switch (kind_) {
    case Kind::unsupported:
        return QStringLiteral("Formato .") + extension_ + QStringLiteral(" non supportato. Usa OBJ, PLY o STL.");
    case Kind::unreadable:
        return QStringLiteral("Non riesco a leggere il file: potrebbe essere rovinato o in un formato diverso "
                              "dall'estensione.");
    case Kind::empty:
        return QStringLiteral("Il file non contiene superfici (triangoli).");
    case Kind::damaged:
        return QStringLiteral("Il file è rovinato: i triangoli puntano a vertici che non esistono, oppure è "
                              "troppo grande.");
    }
    return {};
}

const QStringList& fileExtensions() {
    static const QStringList list = {"obj", "usdz", "usd", "usda", "usdc", "ply", "stl", "abc"};
    return list;
}

bool canRead(const QString& ext) { return ext == u"obj" || ext == u"ply" || ext == u"stl"; }

// `unitFromLabel` searches this list, so a new unit must be added here as well as to the switches,
// or its label is not recognised.
const QList<ModelUnit>& allUnits() {
    static const QList<ModelUnit> units = {ModelUnit::meters, ModelUnit::centimeters, ModelUnit::millimeters,
                                           ModelUnit::inches, ModelUnit::feet};
    return units;
}

QString label(ModelUnit unit) {
    switch (unit) {
    case ModelUnit::meters: return QStringLiteral("Metri");
    case ModelUnit::centimeters: return QStringLiteral("Centimetri");
    case ModelUnit::millimeters: return QStringLiteral("Millimetri");
    case ModelUnit::inches: return QStringLiteral("Pollici");
    case ModelUnit::feet: return QStringLiteral("Piedi");
    }
    return {};
}

std::optional<ModelUnit> unitFromLabel(const QString& text) {
    for (ModelUnit u : allUnits())
        if (label(u) == text) return u;
    return std::nullopt;
}

float metresPerUnit(ModelUnit unit) {
    switch (unit) {
    case ModelUnit::meters: return 1.0f;
    case ModelUnit::centimeters: return 0.01f;
    case ModelUnit::millimeters: return 0.001f;
    case ModelUnit::inches: return 0.0254f;
    case ModelUnit::feet: return 0.3048f;
    }
    return 1.0f;
}

namespace {

// assimp keeps the constructor that takes an open `FILE*` protected, so a derived class is needed
// to reach it. The base destructor closes the file.
class DescriptorStream final : public Assimp::DefaultIOStream {
public:
    DescriptorStream(FILE* file, const std::string& name) : Assimp::DefaultIOStream(file, name) {}
};

// Files are opened only when they are regular files, without waiting on a FIFO or a device (the
// OBJ reader also opens the material files a model names).
class CheckedIOSystem final : public Assimp::IOSystem {
public:
    bool Exists(const char* file) const override { return isRegularFile(QFile::decodeName(file)); }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* file, const char* mode) override {
        // Modes that could write, such as "wb", "ab" or "r+", are refused before the file is
        // touched; "rb" passes.
        if (!mode || std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+')) return nullptr;
        RegularFile opened = RegularFile::open(QFile::decodeName(file));
        if (!opened.isOpen()) return nullptr;
        // The stream takes over the descriptor it is built on, so it gets a duplicate; closing the
        // stream then leaves the one held by `opened` alone.
        const int fd = ::dup(opened.fd());
        if (fd < 0) return nullptr;
        FILE* f = ::fdopen(fd, "rb");
        // A failed `fdopen` does not take over the descriptor, so the duplicate is closed here or
        // it would leak.
        if (!f) {
            ::close(fd);
            return nullptr;
        }
        return new DescriptorStream(f, file);
    }
    void Close(Assimp::IOStream* stream) override { delete stream; }
};

Matrix4 identity() {
    Matrix4 m{};
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    return m;
}

// The product a·b, so b acts on a point first and a second. Callers rely on this: `multiply(r, m)`
// adds r after everything m already does.
Matrix4 multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 r{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[col * 4 + k];
            r[col * 4 + row] = s;
        }
    return r;
}

Matrix4 scale(float s) {
    Matrix4 m = identity();
    m[0] = m[5] = m[10] = s;
    return m;
}

// Starts inverted, so the first finite coordinate sets both min and max. An axis that received
// none stays inverted, and the accessors answer 0 for it instead of an infinite size.
struct Box {
    Vec3 min{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
             std::numeric_limits<float>::infinity()};
    Vec3 max{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
             -std::numeric_limits<float>::infinity()};
    void add(const Vec3& p) {
        // Coordinates that are not finite are left out, axis by axis.
        for (int i = 0; i < 3; ++i) {
            if (!std::isfinite(p[i])) continue;
            min[i] = std::min(min[i], p[i]);
            max[i] = std::max(max[i], p[i]);
        }
    }
    float lo(int i) const { return min[i] <= max[i] ? min[i] : 0.0f; }
    float hi(int i) const { return min[i] <= max[i] ? max[i] : 0.0f; }
    float size(int i) const { return min[i] <= max[i] ? max[i] - min[i] : 0.0f; }
};

Box boxOf(const ImportedModel& model, const Matrix4& m) {
    Box box;
    for (const auto& v : model.vertices) box.add(apply(m, v));
    return box;
}

bool finite(const Vec3& p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// assimp's own words for a face that names a vertex the file does not have.
bool namesMissingVertex(const std::string& error) {
    std::string lower = error;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower.find("out of range") != std::string::npos || lower.find("invalid face index") != std::string::npos;
}

// Lists the elements column by column, which puts the translation a4, b4, c4 in elements 12, 13
// and 14, where `apply` adds it.
Matrix4 fromAssimp(const aiMatrix4x4& a) {
    // aiMatrix4x4 is row by row, for column vectors.
    return {a.a1, a.b1, a.c1, a.d1, a.a2, a.b2, a.c2, a.d2, a.a3, a.b3, a.c3, a.d3, a.a4, a.b4, a.c4, a.d4};
}

}  // namespace

Vec3 apply(const Matrix4& m, const Vec3& p) {
    return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
            m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
}

ImportedModel load(const QString& path) {
    using Kind = ImportError::Kind;
    const QFileInfo info(path);
    const QString ext = info.suffix().toLower();
    if (!fileExtensions().contains(ext) || !canRead(ext)) throw ImportError(Kind::unsupported, ext);

    Assimp::Importer importer;
    importer.SetIOHandler(new CheckedIOSystem);  // the importer owns it
    // Flag 0 asks for parsing alone. Triangulation looks up positions through the face indices, so
    // it has to wait until the loop below has checked them.
    const aiScene* scene = importer.ReadFile(QFile::encodeName(path).toStdString(), 0);
    if (!scene) throw ImportError(namesMissingVertex(importer.GetErrorString()) ? Kind::damaged : Kind::unreadable);
    // Faces are checked before any step reads the vertices they name.
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        if (!mesh) continue;
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices > 0 && !face.mIndices) throw ImportError(Kind::damaged);
            for (unsigned i = 0; i < face.mNumIndices; ++i)
                if (face.mIndices[i] >= mesh->mNumVertices) throw ImportError(Kind::damaged);
        }
    }
    // Polygons become triangles, a quad giving two, and meshes of mixed primitives are split by
    // kind. A null scene means a step failed.
    scene = importer.ApplyPostProcessing(aiProcess_Triangulate | aiProcess_SortByPType);
    if (!scene || !scene->mRootNode) throw ImportError(Kind::unreadable);

    return fromScene(*scene, info.fileName());
}

ImportedModel fromScene(const aiScene& scene, const QString& name) {
    using Kind = ImportError::Kind;
    if (!scene.mRootNode) throw ImportError(Kind::unreadable);
    ImportedModel model;
    model.name = name;
    // Depth first, parents before children, each mesh placed by its node's accumulated transform.
    std::vector<std::pair<const aiNode*, Matrix4>> stack{{scene.mRootNode, fromAssimp(scene.mRootNode->mTransformation)}};
    std::vector<char> usable;
    while (!stack.empty()) {
        // Copied rather than referenced, because `pop_back` destroys the element and the pushes
        // below may move the stack's storage.
        auto [node, global] = stack.back();
        stack.pop_back();
        for (unsigned n = 0; n < node->mNumMeshes; ++n) {
            if (node->mMeshes[n] >= scene.mNumMeshes) throw ImportError(Kind::damaged);
            // A mesh named by two nodes is added twice, each time with its own placement and its
            // own vertices.
            const aiMesh* mesh = scene.mMeshes[node->mMeshes[n]];
            if (!mesh || !mesh->HasPositions() || mesh->mNumVertices == 0) continue;
            const size_t count = mesh->mNumVertices;
            // Tested in 64 bits before the vectors grow, so an oversized model fails before its
            // memory is taken. The limit also keeps `base + a` within `uint32_t`.
            if (int64_t(model.vertices.size()) + int64_t(count) > kMaxVertices) throw ImportError(Kind::damaged);
            const bool triangles = (mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) != 0;
            if (triangles && int64_t(model.indices.size()) + 3 * int64_t(mesh->mNumFaces) > kMaxIndices)
                throw ImportError(Kind::damaged);
            const size_t base = model.vertices.size();
            model.vertices.resize(base + count);
            usable.assign(count, 1);
            for (size_t i = 0; i < count; ++i) {
                const aiVector3D& v = mesh->mVertices[i];
                const Vec3 p = apply(global, {v.x, v.y, v.z});
                // A point that is not finite is stored all the same and only marked in `usable`;
                // leaving it out would shift `base + i` for the vertices after it.
                model.vertices[base + i] = p;
                usable[i] = finite(p);
            }
            if (!triangles) continue;
            model.indices.reserve(model.indices.size() + 3 * size_t(mesh->mNumFaces));
            for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
                const aiFace& face = mesh->mFaces[f];
                if (face.mNumIndices != 3 || !face.mIndices) continue;
                const unsigned a = face.mIndices[0], b = face.mIndices[1], c = face.mIndices[2];
                if (a >= count || b >= count || c >= count) throw ImportError(Kind::damaged);
                // A triangle on a point at infinity or NaN would poison every later step.
                if (!usable[a] || !usable[b] || !usable[c]) continue;
                model.indices.push_back(uint32_t(base + a));
                model.indices.push_back(uint32_t(base + b));
                model.indices.push_back(uint32_t(base + c));
            }
        }
        // Pushed last to first, so the first child is on top of the stack and its subtree comes
        // out before its siblings.
        for (unsigned c = node->mNumChildren; c-- > 0;) {
            const aiNode* child = node->mChildren[c];
            if (child) stack.emplace_back(child, multiply(global, fromAssimp(child->mTransformation)));
        }
    }
    model.indices.resize(model.indices.size() - model.indices.size() % 3);
    // Also reached when the file had triangles but they were all dropped for corners that are not
    // finite.
    if (model.indices.empty()) throw ImportError(Kind::empty);
    return model;
}

// The longest side in raw file units decides: 12000 is taken as millimetres (12 m), 800 as
// centimetres (8 m), and 500 or less as metres. A model without finite points measures 0 and gives
// metres.
ModelUnit guessUnit(const ImportedModel& model) {
    Box box;
    for (const auto& v : model.vertices) box.add(v);
    const float longest = std::max({box.size(0), box.size(1), box.size(2)});
    if (longest > 5000) return ModelUnit::millimeters;
    if (longest > 500) return ModelUnit::centimeters;
    return ModelUnit::meters;
}

// Unit, then axes, then length: the plan is measured on x and z, which is the ground only after
// the axis swap. The length factor is uniform, so height follows. A plan of 4 m by 2 m with
// `realLength` 10 grows by 10 / 4 = 2.5; a plan of 0 skips the step, as it would divide by zero.
Matrix4 baseTransform(const ImportedModel& model, const ModelImportOptions& options) {
    Matrix4 m = scale(metresPerUnit(options.unit));
    if (options.zUp) {
        // (x, y, z) -> (x, z, -y)
        Matrix4 r{};
        // The point (1, 2, 3) becomes (1, 3, -2). The minus makes this a rotation, so triangles
        // keep their winding.
        r[0] = 1;
        r[6] = -1;
        r[9] = 1;
        r[15] = 1;
        m = multiply(r, m);
    }
    if (options.realLength && *options.realLength > 0) {
        const Box box = boxOf(model, m);
        const float plan = std::max(box.size(0), box.size(2));
        if (plan > 0) m = multiply(scale(*options.realLength / plan), m);
    }
    return m;
}

// Recentring comes last, so the shift is measured on the scaled model. With x from 2 to 6 and the
// lowest y at 1.5, it moves by -4 in x and -1.5 in y, leaving the model standing on y = 0.
Matrix4 transform(const ImportedModel& model, const ModelImportOptions& options) {
    Matrix4 m = baseTransform(model, options);
    if (options.recenter) {
        const Box box = boxOf(model, m);
        Matrix4 t = identity();
        t[12] = -(box.lo(0) + box.hi(0)) / 2;
        t[13] = -box.lo(1);
        t[14] = -(box.lo(2) + box.hi(2)) / 2;
        m = multiply(t, m);
    }
    return m;
}

// Leaves out the recentring, because a shift changes no size.
std::array<float, 3> dimensions(const ImportedModel& model, const ModelImportOptions& options) {
    const Box box = boxOf(model, baseTransform(model, options));
    return {box.size(0), box.size(1), box.size(2)};
}

// Each packet numbers its own vertices from 0, so a vertex used in two packets is stored in both.
// Positions are already final, which is why the packet transform is identity.
std::vector<devicelink::ScanMeshPacket> packets(const ImportedModel& model, const ModelImportOptions& options) {
    std::vector<devicelink::ScanMeshPacket> out;
    if (model.indices.empty()) return out;
    const Matrix4 m = transform(model, options);
    std::vector<Vec3> placed(model.vertices.size());
    for (size_t i = 0; i < placed.size(); ++i) placed[i] = apply(m, model.vertices[i]);

    constexpr uint32_t unused = std::numeric_limits<uint32_t>::max();
    std::vector<uint32_t> newIndex(placed.size(), unused);
    std::vector<uint32_t> touched;
    const size_t whole = model.indices.size() - model.indices.size() % 3;
    // `kPacketIndices` is a multiple of 3, so cuts fall between triangles: 2,000,000 indices leave
    // 1,999,998 whole ones, cut at 900,000 and 1,800,000 into three pieces.
    for (size_t start = 0; start < whole; start += kPacketIndices) {
        const size_t end = std::min(whole, start + kPacketIndices);
        devicelink::ScanMeshPacket packet;
        packet.id = QUuid::createUuid();
        packet.transform = identity();
        packet.indices.reserve(end - start);
        for (size_t t = start; t < end; t += 3) {
            const uint32_t* tri = &model.indices[t];
            bool ok = true;
            // The range test comes first, so `placed` is not read past its end.
            for (int k = 0; k < 3; ++k) ok = ok && tri[k] < placed.size() && finite(placed[tri[k]]);
            // A scale that overflows must not put infinity into a piece.
            if (!ok) continue;
            for (int k = 0; k < 3; ++k) {
                uint32_t& slot = newIndex[tri[k]];
                if (slot == unused) {
                    slot = uint32_t(packet.vertices.size());
                    packet.vertices.push_back(placed[tri[k]]);
                    touched.push_back(tri[k]);
                }
                packet.indices.push_back(slot);
            }
        }
        // Without this the next packet would reuse numbers from this one. Clearing only the
        // touched entries avoids refilling a table as long as the whole model for each packet.
        for (uint32_t old : touched) newIndex[old] = unused;
        touched.clear();
        if (!packet.indices.empty()) out.push_back(std::move(packet));
    }
    return out;
}

}  // namespace zevor::scan::ModelImporter
