// The effect shaders on a known picture under OpenGL: the colour effects
// against their stated maths, strength 0 giving the picture back, and every
// shader compiling and running.
#include "stage/elements/EffectRenderer.h"
#include "render/FilterRegistry.h"
#include "render/Layer.h"
#include "render/OffscreenRenderer.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

using namespace zevor;
using namespace zevor::render;

namespace {

OffscreenRenderer& renderer() {
    static auto* r = new OffscreenRenderer;  // its context must outlive every test
    return *r;
}

using RGB = std::array<double, 3>;

// Four flat patches (64 × 64 points, each patch 32 × 32), so colour effects can
// be read in the middle of each patch.
const RGB kPatches[4] = {{0.80, 0.25, 0.10}, {0.15, 0.62, 0.86}, {0.50, 0.50, 0.50}, {0.96, 0.90, 0.20}};

QImage patches() {
    QImage img(64, 64, QImage::Format_RGBA8888_Premultiplied);
    QPainter p(&img);
    for (int i = 0; i < 4; ++i)
        p.fillRect((i % 2) * 32, (i / 2) * 32, 32, 32,
                   QColor::fromRgbF(float(kPatches[i][0]), float(kPatches[i][1]), float(kPatches[i][2])));
    return img;
}

// Patch i's centre, in pixels of the rendered picture (top-left origin).
QPoint centreOf(int i) { return {(i % 2) * 32 + 16, (i / 2) * 32 + 16}; }

QImage renderWith(const std::vector<VideoEffect>& fx, double intensity, int* passes = nullptr) {
    auto root = Layer::create();
    root->setAnchorPoint({0, 0});
    root->setBounds(QRectF(0, 0, 64, 64));
    auto pic = Layer::create();
    pic->setAnchorPoint({0, 0});
    pic->setFrame(QRectF(0, 0, 64, 64));
    pic->setContents(patches());
    const QSizeF size(64, 64);
    pic->setFilters(EffectRenderer::layerFilters(EffectRenderer::filters(fx, size, intensity), size));
    root->addSublayer(pic);
    QImage out = renderer().render(*root, size, 1, 0);
    if (passes)
        *passes = renderer().lastStats().filterPasses;
    return out;
}

double luma(const RGB& c) { return 0.2125 * c[0] + 0.7154 * c[1] + 0.0721 * c[2]; }
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
double toLinear(double c) { return c < 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double toSRGB(double c) { return c < 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055; }

VideoEffect effect(VideoEffectKind k, std::vector<double> params = {}) {
    VideoEffect e(k);
    if (!params.empty())
        e.params = std::move(params);
    return e;
}

struct ColourCase {
    const char* what;
    VideoEffect fx;
    std::function<RGB(const RGB&)> expect;
};

std::vector<ColourCase> colourCases() {
    VideoEffect mono = effect(VideoEffectKind::monochrome, {0.6});
    mono.color = "#FF8000";
    return {
        {"colour controls", effect(VideoEffectKind::color, {0.1, 1.3, 0.5}),
         [](const RGB& c) {
             RGB o;
             const double y = luma(c);
             for (int k = 0; k < 3; ++k)
                 o[k] = clamp01(((y + (c[k] - y) * 0.5) + 0.1 - 0.5) * 1.3 + 0.5);
             return o;
         }},
        {"hue", effect(VideoEffectKind::hue, {1.2}),
         [](const RGB& c) {
             const double Y = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
             const double I = 0.596 * c[0] - 0.274 * c[1] - 0.322 * c[2];
             const double Q = 0.211 * c[0] - 0.523 * c[1] + 0.312 * c[2];
             const double a = 1.2, i2 = I * std::cos(a) - Q * std::sin(a), q2 = I * std::sin(a) + Q * std::cos(a);
             return RGB{clamp01(Y + 0.956 * i2 + 0.621 * q2), clamp01(Y - 0.272 * i2 - 0.647 * q2),
                        clamp01(Y - 1.106 * i2 + 1.703 * q2)};
         }},
        {"exposure", effect(VideoEffectKind::exposure, {-1}),
         [](const RGB& c) {
             RGB o;
             for (int k = 0; k < 3; ++k)
                 o[k] = toSRGB(clamp01(toLinear(c[k]) * 0.5));
             return o;
         }},
        {"monochrome", mono,
         [](const RGB& c) {
             const RGB tint{1, 128 / 255.0, 0};
             RGB o;
             for (int k = 0; k < 3; ++k)
                 o[k] = c[k] + (luma(c) * tint[k] - c[k]) * 0.6;
             return o;
         }},
        {"sepia", effect(VideoEffectKind::sepia, {1}),
         [](const RGB& c) {
             return RGB{clamp01(0.393 * c[0] + 0.769 * c[1] + 0.189 * c[2]),
                        clamp01(0.349 * c[0] + 0.686 * c[1] + 0.168 * c[2]),
                        clamp01(0.272 * c[0] + 0.534 * c[1] + 0.131 * c[2])};
         }},
        {"invert", effect(VideoEffectKind::invert), [](const RGB& c) { return RGB{1 - c[0], 1 - c[1], 1 - c[2]}; }},
        {"posterize", effect(VideoEffectKind::posterize, {4}),
         [](const RGB& c) {
             RGB o;
             for (int k = 0; k < 3; ++k)
                 o[k] = std::floor(c[k] * 4 + 0.5) / 4;
             return o;
         }},
    };
}

::testing::AssertionResult near(const QColor& got, const RGB& want, int tol) {
    const int w[3] = {int(std::lround(want[0] * 255)), int(std::lround(want[1] * 255)), int(std::lround(want[2] * 255))};
    if (std::abs(got.red() - w[0]) <= tol && std::abs(got.green() - w[1]) <= tol && std::abs(got.blue() - w[2]) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.red() << ", " << got.green() << ", " << got.blue()
                                         << ") want (" << w[0] << ", " << w[1] << ", " << w[2] << ")";
}

class EffectsRender : public ::testing::Test {
protected:
    void SetUp() override {
        if (!renderer().isValid())
            GTEST_SKIP() << renderer().errorText().toStdString();
    }
};

}  // namespace

TEST_F(EffectsRender, ColourEffectsFollowTheirMaths) {
    for (const ColourCase& c : colourCases()) {
        SCOPED_TRACE(c.what);
        int passes = 0;
        const QImage img = renderWith({c.fx}, 1, &passes);
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(passes, 1);
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(near(img.pixelColor(centreOf(i)), c.expect(kPatches[i]), 3)) << "patch " << i;
    }
}

TEST_F(EffectsRender, StrengthZeroGivesThePictureBack) {
    std::vector<ColourCase> cases = colourCases();
    // Blurs and pixellation fade out too.
    cases.push_back({"blur", effect(VideoEffectKind::blur), {}});
    cases.push_back({"motion blur", effect(VideoEffectKind::motionBlur), {}});
    cases.push_back({"zoom blur", effect(VideoEffectKind::zoomBlur), {}});
    cases.push_back({"pixelate", effect(VideoEffectKind::pixelate), {}});
    cases.push_back({"vignette", effect(VideoEffectKind::vignette), {}});
    cases.push_back({"twirl", effect(VideoEffectKind::twirl), {}});
    for (const ColourCase& c : cases) {
        if (c.fx.kind == VideoEffectKind::invert)
            continue;  // nothing to fade
        SCOPED_TRACE(c.what);
        const QImage img = renderWith({c.fx}, 0);
        // Posterising at 32 levels is within half a level of the input.
        const int tol = c.fx.kind == VideoEffectKind::posterize ? 5 : 2;
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(near(img.pixelColor(centreOf(i)), kPatches[i], tol)) << "patch " << i;
        // Near the seams too, for the effects that move samples.
        EXPECT_TRUE(near(img.pixelColor(31, 16), kPatches[0], tol + 2));
    }
}

TEST_F(EffectsRender, ChainsApplyInOrder) {
    // Invert twice is the picture; invert then posterize differs from the reverse.
    const QImage twice = renderWith({effect(VideoEffectKind::invert), effect(VideoEffectKind::invert)}, 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(near(twice.pixelColor(centreOf(i)), kPatches[i], 2));
    const QImage a = renderWith({effect(VideoEffectKind::exposure, {1}), effect(VideoEffectKind::invert)}, 1);
    const QImage b = renderWith({effect(VideoEffectKind::invert), effect(VideoEffectKind::exposure, {1})}, 1);
    EXPECT_NE(a.pixelColor(centreOf(2)), b.pixelColor(centreOf(2)));
}

TEST_F(EffectsRender, EveryShaderCompilesAndChangesThePicture) {
    const QImage plain = renderWith({}, 1);
    for (VideoEffectKind k : kAllVideoEffectKinds) {
        SCOPED_TRACE(rawValue(k).toStdString());
        int passes = 0;
        VideoEffect e = effect(k);
        // Pixel sizes are given for a 1920-wide picture: scale them up so they
        // show on a 64-point one.
        for (size_t j = 0; j < e.params.size(); ++j)
            if (params(k)[j].sized)
                e.params[j] *= 30;
        const QImage img = renderWith({e}, 1, &passes);
        // A shader that fails to compile is skipped; the blur runs in two passes.
        EXPECT_EQ(passes, k == VideoEffectKind::blur ? 2 : 1);
        EXPECT_NE(img, plain);
    }
}

TEST_F(EffectsRender, SpatialEffectsLookRight) {
    // Blur mixes across the seam between patch 0 and 1 but not far inside.
    const QImage blur = renderWith({effect(VideoEffectKind::blur, {60})}, 1);  // 2 points on a 64-wide picture
    const QColor seam = blur.pixelColor(32, 16);
    EXPECT_GT(seam.red(), 255 * 0.2);
    EXPECT_LT(seam.red(), 255 * 0.75);
    EXPECT_TRUE(near(blur.pixelColor(8, 16), kPatches[0], 3));

    // Pixellate at 16 points: every 16 × 16 cell is one colour.
    const QImage pix = renderWith({effect(VideoEffectKind::pixelate, {480})}, 1);
    EXPECT_EQ(pix.pixelColor(17, 1), pix.pixelColor(30, 14));

    // Vignette: corners darker than the middle of the same patch.
    const QImage vig = renderWith({effect(VideoEffectKind::vignette, {3, 1})}, 1);
    EXPECT_LT(vig.pixelColor(1, 1).lightness(), vig.pixelColor(30, 30).lightness());
}
