// Frozen copies of a layer tree (what a window's drawing thread draws): what a
// copy holds, what the next frame's copy shares, and what it never touches.
#include "render/LayerSnapshot.h"

#include <gtest/gtest.h>

#include <QPainterPath>

#include <functional>
#include <map>
#include <set>

using namespace zevor::render;

namespace {

// A changing picture that counts how often it is read.
struct Feed : TextureSource {
    TextureFrame frame;
    int reads = 0;
    TextureFrame currentFrame() override {
        ++reads;
        return frame;
    }
};

LayerPtr layer(const QString& name, QRectF frame) {
    auto l = Layer::create(name);
    l->setAnchorPoint({0, 0});
    l->setFrame(frame);
    return l;
}

// root ─┬─ a ─┬─ a1
//       │     └─ a2
//       └─ b
struct Tree {
    LayerPtr root = layer("root", QRectF(0, 0, 400, 300));
    LayerPtr a = layer("a", QRectF(10, 10, 200, 100));
    LayerPtr a1 = layer("a1", QRectF(0, 0, 50, 50));
    LayerPtr a2 = layer("a2", QRectF(60, 0, 50, 50));
    LayerPtr b = layer("b", QRectF(220, 10, 100, 100));
    Tree() {
        a->addSublayer(a1);
        a->addSublayer(a2);
        root->addSublayer(a);
        root->addSublayer(b);
    }
};

const Layer* child(const LayerPtr& l, size_t i) { return l->sublayers().at(i).get(); }

TEST(LayerSnapshot, ACopyHoldsEveryPropertyAndNeverFollowsLaterChanges) {
    auto root = layer("root", QRectF(0, 0, 400, 300));
    root->setSublayerTransform(Transform3D::scale(-1, 1));
    auto l = layer("piece", QRectF(5, 6, 70, 80));
    l->setTransform(Transform3D::rotationZ(0.3));
    l->setZPosition(2);
    l->setOpacity(0.4);
    l->setMasksToBounds(true);
    l->setBackgroundColor(QColor(1, 2, 3, 4));
    l->setContentsGravity(ContentsGravity::resizeAspectFill);
    l->setContentsRect(QRectF(0.1, 0.2, 0.5, 0.6));
    l->setContentsScale(2);
    QPainterPath path;
    path.addEllipse(QRectF(0, 0, 10, 20));
    l->setPath(path);
    l->setFillColor(Qt::cyan);
    l->setFilters({Filter{QStringLiteral("invertColors"), {}}});
    QImage picture(4, 4, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    l->setContents(picture);
    auto mask = layer("mask", QRectF(0, 0, 30, 30));
    mask->setBackgroundColor(Qt::white);
    l->setMask(mask);
    l->addAnimation(QStringLiteral("fade"), Animation::basic(AnimatedProperty::opacity, 0.0, 1.0, 10, 2));
    root->addSublayer(l);

    LayerSnapshot snapshot;
    const LayerPtr frozen = snapshot.take(root);
    ASSERT_TRUE(frozen && frozen->isFrozen());
    ASSERT_EQ(frozen->sublayers().size(), 1u);
    const Layer& f = *frozen->sublayers()[0];
    EXPECT_TRUE(f.isFrozen());
    EXPECT_EQ(f.superlayer(), nullptr);
    EXPECT_EQ(f.bounds(), l->bounds());
    EXPECT_EQ(f.position(), l->position());
    EXPECT_EQ(f.anchorPoint(), l->anchorPoint());
    EXPECT_EQ(f.transform(), l->transform());
    EXPECT_EQ(f.zPosition(), 2);
    EXPECT_EQ(f.opacity(), 0.4);
    EXPECT_TRUE(f.masksToBounds());
    EXPECT_EQ(f.backgroundColor(), QColor(1, 2, 3, 4));
    EXPECT_EQ(f.contentsGravity(), ContentsGravity::resizeAspectFill);
    EXPECT_EQ(f.contentsRect(), QRectF(0.1, 0.2, 0.5, 0.6));
    EXPECT_EQ(f.contentsScale(), 2);
    ASSERT_TRUE(f.path().has_value());
    EXPECT_EQ(*f.path(), path);
    EXPECT_EQ(f.fillColor(), QColor(Qt::cyan));
    EXPECT_EQ(f.filters(), l->filters());
    EXPECT_EQ(f.contents().image.cacheKey(), picture.cacheKey());
    ASSERT_TRUE(f.mask());
    EXPECT_TRUE(f.mask()->isFrozen());
    EXPECT_EQ(f.mask()->backgroundColor(), QColor(Qt::white));
    // The parent's mirror still applies to the copy, which has no parent.
    EXPECT_EQ(f.sublayerTransformAboutAnchor(), l->sublayerTransformAboutAnchor());
    EXPECT_FALSE(f.sublayerTransformAboutAnchor().isIdentity());
    EXPECT_EQ(f.toSuperlayer(10.5), l->toSuperlayer(10.5));
    EXPECT_EQ(f.presentationOpacity(11), l->presentationOpacity(11));
    EXPECT_TRUE(f.animatesAt(11));

    // The original goes on; the copy stays as it was.
    l->setOpacity(0.9);
    l->setBounds(QRectF(0, 0, 1, 1));
    l->removeAllAnimations();
    mask->setBackgroundColor(Qt::black);
    root->removeAllSublayers();
    EXPECT_EQ(frozen->sublayers().size(), 1u);
    EXPECT_EQ(f.opacity(), 0.4);
    EXPECT_EQ(f.bounds(), QRectF(0, 0, 70, 80));
    EXPECT_TRUE(f.animatesAt(11));
    EXPECT_EQ(f.mask()->backgroundColor(), QColor(Qt::white));
    // Nor is a copy pruned: another thread may be drawing it.
    const_cast<Layer&>(f).pruneAnimations(100);
    EXPECT_TRUE(f.animatesAt(11));
}

TEST(LayerSnapshot, UnchangedLayersAreSharedAndAChangeCopiesItsWayToTheRoot) {
    Tree t;
    LayerSnapshot snapshot;
    const LayerPtr first = snapshot.take(t.root);
    EXPECT_EQ(snapshot.lastCopied(), 5);
    const LayerPtr same = snapshot.take(t.root);
    EXPECT_EQ(same, first);
    EXPECT_EQ(snapshot.lastCopied(), 0);

    // One kind of change each: the changed layer and its ancestors are copied anew.
    struct Case {
        const char* what;
        std::function<void(Tree&)> change;
        std::vector<const char*> copied;
    };
    const std::vector<Case> cases{
        {"a2's opacity", [](Tree& t) { t.a2->setOpacity(0.5); }, {"root", "a", "a2"}},
        {"b's contents", [](Tree& t) { QImage i(2, 2, QImage::Format_RGB32); i.fill(Qt::blue); t.b->setContents(i); },
         {"root", "b"}},
        {"a new child of b", [](Tree& t) { t.b->addSublayer(layer("b1", QRectF(0, 0, 5, 5))); }, {"root", "b", "b1"}},
        {"a1 taken out", [](Tree& t) { t.a1->removeFromSuperlayer(); }, {"root", "a"}},
        {"a's sublayer transform", [](Tree& t) { t.a->setSublayerTransform(Transform3D::scale(2, 2)); },
         // Its children's placement under it changed, so they are copied too.
         {"root", "a", "a1", "a2"}},
        {"an animation on b", [](Tree& t) {
             t.b->addAnimation(QStringLiteral("x"), Animation::basic(AnimatedProperty::opacity, 0.0, 1.0, 0, 1));
         }, {"root", "b"}},
    };
    for (const Case& c : cases) {
        Tree tree;
        LayerSnapshot s;
        const LayerPtr before = s.take(tree.root);
        std::map<QString, const Layer*> old;
        std::function<void(const Layer*)> collect = [&](const Layer* l) {
            old[l->name()] = l;
            for (const auto& sub : l->sublayers()) collect(sub.get());
        };
        collect(before.get());
        c.change(tree);
        const LayerPtr after = s.take(tree.root);
        std::set<QString> copied;
        std::function<void(const Layer*)> walk = [&](const Layer* l) {
            auto it = old.find(l->name());
            if (it == old.end() || it->second != l) copied.insert(l->name());
            for (const auto& sub : l->sublayers()) walk(sub.get());
        };
        walk(after.get());
        std::set<QString> want;
        for (const char* n : c.copied) want.insert(QString::fromLatin1(n));
        EXPECT_EQ(copied, want) << c.what;
        EXPECT_EQ(s.lastCopied(), int(want.size())) << c.what;
        EXPECT_EQ(after->sublayers().size(), tree.root->sublayers().size()) << c.what;
    }
}

TEST(LayerSnapshot, CopiesMoveNeitherTheChangeSerialNorTheLayerCountAndAreLetGo) {
    Tree t;
    std::weak_ptr<Layer> frozenA1;
    {
        LayerSnapshot snapshot;
        const uint64_t serial = Layer::changeSerial();
        const uint64_t made = Layer::createdCount();
        LayerPtr frozen = snapshot.take(t.root);
        frozenA1 = frozen->sublayers()[0]->sublayers()[0];
        EXPECT_EQ(Layer::changeSerial(), serial);
        EXPECT_EQ(Layer::createdCount(), made);

        // A layer taken out of the tree: its copy goes once no frame holds it.
        t.a1->removeFromSuperlayer();
        frozen = snapshot.take(t.root);
        EXPECT_TRUE(frozenA1.expired());
        const uint64_t afterRemoval = Layer::changeSerial();
        frozen.reset();
        EXPECT_EQ(Layer::changeSerial(), afterRemoval);
        frozenA1 = snapshot.take(t.root)->sublayers()[0]->sublayers()[0];
    }
    EXPECT_TRUE(frozenA1.expired());
}

TEST(LayerSnapshot, AChangingPictureIsReadOnceAtTheCopyAndTheCopyKeepsNoSourceAlive) {
    auto feed = std::make_shared<Feed>();
    QImage red(2, 2, QImage::Format_RGB32);
    red.fill(Qt::red);
    feed->frame.image = red;
    feed->frame.serial = 1;
    auto root = layer("root", QRectF(0, 0, 10, 10));
    auto video = layer("video", QRectF(0, 0, 10, 10));
    video->setContents(feed);
    root->addSublayer(video);

    LayerSnapshot snapshot;
    const LayerPtr first = snapshot.take(root);
    EXPECT_EQ(feed->reads, 1);
    const auto& source = first->sublayers()[0]->contents().source;
    ASSERT_TRUE(source);
    EXPECT_NE(source, feed);
    EXPECT_EQ(source->origin(), feed->origin());
    EXPECT_EQ(source->cacheId(), feed.get());
    EXPECT_EQ(source->currentFrame().serial, 1u);
    EXPECT_EQ(feed->reads, 1) << "the copy's frame is the one read at the copy";

    // The same frame again: the layer's copy is shared.
    EXPECT_EQ(snapshot.take(root), first);
    // A new frame: the feed is read once more and the layer copied anew, the
    // older copy keeping its own frame.
    QImage green(2, 2, QImage::Format_RGB32);
    green.fill(Qt::green);
    feed->frame.image = green;
    feed->frame.serial = 2;
    const LayerPtr second = snapshot.take(root);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->sublayers()[0]->contents().source->currentFrame().serial, 2u);
    EXPECT_EQ(source->currentFrame().image.cacheKey(), red.cacheKey());

    // A copy still held by a drawing thread never keeps the player behind it.
    std::weak_ptr<Feed> gone = feed;
    video->clearContents();
    feed.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(source->cacheOwner().expired());
}

TEST(LayerSnapshot, ALayerShowingItsOwnAncestorEnds) {
    auto root = layer("root", QRectF(0, 0, 10, 10));
    auto inner = layer("inner", QRectF(0, 0, 10, 10));
    root->addSublayer(inner);
    inner->setContentsLayer(root);
    auto shared = layer("shared", QRectF(0, 0, 10, 10));
    auto left = layer("left", QRectF(0, 0, 5, 5));
    auto right = layer("right", QRectF(5, 0, 5, 5));
    left->setContentsLayer(shared);
    right->setContentsLayer(shared);
    root->addSublayer(left);
    root->addSublayer(right);

    LayerSnapshot snapshot;
    const LayerPtr frozen = snapshot.take(root);
    ASSERT_TRUE(frozen);
    EXPECT_EQ(child(frozen, 0)->contents().layer, nullptr);
    // One layer shown in two places is one copy.
    ASSERT_TRUE(child(frozen, 1)->contents().layer);
    EXPECT_EQ(child(frozen, 1)->contents().layer, child(frozen, 2)->contents().layer);
    inner->clearContents();  // the original tree's own cycle
}

}  // namespace
