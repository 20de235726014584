// Pixel checks of the OpenGL renderer (needs X and OpenGL: runs under xvfb).
#include "model/Homography.h"
#include "render/Layer.h"
#include "render/OffscreenRenderer.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

using namespace zevor::render;

namespace {

OffscreenRenderer& renderer() {
    // Kept to the end of the process: its context must outlive every test.
    static auto* r = new OffscreenRenderer;
    return *r;
}

LayerPtr makeRoot(double w, double h) {
    auto root = Layer::create(QStringLiteral("root"));
    root->setAnchorPoint({0, 0});
    root->setBounds(QRectF(0, 0, w, h));
    return root;
}

LayerPtr solid(const QRectF& frame, const QColor& c) {
    auto l = Layer::create();
    l->setAnchorPoint({0, 0});
    l->setFrame(frame);
    l->setBackgroundColor(c);
    return l;
}

// The pixel at a point of the tree's space (y up) in a picture rendered at scale 1.
QColor at(const QImage& img, double x, double yUp) {
    return img.pixelColor(int(std::floor(x)), img.height() - 1 - int(std::floor(yUp)));
}

::testing::AssertionResult near(const QColor& got, const QColor& want, int tol = 3) {
    if (std::abs(got.red() - want.red()) <= tol && std::abs(got.green() - want.green()) <= tol &&
        std::abs(got.blue() - want.blue()) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got.name().toStdString() << " want "
                                         << want.name().toStdString();
}

class LayerRender : public ::testing::Test {
protected:
    void SetUp() override {
        if (!renderer().isValid()) GTEST_SKIP() << renderer().errorText().toStdString();
    }
};

TEST_F(LayerRender, OriginIsBottomLeftAndImagesKeepTheirTopRowUp) {
    auto root = makeRoot(100, 60);
    root->addSublayer(solid(QRectF(0, 0, 20, 10), Qt::red));  // bottom left
    QImage pic(2, 2, QImage::Format_ARGB32);
    pic.setPixelColor(0, 0, Qt::green);  // top row
    pic.setPixelColor(1, 0, Qt::green);
    pic.setPixelColor(0, 1, Qt::blue);
    pic.setPixelColor(1, 1, Qt::blue);
    auto img = Layer::create();
    img->setAnchorPoint({0, 0});
    img->setFrame(QRectF(50, 20, 40, 40));
    img->setContents(pic);
    root->addSublayer(img);
    const QImage out = renderer().render(*root, {100, 60}, 1.0, 0);
    ASSERT_EQ(out.size(), QSize(100, 60));
    EXPECT_TRUE(near(at(out, 5, 5), Qt::red));
    EXPECT_TRUE(near(at(out, 5, 55), Qt::black));
    EXPECT_TRUE(near(at(out, 70, 55), Qt::green));
    EXPECT_TRUE(near(at(out, 70, 25), Qt::blue));
}

// A checkerboard whose corner cells have their own colours, corner-pinned with
// the homography's perspective terms: each corner lands where the homography
// puts it (within 1 px), the right way round.
TEST_F(LayerRender, CornerPinnedCheckerboardLandsOnTheHomography) {
    const int N = 256, cell = 32;
    QImage board(N, N, QImage::Format_ARGB32);
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x)
            board.setPixelColor(x, y, ((x / cell + y / cell) % 2) ? QColor(Qt::white) : QColor(Qt::darkGray));
    QPainter p(&board);
    // Image rows go down: the top-left cell is the layer's top left (high y).
    p.fillRect(0, 0, cell, cell, Qt::red);                  // top left
    p.fillRect(N - cell, 0, cell, cell, Qt::green);         // top right
    p.fillRect(N - cell, N - cell, cell, cell, Qt::blue);   // bottom right
    p.fillRect(0, N - cell, cell, cell, Qt::yellow);        // bottom left
    p.end();

    // Layer points (y up): bottom-left, bottom-right, top-right, top-left.
    const std::vector<QPointF> src = {{0, 0}, {double(N), 0}, {double(N), double(N)}, {0, double(N)}};
    const std::vector<QPointF> dst = {{40, 30}, {330, 60}, {290, 270}, {70, 230}};
    auto h = zevor::Homography::matrix(src, dst);
    ASSERT_TRUE(h);
    Transform3D t;
    t.m11 = (*h)[0]; t.m12 = (*h)[3]; t.m14 = (*h)[6];
    t.m21 = (*h)[1]; t.m22 = (*h)[4]; t.m24 = (*h)[7];
    t.m41 = (*h)[2]; t.m42 = (*h)[5]; t.m44 = (*h)[8];

    auto root = makeRoot(400, 300);
    auto layer = Layer::create();
    layer->setAnchorPoint({0, 0});
    layer->setBounds(QRectF(0, 0, N, N));
    layer->setTransform(t);
    layer->setContents(board);
    root->addSublayer(layer);
    const QImage out = renderer().render(*root, {400, 300}, 1.0, 0);

    const QColor corner[4] = {Qt::yellow, Qt::blue, Qt::green, Qt::red};
    const QPointF centre(182.5, 147.5);
    for (int i = 0; i < 4; ++i) {
        const QPointF d = dst[i];
        QPointF toC = centre - d;
        toC /= std::hypot(toC.x(), toC.y());
        const QPointF in = d + toC * 2.0, out1 = d - toC * 1.5;
        EXPECT_TRUE(near(at(out, in.x(), in.y()), corner[i], 40)) << "corner " << i << " inside";
        EXPECT_TRUE(near(at(out, out1.x(), out1.y()), Qt::black, 40)) << "corner " << i << " outside";
    }
    // The middle of a cell maps through the same perspective (cell 3,4 counted from the bottom left).
    const QPointF cellMid = *zevor::Homography::apply(*h, QPointF(3.5 * cell, 4.5 * cell));
    EXPECT_TRUE(near(at(out, cellMid.x(), cellMid.y()), (3 + 3) % 2 ? Qt::white : Qt::darkGray, 10));
}

TEST_F(LayerRender, PolygonMaskAndBlackoutWithHoleCutThePicture) {
    auto root = makeRoot(200, 100);
    auto picture = solid(QRectF(0, 0, 200, 100), Qt::white);
    auto mask = Layer::create();
    mask->setAnchorPoint({0, 0});
    mask->setFrame(QRectF(0, 0, 100, 100));
    QPainterPath tri;
    tri.addPolygon(QPolygonF({QPointF(0, 0), QPointF(100, 0), QPointF(0, 100)}));
    tri.closeSubpath();
    mask->setPath(tri);
    picture->setMask(mask);
    root->addSublayer(picture);

    // A black frame with a hole over the right half: blackout around a screen.
    auto backdrop = solid(QRectF(100, 0, 100, 100), Qt::green);
    root->addSublayer(backdrop);
    auto blackout = Layer::create();
    blackout->setAnchorPoint({0, 0});
    blackout->setFrame(QRectF(100, 0, 100, 100));
    QPainterPath outer, hole;
    outer.addRect(QRectF(-4, -4, 108, 108));
    hole.addRect(QRectF(30, 30, 40, 40));
    blackout->setPath(outer.subtracted(hole));
    blackout->setFillColor(Qt::black);
    root->addSublayer(blackout);

    const QImage out = renderer().render(*root, {200, 100}, 1.0, 0);
    EXPECT_TRUE(near(at(out, 20, 20), Qt::white));   // inside the triangle
    EXPECT_TRUE(near(at(out, 80, 80), Qt::black));   // outside it
    EXPECT_TRUE(near(at(out, 150, 50), Qt::green));  // in the hole
    EXPECT_TRUE(near(at(out, 110, 50), Qt::black));  // in the frame
    EXPECT_TRUE(near(at(out, 150, 90), Qt::black));
}

TEST_F(LayerRender, TwoLayersAtHalfOpacityGiveTheCrossfadeMidpoint) {
    auto root = makeRoot(50, 50);
    auto a = solid(QRectF(0, 0, 50, 50), Qt::red);
    a->setOpacity(0.5);
    auto b = solid(QRectF(0, 0, 50, 50), Qt::blue);
    b->setOpacity(0.5);
    root->addSublayer(a);
    root->addSublayer(b);
    const QImage out = renderer().render(*root, {50, 50}, 1.0, 0);
    // Blue at one half over red at one half over black.
    EXPECT_TRUE(near(at(out, 25, 25), QColor(64, 0, 128), 3));
}

// A fading group with overlapping parts fades as one picture: the part
// underneath does not show through the part on top.
TEST_F(LayerRender, TranslucentClippingGroupFadesAsOnePicture) {
    auto root = makeRoot(60, 30);
    for (bool clips : {true, false}) {
        root->removeAllSublayers();
        auto group = solid(QRectF(0, 0, 60, 30), Qt::transparent);
        group->setMasksToBounds(clips);
        group->setOpacity(0.5);
        group->addSublayer(solid(QRectF(0, 0, 60, 30), Qt::red));
        group->addSublayer(solid(QRectF(0, 0, 60, 30), Qt::blue));
        root->addSublayer(group);
        const QImage out = renderer().render(*root, {60, 30}, 1.0, 0);
        // Without the bounds clip the group cannot be composited exactly (its
        // sublayers may reach anywhere): the opacity applies to each part.
        EXPECT_TRUE(near(at(out, 30, 15), clips ? QColor(0, 0, 128) : QColor(64, 0, 128))) << clips;
    }
}

struct FlipCase {
    const char* name;
    bool h, v;
    QPointF red;  // where the red square's centre lands
};

TEST_F(LayerRender, SublayerTransformMirrorsEverything) {
    const FlipCase cases[] = {
        {"none", false, false, {15, 15}},
        {"horizontal", true, false, {185, 15}},
        {"vertical", false, true, {15, 85}},
        {"both", true, true, {185, 85}},
    };
    for (const auto& c : cases) {
        auto root = makeRoot(200, 100);
        root->addSublayer(solid(QRectF(0, 0, 30, 30), Qt::red));
        Transform3D m;
        if (c.h) m = m.then(Transform3D::scale(-1, 1)).then(Transform3D::translation(200, 0));
        if (c.v) m = m.then(Transform3D::scale(1, -1)).then(Transform3D::translation(0, 100));
        root->setSublayerTransform(m);
        const QImage out = renderer().render(*root, {200, 100}, 1.0, 0);
        EXPECT_TRUE(near(at(out, c.red.x(), c.red.y()), Qt::red)) << c.name;
        EXPECT_TRUE(near(at(out, 200 - c.red.x(), c.red.y()), Qt::black)) << c.name;
    }
}

TEST_F(LayerRender, ClipThroughRotationUsesTheParentBounds) {
    auto root = makeRoot(200, 200);
    auto box = solid(QRectF(50, 50, 100, 100), Qt::transparent);
    box->setMasksToBounds(true);
    auto child = solid(QRectF(0, 0, 100, 100), Qt::red);
    child->setAnchorPoint({0.5, 0.5});
    child->setFrame(QRectF(0, 0, 100, 100));
    child->setTransform(Transform3D::rotationZ(M_PI / 4).then(Transform3D::scale(2, 2)));
    box->addSublayer(child);
    root->addSublayer(box);
    const QImage out = renderer().render(*root, {200, 200}, 1.0, 0);
    EXPECT_TRUE(near(at(out, 100, 100), Qt::red));
    EXPECT_TRUE(near(at(out, 52, 52), Qt::red));
    EXPECT_TRUE(near(at(out, 45, 100), Qt::black));  // the child reaches here, the clip does not
    EXPECT_TRUE(near(at(out, 100, 155), Qt::black));
}

TEST_F(LayerRender, FilterChainRunsTheRegisteredShader) {
    auto root = makeRoot(40, 40);
    auto l = solid(QRectF(0, 0, 40, 40), Qt::red);
    l->setFilters({Filter{QStringLiteral("invertColors"), {}}});
    root->addSublayer(l);
    const QImage out = renderer().render(*root, {40, 40}, 1.0, 0);
    EXPECT_TRUE(near(at(out, 20, 20), Qt::cyan));
    EXPECT_EQ(renderer().lastStats().filterPasses, 1);

    l->setFilters({Filter{QStringLiteral("noSuchKind"), {}}});  // unknown: drawn plainly
    EXPECT_TRUE(near(at(renderer().render(*root, {40, 40}, 1.0, 0), 20, 20), Qt::red));
}

// A layer shown as contents is drawn once per frame however many layers show
// parts of it, and pictures are uploaded once and reused.
TEST_F(LayerRender, SharedCanvasIsDrawnOnceAndTexturesAreReused) {
    auto canvas = Layer::create(QStringLiteral("canvas"));
    canvas->setAnchorPoint({0, 0});
    canvas->setBounds(QRectF(0, 0, 100, 50));
    QImage pic(100, 50, QImage::Format_ARGB32);
    pic.fill(Qt::red);
    QPainter(&pic).fillRect(50, 0, 50, 50, Qt::blue);
    auto image = Layer::create();
    image->setAnchorPoint({0, 0});
    image->setFrame(QRectF(0, 0, 100, 50));
    image->setContents(pic);
    canvas->addSublayer(image);

    auto root = makeRoot(100, 100);
    for (int i = 0; i < 2; ++i) {
        // Each piece shows one half of the canvas, stacked: left half below, right half above.
        auto piece = Layer::create();
        piece->setAnchorPoint({0, 0});
        piece->setFrame(QRectF(0, i * 50, 100, 50));
        piece->setContentsLayer(canvas);
        piece->setContentsRect(QRectF(i * 0.5, 0, 0.5, 1));
        root->addSublayer(piece);
    }
    QImage out = renderer().render(*root, {100, 100}, 1.0, 0);
    EXPECT_TRUE(near(at(out, 50, 25), Qt::red));
    EXPECT_TRUE(near(at(out, 50, 75), Qt::blue));
    EXPECT_EQ(renderer().lastStats().snapshots, 1);
    const int firstUploads = renderer().lastStats().texturesUploaded;
    EXPECT_EQ(firstUploads, 1);
    out = renderer().render(*root, {100, 100}, 1.0, 0);
    EXPECT_EQ(renderer().lastStats().texturesUploaded, 0);
}

// A layer shown by one view alone is drawn straight where its picture would
// land, without a snapshot, and looks as its snapshot drawn there: shown
// whole, in part, or by a view that is itself scaled. Shown twice, or by a
// translucent view, it still goes through its one snapshot.
TEST_F(LayerRender, CanvasShownOnceIsDrawnInPlaceAndLooksAsItsSnapshot) {
    auto canvas = Layer::create(QStringLiteral("canvas"));
    canvas->setAnchorPoint({0, 0});
    canvas->setBounds(QRectF(0, 0, 80, 40));
    canvas->setMasksToBounds(true);
    QImage pic(80, 40, QImage::Format_RGB32);
    pic.fill(Qt::red);
    QPainter(&pic).fillRect(40, 0, 40, 40, Qt::blue);
    auto image = Layer::create();
    image->setAnchorPoint({0, 0});
    image->setFrame(QRectF(0, 0, 80, 40));
    image->setContents(pic);
    canvas->addSublayer(image);
    canvas->addSublayer(solid(QRectF(70, 30, 20, 20), Qt::green));  // cut by the canvas's bounds

    struct Case {
        const char* name;
        QRectF frame;
        QRectF part;
    };
    const Case cases[] = {{"whole", QRectF(10, 10, 160, 80), QRectF(0, 0, 1, 1)},
                          {"right half", QRectF(20, 5, 100, 100), QRectF(0.5, 0, 0.5, 1)},
                          {"a middle part", QRectF(0, 0, 180, 110), QRectF(0.25, 0.25, 0.5, 0.5)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto build = [&](bool twice) {
            auto root = makeRoot(180, 110);
            auto view = Layer::create();
            view->setAnchorPoint({0, 0});
            view->setFrame(c.frame);
            view->setContentsLayer(canvas);
            view->setContentsRect(c.part);
            root->addSublayer(view);
            if (twice) {  // a second, tiny view far in a corner makes the canvas a snapshot
                auto other = Layer::create();
                other->setAnchorPoint({0, 0});
                other->setFrame(QRectF(178, 108, 2, 2));
                other->setContentsLayer(canvas);
                root->addSublayer(other);
            }
            return root;
        };
        const QImage inPlace = renderer().render(*build(false), {180, 110}, 1.0, 0);
        EXPECT_EQ(renderer().lastStats().snapshots, 0);
        EXPECT_EQ(renderer().lastStats().drawnInPlace, 1);
        const QImage snapshot = renderer().render(*build(true), {180, 110}, 1.0, 0);
        EXPECT_EQ(renderer().lastStats().snapshots, 1);
        EXPECT_EQ(renderer().lastStats().drawnInPlace, 0);
        // A snapshot scaled up blurs the canvas's edges by a pixel or so;
        // everywhere else both agree. Sampled clear of the second view's corner.
        int samples = 0, differ = 0;
        for (int y = 0; y < 100; y += 3)
            for (int x = 0; x < 170; x += 3, ++samples)
                if (!near(inPlace.pixelColor(x, y), snapshot.pixelColor(x, y), 8)) ++differ;
        EXPECT_LE(differ, samples / 30) << "of " << samples << " samples";
        const QPointF mid = c.frame.center();
        EXPECT_TRUE(near(at(inPlace, mid.x(), mid.y()), at(snapshot, mid.x(), mid.y())));
    }

    auto root = makeRoot(100, 50);
    auto view = Layer::create();
    view->setAnchorPoint({0, 0});
    view->setFrame(QRectF(0, 0, 100, 50));
    view->setContentsLayer(canvas);
    view->setOpacity(0.5);
    root->addSublayer(view);
    const QImage half = renderer().render(*root, {100, 50}, 1.0, 0);
    EXPECT_EQ(renderer().lastStats().snapshots, 1);
    EXPECT_EQ(renderer().lastStats().drawnInPlace, 0);
    EXPECT_TRUE(near(at(half, 20, 25), QColor(128, 0, 0), 4));
}

// The root's opaque background over the whole target is painted by the
// clear, with no draw of its own; a translucent or partial one is drawn.
TEST_F(LayerRender, OpaqueRootBackgroundIsTheClear) {
    struct Case {
        const char* name;
        QColor colour;
        QRectF bounds;
        int draws;
        QColor seen;
    };
    const Case cases[] = {{"opaque, whole target", QColor(10, 200, 30), QRectF(0, 0, 40, 30), 0, QColor(10, 200, 30)},
                          {"translucent", QColor(0, 0, 255, 128), QRectF(0, 0, 40, 30), 1, QColor(0, 0, 128)},
                          {"opaque, part of the target", QColor(10, 200, 30), QRectF(0, 0, 20, 30), 1,
                           QColor(10, 200, 30)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = makeRoot(40, 30);
        root->setBounds(c.bounds);
        root->setBackgroundColor(c.colour);
        const QImage out = renderer().render(*root, {40, 30}, 1.0, 0);
        EXPECT_EQ(renderer().lastStats().drawCalls, c.draws);
        EXPECT_TRUE(near(at(out, 5, 15), c.seen, 2));
        EXPECT_TRUE(near(at(out, 35, 15), c.bounds.width() < 40 ? QColor(Qt::black) : c.seen, 2));
    }
}

// Pieces that each show one canvas through their own transform, inside
// parents that clip: drawn together where the clip is cut on the CPU, one by
// one where it needs the stencil, and alike either way.
TEST_F(LayerRender, PiecesOfOneCanvasDrawTogetherAndLookAsDrawnOneByOne) {
    auto canvas = Layer::create(QStringLiteral("canvas"));
    canvas->setAnchorPoint({0, 0});
    canvas->setBounds(QRectF(0, 0, 80, 80));
    QImage pic(8, 8, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) pic.setPixelColor(x, y, (x + y) % 2 ? QColor(Qt::red) : QColor(Qt::blue));
    auto image = Layer::create();
    image->setAnchorPoint({0, 0});
    image->setFrame(QRectF(0, 0, 80, 80));
    image->setContents(pic);
    canvas->addSublayer(image);

    // Four cells of 40 × 40 points (a 2 × 2 mesh of the canvas), each a
    // container clipping to its cell with a view of the whole canvas.
    auto cells = [&](const LayerPtr& parent, const Transform3D& warp) {
        for (int k = 0; k < 4; ++k) {
            const QRectF cell((k % 2) * 40, (k / 2) * 40, 40, 40);
            auto container = Layer::create();
            container->setAnchorPoint({0, 0});
            container->setBounds(cell);
            container->setMasksToBounds(true);
            container->setTransform(Transform3D::translation(cell.x(), cell.y()).then(warp));
            auto view = Layer::create();
            view->setAnchorPoint({0, 0});
            view->setFrame(QRectF(0, 0, 80, 80));
            view->setContentsGravity(ContentsGravity::resize);
            view->setContentsLayer(canvas);
            container->addSublayer(view);
            parent->addSublayer(container);
        }
    };
    auto root = makeRoot(300, 100);
    // Left: a clipping parent that cuts the cells' right column in half.
    auto clipped = Layer::create(QStringLiteral("clipped"));
    clipped->setAnchorPoint({0, 0});
    clipped->setFrame(QRectF(10, 10, 60, 80));
    clipped->setMasksToBounds(true);
    cells(clipped, Transform3D::scale(1, 1));
    root->addSublayer(clipped);
    // Middle: the cells through a perspective warp, inside their parent.
    auto turned = Layer::create(QStringLiteral("turned"));
    turned->setAnchorPoint({0, 0});
    turned->setFrame(QRectF(110, 10, 80, 80));
    turned->setMasksToBounds(true);
    Transform3D keystone;
    keystone.m14 = 0.002;
    cells(turned, keystone);
    root->addSublayer(turned);
    // Right: warped cells that cross their parent's edge need the stencil,
    // so they are drawn one by one.
    auto crossing = Layer::create(QStringLiteral("crossing"));
    crossing->setAnchorPoint({0, 0});
    crossing->setFrame(QRectF(210, 10, 60, 80));
    crossing->setMasksToBounds(true);
    cells(crossing, keystone);
    root->addSublayer(crossing);

    const QImage together = renderer().render(*root, {300, 100}, 1.0, 0);
    EXPECT_EQ(renderer().lastStats().batchedPieces, 8);
    // Every other cell a hair less opaque: none is drawn with a neighbour.
    for (const LayerPtr& parent : {clipped, turned, crossing}) {
        int k = 0;
        for (const LayerPtr& cell : parent->sublayers())
            if (k++ % 2) cell->setOpacity(0.999999);
    }
    const QImage single = renderer().render(*root, {300, 100}, 1.0, 0);
    EXPECT_EQ(renderer().lastStats().batchedPieces, 0);
    int differing = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 300; ++x)
            if (!near(together.pixelColor(x, y), single.pixelColor(x, y), 3)) ++differing;
    EXPECT_LE(differing, 4);
    // The clip holds: nothing right of x = 70 on the left, nothing left of 10.
    EXPECT_TRUE(near(at(together, 75, 50), Qt::black));
    EXPECT_TRUE(near(at(together, 5, 50), Qt::black));
    EXPECT_FALSE(near(at(together, 65, 50), Qt::black));
    EXPECT_TRUE(near(at(together, 275, 50), Qt::black));
    EXPECT_FALSE(near(at(together, 265, 50), Qt::black));
}

// A live feed hands a new picture per frame: one texture is refilled, the
// newest picture shows, and an unchanged serial uploads nothing.
TEST_F(LayerRender, ChangingSourceRefillsOneTexture) {
    struct Feed : TextureSource {
        TextureFrame frame;
        TextureFrame currentFrame() override { return frame; }
    };
    auto feed = std::make_shared<Feed>();
    auto root = makeRoot(20, 20);
    auto l = Layer::create();
    l->setAnchorPoint({0, 0});
    l->setFrame(QRectF(0, 0, 20, 20));
    l->setContents(feed);
    root->addSublayer(l);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    for (int i = 0; i < 3; ++i) {
        QImage img(4, 4, QImage::Format_ARGB32);
        img.fill(colours[i]);
        feed->frame.image = img;
        feed->frame.serial = uint64_t(i + 1);
        const QImage out = renderer().render(*root, {20, 20}, 1.0, 0);
        EXPECT_TRUE(near(at(out, 10, 10), colours[i])) << i;
        EXPECT_EQ(renderer().lastStats().texturesUploaded, 1) << i;
    }
    renderer().render(*root, {20, 20}, 1.0, 0);
    EXPECT_EQ(renderer().lastStats().texturesUploaded, 0);
}

// Video frames of one size are written into the texture they already have;
// only a new size makes new storage. Every format a player or a decoder hands
// over shows its own colours (byte order, alpha premultiplied or not).
TEST_F(LayerRender, FramesOfOneSizeRefillTheTextureInPlace) {
    struct Feed : TextureSource {
        TextureFrame frame;
        TextureFrame currentFrame() override { return frame; }
    };
    auto feed = std::make_shared<Feed>();
    auto root = makeRoot(40, 20);
    auto l = Layer::create();
    l->setAnchorPoint({0, 0});
    l->setFrame(QRectF(0, 0, 40, 20));
    l->setContents(feed);
    root->addSublayer(l);
    const struct {
        QImage::Format format;
        QSize size;
        QColor left, right;
        bool allocates;
    } frames[] = {
        {QImage::Format_RGB32, {8, 4}, Qt::red, Qt::blue, true},
        {QImage::Format_RGB32, {8, 4}, Qt::green, Qt::yellow, false},
        {QImage::Format_ARGB32_Premultiplied, {8, 4}, Qt::blue, Qt::red, false},
        {QImage::Format_RGBA8888_Premultiplied, {8, 4}, Qt::yellow, Qt::cyan, false},
        {QImage::Format_RGBX8888, {8, 4}, Qt::magenta, Qt::green, false},
        {QImage::Format_RGB888, {8, 4}, Qt::cyan, Qt::red, false},
        {QImage::Format_RGB32, {16, 8}, Qt::white, Qt::red, true},  // a new size
        {QImage::Format_RGB32, {16, 8}, Qt::red, Qt::white, false},
    };
    uint64_t serial = 0;
    for (const auto& fr : frames) {
        QImage img(fr.size, fr.format);
        QPainter p(&img);
        p.fillRect(QRect(0, 0, fr.size.width() / 2, fr.size.height()), fr.left);
        p.fillRect(QRect(fr.size.width() / 2, 0, fr.size.width() / 2, fr.size.height()), fr.right);
        p.end();
        feed->frame.image = img;
        feed->frame.serial = ++serial;
        const QImage out = renderer().render(*root, {40, 20}, 1.0, 0);
        EXPECT_TRUE(near(at(out, 8, 10), fr.left)) << serial << ": " << at(out, 8, 10).name().toStdString();
        EXPECT_TRUE(near(at(out, 32, 10), fr.right)) << serial << ": " << at(out, 32, 10).name().toStdString();
        EXPECT_EQ(renderer().lastStats().texturesUploaded, 1) << serial;
        EXPECT_EQ(renderer().lastStats().texturesAllocated, fr.allocates ? 1 : 0) << serial;
    }
}

// A picture's texture goes with the picture: once only the cache holds it,
// the next render lets it go, even if no more renders follow for a long while
// (a show stopped after a run of GOs, each with a picture of its own). A
// picture still held elsewhere keeps its texture for when it shows again.
TEST_F(LayerRender, APictureNobodyHoldsLetsItsTextureGo) {
    auto root = makeRoot(20, 20);
    const int before = [&] {
        renderer().render(*root, {20, 20}, 1.0, 0);
        return renderer().lastStats().texturesHeld;
    }();
    auto l = Layer::create();
    l->setAnchorPoint({0, 0});
    l->setFrame(QRectF(0, 0, 20, 20));
    root->addSublayer(l);
    for (int i = 0; i < 12; ++i) {
        QImage img(8, 8, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(i * 20, 0, 0));
        l->setContents(img);
        renderer().render(*root, {20, 20}, 1.0, 0);
        EXPECT_EQ(renderer().lastStats().texturesUploaded, 1) << i;
    }
    QImage kept(8, 8, QImage::Format_ARGB32_Premultiplied);
    kept.fill(Qt::green);
    l->setContents(kept);
    renderer().render(*root, {20, 20}, 1.0, 0);
    l->removeFromSuperlayer();
    l.reset();
    renderer().render(*root, {20, 20}, 1.0, 0);
    EXPECT_EQ(renderer().lastStats().texturesHeld, before + 1) << "only the picture still held keeps its texture";

    auto again = Layer::create();
    again->setAnchorPoint({0, 0});
    again->setFrame(QRectF(0, 0, 20, 20));
    again->setContents(kept);
    root->addSublayer(again);
    EXPECT_TRUE(near(at(renderer().render(*root, {20, 20}, 1.0, 0), 10, 10), Qt::green));
    EXPECT_EQ(renderer().lastStats().texturesUploaded, 0);
}

TEST_F(LayerRender, AnimationsDrawAtTheGivenTime) {
    auto root = makeRoot(100, 20);
    auto l = solid(QRectF(0, 0, 20, 20), Qt::white);
    l->addAnimation(QStringLiteral("move"),
                    Animation::basic(AnimatedProperty::position, QPointF(0, 0), QPointF(80, 0), 10.0, 1.0,
                                     TimingFunction::linear));
    root->addSublayer(l);
    EXPECT_TRUE(near(at(renderer().render(*root, {100, 20}, 1.0, 10.5), 50, 10), Qt::white));
    EXPECT_TRUE(near(at(renderer().render(*root, {100, 20}, 1.0, 10.5), 10, 10), Qt::black));
    // Over: the model position shows again and the animation is dropped.
    EXPECT_TRUE(near(at(renderer().render(*root, {100, 20}, 1.0, 11.5), 10, 10), Qt::white));
    EXPECT_FALSE(l->hasAnimations());
}

}  // namespace
