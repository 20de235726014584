// Element nodes: layout of every content kind, pictures redrawn only on a key
// change, image identity, effects and modulations.
#include "stage/elements/BoardLayers.h"
#include "stage/elements/ElementNode.h"
#include "platform/FakeTime.h"

#include <gtest/gtest.h>

#include <map>
#include <numbers>

using namespace zevor;
using render::ContentsGravity;

namespace {

// Answers from the table by modulation id and ignores the time. An id missing from the table reads
// as 0, so a test must fill `values` before it calls `applyModulations`. Several modulations can
// share one source because each has its own id.
class FakeSource final : public ModulationSource {
public:
    std::map<QUuid, double> values;
    double value(const Modulation& m, double) const override {
        auto it = values.find(m.id);
        return it == values.end() ? 0 : it->second;
    }
};

// Logs each call as a sign and the source id, in call order, and ignores the layer. Comparing the
// whole log therefore catches a repeated or missing call as well as a wrong id.
class FakeHub final : public LiveLayerHub {
public:
    std::vector<QString> log;
    void attach(const render::LayerPtr&, const QString& id) override { log.push_back("+" + id); }
    void detach(const render::LayerPtr&, const QString& id) override { log.push_back("-" + id); }
};

// The frame is in fractions of the stage, measured from the top-left corner. Everything else in
// the cue keeps its default, so a cue for text or a generator carries no style of its own.
Cue cueOf(CueKind kind, NormRect frame = NormRect::full()) {
    Cue c;
    c.kind = kind;
    c.frame = frame;
    return c;
}

// Two calls give equal pixels but different cache keys, which is what `ImageIdentity` relies on.
QImage picture(int w, int h) {
    QImage img(w, h, QImage::Format_RGBA8888_Premultiplied);
    img.fill(Qt::red);
    return img;
}

// The clock is a fixture member, so it outlives the nodes, which are locals of the test bodies.
struct PicturesNode : ::testing::Test {
    VirtualTime time;
};

}  // namespace

TEST_F(PicturesNode, KindTags) {
    EXPECT_EQ(ElementContent::makeImage(std::nullopt).kindTag(), "i");
    // The tag of a live node includes the source id, so two cameras get different tags.
    EXPECT_EQ(ElementContent::makeLive("cam:1").kindTag(), "lcam:1");
    EXPECT_EQ(ElementContent::text().kindTag(), "t");
    EXPECT_EQ(ElementContent::generator().kindTag(), "g");
    EXPECT_EQ(ElementContent::board().kindTag(), "b");
    EXPECT_EQ(ElementContent::empty().kindTag(), "e");
    EXPECT_TRUE(ElementContent::makePlayer(nullptr).kindTag().startsWith("p"));
    // Both contents hold a null pointer here, so the difference must come from the kind itself.
    EXPECT_NE(ElementContent::makeSequence(nullptr).kindTag(), ElementContent::makePlayer(nullptr).kindTag());
}

TEST_F(PicturesNode, ContainerBoxHiddenAndImageCropAndFit) {
    ElementNode node(ElementContent::makeImage(picture(4, 4)), time);
    Cue cue = cueOf(CueKind::image, {0.5, 0, 0.5, 0.5});
    cue.crop = {0.25, 0.1, 0.5, 0.3};
    cue.fit = FitMode::fill;
    // The arguments after the cue are the stage size, the pixel scale and the hidden flag.
    node.update(cue, {1920, 1080}, 2, true);
    EXPECT_TRUE(node.container()->isHidden());
    EXPECT_TRUE(node.container()->masksToBounds());
    EXPECT_EQ(node.container()->bounds(), QRectF(0, 0, 960, 540));
    // The position is the centre of the box in bottom-up space: x = 960 + 480 = 1440, y = 1080 −
    // 270 = 810.
    EXPECT_EQ(node.container()->position(), QPointF(1440, 810));
    EXPECT_EQ(node.inner()->frame(), QRectF(0, 0, 960, 540));
    // For an image the inner layer fills the box and the gravity does the fitting, unlike a player
    // of known size, whose frame is computed.
    EXPECT_EQ(node.inner()->contentsGravity(), ContentsGravity::resizeAspectFill);
    const QRectF cr = node.inner()->contentsRect();
    // The crop is given top-down and the layer wants it bottom-up: 1 − 0.1 − 0.3 = 0.6.
    EXPECT_NEAR(cr.y(), 0.6, 1e-12);
    EXPECT_NEAR(cr.x(), 0.25, 1e-12);
    // Only the flag differs from the first update, and it must still reach the container.
    node.update(cue, {1920, 1080}, 2, false);
    EXPECT_FALSE(node.container()->isHidden());
}

TEST_F(PicturesNode, PlayerFrameFollowsVideoSizeOnceKnown) {
    ElementNode node(ElementContent::makePlayer(nullptr), time);
    Cue cue = cueOf(CueKind::video, {0, 0, 0.5, 1});
    cue.crop = {0.25, 0, 0.5, 1};
    node.update(cue, {1920, 1080}, 1, false);
    // Size not read yet: the whole box with the gravity of the fit.
    EXPECT_EQ(node.inner()->frame(), QRectF(0, 0, 960, 1080));
    EXPECT_EQ(node.inner()->contentsGravity(), ContentsGravity::resizeAspect);
    // The last argument is the video size. The cropped half is 960 × 1080 and fits the box at
    // scale 1, so the full frame is 1920 wide and starts at −0.25 × 1920 = −480.
    node.update(cue, {1920, 1080}, 1, false, {1920, 1080});
    EXPECT_EQ(node.inner()->frame(), QRectF(-480, 0, 1920, 1080));
    // The computed frame already contains the fit and the crop, so the gravity only has to stretch
    // the video over it.
    EXPECT_EQ(node.inner()->contentsGravity(), ContentsGravity::resize);
}

TEST_F(PicturesNode, TextIsDrawnOnlyWhenItsKeyChanges) {
    ElementNode node(ElementContent::text(), time);
    Cue cue = cueOf(CueKind::text, {0, 0, 1, 0.5});
    node.update(cue, {1000, 1000}, 1, false);
    node.update(cue, {1000, 1000}, 1, false);
    // The second, identical update must not draw: the count stays at the one picture of the first.
    EXPECT_EQ(node.picturesDrawn(), 1u);
    EXPECT_FALSE(node.inner()->contents().image.isNull());  // the default style shows "Testo"

    // Same box, another stage height: text size follows the stage, so redraw.
    Cue same = cueOf(CueKind::text, {0, 0, 1, 0.25});
    // The box is still 1000 × 500 points, since 0.25 × 2000 equals 0.5 × 1000. Only the stage
    // height in the key has changed.
    node.update(same, {1000, 2000}, 1, false);
    EXPECT_EQ(node.picturesDrawn(), 2u);
    node.update(same, {1000, 2000}, 2, false);  // scale
    EXPECT_EQ(node.picturesDrawn(), 3u);
    TextStyle edited;
    edited.content = "Altro";
    same.text = edited;
    node.update(same, {1000, 2000}, 2, false);
    node.update(same, {1000, 2000}, 2, false);
    // The edited style draws once, and the repeated update finds the same key.
    EXPECT_EQ(node.picturesDrawn(), 4u);
    // A fractional change of the box within one point draws nothing.
    node.update(same, {1000.4, 2000}, 2, false);
    EXPECT_EQ(node.picturesDrawn(), 4u);
}

TEST_F(PicturesNode, GeneratorIgnoresStageHeightAndHonoursCrop) {
    ElementNode node(ElementContent::generator(), time);
    Cue a = cueOf(CueKind::generator, {0, 0, 1, 0.5});
    a.crop = {0, 0, 0.5, 0.5};
    node.update(a, {800, 1000}, 1, false);
    Cue b = a;
    b.frame = {0, 0, 1, 0.25};
    node.update(b, {800, 2000}, 1, false);  // same 800 × 500 box
    // The same change of stage height redraws a text, but a generator depends on its box alone.
    EXPECT_EQ(node.picturesDrawn(), 1u);
    // The crop is applied by the layer's contents rectangle: 1 − 0 − 0.5 = 0.5.
    EXPECT_NEAR(node.inner()->contentsRect().y(), 0.5, 1e-12);
    GeneratorSpec g;
    g.style = GeneratorStyle::checker;
    b.generator = g;
    node.update(b, {800, 2000}, 1, false);
    EXPECT_EQ(node.picturesDrawn(), 2u);
    EXPECT_TRUE(node.textKey()->startsWith("g"));
}

TEST_F(PicturesNode, ImageIdentity) {
    const QImage first = picture(4, 4);
    ElementNode node(ElementContent::makeImage(first), time);
    // An equal cache key shows that the layer shares the picture given to it, with no conversion
    // or deep copy.
    EXPECT_EQ(node.inner()->contents().image.cacheKey(), first.cacheKey());
    // The serial is shared by all layers, so an unchanged value means that no layer was written
    // to, not just this one.
    const uint64_t before = render::Layer::changeSerial();
    node.setImage(first);  // the same picture again
    EXPECT_EQ(render::Layer::changeSerial(), before);
    const QImage second = picture(4, 4);  // equal pixels, another picture
    // Pictures are told apart by cache key and not by pixels, so an equal-looking new picture
    // still replaces the old one.
    node.setImage(second);
    EXPECT_EQ(node.inner()->contents().image.cacheKey(), second.cacheKey());
    node.setImage(std::nullopt);
    EXPECT_TRUE(node.inner()->contents().isNull());
    // A node of another kind ignores images.
    ElementNode text(ElementContent::text(), time);
    text.setImage(first);
    EXPECT_FALSE(text.currentImage());
}

TEST_F(PicturesNode, LiveNodesAttachAndDetachOnce) {
    FakeHub hub;
    {
        ElementNode node(ElementContent::makeLive("cam:2"), time, &hub);
        // The layer is attached by the constructor, before any update.
        EXPECT_EQ(hub.log, (std::vector<QString>{"+cam:2"}));
        // The node is detached by hand and then destroyed at the end of the block. The log must
        // show one detach for both, so the destructor may not repeat it.
        node.detach();
    }
    EXPECT_EQ(hub.log, (std::vector<QString>{"+cam:2", "-cam:2"}));
}

TEST_F(PicturesNode, ModulationsMoveTheContainerAndResetOnce) {
    ElementNode node(ElementContent::empty(), time);
    node.update(cueOf(CueKind::image, {0, 0, 0.5, 0.5}), {1000, 800}, 1, false);
    FakeSource src;
    Modulation scale;
    scale.target = ModTarget::scale;
    scale.amount = -1;
    Modulation move;
    move.target = ModTarget::moveY;
    move.amount = 1;
    Modulation fade;
    fade.target = ModTarget::opacity;
    fade.amount = 1;
    // The scale would come to 1 − 1 × 1 = 0 and the opacity to 2, so both limits are tested. The
    // move is 1 × 0.5 × half a stage, a quarter of its height.
    src.values = {{scale.id, 1}, {move.id, 0.5}, {fade.id, 2}};
    node.modulations = {scale, move, fade};
    node.applyModulations(1, src);
    const render::Transform3D t = node.container()->transform();
    EXPECT_NEAR(t.m11, 0.01, 1e-12);  // never 0 or negative
    // The offset is the full 200 points although the scale is 0.01, so scaling must not shrink the
    // translation.
    EXPECT_NEAR(t.m42, -0.25 * 800, 1e-9);  // a positive moveY goes down
    EXPECT_DOUBLE_EQ(node.container()->opacity(), 1);  // clamped to 0…1
    EXPECT_TRUE(node.modulated());

    // A rotation of +half turns clockwise on screen: −π/2 in the y-up plane.
    Modulation turn;
    turn.target = ModTarget::rotation;
    turn.amount = 0.5;
    src.values[turn.id] = 1;
    // The new list replaces the old one. The mapped point below has length 1 and no offset, which
    // also proves that the earlier scale and move are gone.
    node.modulations = {turn};
    node.applyModulations(2, src);
    const auto p = node.container()->transform().map(QPointF(1, 0));
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->x(), 0, 1e-9);
    EXPECT_NEAR(p->y(), -1, 1e-9);

    // With its only modulation disabled, the node must return to its rest state instead of keeping
    // the last rotation.
    node.modulations[0].enabled = false;
    node.applyModulations(3, src);
    EXPECT_TRUE(node.container()->transform().isIdentity());
    EXPECT_DOUBLE_EQ(node.container()->opacity(), 1);
    EXPECT_FALSE(node.modulated());
    // Taken after the reset, so the next call has to leave every layer untouched.
    const uint64_t serial = render::Layer::changeSerial();
    node.applyModulations(4, src);  // nothing to reset any more
    EXPECT_EQ(render::Layer::changeSerial(), serial);
}

TEST_F(PicturesNode, EffectsFollowTheirKeyAndTheModulatedStrength) {
    ElementNode node(ElementContent::empty(), time);
    node.effects = {VideoEffect(VideoEffectKind::blur)};
    const Cue cue = cueOf(CueKind::image);
    node.update(cue, {1920, 1080}, 1, false);
    node.update(cue, {1920, 1080}, 1, false);
    EXPECT_EQ(node.filterBuilds(), 1u);
    ASSERT_EQ(node.container()->filters().size(), 2u);  // across, then down
    EXPECT_EQ(node.container()->filters()[0].kind, "gaussianBlurX");
    // 12 is the radius at full strength. The modulated strength multiplies it, so 0.5 gives 6
    // further down.
    EXPECT_DOUBLE_EQ(node.container()->filters()[0].uniforms.value("inputRadius").toDouble(), 12);

    FakeSource src;
    Modulation m;
    m.target = ModTarget::effects;
    m.amount = 1;
    node.modulations = {m};
    src.values[m.id] = 0.5;
    node.applyModulations(1, src);
    EXPECT_DOUBLE_EQ(node.effectIntensity(), 0.5);
    EXPECT_EQ(node.filterBuilds(), 2u);
    EXPECT_DOUBLE_EQ(node.container()->filters()[0].uniforms.value("inputRadius").toDouble(), 6);
    src.values[m.id] = 0.502;  // under half a step: no rebuild
    node.applyModulations(2, src);
    EXPECT_EQ(node.filterBuilds(), 2u);

    // Emptying the list changes nothing by itself: the next `applyModulations` restores the
    // strength and rebuilds the filters.
    node.modulations.clear();
    node.applyModulations(3, src);  // reset: full strength again
    EXPECT_DOUBLE_EQ(node.effectIntensity(), 1);
    EXPECT_EQ(node.filterBuilds(), 3u);

    // A change in the effects list is picked up by the next `update`.
    node.effects.clear();
    node.update(cue, {1920, 1080}, 1, false);
    EXPECT_TRUE(node.container()->filters().empty());
    EXPECT_EQ(node.effectsKey(), "");
}

TEST_F(PicturesNode, BoardNodeBuildsItsLayersOnFirstUpdate) {
    ElementNode node(ElementContent::board(), time);
    EXPECT_EQ(node.boardLayers(), nullptr);
    node.update(cueOf(CueKind::board), {1920, 1080}, 1, false);
    // Asserted, because the lines below dereference the pointer.
    ASSERT_NE(node.boardLayers(), nullptr);
    // The cue has no board of its own, so the plates come from the sample prizes.
    EXPECT_EQ(node.boardLayers()->plates().size(), BoardSpec::samplePrizes().size());
    EXPECT_EQ(node.boardLayers()->title()->superlayer(), node.inner().get());
}
