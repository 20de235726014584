/*
 * Turns a projection study into a flat list of scene nodes, in metres: x runs along the wall from
 * its centre, y up from the floor, z from the screen towards the audience. A call to update
 * compares the live inputs with the stored copy; on a difference it stores a new copy, builds the
 * whole list from it together with the room's figures, and moves the serial on. The helpers at the
 * top produce plain triangle or line lists already in room coordinates, which build wraps in nodes
 * with colour, depth and blending. Node order is part of the contract, because the screen is found
 * by its index.
 */
#include "study/StudyScene.h"

#include "study/StudyColors.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace zevor::study {

using render::SceneNode;

namespace {

// Steps of 18° around the cylinder and the capsule.
constexpr int kRoundSegments = 20;

QColor grey(double white) { return QColor::fromRgbF(float(white), float(white), float(white)); }

// Two triangles of a quad given counter-clockwise from its front; a triangle
// with no area (a pole of a round shape) is left out.
void addQuad(std::vector<QVector3D>& v, QVector3D a, QVector3D b, QVector3D c, QVector3D d) {
    // The cross product is twice the triangle's area, so the limit on its square drops triangles
    // under 5e-7 square metres. At a capsule's pole two of the quad's corners coincide: one
    // triangle vanishes and the other still closes the cap.
    auto tri = [&](QVector3D p, QVector3D q, QVector3D r) {
        if (QVector3D::crossProduct(q - p, r - p).lengthSquared() < 1e-12f) return;
        v.push_back(p);
        v.push_back(q);
        v.push_back(r);
    };
    // Both halves share the diagonal from a to c and keep the quad's turning direction, so they
    // face the same way.
    tri(a, b, c);
    tri(a, c, d);
}

// A rectangle facing +z, centred at `c`, with texture coordinates.
SceneNode uprightPlane(QString name, QVector3D c, double w, double h) {
    SceneNode n;
    n.name = std::move(name);
    const float x = float(w / 2), y = float(h / 2);
    // Counter-clockwise seen from +z, which makes that side the front. The texture coordinates
    // below follow the same corner order, with (0, 0) at the lower left.
    n.vertices = {c + QVector3D(-x, -y, 0), c + QVector3D(x, -y, 0), c + QVector3D(x, y, 0),
                  c + QVector3D(-x, -y, 0), c + QVector3D(x, y, 0),  c + QVector3D(-x, y, 0)};
    n.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    // The vertices already include c, and position repeats that centre; a change to one has to be
    // made in the other.
    n.position = c;
    n.size = QVector3D(float(w), float(h), 0);
    return n;
}

// A box whose edges are cut at 45° by `chamfer`: six faces, twelve bevels and
// eight corner triangles, each turned to face outwards (the shape is convex).
std::vector<QVector3D> chamferedBox(QVector3D c, QVector3D size, float chamfer) {
    const QVector3D h = size / 2;
    // A cut deeper than half the thinnest side would carry the inset corners past the centre. The
    // projector's body of 0.55 x 0.25 x 0.6 has 0.125 as its smallest half, so its 0.03 stays as
    // given.
    chamfer = std::min({chamfer, h.x(), h.y(), h.z()});
    // The corner of signs `s` on the face across `axis`.
    auto at = [&](const int s[3], int axis) {
        QVector3D p;
        // Full half size along the face's own axis, inset by the chamfer along the other two. One
        // box corner therefore yields three points: for the projector's body the one on the x face
        // lies at (0.275, 0.095, 0.27) from the centre.
        for (int i = 0; i < 3; ++i) p[i] = float(s[i]) * (i == axis ? h[i] : h[i] - chamfer);
        return c + p;
    };
    std::vector<QVector3D> v;
    auto outward = [&](QVector3D a, QVector3D b, QVector3D d) {
        const QVector3D n = QVector3D::crossProduct(b - a, d - a);
        if (n.lengthSquared() < 1e-14f) return;
        // The centre lies inside a convex shape, so a normal pointing against the direction from
        // the centre to the triangle means it is wound inwards; swapping two corners turns it
        // round. Callers can thus pass corners without minding the winding.
        if (QVector3D::dotProduct(n, (a + b + d) / 3 - c) < 0) std::swap(b, d);
        v.insert(v.end(), {a, b, d});
    };
    auto quad = [&](QVector3D a, QVector3D b, QVector3D d, QVector3D e) {
        outward(a, b, d);
        outward(a, d, e);
    };
    // Goes round the face so that successive corners share an edge; listing the signs in plain
    // binary order would give a crossed quad.
    static constexpr int cycle[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int a = 0; a < 3; ++a) {
        const int b = (a + 1) % 3, d = (a + 2) % 3;
        for (int sa : {-1, 1}) {
            QVector3D q[4];
            for (int k = 0; k < 4; ++k) {
                int s[3];
                s[a] = sa;
                s[b] = cycle[k][0];
                s[d] = cycle[k][1];
                q[k] = at(s, a);
            }
            quad(q[0], q[1], q[2], q[3]);
            // The bevel between this face and the next axis's, along the third.
            for (int sb : {-1, 1}) {
                // Four points on the edge shared by faces a and b, two from each. Pairing a face
                // just with the next axis meets every box edge once: 3 axes x 2 signs x 2 signs
                // gives the twelve bevels.
                int lo[3], hi[3];
                lo[a] = hi[a] = sa;
                lo[b] = hi[b] = sb;
                lo[d] = -1;
                hi[d] = 1;
                quad(at(lo, a), at(hi, a), at(hi, b), at(lo, b));
            }
        }
    }
    // The three low bits of k are the corner's signs on x, y and z: k = 5 is (+1, -1, +1). The
    // triangle joins the three inset points of that corner and closes the gap between its bevels.
    for (int k = 0; k < 8; ++k) {
        const int s[3] = {k & 1 ? 1 : -1, k & 2 ? 1 : -1, k & 4 ? 1 : -1};
        outward(at(s, 0), at(s, 1), at(s, 2));
    }
    return v;
}

// A cylinder whose axis runs along z.
std::vector<QVector3D> cylinderAlongZ(QVector3D c, double radius, double length) {
    std::vector<QVector3D> v;
    const float l = float(length / 2);
    auto ring = [&](int i) {
        const double a = 2 * std::numbers::pi * i / kRoundSegments;
        return QVector3D(float(radius * std::cos(a)), float(radius * std::sin(a)), 0);
    };
    for (int i = 0; i < kRoundSegments; ++i) {
        const QVector3D p = ring(i), q = ring(i + 1);
        const QVector3D back(0, 0, -l), front(0, 0, l);
        // The side runs p to q at the back and returns at the front, so it faces away from the
        // axis. The two caps below turn in opposite directions, because one is seen from +z and
        // the other from -z.
        addQuad(v, c + p + back, c + q + back, c + q + front, c + p + front);
        v.insert(v.end(), {c + front, c + p + front, c + q + front});
        v.insert(v.end(), {c + back, c + q + back, c + p + back});
    }
    return v;
}

// A capsule standing on the y axis: `height` from the bottom of the lower cap
// to the top of the upper one.
std::vector<QVector3D> capsule(QVector3D c, double radius, double height) {
    // Keeps the caps from overlapping: below twice the radius the shape becomes a sphere of the
    // given height. A height of 0 makes the radius 0 too, and addQuad then drops the whole mesh.
    radius = std::min(radius, height / 2);
    const double straight = height / 2 - radius;
    // Half circles are joined without a separate cylinder: the last lower ring and the first upper
    // ring both have the full radius, and the band between them is the straight part. With radius
    // 0.22 and height 1.8 they lie 0.68 below and above the centre.
    std::vector<std::pair<double, double>> profile;  // (ring radius, y), bottom to top
    const int capRings = 6;
    for (int k = 0; k <= capRings; ++k) {
        const double a = -std::numbers::pi / 2 + (std::numbers::pi / 2) * k / capRings;
        profile.emplace_back(radius * std::cos(a), -straight + radius * std::sin(a));
    }
    for (int k = 0; k <= capRings; ++k) {
        const double a = (std::numbers::pi / 2) * k / capRings;
        profile.emplace_back(radius * std::cos(a), straight + radius * std::sin(a));
    }
    std::vector<QVector3D> v;
    auto at = [&](size_t k, int i) {
        const double a = 2 * std::numbers::pi * i / kRoundSegments;
        const auto [r, y] = profile[k];
        // The minus on z makes the rings turn counter-clockwise seen from above, which leaves the
        // quads below facing outwards; a plus would turn the capsule inside out.
        return c + QVector3D(float(r * std::cos(a)), float(y), float(-r * std::sin(a)));
    };
    for (size_t k = 0; k + 1 < profile.size(); ++k)
        for (int i = 0; i < kRoundSegments; ++i) addQuad(v, at(k, i), at(k, i + 1), at(k + 1, i + 1), at(k + 1, i));
    return v;
}

// Each pair of points in `segments` is one separate line, not a continuous path. Position and size
// come from the box around the points; with no points they keep their defaults.
SceneNode lines(QString name, std::vector<QVector3D> segments, QColor color, double alpha, int order) {
    SceneNode n;
    n.name = std::move(name);
    n.kind = SceneNode::Kind::lines;
    n.vertices = std::move(segments);
    n.color = color;
    n.alpha = alpha;
    n.order = order;
    if (!n.vertices.empty()) {
        QVector3D lo = n.vertices.front(), hi = lo;
        for (const auto& p : n.vertices) {
            lo = QVector3D(std::min(lo.x(), p.x()), std::min(lo.y(), p.y()), std::min(lo.z(), p.z()));
            hi = QVector3D(std::max(hi.x(), p.x()), std::max(hi.y(), p.y()), std::max(hi.z(), p.z()));
        }
        n.position = (lo + hi) / 2;
        n.size = hi - lo;
    }
    return n;
}

// Runs along x, centred on the room's axis, and lies 1 cm above the floor so the two do not fight
// for the same depth.
SceneNode floorLine(QString name, double z, double width, QColor color, double alpha) {
    return lines(std::move(name),
                 {QVector3D(float(-width / 2), 0.01f, float(z)), QVector3D(float(width / 2), 0.01f, float(z))}, color,
                 alpha, 0);
}

// A selected projector keeps its full colour and the others are dulled: a channel at 1 becomes
// 0.55 + 0.15 = 0.70, and one at 0 becomes 0.15.
QColor bodyColor(QColor color, bool selected) {
    if (selected) return color;
    // 45 % of the way to dark grey.
    const float g = 1.0f / 3, t = 0.45f;
    return QColor::fromRgbF(color.redF() * (1 - t) + g * t, color.greenF() * (1 - t) + g * t,
                            color.blueF() * (1 - t) + g * t);
}

// The system's teal, of the first audience row.
QColor teal() { return QColor::fromRgbF(0.19f, 0.69f, 0.78f); }

}  // namespace

// Copies what the room depends on. An input added here also has to enter matches, or its changes
// would not trigger a rebuild, and key, which folds the same values.
SceneInputs SceneInputs::of(const ProjectionStudy& study, const ScreenLayout& layout,
                            const std::vector<OutputConfig>& outputs, const std::optional<QUuid>& selection,
                            bool showBeams, bool showShadows) {
    SceneInputs in;
    in.study = study;
    in.canvasWidth = layout.canvasWidth;
    in.canvasHeight = layout.canvasHeight;
    in.selection = selection;
    in.showBeams = showBeams;
    in.showShadows = showShadows;
    in.outputs.reserve(outputs.size());
    for (const auto& o : outputs) in.outputs.emplace_back(o.id, o.region);
    return in;
}

// Compares the arguments with the stored copy directly, without making a new SceneInputs first.
// The small fields are checked before the study, so a changed switch or selection is found early.
bool StudyScene::matches(const ProjectionStudy& study, const ScreenLayout& layout,
                         const std::vector<OutputConfig>& outputs, const std::optional<QUuid>& selection,
                         bool showBeams, bool showShadows) const {
    // Nothing is stored before the first update, which therefore builds even for default inputs.
    if (!last_) return false;
    const SceneInputs& l = *last_;
    if (l.canvasWidth != layout.canvasWidth || l.canvasHeight != layout.canvasHeight || l.selection != selection ||
        l.showBeams != showBeams || l.showShadows != showShadows || l.outputs.size() != outputs.size())
        return false;
    // Compared place by place, so the same outputs in another order count as a change.
    for (size_t i = 0; i < outputs.size(); ++i)
        if (l.outputs[i].first != outputs[i].id || !(l.outputs[i].second == outputs[i].region)) return false;
    return l.study == study;
}

bool StudyScene::update(const ProjectionStudy& study, const ScreenLayout& layout,
                        const std::vector<OutputConfig>& outputs, const std::optional<QUuid>& selection,
                        bool showBeams, bool showShadows) {
    if (matches(study, layout, outputs, selection, showBeams, showShadows)) return false;
    // The copy is stored first because build reads from it. The same pass fills figures_, so
    // nodes, figures and serial change together.
    last_ = SceneInputs::of(study, layout, outputs, selection, showBeams, showShadows);
    nodes_ = build(*last_, &figures_);
    ++serial_;
    return true;
}

const QImage& StudyScene::gridImage() {
    // Drawn on the first call and shared by later ones.
    static const QImage grid = [] {
        QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
        img.fill(grey(0.13));
        QPainter p(&img);
        // Lines on two edges are enough: the neighbouring tiles bring the other two, and the joint
        // stays one pixel wide, 1/64 of a metre on the floor.
        p.fillRect(QRect(0, 63, 64, 1), grey(0.24));  // bottom edge
        p.fillRect(QRect(0, 0, 1, 64), grey(0.24));   // left edge
        return img;
    }();
    return grid;
}

// Shapes near the screen are layered outwards from z = 0: screen outline 5 mm, output portion 8
// mm, beam base 10 mm, image outlines from 12 mm at slot 0, shadow 20 mm. Shapes sharing one depth
// could flicker through each other.
double StudyScene::imageOutlineDepth(int colorIndex) { return 0.012 + 0.002 * StudyColors::slot(colorIndex); }

// Returns point pairs as lines expects. The fifth corner repeats the first, so the loop over four
// edges closes the rectangle.
std::vector<QVector3D> StudyScene::outline(const WallRect& r, double z, bool dashed) {
    const QVector3D corners[5] = {
        {float(r.x), float(r.y), float(z)},
        {float(r.x + r.width), float(r.y), float(z)},
        {float(r.x + r.width), float(r.y + r.height), float(z)},
        {float(r.x), float(r.y + r.height), float(z)},
        {float(r.x), float(r.y), float(z)},
    };
    std::vector<QVector3D> v;
    for (int e = 0; e < 4; ++e) {
        const QVector3D a = corners[e], b = corners[e + 1];
        if (!dashed) {
            v.push_back(a);
            v.push_back(b);
            continue;
        }
        // Dashes and gaps of about 25 cm; an edge under 50 cm is one dash.
        const double length = (b - a).length();
        // An edge is split into n equal pieces and the even ones are drawn. 3 m gives 12 pieces
        // and six dashes of 25 cm, ending in a gap; 0.9 m gives 3 pieces of 30 cm, dash, gap,
        // dash.
        const int n = std::max(1, int(std::floor(4 * length)));
        for (int piece = 0; piece < n; piece += 2) {
            const float t0 = float(piece) / float(n), t1 = float(std::min(n, piece + 1)) / float(n);
            v.push_back(a + (b - a) * t0);
            v.push_back(a + (b - a) * t1);
        }
    }
    return v;
}

std::optional<WallRect> StudyScene::shadow(const ProjectorSpec& p, const ProjectionStudy& study) {
    // Keeps the divisor below at more than 5 cm, and written as a negation it also turns away a
    // distance that is not a number.
    if (!(p.z > study.performerDistance + 0.05)) return std::nullopt;
    // How much the lens enlarges a shape at the performer's distance once it reaches the wall. A
    // lens 6 m away and a performer at 2 m give 6 / 4 = 1.5.
    const double k = p.z / (p.z - study.performerDistance);
    const WallRect image = p.image();
    // Follows the ray over the head to the wall: with k = 1.5, a lens at 3 m and a head at 1.8 m,
    // 3 + 1.5 x (1.8 - 3) = 1.2 m. From a lens level with the head or lower that ray does not
    // descend, so the shadow takes the image's whole upper part.
    const double top = p.y > study.performerHeight ? p.y + k * (study.performerHeight - p.y) : image.top();
    // The same ray through the feet at y = 0, here 3 x (1 - 1.5) = -1.5 m, raised to the canvas's
    // lower edge.
    const double bottom = std::max(study.wallBottom, p.y * (1 - k));
    const double height = top - bottom;
    if (!(height > 0)) return std::nullopt;
    // The performer is taken as 0.5 m wide and standing at x = 0. With the lens at x = 1 and k =
    // 1.5 the shadow starts at -0.5 - 0.375 = -0.875 and is 0.75 wide, displaced away from the
    // lens's side.
    const WallRect rect{p.x * (1 - k) - 0.25 * k, bottom, 0.5 * k, height};
    return rect.intersection(image);
}

// Depends on nothing but its arguments, so equal inputs give the same list. Floor, back wall and
// screen have to stay the first three nodes, in this order, because kScreenNode is 2.
std::vector<SceneNode> StudyScene::build(const SceneInputs& in, RoomFigures* figuresOut) {
    const ProjectionStudy& study = in.study;
    const RoomFigures f = roomFigures(study, in.canvasWidth, in.canvasHeight);
    if (figuresOut) *figuresOut = f;
    const double W = f.wallWidth, H = f.wallHeight, B = f.wallBottom, F = f.floorWidth, D = f.floorDepth;
    std::vector<SceneNode> nodes;
    // The room has seven nodes of its own and a projector adds at most eight. For two projectors
    // that is 24 places for up to 23 nodes, so the list does not grow while it is filled.
    nodes.reserve(8 + 8 * study.projectors.size());

    // Floor: one grid tile per square metre, from 2 m behind the wall.
    {
        SceneNode n;
        n.name = QStringLiteral("floor");
        const QVector3D c(0, 0, float(D / 2 - 2));
        const float x = float(F / 2), z = float(D / 2);
        // v grows towards the wall, against z; that makes the counter-clockwise triangles face
        // upwards.
        auto at = [&](float u, float v) { return c + QVector3D(u * x, 0, -v * z); };
        n.vertices = {at(-1, -1), at(1, -1), at(1, 1), at(-1, -1), at(1, 1), at(-1, 1)};
        n.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
        n.position = c;
        n.size = QVector3D(float(F), 0, float(D));
        n.color = Qt::white;
        n.texture.image = gridImage();
        // Stretches the 0 to 1 coordinates to the floor's metres: a floor 12 m wide repeats the
        // tile 12 times across, which needs `repeat` below.
        n.texture.transform = QVector4D(float(F), float(D), 0, 0);
        n.texture.repeat = true;
        nodes.push_back(std::move(n));
    }
    // Back wall, standing on the floor 3 cm behind the screen.
    {
        // At least 6 m, otherwise 2 m above the canvas's top: a canvas from 1 m to 5 m gets a wall
        // of 7 m, one from 1 m to 3.5 m gets 6 m.
        const double h = std::max(6.0, B + H + 2);
        SceneNode n = uprightPlane(QStringLiteral("backWall"), QVector3D(0, float(h / 2), -0.03f), F, h);
        n.uvs.clear();
        n.color = grey(0.1);
        n.lighting = SceneNode::Lighting::lambert;
        nodes.push_back(std::move(n));
    }
    // Screen (kScreenNode): its picture is set by whoever shows the room.
    {
        // Unlike the back wall it keeps its texture coordinates, which spread a picture once over
        // the canvas.
        SceneNode n = uprightPlane(QStringLiteral("screen"), QVector3D(0, float(B + H / 2), 0), W, H);
        n.color = grey(0.15);
        n.doubleSided = true;
        nodes.push_back(std::move(n));
    }
    nodes.push_back(lines(QStringLiteral("screenOutline"), outline(WallRect{-W / 2, B, W, H}, 0.005, false), grey(0.8),
                          0.8, 20));
    nodes.push_back(floorLine(QStringLiteral("performerLine"), study.performerDistance, W, Qt::white, 0.25));
    nodes.push_back(floorLine(QStringLiteral("audienceLine"), study.audienceDistance, F, teal(), 0.6));
    {
        SceneNode n;
        n.name = QStringLiteral("performer");
        const QVector3D c(0, float(study.performerHeight / 2), float(study.performerDistance));
        // A negative height becomes 0, for which the capsule has no triangles.
        n.vertices = capsule(c, 0.22, std::max(0.0, study.performerHeight));
        n.position = c;
        n.size = QVector3D(0.44f, float(study.performerHeight), 0.44f);
        n.color = grey(0.55);
        n.lighting = SceneNode::Lighting::lambert;
        nodes.push_back(std::move(n));
    }

    // Counts places in the list, not identities: once the first projector is removed, "body 2"
    // becomes "body 1".
    int number = 0;
    for (const ProjectorSpec& p : study.projectors) {
        ++number;
        const QString suffix = QStringLiteral(" %1").arg(number);
        const QColor color = StudyColors::color(p.colorIndex);
        const bool selected = in.selection && *in.selection == p.id;
        const QVector3D lens(float(p.x), float(p.y), float(p.z));
        // The lens point is the projector's position and the body, 0.6 deep, extends behind it: a
        // lens at z = 5 has its body from 5.0 to 5.6.
        const QVector3D bodyCentre = lens + QVector3D(0, 0, 0.3f);
        {
            SceneNode n;
            n.name = QStringLiteral("body") + suffix;
            n.size = QVector3D(0.55f, 0.25f, 0.6f);
            n.vertices = chamferedBox(bodyCentre, n.size, 0.03f);
            n.position = bodyCentre;
            n.color = bodyColor(color, selected);
            n.lighting = SceneNode::Lighting::lambert;
            nodes.push_back(std::move(n));
        }
        {
            SceneNode n;
            n.name = QStringLiteral("lens") + suffix;
            // Sinks 2 cm into the body and stands out 6 cm in front: for a lens at z = 5 the
            // cylinder runs from 4.94 to 5.02.
            const QVector3D c = bodyCentre + QVector3D(0, 0, -0.32f);
            n.vertices = cylinderAlongZ(c, 0.08, 0.08);
            n.position = c;
            n.size = QVector3D(0.16f, 0.16f, 0.08f);
            n.color = grey(0.9);
            nodes.push_back(std::move(n));
        }
        {
            SceneNode n;
            n.name = QStringLiteral("label") + suffix;
            // The label carries text and a height instead of vertices.
            n.text = p.name;
            n.billboard = true;
            n.doubleSided = true;
            n.position = bodyCentre + QVector3D(0, 0.25f, 0);
            n.size = QVector3D(0, 0.25f, 0);  // the width follows the text
            n.color = color;
            nodes.push_back(std::move(n));
        }
        const WallRect image = p.image();
        nodes.push_back(lines(QStringLiteral("image") + suffix, outline(image, imageOutlineDepth(p.colorIndex), false),
                              color, selected ? 1.0 : 0.8, 20));
        if (in.showBeams) {
            const QVector3D corners[4] = {
                {float(image.x), float(image.y), 0.01f},
                {float(image.right()), float(image.y), 0.01f},
                {float(image.right()), float(image.top()), 0.01f},
                {float(image.x), float(image.top()), 0.01f},
            };
            SceneNode n;
            n.name = QStringLiteral("beam") + suffix;
            // Four triangles from the lens to the image's edges; the remainder brings the last one
            // back to the first corner. The pyramid has no base, so it does not cover the picture.
            for (int i = 0; i < 4; ++i) n.vertices.insert(n.vertices.end(), {lens, corners[i], corners[(i + 1) % 4]});
            n.position = (lens + QVector3D(float(image.x + image.width / 2), float(image.y + image.height / 2), 0)) / 2;
            n.size = QVector3D(float(image.width), float(image.height), float(p.z));
            n.color = color;
            n.alpha = selected ? 0.07 : 0.035;
            // The thin faces are seen from inside and outside, and their light is added, so beams
            // that cross look brighter. Without depth writing a face does not hide what is drawn
            // later behind it.
            n.doubleSided = true;
            n.additive = true;
            n.depthWrite = false;
            n.order = 10;
            nodes.push_back(std::move(n));
            std::vector<QVector3D> edges;
            for (const auto& c : corners) edges.insert(edges.end(), {lens, c});
            nodes.push_back(lines(QStringLiteral("beamEdges") + suffix, std::move(edges), color, selected ? 0.8 : 0.4, 0));
        }
        if (in.showShadows) {
            // The rectangle is already cut to the image, so the plane below never reaches past it.
            if (const auto s = shadow(p, study)) {
                SceneNode n = uprightPlane(QStringLiteral("shadow") + suffix,
                                           QVector3D(float(s->x + s->width / 2), float(s->y + s->height / 2), 0.02f),
                                           s->width, s->height);
                n.uvs.clear();
                n.color = Qt::black;
                n.alpha = 0.65;
                n.depthWrite = false;
                n.order = 5;
                nodes.push_back(std::move(n));
            }
        }
        if (p.outputID) {
            // A projector may still name an output that is no longer in the list; it then gets no
            // portion.
            const auto it = std::find_if(in.outputs.begin(), in.outputs.end(),
                                         [&](const auto& o) { return o.first == *p.outputID; });
            if (it != in.outputs.end()) {
                const NormRect& r = it->second;
                // The region is in fractions from the top left with y downwards, the wall in
                // metres from the centre with y upwards. With W = 8, H = 4 and B = 1, the region
                // (0.5, 0, 0.5, 0.25) becomes x 0 to 4 and y 4 to 5.
                const WallRect portion{(r.x - 0.5) * W, B + (1 - r.y - r.height) * H, r.width * W, r.height * H};
                nodes.push_back(lines(QStringLiteral("portion") + suffix, outline(portion, 0.008, true), color, 0.45, 20));
            }
        }
    }
    return nodes;
}

// Folds the inputs that matches compares into one number.
QString StudyScene::key(const SceneInputs& in) {
    size_t h = std::hash<ProjectionStudy>{}(in.study);
    // The running value enters each step, so the order of the calls matters and two outputs that
    // change places give a different sequence.
    auto mix = [&](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<double>{}(in.canvasWidth));
    mix(std::hash<double>{}(in.canvasHeight));
    mix(in.selection ? qHash(*in.selection) : 0);
    mix(in.showBeams ? 1 : 2);
    mix(in.showShadows ? 3 : 4);
    for (const auto& [id, r] : in.outputs) {
        mix(qHash(id));
        for (double v : {r.x, r.y, r.width, r.height}) mix(std::hash<double>{}(v));
    }
    return QString::number(quint64(h), 16);
}

}  // namespace zevor::study
