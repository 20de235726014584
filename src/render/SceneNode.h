#pragma once
// A piece of a small 3D scene as plain values: triangles or line segments in
// world space (metres), how they are coloured and blended, and an optional
// texture. SceneRenderer draws a list of them; whoever builds the list keeps
// it and hands the same list again while nothing changed.

#include <QColor>
#include <QImage>
#include <QString>
#include <QVector2D>
#include <QVector3D>
#include <QVector4D>

#include <vector>

namespace zevor::render {

struct SceneTexture {
    // A picture (uploaded once per cache key, mipmapped) …
    QImage image;
    // … or a texture of the share group (drawn as it is, no mipmaps).
    unsigned texture = 0;
    // Texture coordinates are uv × (x, y) + (z, w); uv (0, 0) is the bottom
    // left of the picture.
    QVector4D transform{1, 1, 0, 0};
    bool repeat = false;

    bool isNull() const { return texture == 0 && image.isNull(); }
    bool operator==(const SceneTexture& o) const {
        return image.cacheKey() == o.image.cacheKey() && texture == o.texture && transform == o.transform &&
               repeat == o.repeat;
    }
};

struct SceneNode {
    enum class Kind { triangles, lines };
    enum class Lighting { constant, lambert };

    QString name;
    Kind kind = Kind::triangles;
    // Triangles: three points each (counter-clockwise seen from the front);
    // lines: two points each. Billboards: offsets in the plane facing the
    // camera (x right, y up) around `position`.
    std::vector<QVector3D> vertices;
    std::vector<QVector3D> normals;  // one per vertex; empty: each face's own
    std::vector<QVector2D> uvs;      // one per vertex when textured
    // What the node stands for (its centre and its extent), for inspection.
    QVector3D position;
    QVector3D size;

    QColor color = Qt::white;  // red, green, blue; the alpha is `alpha`
    double alpha = 1;
    Lighting lighting = Lighting::constant;
    bool doubleSided = false;
    bool additive = false;
    bool depthWrite = true;
    bool depthTest = true;  // false: drawn over whatever is nearer
    int order = 0;  // higher is drawn later
    SceneTexture texture;
    bool billboard = false;
    // A billboard showing this text (drawn in `color`), `size.y()` high,
    // standing on `position` (the middle of its bottom edge).
    QString text;

    bool operator==(const SceneNode&) const = default;
};

// Where the scene is seen from.
struct SceneCamera {
    QVector3D position{0, 0, 10};
    QVector3D target{0, 0, 0};
    double fieldOfView = 50;  // vertical, degrees
    double nearPlane = 0.05;
    double farPlane = 1000;

    bool operator==(const SceneCamera&) const = default;
};

struct SceneLights {
    double ambient = 0.25;  // fraction of the surface colour
    double directional = 0.5;
    // Where the directional light shines to (world space, any length).
    QVector3D direction{-0.334f, -0.717f, -0.611f};
    QColor background = QColor::fromRgbF(0.06f, 0.06f, 0.06f);

    bool operator==(const SceneLights&) const = default;
};

}  // namespace zevor::render
