// Element box, crop and video-frame maths, and the modulation accumulator.
#include "stage/elements/ElementGeometry.h"

#include <gtest/gtest.h>

#include <map>
#include <numbers>

using namespace zevor;
using namespace zevor::ElementGeometry;

namespace {

void expectRect(const QRectF& r, double x, double y, double w, double h) {
    EXPECT_NEAR(r.x(), x, 1e-9);
    EXPECT_NEAR(r.y(), y, 1e-9);
    EXPECT_NEAR(r.width(), w, 1e-9);
    EXPECT_NEAR(r.height(), h, 1e-9);
}

// Values by modulation id, so one table drives several modulations at once.
class FakeSource final : public ModulationSource {
public:
    std::map<QUuid, double> values;
    mutable int reads = 0;
    double value(const Modulation& m, double) const override {
        ++reads;
        auto it = values.find(m.id);
        return it == values.end() ? 0 : it->second;
    }
};

Modulation mod(ModTarget target, double amount, bool enabled = true) {
    Modulation m;
    m.target = target;
    m.amount = amount;
    m.enabled = enabled;
    return m;
}

}  // namespace

TEST(PicturesGeometry, BoxTurnsTopDownFractionsIntoBottomUpCentre) {
    // A box in the top-left quarter of a 1920 × 1080 stage.
    const Box b = box(NormRect{0.1, 0.2, 0.25, 0.5}, QSizeF(1920, 1080));
    EXPECT_DOUBLE_EQ(b.size.width(), 480);
    EXPECT_DOUBLE_EQ(b.size.height(), 540);
    EXPECT_DOUBLE_EQ(b.position.x(), 192 + 240);
    EXPECT_DOUBLE_EQ(b.position.y(), 1080 - 216 - 270);
}

TEST(PicturesGeometry, CropBecomesBottomUpContentsRect) {
    expectRect(contentsRect(NormRect{0.25, 0.1, 0.5, 0.3}), 0.25, 0.6, 0.5, 0.3);
    expectRect(contentsRect(NormRect::full()), 0, 0, 1, 1);
}

TEST(PicturesGeometry, PlayerFrameTable) {
    struct Case {
        const char* what;
        QSizeF box, video;
        NormRect crop;
        FitMode fit;
        double x, y, w, h;
    };
    const Case cases[] = {
        // The middle half of a 1920 × 1080 video in a 960 × 1080 box: the
        // frame spans x −480 … 1440, so exactly the middle half shows.
        {"crop middle half", {960, 1080}, {1920, 1080}, {0.25, 0, 0.5, 1}, FitMode::fit, -480, 0, 1920, 1080},
        // 16:9 in a square, fit: bands above and below.
        {"fit square", {1000, 1000}, {1920, 1080}, NormRect::full(), FitMode::fit, 0, 218.75, 1000, 562.5},
        // Fill: the sides are cut.
        {"fill square", {1000, 1000}, {1920, 1080}, NormRect::full(), FitMode::fill,
         (1000 - 1920 * (1000.0 / 1080)) / 2, 0, 1920 * (1000.0 / 1080), 1000},
        {"stretch", {1000, 1000}, {1920, 1080}, NormRect::full(), FitMode::stretch, 0, 0, 1000, 1000},
        // A crop of the top half with fill: the lower half of the frame lies
        // below the box (negative y in bottom-up space).
        {"top half fill", {1920, 540}, {1920, 1080}, {0, 0, 1, 0.5}, FitMode::fill, 0, -540, 1920, 1080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectRect(playerFrame(c.box, c.video, c.crop, c.fit), c.x, c.y, c.w, c.h);
    }
    EXPECT_TRUE(playerFrame({100, 100}, {1920, 1080}, {0, 0, 0, 1}, FitMode::fit).isEmpty());
}

TEST(PicturesGeometry, ModulationAccumulatorTable) {
    struct Case {
        const char* what;
        ModTarget target;
        double amount, value;
        Modulated expect;
    };
    const double pi = std::numbers::pi;
    const Case cases[] = {
        {"opacity follows source", ModTarget::opacity, 1, 0.25, {0.25, 1, 0, 0, 0, 1}},
        {"opacity inverse", ModTarget::opacity, -1, 0.25, {0.75, 1, 0, 0, 0, 1}},
        {"amount 0 leaves 1", ModTarget::opacity, 0, 0.7, {1, 1, 0, 0, 0, 1}},
        {"half amount", ModTarget::effects, 0.5, 0.0, {1, 1, 0, 0, 0, 0.5}},
        {"scale grows", ModTarget::scale, 0.5, 1, {1, 1.5, 0, 0, 0, 1}},
        {"scale never 0", ModTarget::scale, -1, 1, {1, 0.01, 0, 0, 0, 1}},
        {"rotation half turn", ModTarget::rotation, 1, 1, {1, 1, pi, 0, 0, 1}},
        {"moveX half stage", ModTarget::moveX, 1, 1, {1, 1, 0, 0.5, 0, 1}},
        {"moveY up", ModTarget::moveY, -0.5, 0.4, {1, 1, 0, 0, -0.1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSource src;
        Modulation m = mod(c.target, c.amount);
        src.values[m.id] = c.value;
        const Modulated r = accumulate({m}, 0, src);
        EXPECT_NEAR(r.opacity, c.expect.opacity, 1e-12);
        EXPECT_NEAR(r.scale, c.expect.scale, 1e-12);
        EXPECT_NEAR(r.rotation, c.expect.rotation, 1e-12);
        EXPECT_NEAR(r.moveX, c.expect.moveX, 1e-12);
        EXPECT_NEAR(r.moveY, c.expect.moveY, 1e-12);
        EXPECT_NEAR(r.effects, c.expect.effects, 1e-12);
    }
}

TEST(PicturesGeometry, ModulationsCombineAndSkipDisabled) {
    FakeSource src;
    Modulation a = mod(ModTarget::opacity, 1);
    Modulation b = mod(ModTarget::opacity, 1);
    Modulation off = mod(ModTarget::opacity, 1, false);
    Modulation r1 = mod(ModTarget::rotation, 0.5);
    Modulation r2 = mod(ModTarget::rotation, 0.5);
    src.values = {{a.id, 0.5}, {b.id, 0.5}, {off.id, 0}, {r1.id, 1}, {r2.id, 1}};
    const Modulated r = accumulate({a, b, off, r1, r2}, 0, src);
    EXPECT_NEAR(r.opacity, 0.25, 1e-12);  // factors multiply
    EXPECT_NEAR(r.rotation, std::numbers::pi, 1e-12);  // angles add
    EXPECT_EQ(src.reads, 4);  // the disabled one is not even read
}
