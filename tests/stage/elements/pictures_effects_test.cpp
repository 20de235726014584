// The effect chain's parameters: strength, picture size, centres and tints.
#include "stage/elements/EffectRenderer.h"
#include "render/effects/EffectShaders.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zevor;

namespace {

// An empty list keeps the defaults that VideoEffect sets for the kind, so the expected numbers in
// this file depend on those defaults.
VideoEffect effect(VideoEffectKind k, std::vector<double> params = {}) {
    VideoEffect e(k);
    if (!params.empty())
        e.params = std::move(params);
    return e;
}

// Gives NaN for an empty chain. NaN is not near any number, so the comparison fails cleanly
// instead of reading a missing element.
double first(const std::vector<VideoEffect>& fx, QSizeF size, double intensity, const char* key) {
    const auto chain = EffectRenderer::filters(fx, size, intensity);
    return chain.empty() ? NAN : chain.front().number(QString::fromLatin1(key));
}

}  // namespace

TEST(PicturesEffects, ValuesFollowSizeAndStrength) {
    struct Case {
        const char* what;
        VideoEffectKind kind;
        double width, intensity;
        const char* key;
        double expect;
    };
    // Strength moves a value from its neutral one towards the set one, and sizes scale with width
    // / 1920. The default blur of 12 becomes 24 at 3840 wide, and 6 at half strength. Posterize
    // starts at the neutral 32 levels and goes to 5, so half way is 32 - 27 × 0.5 = 18.5. Contrast
    // goes from 1 to 1.3, which gives 1.15.
    const Case cases[] = {
        {"blur 3840 wide", VideoEffectKind::blur, 3840, 1, "inputRadius", 24},
        {"blur 960 wide", VideoEffectKind::blur, 960, 1, "inputRadius", 6},
        {"blur half strength", VideoEffectKind::blur, 1920, 0.5, "inputRadius", 6},
        {"posterize strength 0", VideoEffectKind::posterize, 1920, 0, "inputLevels", 32},
        {"posterize half", VideoEffectKind::posterize, 1920, 0.5, "inputLevels", 18.5},
        {"strength clamped above 1", VideoEffectKind::exposure, 1920, 3, "inputEV", 0.7},
        {"strength clamped below 0", VideoEffectKind::exposure, 1920, -1, "inputEV", 0},
        {"contrast towards 1", VideoEffectKind::color, 1920, 0.5, "inputContrast", 1.15},
        // Parameters without a neutral value ignore the strength.
        {"dots width not faded", VideoEffectKind::dots, 1920, 0, "inputWidth", 10},
        {"dots angle not faded", VideoEffectKind::dots, 1920, 0, "inputAngle", 0.4},
        // Pixel sizes scale with at least one point of width.
        {"zero width picture", VideoEffectKind::blur, 0, 1, "inputRadius", 12.0 / 1920},
        {"pixelate at 0 is 1", VideoEffectKind::pixelate, 1920, 0, "inputScale", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(first({effect(c.kind)}, QSizeF(c.width, 1080), c.intensity, c.key), c.expect, 1e-9);
    }
}

TEST(PicturesEffects, TwirlRadiusAndCentre) {
    const auto chain = EffectRenderer::filters({effect(VideoEffectKind::twirl)}, QSizeF(1920, 1080), 1);
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0].shader, "twirlDistortion");
    EXPECT_NEAR(chain[0].number("inputRadius"), 576, 1e-9);
    EXPECT_NEAR(chain[0].number("inputAngle"), 3, 1e-9);
    // find() returns a null pointer for a uniform that is not set, so it is checked before use.
    // std::get also throws if the value is not a point.
    const auto* centre = chain[0].find("inputCenter");
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(std::get<QPointF>(*centre), QPointF(960, 540));
    // A kind without a centre has no centre uniform.
    EXPECT_EQ(EffectRenderer::filters({effect(VideoEffectKind::blur)}, QSizeF(1920, 1080), 1)[0].find("inputCenter"),
              nullptr);
}

TEST(PicturesEffects, NamesKeepListPositionsAndSkipDisabledOrMissing) {
    VideoEffect off = effect(VideoEffectKind::sepia);
    off.enabled = false;
    const auto chain =
        EffectRenderer::filters({effect(VideoEffectKind::invert), off, effect(VideoEffectKind::hue)}, {100, 100}, 1);
    ASSERT_EQ(chain.size(), 2u);
    // The number is the position in the given list, not in the chain: the disabled second entry
    // leaves a hole, and the third keeps its name when the second is switched on or off.
    EXPECT_EQ(chain[0].name, "fx0");
    EXPECT_EQ(chain[1].name, "fx2");
    EXPECT_TRUE(chain[0].uniforms.empty());  // invert has no parameters

    // A shader the renderer cannot draw drops that effect only.
    auto noHue = [](const QString& id) { return id != QLatin1String("hueAdjust"); };
    // The plus turns the lambda, which captures nothing, into a plain function pointer.
    const auto some = EffectRenderer::filters({effect(VideoEffectKind::hue), effect(VideoEffectKind::invert)},
                                              {100, 100}, 1, +noHue);
    ASSERT_EQ(some.size(), 1u);
    EXPECT_EQ(some[0].name, "fx1");
    EXPECT_TRUE(EffectRenderer::filters({}, {100, 100}, 1).empty());
}

TEST(PicturesEffects, MissingValuesTakeDefaultsAndExtrasAreIgnored) {
    VideoEffect e = effect(VideoEffectKind::color);
    // One value for an effect with three parameters: it fills the first, and the other two take
    // their defaults.
    e.params = {0.3};
    const auto chain = EffectRenderer::filters({e}, {1920, 1080}, 1);
    EXPECT_NEAR(chain[0].number("inputBrightness"), 0.3, 1e-12);
    EXPECT_NEAR(chain[0].number("inputContrast"), 1.3, 1e-12);
    EXPECT_NEAR(chain[0].number("inputSaturation"), 1.4, 1e-12);
    VideoEffect b = effect(VideoEffectKind::blur);
    // The blur has a single parameter, so the 7 must not turn into a second uniform.
    b.params = {5, 7};
    EXPECT_EQ(EffectRenderer::filters({b}, {1920, 1080}, 1)[0].uniforms.size(), 1u);
}

TEST(PicturesEffects, MonochromeTint) {
    struct Case {
        const char* hex;
        QColor expect;
    };
    // Blanks around the text and a missing # are accepted. Anything but six hex digits gives
    // white, and that includes the short form #FFF.
    const Case cases[] = {{"#FF8000", QColor(255, 128, 0)}, {" ff8000 ", QColor(255, 128, 0)},
                          {"not a colour", QColor(Qt::white)}, {"#FFF", QColor(Qt::white)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        VideoEffect e = effect(VideoEffectKind::monochrome);
        e.color = QString::fromLatin1(c.hex);
        const auto chain = EffectRenderer::filters({e}, {10, 10}, 1);
        EXPECT_EQ(std::get<QColor>(*chain[0].find("inputColor")).rgb(), c.expect.rgb());
    }
}

TEST(PicturesEffects, KeyChangesWithListSizeAndStrengthSteps) {
    const std::vector<VideoEffect> fx = {effect(VideoEffectKind::blur)};
    const QString base = EffectRenderer::key(fx, {1920.4, 1080.9}, 0.5);
    // The size is cut to whole points, 1920.4 to 1920 and 1080.9 to 1080, and the strength is
    // counted in steps of 1/200: 0.5 × 200 = 100.
    EXPECT_TRUE(base.endsWith("|1920x1080|100")) << base.toStdString();
    // Below half a step of 1/200 the key stays; a whole step moves it.
    EXPECT_EQ(EffectRenderer::key(fx, {1920, 1080}, 0.502), base);
    // 0.502 is 100.4 steps and rounds back to 100, while 0.505 is 101 and needs a new key.
    EXPECT_NE(EffectRenderer::key(fx, {1920, 1080}, 0.505), base);
    EXPECT_NE(EffectRenderer::key(fx, {1921, 1080}, 0.5), base);
    std::vector<VideoEffect> edited = fx;
    // Edits inside the list must change the key too, because a chain stored under the old one
    // would show the old settings.
    edited[0].params = {13};
    EXPECT_NE(EffectRenderer::key(edited, {1920, 1080}, 0.5), base);
    edited = fx;
    edited[0].enabled = false;
    EXPECT_NE(EffectRenderer::key(edited, {1920, 1080}, 0.5), base);
}

TEST(PicturesEffects, EveryKindHasAShaderAndLayerFiltersCarryTheExtent) {
    for (VideoEffectKind k : kAllVideoEffectKinds) {
        const QString id = EffectRenderer::shaderFor(k);
        SCOPED_TRACE(id.toStdString());
        EXPECT_TRUE(render::hasEffectShader(id));
        // Every uniform the chain sets is declared by its shader.
        const QByteArray src = render::effectShaderSource(id)->source;
        const auto chain = EffectRenderer::filters({effect(k)}, {640, 360}, 1);
        ASSERT_EQ(chain.size(), 1u);
        for (const auto& u : chain[0].uniforms)
            EXPECT_TRUE(src.contains(" " + u.key.toLatin1() + ";")) << u.key.toStdString();
    }
    // The picture size is not among the effect's own parameters; layerFilters() adds it as
    // inputExtent, here for the vignette.
    const auto layer = EffectRenderer::layerFilters(
        EffectRenderer::filters({effect(VideoEffectKind::vignette)}, {640, 360}, 1), {640, 360});
    ASSERT_EQ(layer.size(), 1u);
    EXPECT_EQ(layer[0].kind, "vignette");
    EXPECT_EQ(layer[0].uniforms.value("inputExtent").toSizeF(), QSizeF(640, 360));
    EXPECT_DOUBLE_EQ(layer[0].uniforms.value("inputIntensity").toDouble(), 1.2);
    // The blur is separable: across, then down, with the same radius.
    const auto blur = EffectRenderer::layerFilters(
        EffectRenderer::filters({effect(VideoEffectKind::blur), effect(VideoEffectKind::invert)}, {1920, 1080}, 1),
        {1920, 1080});
    // Two effects give three filters, as the blur is split in two. Both halves must come before
    // the invert to keep the order of the list.
    ASSERT_EQ(blur.size(), 3u);
    EXPECT_EQ(blur[0].kind, "gaussianBlurX");
    EXPECT_EQ(blur[1].kind, "gaussianBlurY");
    EXPECT_EQ(blur[2].kind, "colorInvert");
    EXPECT_DOUBLE_EQ(blur[1].uniforms.value("inputRadius").toDouble(), 12);
}
