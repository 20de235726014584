// The layer tree without OpenGL: placement, drawing order, visibility, masks,
// animations.
#include "render/Layer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zevor::render;

namespace {

// A point that cannot be mapped is recorded as a failure and comes back as NaN. The comparison
// that follows then fails as well, instead of reading an empty optional.
QPointF mapped(const Transform3D& t, QPointF p) {
    auto q = t.map(p);
    EXPECT_TRUE(q.has_value());
    return q.value_or(QPointF(NAN, NAN));
}

// The tolerance applies to x and y separately, not to the distance between the points. A NaN from
// mapped() fails both checks.
void expectNear(QPointF got, QPointF want, double tol = 1e-9) {
    EXPECT_NEAR(got.x(), want.x(), tol);
    EXPECT_NEAR(got.y(), want.y(), tol);
}

TEST(LayerGeometry, BoundsOriginAnchorPositionAndTransformCompose) {
    auto root = Layer::create();
    root->setAnchorPoint({0, 0});
    root->setBounds(QRectF(0, 0, 400, 300));
    // A piece: bounds origin at its rectangle, translation back to it, then a move.
    auto piece = Layer::create();
    piece->setAnchorPoint({0, 0});
    piece->setBounds(QRectF(100, 50, 200, 100));
    // `then` applies its argument second. For the stage point (150, 60), taking off the bounds
    // origin (100, 50) gives (50, 10), the first translation puts it back at (150, 60), and the
    // move ends at (157, 63).
    piece->setTransform(Transform3D::translation(100, 50).then(Transform3D::translation(7, 3)));
    root->addSublayer(piece);
    // A stage point inside the piece lands where the outer transform sends it.
    expectNear(mapped(piece->toAncestor(nullptr, 0), {150, 60}), {157, 63});

    // Centred anchor: a rotation turns about the layer's centre.
    auto spinner = Layer::create();
    spinner->setFrame(QRectF(0, 0, 20, 10));  // anchor (0.5, 0.5): position (10, 5)
    spinner->setTransform(Transform3D::rotationZ(M_PI / 2));
    root->addSublayer(spinner);
    expectNear(mapped(spinner->toAncestor(root.get(), 0), {10, 5}), {10, 5});
    // The point lies 10 to the right of the centre. A quarter turn takes the offset (10, 0) to (0,
    // 10), so it lands at (10, 15), while the centre checked before it stays put.
    expectNear(mapped(spinner->toAncestor(root.get(), 0), {20, 5}), {10, 15}, 1e-9);
}

TEST(LayerGeometry, PerspectiveTermsDivide) {
    Transform3D t;
    // At x = 1000 the divisor is w = 1 + 0.001 * 1000 = 2, which halves both coordinates of (1000,
    // 500).
    t.m14 = 0.001;  // w grows with x
    expectNear(mapped(t, {1000, 500}), {500, 250});
    // m14 is still set but adds nothing at x = 0, so w is exactly -1 and map() has to return no
    // point.
    t.m44 = -1;
    EXPECT_FALSE(t.map({0, 0}).has_value());  // behind the eye
    // The inverse has to undo the division too. (13, 17) goes forward to (31, 58) over w = 1 +
    // 0.013 + 0.034 = 1.047, and must come back from there. The third row and column are those of
    // the identity, so z stays 0 and two coordinates are enough for the round trip.
    auto inv = Transform3D{2, 0, 0, 0.001, 0, 3, 0, 0.002, 0, 0, 1, 0, 5, 7, 0, 1}.inverted();
    ASSERT_TRUE(inv);
    const Transform3D fwd{2, 0, 0, 0.001, 0, 3, 0, 0.002, 0, 0, 1, 0, 5, 7, 0, 1};
    expectNear(mapped(*inv, mapped(fwd, {13, 17})), {13, 17}, 1e-9);
}

TEST(LayerGeometry, SublayerTransformMirrorsAboutTheAnchor) {
    auto root = Layer::create();
    root->setAnchorPoint({0, 0});
    root->setBounds(QRectF(0, 0, 200, 100));
    // The child's corner is at (10, 20) in root. The steps take it to (-10, 20), (190, 20), (190,
    // -20) and finally (190, 80). With the anchor at the corner each mirror needs the translation
    // after it, or the result would land on negative coordinates.
    root->setSublayerTransform(Transform3D::scale(-1, 1).then(Transform3D::translation(200, 0))
                                   .then(Transform3D::scale(1, -1)).then(Transform3D::translation(0, 100)));
    auto child = Layer::create();
    child->setAnchorPoint({0, 0});
    child->setFrame(QRectF(10, 20, 30, 30));
    root->addSublayer(child);
    expectNear(mapped(child->toAncestor(root.get(), 0), {0, 0}), {190, 80});

    // The same flip on a centred anchor needs no translation.
    auto box = Layer::create();
    box->setBounds(QRectF(0, 0, 200, 100));
    box->setPosition({100, 50});
    // The mirror is taken about the centre (100, 50). The corner (10, 20) is (-90, -30) away from
    // it, the flip makes that (90, -30), and so it lands at (190, 20).
    box->setSublayerTransform(Transform3D::scale(-1, 1));
    auto c2 = Layer::create();
    c2->setAnchorPoint({0, 0});
    c2->setFrame(QRectF(10, 20, 30, 30));
    box->addSublayer(c2);
    expectNear(mapped(c2->toAncestor(box.get(), 0), {0, 0}), {190, 20});
}

TEST(LayerTree, DrawingOrderFollowsZThenInsertion) {
    auto root = Layer::create();
    auto a = Layer::create("a"), b = Layer::create("b"), c = Layer::create("c"), d = Layer::create("d");
    a->setZPosition(1000);
    b->setZPosition(0);
    c->setZPosition(1000);
    d->setZPosition(-1);
    // a and c tie at z 1000, so the order of insertion alone decides between them, while b and d
    // are sorted below by z although they were added later than a.
    for (auto& l : {a, b, c, d}) root->addSublayer(l);
    QStringList order;
    for (Layer* l : root->sublayersInDrawingOrder()) order << l->name();
    EXPECT_EQ(order, QStringList({"d", "b", "a", "c"}));

    // Adding an existing sublayer again moves it to the top of its ties; moving
    // a layer elsewhere takes it out of its old superlayer.
    root->addSublayer(a);
    order.clear();
    for (Layer* l : root->sublayersInDrawingOrder()) order << l->name();
    EXPECT_EQ(order, QStringList({"d", "b", "c", "a"}));
    auto other = Layer::create();
    other->addSublayer(b);
    // Four layers went in. Adding a again must not leave a second entry, and b has left for other,
    // so three remain.
    EXPECT_EQ(root->sublayers().size(), 3u);
    EXPECT_EQ(b->superlayer(), other.get());
}

TEST(LayerTree, RemovingTheLastReferenceFromItsSuperlayerIsSafe) {
    auto root = Layer::create();
    std::weak_ptr<Layer> weak;
    {
        // The inner scope drops the local pointer, which leaves root holding the child.
        auto child = Layer::create();
        weak = child;
        root->addSublayer(child);
    }
    // The temporary from lock() keeps the child alive until the end of the statement, so the layer
    // outlives the call made on it. Once the temporary goes nothing holds the child, and weak has
    // expired.
    weak.lock()->removeFromSuperlayer();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(root->sublayers().empty());
}

TEST(LayerTree, ChangesAndCreationsAreCounted) {
    auto l = Layer::create();
    // The counters are static and carry on from whatever ran before, so the test compares with
    // readings taken here and not with fixed numbers. The reading comes after create(), because
    // later property changes must not count as creations.
    const uint64_t created = Layer::createdCount();
    uint64_t serial = Layer::changeSerial();
    l->setOpacity(1.0);  // same value: no change
    l->setFrame(l->frame());
    EXPECT_EQ(Layer::changeSerial(), serial);
    l->setOpacity(0.5);
    EXPECT_GT(Layer::changeSerial(), serial);
    EXPECT_EQ(Layer::createdCount(), created);
}

TEST(LayerVisibility, HiddenOpacityBoundsAndMasks) {
    auto root = Layer::create();
    root->setAnchorPoint({0, 0});
    root->setBounds(QRectF(0, 0, 100, 100));
    auto clipper = Layer::create();
    clipper->setAnchorPoint({0, 0});
    clipper->setFrame(QRectF(0, 0, 50, 100));
    clipper->setMasksToBounds(true);
    auto masked = Layer::create();
    masked->setAnchorPoint({0, 0});
    masked->setFrame(QRectF(0, 0, 100, 100));
    auto mask = Layer::create();
    mask->setAnchorPoint({0, 0});
    mask->setFrame(QRectF(10, 10, 40, 40));  // placed in masked's space
    QPainterPath tri;
    tri.addPolygon(QPolygonF({QPointF(0, 0), QPointF(40, 0), QPointF(0, 40)}));
    tri.closeSubpath();
    // The triangle covers x + y <= 40 in the mask's own space, which is shifted by (10, 10); root,
    // clipper and masked share one origin. So (15, 15) becomes (5, 5) with sum 10, inside, and
    // (45, 45) becomes (35, 35) with sum 70, outside although still in the mask's box.
    mask->setPath(tri);
    masked->setMask(mask);
    clipper->addSublayer(masked);
    root->addSublayer(clipper);

    struct Case {
        QPointF p;
        bool visible;
    } cases[] = {
        {{15, 15}, true},   // in the triangle
        {{45, 45}, false},  // in the mask's box, outside the triangle
        {{5, 5}, false},    // outside the mask
    };
    for (const auto& c : cases) EXPECT_EQ(masked->isPointVisible(c.p, 0), c.visible) << c.p.x() << "," << c.p.y();

    masked->setMask(nullptr);
    EXPECT_TRUE(masked->isPointVisible({45, 45}, 0));
    EXPECT_FALSE(masked->isPointVisible({60, 45}, 0));  // cut by clipper's bounds
    clipper->setOpacity(0);
    EXPECT_FALSE(masked->isPointVisible({45, 45}, 0));
    // The clipper is made visible again before root is hidden, so the last check can fail on the
    // hidden root alone.
    clipper->setOpacity(0.3);
    root->setHidden(true);
    EXPECT_FALSE(masked->isPointVisible({45, 45}, 0));
}

TEST(LayerContents, GravityPlacesTheShownPart) {
    const QRectF box(0, 0, 200, 100);
    // `px` is the size of the whole picture in pixels, `unit` the shown part as fractions of it,
    // and `want` the placement in the box's coordinates. Filling 200 x 100 with a square scales it
    // by 2 to 200 x 200 and centres it, hence y = (100 - 200) / 2 = -50.
    struct Case {
        ContentsGravity g;
        QSizeF px;
        QRectF unit;
        QRectF want;
    } cases[] = {
        {ContentsGravity::resize, {50, 50}, {0, 0, 1, 1}, {0, 0, 200, 100}},
        {ContentsGravity::resizeAspect, {100, 100}, {0, 0, 1, 1}, {50, 0, 100, 100}},
        {ContentsGravity::resizeAspectFill, {100, 100}, {0, 0, 1, 1}, {0, -50, 200, 200}},
        // Half of a square picture is 1 : 2, fitted into 2 : 1.
        {ContentsGravity::resizeAspect, {100, 100}, {0.25, 0, 0.5, 1}, {75, 0, 50, 100}},
        {ContentsGravity::center, {40, 20}, {0, 0, 1, 1}, {90, 45, 20, 10}},  // contents scale 2
    };
    for (const auto& c : cases) {
        // A contents scale of 2 goes to each case, but it shows only in the centred one, where 40
        // x 20 pixels become 20 x 10 points. The resizing modes take their size from the box.
        auto p = placeContents(box, c.px, c.g, c.unit, 2.0);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->rect, c.want) << int(c.g);
        EXPECT_EQ(p->unitRect, c.unit);
    }
    // A picture without width has no placement, even for plain resizing.
    EXPECT_FALSE(placeContents(box, {0, 10}, ContentsGravity::resize, {0, 0, 1, 1}, 1));
}

TEST(LayerAnimation, PresentationFollowsTheClockAndFinishedAnimationsGo) {
    auto l = Layer::create();
    l->setOpacity(1);
    l->setPosition({5, 5});
    Animation group;
    group.tracks = {{AnimatedProperty::position, QPointF(0, 0), QPointF(100, 0)},
                    {AnimatedProperty::opacity, 1.0, 0.0}};
    // The animation covers 10 up to but not including 12. At 11 it is half way, giving x = 50; at
    // 11.5 it is at 0.75, so opacity is 1 - 0.75 = 0.25. At 12 the model value is back.
    group.begin = 10;
    group.duration = 2;
    group.timing = TimingFunction::linear;
    l->addAnimation("move", group);

    EXPECT_EQ(l->presentationPosition(9), QPointF(5, 5));  // not begun: model value
    EXPECT_EQ(l->presentationPosition(11), QPointF(50, 0));
    EXPECT_DOUBLE_EQ(l->presentationOpacity(11.5), 0.25);
    EXPECT_EQ(l->presentationPosition(12), QPointF(5, 5));  // over

    // Filling backwards shows the first value before the start, so time 9 now gives (0, 0) instead
    // of the model's (5, 5), and the layer counts as animated there.
    group.fillBackwards = true;
    l->addAnimation("move", group);  // same key: replaces
    EXPECT_EQ(l->presentationPosition(9), QPointF(0, 0));
    EXPECT_TRUE(l->animatesAt(9));
    l->pruneAnimations(11);
    EXPECT_TRUE(l->hasAnimations());
    // Pruning uses the same end as the presentation: at 11 the animation is kept, at exactly 12 it
    // is over and goes.
    l->pruneAnimations(12);
    EXPECT_FALSE(l->hasAnimations());
    EXPECT_FALSE(l->animatesAt(12));
}

TEST(LayerAnimation, TimingCurves) {
    struct Case {
        TimingFunction f;
        double t, want;
    } cases[] = {
        {TimingFunction::linear, 0.3, 0.3},
        {TimingFunction::easeInEaseOut, 0.5, 0.5},  // symmetric
        {TimingFunction::easeIn, 0.0, 0.0},
        {TimingFunction::easeOut, 1.0, 1.0},
    };
    for (const auto& c : cases) EXPECT_NEAR(timingValue(c.f, c.t), c.want, 1e-6);
    EXPECT_LT(timingValue(TimingFunction::easeIn, 0.25), 0.25);   // slow start
    EXPECT_GT(timingValue(TimingFunction::easeOut, 0.25), 0.25);  // fast start
    // The curve is symmetric about (0.5, 0.5), so the value at 0.2 and the value at 0.8 add up to
    // 1.
    EXPECT_NEAR(timingValue(TimingFunction::easeInEaseOut, 0.2), 1 - timingValue(TimingFunction::easeInEaseOut, 0.8), 1e-6);
}

TEST(LayerAnimation, ContentsFadeStartsFromThePreviousPicture) {
    auto l = Layer::create();
    QImage a(2, 2, QImage::Format_ARGB32), b(2, 2, QImage::Format_ARGB32);
    a.fill(Qt::red);
    b.fill(Qt::blue);
    l->setContents(a);
    // The order matters: the fade is added while a is still shown, and setting b afterwards makes
    // a the picture that fades out.
    l->addAnimation("boardContents", Animation::basic(AnimatedProperty::contents, 0.0, 1.0, 0, 1, TimingFunction::linear));
    l->setContents(b);
    double w = 0;
    const Contents* old = l->fadingContents(0.25, &w);
    ASSERT_TRUE(old);
    // Copies of a QImage share their cache key until one is modified, so equal keys mean the very
    // same picture and not just equal pixels.
    EXPECT_EQ(old->image.cacheKey(), a.cacheKey());
    // The weight belongs to the old picture: a quarter into the linear fade it is 1 - 0.25 = 0.75.
    // At 1.0 the fade is over and no old picture is returned.
    EXPECT_DOUBLE_EQ(w, 0.75);
    EXPECT_FALSE(l->fadingContents(1.0, &w));
}

}  // namespace
