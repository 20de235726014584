// Frozen copies of a layer tree (what a window's drawing thread draws): what a
// copy holds, what the next frame's copy shares, and what it never touches.
#include "render/LayerSnapshot.h"

#include <gtest/gtest.h>

#include <QPainterPath>

#include <functional>
#include <map>
#include <set>
#include <string>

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

// What a copy draws, written out: every layer's name, own state, picture and
// placement, depth first (sublayers, mask and shown layers included, the
// shown ones as the root drawn resolves them).
std::string describe(const Layer* l, const Layer* root = nullptr, int depth = 0) {
    if (!l || depth > 70) return "-";
    if (!root) root = l;
    std::string out = l->name().toStdString();
    out += "[" + std::to_string(l->opacity()) + " " + std::to_string(l->bounds().width()) + "x" +
           std::to_string(l->bounds().height()) + " " + std::to_string(l->position().x()) + "," +
           std::to_string(l->position().y()) + " z" + std::to_string(l->zPosition()) + " h" +
           std::to_string(l->isHidden()) + " c" + std::to_string(l->contents().image.cacheKey());
    if (l->contents().source) out += " s" + std::to_string(l->contents().source->currentFrame().serial);
    const Transform3D p = l->sublayerTransformAboutAnchor();
    out += " p" + std::to_string(p.m11) + "," + std::to_string(p.m41) + "]";
    if (l->mask()) out += "{mask " + describe(l->mask().get(), root, depth + 1) + "}";
    if (l->contents().layer) out += "{shows " + describe(root->resolveShown(l->contents().layer).get(), root, depth + 1) + "}";
    double weight = 0;
    if (const Contents* from = l->fadingContents(0.5, &weight); from && from->layer)
        out += "{fades " + describe(root->resolveShown(from->layer).get(), root, depth + 1) + "}";
    out += "(";
    for (const auto& s : l->sublayers()) out += describe(s.get(), root, depth + 1) + ";";
    return out + ")";
}

// A copy taken over from the last frame must still draw what the live tree
// is now, however deep or out of sight of the walk the change was made.
TEST(LayerSnapshot, AnUnchangedSubtreeIsTakenOverWholeAndEveryChangeBelowIsStillSeen) {
    // root ─┬─ group ─┬─ deep ── deeper ── leaf
    //       │         └─ video (a feed)
    //       ├─ masked (mask: maskLayer ── maskChild)
    //       ├─ masked2 (the same mask)
    //       ├─ view (shows canvas ─┬─ canvasChild)
    //       │                      └─ canvasVideo (a feed)
    //       ├─ fader (fading from showing fadeCanvas ── fadeChild)
    //       └─ quiet ── quietChild
    struct Rig {
        LayerPtr root = layer("root", QRectF(0, 0, 400, 300));
        LayerPtr group = layer("group", QRectF(0, 0, 200, 200));
        LayerPtr deep = layer("deep", QRectF(0, 0, 100, 100));
        LayerPtr deeper = layer("deeper", QRectF(0, 0, 50, 50));
        LayerPtr leaf = layer("leaf", QRectF(0, 0, 10, 10));
        LayerPtr video = layer("video", QRectF(0, 0, 20, 20));
        LayerPtr masked = layer("masked", QRectF(0, 0, 30, 30));
        LayerPtr maskLayer = layer("maskLayer", QRectF(0, 0, 30, 30));
        LayerPtr maskChild = layer("maskChild", QRectF(0, 0, 5, 5));
        LayerPtr view = layer("view", QRectF(0, 0, 40, 40));
        LayerPtr canvas = layer("canvas", QRectF(0, 0, 400, 300));
        LayerPtr canvasChild = layer("canvasChild", QRectF(0, 0, 100, 100));
        LayerPtr canvasVideo = layer("canvasVideo", QRectF(0, 0, 20, 20));
        LayerPtr masked2 = layer("masked2", QRectF(30, 0, 30, 30));
        LayerPtr fader = layer("fader", QRectF(0, 0, 50, 50));
        LayerPtr fadeCanvas = layer("fadeCanvas", QRectF(0, 0, 50, 50));
        LayerPtr fadeChild = layer("fadeChild", QRectF(0, 0, 5, 5));
        LayerPtr quiet = layer("quiet", QRectF(0, 0, 60, 60));
        LayerPtr quietChild = layer("quietChild", QRectF(0, 0, 6, 6));
        std::shared_ptr<Feed> feed = std::make_shared<Feed>();
        std::shared_ptr<Feed> canvasFeed = std::make_shared<Feed>();
        Rig() {
            deeper->addSublayer(leaf);
            deep->addSublayer(deeper);
            group->addSublayer(deep);
            feed->frame.image = QImage(2, 2, QImage::Format_RGB32);
            feed->frame.serial = 1;
            video->setContents(feed);
            group->addSublayer(video);
            maskLayer->addSublayer(maskChild);
            masked->setMask(maskLayer);
            masked2->setMask(maskLayer);
            canvas->addSublayer(canvasChild);
            canvasFeed->frame.image = QImage(2, 2, QImage::Format_RGB32);
            canvasFeed->frame.serial = 1;
            canvasVideo->setContents(canvasFeed);
            canvas->addSublayer(canvasVideo);
            view->setContentsLayer(canvas);
            fadeCanvas->addSublayer(fadeChild);
            fader->setContentsLayer(fadeCanvas);
            fader->addAnimation(QStringLiteral("fade"), Animation::basic(AnimatedProperty::contents, 0.0, 1.0, 0, 1));
            QImage still(2, 2, QImage::Format_RGB32);
            still.fill(Qt::green);
            fader->setContents(still);
            quiet->addSublayer(quietChild);
            for (const auto& l : {group, masked, masked2, view, fader, quiet}) root->addSublayer(l);
        }
    };
    struct Case {
        const char* what;
        std::function<void(Rig&)> change;
    };
    const std::vector<Case> cases{
        {"the leaf's opacity", [](Rig& r) { r.leaf->setOpacity(0.25); }},
        {"the leaf hidden", [](Rig& r) { r.leaf->setHidden(true); }},
        {"a layer under the leaf", [](Rig& r) { r.leaf->addSublayer(layer("new", QRectF(0, 0, 1, 1))); }},
        {"deeper taken out", [](Rig& r) { r.deeper->removeFromSuperlayer(); }},
        {"the leaf moved to quiet", [](Rig& r) { r.quiet->addSublayer(r.leaf); }},
        {"deep's sublayers all taken out", [](Rig& r) { r.deep->removeAllSublayers(); }},
        {"group's sublayers reordered", [](Rig& r) { r.group->addSublayer(r.deep); }},
        {"root's sublayers reordered", [](Rig& r) { r.root->addSublayer(r.group); }},
        {"a z order change deep down", [](Rig& r) { r.deep->setZPosition(3); }},
        {"deeper's sublayer transform", [](Rig& r) { r.deeper->setSublayerTransform(Transform3D::scale(-1, 1)); }},
        {"a new frame of the feed", [](Rig& r) {
             r.feed->frame.image = QImage(2, 2, QImage::Format_RGB32);
             r.feed->frame.serial = 2;
         }},
        {"the mask's child", [](Rig& r) { r.maskChild->setOpacity(0.5); }},
        {"the mask replaced", [](Rig& r) { r.masked->setMask(layer("otherMask", QRectF(0, 0, 3, 3))); }},
        {"the shown canvas's child", [](Rig& r) { r.canvasChild->setPosition({7, 9}); }},
        {"a layer added to the shown canvas", [](Rig& r) { r.canvas->addSublayer(layer("extra", QRectF(0, 0, 2, 2))); }},
        {"a new frame of the feed inside the shown canvas", [](Rig& r) {
             r.canvasFeed->frame.image = QImage(2, 2, QImage::Format_RGB32);
             r.canvasFeed->frame.serial = 2;
         }},
        {"the shown canvas's feed taken out", [](Rig& r) { r.canvasVideo->removeFromSuperlayer(); }},
        {"the layer a fade starts from changed", [](Rig& r) { r.fadeChild->setOpacity(0.4); }},
        {"the fade over", [](Rig& r) { r.fader->removeAllAnimations(); }},
        {"a shown layer replaced", [](Rig& r) { r.view->setContentsLayer(r.quiet); }},
        {"a shown layer replaced by a new one", [](Rig& r) {
             auto other = layer("otherCanvas", QRectF(0, 0, 40, 40));
             other->addSublayer(layer("otherChild", QRectF(0, 0, 4, 4)));
             r.view->setContentsLayer(other);
         }},
        {"the shown canvas shown also by a new layer", [](Rig& r) {
             auto second = layer("secondView", QRectF(0, 0, 40, 40));
             second->setContentsLayer(r.canvas);
             r.quiet->addSublayer(second);
         }},
        {"the shown canvas masked by the shared mask", [](Rig& r) { r.canvas->setMask(r.maskLayer); }},
        {"the shared mask changed", [](Rig& r) { r.maskLayer->setBounds(QRectF(0, 0, 12, 12)); }},
        {"the old shown layer changed after it was replaced", [](Rig& r) {
             r.view->clearContents();
             r.canvasChild->setOpacity(0.1);
         }},
    };
    for (const Case& c : cases) {
        Rig rig;
        LayerSnapshot s;
        s.take(rig.root);
        s.take(rig.root);  // the second copy is the one taken over whole
        c.change(rig);
        const LayerPtr after = s.take(rig.root);
        LayerSnapshot fresh;
        EXPECT_EQ(describe(after.get()), describe(fresh.take(rig.root).get())) << c.what;
        // And the frame after it, with nothing changed.
        EXPECT_EQ(describe(s.take(rig.root).get()), describe(after.get())) << c.what;
        EXPECT_LE(s.lastCopied(), 1) << c.what << ": only the layer with the feed is read again";
    }

    // Two copies of one tree (two windows) each see a change, whichever takes first.
    Rig rig;
    LayerSnapshot one, two;
    one.take(rig.root);
    two.take(rig.root);
    rig.leaf->setOpacity(0.3);
    one.take(rig.root);
    rig.quietChild->setOpacity(0.6);
    const std::string wantTwo = describe(LayerSnapshot().take(rig.root).get());
    EXPECT_EQ(describe(two.take(rig.root).get()), wantTwo);
    EXPECT_EQ(describe(one.take(rig.root).get()), wantTwo);
}

// What a frozen copy inside `root` shows as contents, as `root` resolves it.
const Layer* shownIn(const LayerPtr& root, const Layer* l) { return root->resolveShown(l->contents().layer).get(); }

// A warp mesh: many pieces, each showing the one canvas. Nothing changed: no
// layer is copied; the canvas's picture changed: every piece shows the new one,
// and the pieces' copies are the last frame's.
TEST(LayerSnapshot, ManyPiecesShowingOneCanvasShowItsNewContents) {
    auto root = layer("root", QRectF(0, 0, 1920, 1080));
    auto canvas = layer("canvas", QRectF(0, 0, 1920, 1080));
    auto clip = layer("clip", QRectF(0, 0, 1920, 1080));
    canvas->addSublayer(clip);
    std::vector<LayerPtr> views;
    for (int i = 0; i < 1024; ++i) {
        auto piece = layer(QStringLiteral("piece"), QRectF(i % 32 * 60, i / 32 * 33, 60, 33));
        piece->setMasksToBounds(true);
        auto view = layer(QStringLiteral("view"), QRectF(-(i % 32) * 60, -(i / 32) * 33, 1920, 1080));
        view->setContentsLayer(canvas);
        piece->addSublayer(view);
        root->addSublayer(piece);
        views.push_back(view);
    }
    LayerSnapshot s;
    s.take(root);
    const LayerPtr steady = s.take(root);
    EXPECT_EQ(s.lastCopied(), 0);

    clip->setOpacity(0.3);
    const LayerPtr after = s.take(root);
    EXPECT_EQ(s.lastCopied(), 3) << "the clip, the canvas and the root";
    ASSERT_EQ(after->sublayers().size(), 1024u);
    const Layer* shown = shownIn(after, after->sublayers()[0]->sublayers()[0].get());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->sublayers().at(0)->opacity(), 0.3);
    for (size_t i = 0; i < after->sublayers().size(); ++i) {
        const LayerPtr& piece = after->sublayers()[i];
        ASSERT_EQ(piece->sublayers().size(), 1u);
        EXPECT_EQ(shownIn(after, piece->sublayers()[0].get()), shown) << "one copy of the canvas for every piece";
        EXPECT_EQ(piece, steady->sublayers()[i]) << "piece " << i << " is the last frame's";
    }
    // The copy of the steady frame still shows the canvas as it was.
    EXPECT_EQ(shownIn(steady, steady->sublayers()[5]->sublayers()[0].get())->sublayers().at(0)->opacity(), 1.0);

    // A piece added beside the others (the rest taken over whole) shows the
    // same copy of the canvas, not one of its own.
    auto added = layer(QStringLiteral("piece"), QRectF(0, 0, 60, 33));
    auto addedView = layer(QStringLiteral("view"), QRectF(0, 0, 1920, 1080));
    addedView->setContentsLayer(canvas);
    added->addSublayer(addedView);
    root->addSublayer(added);
    const LayerPtr grown = s.take(root);
    ASSERT_EQ(grown->sublayers().size(), 1025u);
    EXPECT_EQ(shownIn(grown, grown->sublayers()[1024]->sublayers()[0].get()), shown);
    EXPECT_EQ(s.lastCopied(), 3) << "the new view, its piece and the root";
    added->removeFromSuperlayer();
    s.take(root);

    // One view stops showing it: only that piece differs.
    views[7]->clearContents();
    const LayerPtr cleared = s.take(root);
    EXPECT_FALSE(cleared->sublayers()[7]->sublayers()[0]->contents().layer);
    EXPECT_EQ(shownIn(cleared, cleared->sublayers()[8]->sublayers()[0].get()), shown);
    EXPECT_EQ(s.lastCopied(), 3) << "the view, its piece and the root";

    // One view shows another canvas: its piece follows that canvas, the
    // others still show the first, and a change in either is seen.
    auto other = layer("other", QRectF(0, 0, 1920, 1080));
    auto otherClip = layer("otherClip", QRectF(0, 0, 100, 100));
    other->addSublayer(otherClip);
    views[3]->setContentsLayer(other);
    const LayerPtr split = s.take(root);
    const Layer* shownOther = shownIn(split, split->sublayers()[3]->sublayers()[0].get());
    ASSERT_TRUE(shownOther);
    EXPECT_EQ(shownOther->name(), QStringLiteral("other"));
    EXPECT_EQ(shownIn(split, split->sublayers()[4]->sublayers()[0].get()), shown);
    otherClip->setOpacity(0.6);
    clip->setOpacity(0.7);
    const LayerPtr both = s.take(root);
    EXPECT_EQ(s.lastCopied(), 5) << "each clip, each canvas and the root";
    EXPECT_EQ(shownIn(both, both->sublayers()[3]->sublayers()[0].get())->sublayers().at(0)->opacity(), 0.6);
    EXPECT_EQ(shownIn(both, both->sublayers()[4]->sublayers()[0].get())->sublayers().at(0)->opacity(), 0.7);
    EXPECT_EQ(shownIn(split, split->sublayers()[3]->sublayers()[0].get()), shownOther) << "the last frame keeps its own";
    EXPECT_EQ(shownOther->sublayers().at(0)->opacity(), 1.0);

    // The canvas replaced by a new layer for every view at once.
    auto fresh = layer("fresh", QRectF(0, 0, 1920, 1080));
    for (const auto& v : views) v->setContentsLayer(fresh);
    const LayerPtr replaced = s.take(root);
    for (const auto& piece : replaced->sublayers()) {
        const Layer* now = shownIn(replaced, piece->sublayers()[0].get());
        ASSERT_TRUE(now);
        EXPECT_EQ(now->name(), QStringLiteral("fresh"));
    }
    EXPECT_EQ(shownIn(both, both->sublayers()[4]->sublayers()[0].get())->name(), QStringLiteral("canvas"));
}

// Two windows of one tree (an output and its thumbnail) each take their own
// copies: each sees the canvas as it is when it takes, whichever takes first,
// and a frame either handed out earlier keeps the canvas it was taken with.
TEST(LayerSnapshot, EachWindowAndEachFrameShowsTheCanvasAsItWasWhenTaken) {
    auto root = layer("root", QRectF(0, 0, 400, 300));
    auto canvas = layer("canvas", QRectF(0, 0, 400, 300));
    auto clip = layer("clip", QRectF(0, 0, 400, 300));
    canvas->addSublayer(clip);
    for (int i = 0; i < 4; ++i) {
        auto piece = layer("piece", QRectF(i * 100, 0, 100, 300));
        piece->setMasksToBounds(true);
        auto view = layer("view", QRectF(-i * 100, 0, 400, 300));
        view->setContentsLayer(canvas);
        piece->addSublayer(view);
        root->addSublayer(piece);
    }
    const auto opacityIn = [](const LayerPtr& frame, size_t piece) {
        return shownIn(frame, frame->sublayers().at(piece)->sublayers().at(0).get())->sublayers().at(0)->opacity();
    };
    LayerSnapshot output, thumbnail;
    std::vector<LayerPtr> outputFrames{output.take(root)};
    std::vector<LayerPtr> thumbnailFrames{thumbnail.take(root)};
    for (int frame = 1; frame <= 4; ++frame) {
        clip->setOpacity(frame / 10.0);
        // The two windows take in turns, the thumbnail now and then first.
        if (frame % 2) {
            outputFrames.push_back(output.take(root));
            thumbnailFrames.push_back(thumbnail.take(root));
        } else {
            thumbnailFrames.push_back(thumbnail.take(root));
            clip->setOpacity(frame / 10.0 + 0.05);
            outputFrames.push_back(output.take(root));
        }
    }
    for (int frame = 0; frame <= 4; ++frame) {
        const double was = frame == 0 ? 1.0 : frame / 10.0;
        const double outputWas = frame == 0 || frame % 2 ? was : was + 0.05;
        for (size_t piece = 0; piece < 4; ++piece) {
            EXPECT_DOUBLE_EQ(opacityIn(outputFrames[frame], piece), outputWas) << "output frame " << frame;
            EXPECT_DOUBLE_EQ(opacityIn(thumbnailFrames[frame], piece), was) << "thumbnail frame " << frame;
        }
        // The pieces are shared by every frame of a window, never between windows.
        EXPECT_EQ(outputFrames[frame]->sublayers()[2], outputFrames[0]->sublayers()[2]);
        EXPECT_NE(outputFrames[frame]->sublayers()[2], thumbnailFrames[frame]->sublayers()[2]);
    }
    // What a window's next frame draws is what a fresh copy draws.
    clip->setHidden(true);
    EXPECT_EQ(describe(output.take(root).get()), describe(LayerSnapshot().take(root).get()));
    EXPECT_EQ(describe(thumbnail.take(root).get()), describe(LayerSnapshot().take(root).get()));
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
    EXPECT_EQ(shownIn(frozen, child(frozen, 0)), nullptr);
    // One layer shown in two places is one copy.
    ASSERT_TRUE(shownIn(frozen, child(frozen, 1)));
    EXPECT_EQ(shownIn(frozen, child(frozen, 1)), shownIn(frozen, child(frozen, 2)));

    // A view inside a group showing that group, and one beside the group
    // showing it too; then a change inside the group, the views left as they
    // were: the one beside it shows the group as it is now.
    auto group = layer("group", QRectF(0, 0, 10, 10));
    auto groupChild = layer("groupChild", QRectF(0, 0, 5, 5));
    auto insideView = layer("insideView", QRectF(5, 5, 5, 5));
    insideView->setContentsLayer(group);
    group->addSublayer(insideView);
    group->addSublayer(groupChild);
    auto besideView = layer("besideView", QRectF(0, 0, 10, 10));
    besideView->setContentsLayer(group);
    root->addSublayer(group);
    root->addSublayer(besideView);
    snapshot.take(root);
    snapshot.take(root);
    groupChild->setOpacity(0.25);
    const LayerPtr after = snapshot.take(root);
    const Layer* beside = shownIn(after, after->sublayers().back().get());
    ASSERT_TRUE(beside);
    ASSERT_EQ(beside->sublayers().size(), 2u);
    EXPECT_EQ(beside->sublayers()[1]->opacity(), 0.25);
    EXPECT_EQ(describe(after.get()), describe(LayerSnapshot().take(root).get()));
    inner->clearContents();  // the original tree's own cycle
    insideView->clearContents();
}

}  // namespace
