// The stage view's tree without OpenGL: pieces, groups, slots, opacities,
// masks, mirroring and reuse.
#include "support/stage/StageRig.h"

#include "stage/elements/ElementNode.h"
#include "render/LayerSnapshot.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

using namespace zevor;
using namespace zevor::test;

namespace {

// Keys come out in the map's own iteration order, so a list to compare with must be in that order
// too. The surfaces test sorts its expected keys for this reason.
QStringList keys(const auto& map) {
    QStringList k;
    for (const auto& [key, v] : map) k << key;
    return k;
}

// The counts are points, not cells: with a smoothing of 1, a mesh gives (columns − 1) × (rows − 1)
// pieces, so 5 × 5 points make 4 × 4 = 16.
OutputConfig meshOutput(int columns, int rows) {
    OutputConfig o(QStringLiteral("Proiettore"));
    o.mapping.warp.kind = WarpKind::mesh;
    o.mapping.warp.mesh = WarpMesh(columns, rows, unitSquare(), 1);
    return o;
}

class StageViewTest : public ::testing::Test, public StageRig {};

// Where the centre of the picture lands in a corner pin: the crossing of the
// quadrilateral's diagonals.
QPointF diagonalsMeet(const std::vector<NormPoint>& q) {
    // The corners must go round the quadrilateral, so that 0–2 and 1–3 are its diagonals. A
    // projective warp keeps straight lines straight, so the crossing of the picture's diagonals,
    // its centre, lands on the crossing of these two. The mean of the corners would be a different
    // point under a keystone.
    const QPointF a(q[0].x, q[0].y), b(q[2].x, q[2].y), c(q[1].x, q[1].y), d(q[3].x, q[3].y);
    const QPointF r = b - a, s = d - c;
    // Solves a + r·t = c + s·u for t with cross products, which drops u. The diagonals must not be
    // parallel, or the divisor is zero. For the corners (0.5, 0.5), (0.75, 0.5), (0.75, 0.75),
    // (0.5, 0.75): t = 0.0625 / 0.125 = 0.5, and the result is (0.625, 0.625).
    const double t = ((c.x() - a.x()) * s.y() - (c.y() - a.y()) * s.x()) / (r.x() * s.y() - r.y() * s.x());
    return a + r * t;
}

// Layers are counted as they are created, so a render that threw a layer away and built an equal
// one would fail here even though the picture is the same.
TEST_F(StageViewTest, SteadyRendersCreateNoLayers) {
    screens(3);
    OutputConfig out = meshOutput(5, 5);  // 16 pieces
    engine->setOutputs({out});
    for (int i = 0; i < 3; ++i) {
        Cue c = colour("#FF0000", {screenIDs[i]});
        c.layerOnTop = true;  // replaces nothing
        engine->go(c);
    }
    ASSERT_EQ(engine->clips().size(), 3u);
    StageView view(*engine, StageSource::program(), services());
    view.setViewSize({1920, 1080});
    view.setOutputID(out.id);
    EXPECT_EQ(view.pieces().size(), 16u);
    // Read once the view has its size and output, so the layers of the first build are not
    // counted. Nothing else may create a layer before the comparison below, as the counter is not
    // tied to one view.
    const uint64_t created = render::Layer::createdCount();
    view.render();
    engine->setMasterVideo(0.5);  // re-renders every view
    view.render();
    EXPECT_EQ(render::Layer::createdCount(), created);
    // The master level is put on the layers of the pieces, not on the clips' slots.
    EXPECT_EQ(view.pieces().begin()->second->layer->opacity(), 0.5);
    // One canvas for every main piece, holding one slot per clip and screen.
    ASSERT_EQ(view.canvases().size(), 1u);
    EXPECT_EQ(view.canvases().begin()->second->clipLayers.size(), 3u);
    EXPECT_EQ(view.canvases().begin()->second->nodes.size(), 3u);
}

// One cue is aimed at the second surface. While the mapping is on it belongs to that surface's
// canvas alone; once the mapping is off, the same running clip has to move to the main canvas.
TEST_F(StageViewTest, SurfacesGetTheirOwnPiecesAndFallBackWhenTheMappingIsOff) {
    screens(1);
    OutputConfig out(QStringLiteral("Uscita 1"));
    MappingSurface s1, s2;
    s1.warp.kind = WarpKind::mesh;
    // One column of cells and three rows of them: (2 − 1) × (4 − 1) = 3 pieces.
    s1.warp.mesh = WarpMesh(2, 4, unitSquare(), 1);  // three pieces
    s2.warp = s1.warp;
    out.mapping.surfaces = {s1, s2};
    engine->setOutputs({out});
    Cue onSurface = colour("#00FF00");
    onSurface.surfaceID = s2.id;
    engine->go(onSurface);

    StageView view(*engine, StageSource::program(), services());
    view.setViewSize({800, 600});
    view.setOutputID(out.id);
    const QString k2 = s2.id.toString(QUuid::WithoutBraces);
    QStringList want = {"main/0"};
    for (const auto& s : {s1, s2})
        for (int j = 0; j < 3; ++j) want << s.id.toString(QUuid::WithoutBraces) + "/" + QString::number(j);
    // The surface ids are random, so the order of their keys changes from run to run. Sorting
    // gives the order in which the map yields them.
    want.sort();
    EXPECT_EQ(keys(view.pieces()), want);
    // This is the first piece of the second surface in the list. Its exact z is checked, so a
    // change to the way the pieces are stacked shows up here.
    EXPECT_EQ(view.pieces().at(k2 + "/0")->layer->zPosition(), 1001);
    EXPECT_EQ(view.canvases().at(k2)->clipLayers.size(), 1u);
    EXPECT_TRUE(view.canvases().at("main")->clipLayers.empty());

    out.mapping.enabled = false;
    // No render() or flush() follows: handing the outputs to the engine must by itself bring an
    // existing view up to date.
    engine->setOutputs({out});
    EXPECT_EQ(keys(view.pieces()), QStringList({"main/0"}));
    EXPECT_EQ(view.canvases().at("main")->clipLayers.size(), 1u);  // the surface cue falls back
}

// The cue's surface exists, but on output B. The view of A must leave it out rather than fall back
// to the main canvas, as it does for a surface of its own whose mapping is off.
TEST_F(StageViewTest, ASurfaceOfAnotherOutputIsNotDrawnHere) {
    screens(1);
    OutputConfig mine(QStringLiteral("A")), theirs(QStringLiteral("B"));
    MappingSurface s;
    theirs.mapping.surfaces = {s};
    engine->setOutputs({mine, theirs});
    Cue c = colour("#0000FF");
    c.surfaceID = s.id;
    engine->go(c);
    StageView view(*engine, StageSource::program(), services());
    view.setViewSize({400, 300});
    view.setOutputID(mine.id);
    EXPECT_TRUE(view.canvases().at("main")->clipLayers.empty());
    StageView monitor(*engine, StageSource::program(), services());  // no output: the plain canvas
    monitor.setViewSize({400, 300});
    // Without an output there are no surfaces to match against, so the same cue is drawn on the
    // main canvas.
    EXPECT_EQ(monitor.canvases().at("main")->clipLayers.size(), 1u);
}

TEST_F(StageViewTest, PixelMapSlicesBecomeExactMainPieces) {
    screens(1);
    OutputConfig out(QStringLiteral("LED"));
    out.pixelMap.enabled = true;
    out.pixelMap.outputWidth = 1920;
    out.pixelMap.outputHeight = 1080;
    for (int i = 0; i < 2; ++i) {
        PixelSlice slice;
        // The source is measured from the top, while layer bounds count from the bottom. The
        // second slice starts at x = 960 and y = 0 and is 540 high, so its bounds start at 1080 −
        // 0 − 540 = 540.
        slice.source = PixelRect{double(i) * 960, 0, 960, 540};
        slice.x = 0;
        slice.y = double(i) * 540;
        out.pixelMap.slices.push_back(slice);
    }
    out.region = NormRect{0.5, 0.5, 0.5, 0.5};  // ignored under the pixel map
    // A valid, enabled triangle, which would give the mask layer a path on a mapped output. It is
    // here to show that the pixel map leaves masks out.
    MappingMask mask;
    mask.points = {{0, 0}, {1, 0}, {0, 1}};
    out.mapping.masks = {mask};
    engine->setOutputs({out});
    StageView view(*engine, StageSource::program(), services());
    view.setViewSize({1920, 1080});
    view.setOutputID(out.id);
    EXPECT_EQ(keys(view.pieces()), QStringList({"main/0", "main/1"}));
    // Exact: the slice's bounds are not grown.
    EXPECT_EQ(view.pieces().at("main/1")->layer->bounds(), QRectF(960, 540, 960, 540));
    // An unset path is expected, not an empty one.
    EXPECT_FALSE(view.maskLayer()->path().has_value());
}

// A corner pin, a keystone and an LED wall of two 3840 × 1080 strips folded
// onto one 4K signal, at output sizes up to 16K: every piece keeps its warp
// (its centre lands where its target quadrilateral is), none is hidden.
TEST_F(StageViewTest, PiecesKeepTheirWarpAtEveryOutputSize) {
    screens(1);
    OutputConfig quarter(QStringLiteral("Quarto"));
    quarter.mapping.corners = {{0.5, 0.5}, {0.75, 0.5}, {0.75, 0.75}, {0.5, 0.75}};
    OutputConfig keystone(QStringLiteral("Trapezio"));
    keystone.mapping.corners = {{0.05, 0}, {0.95, 0.03}, {1, 1}, {0, 0.96}};
    OutputConfig led(QStringLiteral("LED"));
    led.pixelMap.enabled = true;
    led.pixelMap.outputWidth = 3840;
    led.pixelMap.outputHeight = 2160;
    // The strips lie side by side on the canvas, at x = 0 and 3840, and one above the other in the
    // signal, at y = 0 and 1080.
    for (int i = 0; i < 2; ++i) {
        PixelSlice slice;
        slice.source = PixelRect{double(i) * 3840, 0, 3840, 1080};
        slice.y = double(i) * 1080;
        led.pixelMap.slices.push_back(slice);
    }
    // The canvas has to be 7680 × 1080 for both strips to lie inside it. The rest of the layout,
    // with its screen, is kept by changing a copy.
    ScreenLayout layout = engine->layout();
    layout.canvasWidth = 7680;
    layout.canvasHeight = 1080;
    engine->setLayout(layout);
    engine->setOutputs({quarter, keystone, led});

    // Where each piece's centre must land, in fractions of the view (y down).
    const struct {
        const OutputConfig* output;
        // One centre for each piece, in the order of the piece keys: main/0 first, then main/1.
        std::vector<QPointF> centres;
    } cases[] = {
        {&quarter, {diagonalsMeet(quarter.mapping.corners)}},
        {&keystone, {diagonalsMeet(keystone.mapping.corners)}},
        {&led, {{0.5, 0.25}, {0.5, 0.75}}},
    };
    for (QSizeF size : {QSizeF(1920, 1080), QSizeF(3840, 2160), QSizeF(7680, 4320), QSizeF(16384, 9216)}) {
        for (const auto& c : cases) {
            // A new view for each size and output, so no layer or transform is carried over from
            // the case before.
            StageView view(*engine, StageSource::program(), services());
            view.setViewSize(size);
            view.setOutputID(c.output->id);
            const std::string what = c.output->name.toStdString() + " at " + std::to_string(int(size.width()));
            // Must stop the test when it fails, because the loop below uses the position of each
            // piece as an index into the centres.
            ASSERT_EQ(view.pieces().size(), c.centres.size()) << what;
            size_t i = 0;
            for (const auto& [key, piece] : view.pieces()) {
                const QRectF b = piece->layer->bounds();
                // The mapping can fail under a perspective transform, so the result is optional
                // and is checked before it is used.
                auto p = piece->layer->toSuperlayer(0).map(b.center());
                ASSERT_TRUE(p) << what << " " << key.toStdString();
                // The wanted centres count y downwards and the layers upwards. The first LED
                // strip, at (0.5, 0.25) in a 1920 × 1080 view, is expected at (960, 0.75 × 1080 =
                // 810).
                const QPointF want(c.centres[i].x() * size.width(), (1 - c.centres[i].y()) * size.height());
                // The tolerance grows with the view: 2% is 38.4 at a width of 1920 and about 328
                // at 16384, so each size is held to the same relative precision.
                EXPECT_NEAR(p->x(), want.x(), 0.02 * size.width()) << what << " " << key.toStdString();
                EXPECT_NEAR(p->y(), want.y(), 0.02 * size.height()) << what << " " << key.toStdString();
                ++i;
            }
        }
    }
}

// Each cue has its own layer and goes on top, so the three clips stay up together. They cover the
// three cases: some screens, a screen the layout doesn't have, and an empty list, which stands for
// the whole stage.
TEST_F(StageViewTest, SlotsFollowTheScreensOfEachClip) {
    screens(3);
    const QUuid gone = QUuid::createUuid();
    Cue onOneAndThree = colour("#FF0000", {screenIDs[0], screenIDs[2]});
    onOneAndThree.layer = CueLayer::background;
    onOneAndThree.layerOnTop = true;
    Cue ghost = colour("#00FF00", {gone});
    ghost.layer = CueLayer::main;
    ghost.layerOnTop = true;
    Cue everywhere = colour("#0000FF");
    everywhere.layer = CueLayer::overlay;
    everywhere.layerOnTop = true;
    engine->go(onOneAndThree);
    engine->go(ghost);
    engine->go(everywhere);
    ASSERT_EQ(engine->clips().size(), 3u);
    // The screens are written straight onto the running clips, so the test fixes what the view
    // reads whatever the engine gave them. It has to be done before the view is built, since
    // writing a field tells nobody.
    for (const auto& clip : engine->clips()) {
        if (clip->cue.id == onOneAndThree.id) clip->screens = {screenIDs[0], screenIDs[2]};
        if (clip->cue.id == ghost.id) clip->screens = {gone};
        if (clip->cue.id == everywhere.id) clip->screens = {};
    }
    StageView view(*engine, StageSource::program(), services());
    view.setViewSize({1920, 1080});
    const auto& layers = view.canvases().at("main")->clipLayers;
    // Keyed by z to walk the slots from the bottom up. Each slot needs a z of its own, because a
    // second one with the same z would replace the first in this map.
    std::map<double, QRectF> byZ;
    for (const auto& [k, l] : layers) byZ[l->zPosition()] = l->frame();
    // One slot for the clip without screens and two for the clip on screens 1 and 3. A slot for
    // the ghost would make it four.
    ASSERT_EQ(layers.size(), 3u) << keys(layers).join(' ').toStdString();  // the ghost draws nowhere
    // Bottom up: the clip of every screen (order 0) fills the stage, then
    // screens 1 and 3 (orders 1 and 3).
    const QRectF full(0, 0, 1920, 1080);
    // The slot that fills the stage comes from the overlay cue, yet it is expected below the
    // background cue's slots: between these clips the screen order counts before the cue's layer.
    // Three screens share 1920, so each is 640 wide and the third starts at 1280.
    auto it = byZ.begin();
    EXPECT_EQ(it->second, full);
    EXPECT_EQ((++it)->second, QRectF(0, 0, 640, 1080));
    EXPECT_EQ((++it)->second, QRectF(1280, 0, 640, 1080));
}

// From the 9th and the 12th screen on, slots used to reach the z of the
// blackout and of the edge blend.
TEST_F(StageViewTest, OverlaysStayAboveEveryClipWhateverTheNumberOfScreens) {
    for (int n : {8, 9, 12, 13, 40, 200}) {
        screens(n);
        OutputConfig out(QStringLiteral("Uscita"));
        out.blend.enabled = true;
        out.blend.right = 0.2;
        engine->setOutputs({out});
        // Ends the clip of the round before, whose screens belonged to another layout, so that
        // exactly one clip is up below.
        engine->stopAll();
        // One cue that names every screen, unlike a cue with an empty list, which would get a
        // single slot over the whole stage. It gives n slots.
        Cue everywhere = colour("#FFFFFF", screenIDs);
        engine->go(everywhere);
        ASSERT_EQ(engine->clips().size(), 1u);
        StageView view(*engine, StageSource::program(), services());
        view.setViewSize({1920, 1080});
        view.setOutputID(out.id);
        // The canvas belongs to the view, so this reference holds only while the view lives and
        // keeps that canvas.
        const StageCanvas& canvas = *view.canvases().at("main");
        ASSERT_EQ(canvas.clipLayers.size(), size_t(n)) << n;

        // The canvas draws its clips, then the blackout, pattern and blend.
        std::vector<const render::Layer*> order;
        for (const render::Layer* l : canvas.layer->sublayersInDrawingOrder()) order.push_back(l);
        const std::vector<const render::Layer*> want = {canvas.clips.get(), canvas.blackout.get(), canvas.pattern.get(),
                                                        canvas.blend.get()};
        EXPECT_EQ(order, want) << n << " screens";
        // Every slot is in the clips' container, and slots stack by screen:
        // screen 1, 2, … n, left to right.
        std::vector<std::pair<double, double>> zAndX;
        for (const auto& [key, slot] : canvas.clipLayers) {
            // With the slots inside the clips' container, their z is compared only with that of
            // their siblings. However high it gets with 200 screens, it cannot reach the blackout
            // or the blend, which are siblings of the container.
            EXPECT_EQ(slot->superlayer(), canvas.clips.get()) << n;
            zAndX.emplace_back(slot->zPosition(), slot->frame().x());
        }
        // Pairs sort by their first member, so this puts the slots in stacking order and leaves x
        // to be checked against it.
        std::sort(zAndX.begin(), zAndX.end());
        for (size_t i = 1; i < zAndX.size(); ++i) EXPECT_LT(zAndX[i - 1].second, zAndX[i].second) << n << " at " << i;
    }
}

TEST_F(StageViewTest, ClipOpacityShowsOnTheProgramOnly) {
    screens(1);
    Cue c = colour("#FFFFFF", {screenIDs[0]});
    engine->go(c);
    // Set directly on the clip before any view exists, so each view reads it in its first build.
    engine->clips().front()->opacity = 0.4;
    engine->setLayerOpacity({{c.layer, 0.5}});
    StageView program(*engine, StageSource::program(), services());
    program.setViewSize({100, 100});
    StageView cueView(*engine, StageSource::cue(c.id), services());
    cueView.setViewSize({100, 100});
    // A source for a cue that is not running: the view still has to build its main piece and its
    // canvas, only without slots.
    StageView other(*engine, StageSource::cue(QUuid::createUuid()), services());
    other.setViewSize({100, 100});
    // Clip and layer opacity multiply: 0.4 × 0.5 = 0.2. The view of the single cue ignores both
    // and shows it at full opacity.
    EXPECT_DOUBLE_EQ(program.canvases().at("main")->clipLayers.begin()->second->opacity(), 0.2);
    EXPECT_DOUBLE_EQ(cueView.canvases().at("main")->clipLayers.begin()->second->opacity(), 1.0);
    EXPECT_TRUE(other.canvases().at("main")->clipLayers.empty());
    EXPECT_EQ(other.pieces().size(), 1u);  // its piece and blackout are still there

    // A master level out of range is limited to 0…1 by the time it reaches the pieces: 1.5 gives 1
    // and −0.2 gives 0. The cue's own view stays at 1 even when the programme is faded out.
    for (auto [master, want] : {std::pair{1.5, 1.0}, {-0.2, 0.0}}) {
        engine->setMasterVideo(master);
        EXPECT_EQ(program.pieces().at("main/0")->layer->opacity(), want);
        EXPECT_EQ(cueView.pieces().at("main/0")->layer->opacity(), 1.0);
    }
}

TEST_F(StageViewTest, MasksMirroringAndSameOutputRendersOnce) {
    screens(1);
    OutputConfig out(QStringLiteral("Uscita"));
    MappingMask two, off, tri;
    // Two points enclose no area, and the second mask is switched off though its shape is valid.
    // Only the third may add to the path.
    two.points = {{0, 0}, {1, 1}};
    off.points = {{0, 0}, {1, 0}, {1, 1}};
    off.enabled = false;
    tri.points = {{0, 0}, {0.5, 0}, {0, 0.5}};
    out.mapping.masks = {two, off, tri};
    out.flipH = true;
    out.flipV = true;
    engine->setOutputs({out});
    StageView view(*engine, StageSource::program(), services());
    view.setViewSize({200, 100});
    view.setOutputID(out.id);
    ASSERT_TRUE(view.maskLayer()->path());
    // The triangle covers the left half and the top half of the output. In a 200 × 100 layer with
    // y upwards that is x 0–100 and y 50–100. The path itself is not mirrored, though both flips
    // are on.
    EXPECT_EQ(view.maskLayer()->path()->boundingRect(), QRectF(0, 50, 100, 50));  // the triangle alone
    // Mirroring sits in the root's sublayer transform, so it turns the whole stage at once: x
    // becomes 200 − 10 = 190 and y becomes 100 − 20 = 80.
    auto m = view.rootLayer()->sublayerTransform().map({10, 20});
    EXPECT_EQ(*m, QPointF(190, 80));

    // Choosing the output the view already has must not draw again, so the count has to stay
    // exactly the same.
    const uint64_t renders = view.renderCount();
    view.setOutputID(out.id);
    EXPECT_EQ(view.renderCount(), renders);
}

TEST_F(StageViewTest, FocusScreenZoomsTheCanvasWithoutAnOutput) {
    screens(2);
    StageView view(*engine, StageSource::program(), services());
    view.setViewSize({960, 1080});
    view.setFocusScreenID(screenIDs[1]);
    const auto& piece = *view.pieces().at("main/0");
    // The second half of a 1920-point canvas fills the view.
    EXPECT_EQ(view.canvases().at("main")->layer->bounds(), QRectF(960, 0, 960, 1080));
    // The focused screen starts at canvas x = 960 and is as wide as the view, so the scale is 1:
    // its middle, 1440, lands at 1440 − 960 = 480, the middle of the view.
    auto p = piece.layer->toSuperlayer(0).map({1440, 540});
    EXPECT_NEAR(p->x(), 480, 1e-9);
}

}  // namespace

namespace {

// Keeps the work it is given until told to run it.
struct HeldRunner final : WorkRunner {
    // Returns without running anything, so the test can look at the view while a job is still
    // pending.
    void run(std::function<void()> work, std::function<void()> done) override {
        held.push_back({std::move(work), std::move(done)});
    }
    void runAll() {
        // The list is taken out before the jobs run, because a job may call run() again. The new
        // one then lands in the fresh list and waits for the next runAll(), instead of growing the
        // list being walked.
        auto jobs = std::move(held);
        // A moved-from vector is valid but its content is not specified, so it is emptied
        // explicitly.
        held.clear();
        for (auto& [work, done] : jobs) {
            // Calling an empty std::function throws, and either of the two may have been left out.
            // The work comes before its completion, both on the calling thread.
            if (work) work();
            if (done) done();
        }
    }
    std::vector<std::pair<std::function<void()>, std::function<void()>>> held;
};

}  // namespace

// The reference photo is decoded on a worker, never while the view draws:
// the view shows it once it is decoded, and draws again by itself then.
TEST_F(StageViewTest, ReferencePhotoIsDecodedOffTheDrawing) {
    // The held runner stands in for the worker, which splits the wait into steps: asked for, still
    // pending, decoded.
    screens(1);
    // The random part gives each run a path of its own, so no picture already known under the same
    // path can answer the request.
    const QString photo = dir.filePath(QStringLiteral("riferimento-%1.png").arg(QUuid::createUuid().toString(QUuid::Id128)));
    QImage img(64, 32, QImage::Format_RGB32);
    img.fill(Qt::green);
    ASSERT_TRUE(img.save(photo));
    OutputConfig out(QStringLiteral("Proiettore"));
    out.reference = ReferencePhoto{photo};
    engine->setOutputs({out});
    // Giving the output a photo is not enough: showing the reference is switched on separately,
    // for each output id.
    engine->setReferenceOnOutputs({out.id});
    HeldRunner photos;
    // Only the runner for photos is replaced. It is declared before the view, so it is destroyed
    // after it and the pointer stays valid for the view's whole life.
    auto s = services();
    s.photos = &photos;
    StageView view(*engine, StageSource::program(), s);
    view.setViewSize({1920, 1080});
    view.setOutputID(out.id);
    // Set on a view that already has its output, so render() is called to draw with the new value.
    view.isProjector = true;
    view.render();
    EXPECT_TRUE(view.referenceLayer()->isHidden());
    ASSERT_EQ(photos.held.size(), 1u);
    view.render();  // still being decoded: asked once
    EXPECT_EQ(photos.held.size(), 1u);
    // Nothing calls render() between this count and the next check, so a higher number proves that
    // the completion callback made the view draw again.
    const uint64_t renders = view.renderCount();
    photos.runAll();
    EXPECT_GT(view.renderCount(), renders);
    EXPECT_FALSE(view.referenceLayer()->isHidden());
}

namespace {

// The first difference between two trees (empty when they match), looking
// into contents layers and masks, sublayers in drawing order.
std::string treeDifference(const render::Layer& a, const render::Layer& b, const std::string& at, int depth = 0) {
    // Puts the path of the layer in front of its name and the property, as in "stage/3/0 (name):
    // opacity", so a failure among a thousand pieces points to one layer.
    const auto differs = [&](const char* what) { return at + " (" + a.name().toStdString() + "): " + what; };
    if (a.name() != b.name()) return differs("name");
    if (a.bounds() != b.bounds()) return differs("bounds");
    if (a.position() != b.position()) return differs("position");
    if (a.anchorPoint() != b.anchorPoint()) return differs("anchor point");
    if (!(a.transform() == b.transform())) return differs("transform");
    if (!(a.sublayerTransform() == b.sublayerTransform())) return differs("sublayer transform");
    if (a.zPosition() != b.zPosition()) return differs("z");
    if (a.opacity() != b.opacity()) return differs("opacity");
    if (a.isHidden() != b.isHidden()) return differs("hidden");
    if (a.masksToBounds() != b.masksToBounds()) return differs("masks to bounds");
    if (a.backgroundColor() != b.backgroundColor()) return differs("background");
    if (a.fillColor() != b.fillColor()) return differs("fill");
    if (a.path() != b.path()) return differs("path");
    if (a.contentsGravity() != b.contentsGravity() || a.contentsRect() != b.contentsRect() ||
        a.contentsScale() != b.contentsScale())
        return differs("contents placement");
    // Images are compared themselves, but for a source only whether there is one: two views may
    // each hold their own source object and still show the same.
    if (a.contents().image != b.contents().image || bool(a.contents().source) != bool(b.contents().source))
        return differs("contents");
    // Stops the descent: below this depth the layers' own properties have still been compared, but
    // masks, contents layers and sublayers count as equal.
    if (depth > 32) return {};
    // Two null layers match, and a null against a real one is reported under the name of the
    // place. Only a pair of real layers is compared further.
    const auto both = [&](const render::LayerPtr& x, const render::LayerPtr& y, const std::string& where) -> std::string {
        if (bool(x) != bool(y)) return differs(where.c_str());
        return x ? treeDifference(*x, *y, at + "/" + where, depth + 1) : std::string();
    };
    if (auto d = both(a.mask(), b.mask(), "mask"); !d.empty()) return d;
    if (auto d = both(a.contents().layer, b.contents().layer, "contents layer"); !d.empty()) return d;
    const auto sa = a.sublayersInDrawingOrder(), sb = b.sublayersInDrawingOrder();
    // Checked before the loop, which uses one index for both lists.
    if (sa.size() != sb.size()) return differs("sublayer count");
    for (size_t i = 0; i < sa.size(); ++i)
        if (auto d = treeDifference(*sa[i], *sb[i], at + "/" + std::to_string(i), depth + 1); !d.empty()) return d;
    return {};
}

// Plain pointers, kept to compare identity: two equal maps mean the same keys on the very same
// layer objects. Use it together with the creation count, because a new layer could reuse the
// address of a freed one.
std::map<QString, const render::Layer*> pieceLayers(const StageView& view) {
    std::map<QString, const render::Layer*> out;
    for (const auto& [key, piece] : view.pieces()) out[key] = piece->layer.get();
    return out;
}

// A warped output of 1,024 mesh pieces and two surfaces (a smoothed mesh and
// a corner pin), with a checker on the main canvas and a colour on a surface.
struct DraggedMesh {
    OutputConfig out{QStringLiteral("Proiettore")};
    DraggedMesh() {
        const std::vector<NormPoint> corners = {{0.05, 0.02}, {0.97, 0.06}, {0.93, 0.95}, {0.02, 0.9}};
        out.mapping.corners = corners;
        out.mapping.warp.kind = WarpKind::mesh;
        // Smoothing cuts every cell into 4 × 4: 8 × 8 cells × 16 = 1,024 pieces. The surface mesh
        // below gives 2 × 2 cells × 4 = 16 and the corner pin 1, so the whole output has 1,041.
        out.mapping.warp.mesh = WarpMesh(9, 9, corners, 4);
        MappingSurface mesh, pin;
        mesh.corners = {{0.1, 0.1}, {0.4, 0.12}, {0.38, 0.4}, {0.12, 0.42}};
        mesh.warp.kind = WarpKind::mesh;
        mesh.warp.mesh = WarpMesh(3, 3, mesh.corners, 2);
        pin.corners = {{0.6, 0.6}, {0.9, 0.6}, {0.9, 0.9}, {0.6, 0.9}};
        out.mapping.surfaces = {mesh, pin};
        MappingMask mask;
        mask.points = {{0, 0}, {0.2, 0}, {0, 0.2}};
        out.mapping.masks = {mask};
    }
    // Changes only this copy of the output: nothing moves on the stage until it is handed to
    // setOutputs(). The index must be below 81, and 40 is the centre, the fifth point of the fifth
    // row.
    NormPoint& point(int i) { return out.mapping.warp.mesh->points[size_t(i)]; }
};

}  // namespace

// Dragging points of the warp (mesh points, a surface's mesh point, a
// surface's corner) keeps every layer and moves only the pieces whose warp
// piece moved; after each step the tree is the one a view built afresh has.
// A frozen copy shares every piece that stayed and copies the moved ones.
TEST_F(StageViewTest, DraggedWarpPointsMoveThePiecesInPlaceAsABuildAfreshWould) {
    screens(1);
    DraggedMesh m;
    engine->setOutputs({m.out});
    Cue checker = colour("#FFFFFF");
    checker.generator->style = GeneratorStyle::checker;
    checker.generator->divisions = 12;
    engine->go(checker);
    Cue onSurface = colour("#00FF00");
    onSurface.surfaceID = m.out.mapping.surfaces[0].id;
    // Keeps the checker running beside this cue; the main canvas and the surface both need
    // something to draw.
    onSurface.layerOnTop = true;
    engine->go(onSurface);

    StageView view(*engine, StageSource::program(), services());
    view.setViewSize({640, 360});
    view.setOutputID(m.out.id);
    ASSERT_EQ(view.pieces().size(), 1024u + 16u + 1u);
    const auto layers = pieceLayers(view);
    render::LayerSnapshot snapshot;
    // The first take has nothing to share with, so it is the base that the first step is compared
    // to. The same snapshot object has to be kept, as it knows the earlier copies.
    render::LayerPtr frozen = snapshot.take(view.rootLayer());

    // The steps add up: each one starts from the warp left by the one before, so the second moves
    // the centre point from (0.55, 0.52) to (0.6, 0.45).
    const struct {
        const char* what;
        std::function<void(OutputConfig&)> drag;
    } steps[] = {
        {"centre point", [&](OutputConfig&) { m.point(40) = {0.55, 0.52}; }},
        {"centre point again", [&](OutputConfig&) { m.point(40) = {0.6, 0.45}; }},
        {"top-left point", [&](OutputConfig&) { m.point(0) = {0.08, 0.05}; }},
        {"a neighbour", [&](OutputConfig&) { m.point(41) = {0.66, 0.5}; }},
        {"surface mesh point", [&](OutputConfig& o) { o.mapping.surfaces[0].warp.mesh->points[4] = {0.3, 0.3}; }},
        {"surface corner", [&](OutputConfig& o) { o.mapping.surfaces[1].corners[2] = {0.95, 0.97}; }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // The transforms are stored before the drag because the layers are changed in place;
        // afterwards the old values could not be read any more.
        std::map<QString, render::Transform3D> before;
        for (const auto& [key, piece] : view.pieces()) before[key] = piece->layer->transform();
        const uint64_t created = render::Layer::createdCount();
        step.drag(m.out);
        engine->setOutputs({m.out});
        // Called before the tree is read, so that no update the view may have put off is missing
        // from it.
        view.flush();
        EXPECT_EQ(render::Layer::createdCount(), created);
        EXPECT_EQ(pieceLayers(view), layers);

        size_t moved = 0, shared = 0;
        const render::LayerPtr next = snapshot.take(view.rootLayer());
        std::map<const render::Layer*, render::LayerPtr> frozenBefore, frozenNext;
        // A frozen root lists its sublayers in the order of the live root, so the index pairs each
        // live layer with its copy. The live order must not have changed since the earlier copy
        // was taken.
        for (size_t i = 0; i < frozen->sublayers().size(); ++i) frozenBefore[view.rootLayer()->sublayers()[i].get()] = frozen->sublayers()[i];
        for (size_t i = 0; i < next->sublayers().size(); ++i) frozenNext[view.rootLayer()->sublayers()[i].get()] = next->sublayers()[i];
        for (const auto& [key, piece] : view.pieces()) {
            const bool didMove = !(before[key] == piece->layer->transform());
            moved += didMove;
            // A shared piece is the same frozen object in both copies, so comparing the pointers
            // is enough.
            const bool copied = frozenNext[piece->layer.get()] != frozenBefore[piece->layer.get()];
            EXPECT_EQ(copied, didMove) << key.toStdString();
            shared += !copied;
        }
        EXPECT_GT(moved, 0u);
        // At most 540 of the 1,041 pieces may be copied, even when the dragged point belongs to
        // the smoothed main mesh.
        EXPECT_GT(shared, 500u);
        // The root is copied whenever one of its sublayers is, because the old frozen root must go
        // on pointing to the old pieces.
        EXPECT_EQ(snapshot.lastCopied(), int(moved) + 1);  // the moved pieces and the root
        // The next step has to be compared with the state after this one; against the first copy,
        // pieces moved earlier would count as copied again.
        frozen = next;

        // Built from the same engine state, so a transform or path left over from an earlier step
        // in the long-lived view shows up as a difference.
        StageView fresh(*engine, StageSource::program(), services());
        fresh.setViewSize({640, 360});
        fresh.setOutputID(m.out.id);
        EXPECT_EQ(treeDifference(*view.rootLayer(), *fresh.rootLayer(), "stage"), "");
    }

    // A mask moved: the pieces stay as they are, only the masks and the root are copied again.
    m.out.mapping.masks[0].points[1] = {0.3, 0.05};
    engine->setOutputs({m.out});
    snapshot.take(view.rootLayer());
    EXPECT_EQ(snapshot.lastCopied(), 2);
}

// A change of kind, mesh size or smoothing, of the surfaces or of the mapping
// itself builds the pieces again: the tree is the one a fresh view has.
TEST_F(StageViewTest, AChangeOfTheWarpsShapeBuildsThePiecesAgain) {
    screens(1);
    DraggedMesh m;
    engine->setOutputs({m.out});
    engine->go(colour("#FF0000"));
    StageView view(*engine, StageSource::program(), services());
    view.setViewSize({640, 360});
    view.setOutputID(m.out.id);
    ASSERT_EQ(view.pieces().size(), 1041u);

    const struct {
        const char* what;
        std::function<void(OutputConfig&)> change;
        // Main mesh pieces are (columns − 1) × (rows − 1) × smoothing², so 5 × 5 at 4 gives 16 ×
        // 16 = 256 and at 2 gives 64. The surfaces add 16 + 1 = 17, or 16 once the corner pin is
        // gone. With the mapping off one main piece is left.
        size_t pieces;
    } changes[] = {
        {"smaller mesh", [](OutputConfig& o) { o.mapping.warp.mesh = o.mapping.warp.mesh->resized(5, 5); }, 256 + 17},
        {"less smoothing", [](OutputConfig& o) { o.mapping.warp.mesh->smoothing = 2; }, 64 + 17},
        {"back to 9 × 9", [](OutputConfig& o) { o.mapping.warp.mesh = WarpMesh(9, 9, o.mapping.corners, 4); }, 1041},
        {"a surface less", [](OutputConfig& o) { o.mapping.surfaces.pop_back(); }, 1040},
        {"corner pin", [](OutputConfig& o) { o.mapping.warp.kind = WarpKind::corners; }, 17},
        {"polygon", [](OutputConfig& o) {
             // The polygon starts from the four current corners and is drawn as two pieces, beside
             // the 16 of the remaining surface. Moving the target of a point later changes the
             // shape but not the count.
             o.mapping.warp.kind = WarpKind::polygon;
             o.mapping.warp.polygon = WarpPolygon::defaultFor(o.mapping.corners);
         }, 2 + 16},
        {"polygon point moved", [](OutputConfig& o) { o.mapping.warp.polygon->points[1].target = {0.9, 0.2}; }, 18},
        {"mesh again", [](OutputConfig& o) { o.mapping.warp.kind = WarpKind::mesh; }, 1040},
        {"mapping off", [](OutputConfig& o) { o.mapping.enabled = false; }, 1},
        {"mapping on", [](OutputConfig& o) { o.mapping.enabled = true; }, 1040},
    };
    // The changes add up and must run in this order. "Mesh again" only switches the kind back: the
    // 9 × 9 mesh stayed in the mapping while the corners and the polygon were in use, which is why
    // 1,040 pieces return.
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        c.change(m.out);
        engine->setOutputs({m.out});
        EXPECT_EQ(view.pieces().size(), c.pieces);
        StageView fresh(*engine, StageSource::program(), services());
        fresh.setViewSize({640, 360});
        fresh.setOutputID(m.out.id);
        EXPECT_EQ(treeDifference(*view.rootLayer(), *fresh.rootLayer(), "stage"), "");
    }
}
