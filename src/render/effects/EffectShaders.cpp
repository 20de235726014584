#include "render/effects/EffectShaders.h"

namespace zevor::render {

namespace {

// Shared by every effect body. The renderer's wrapper supplies `srcTexture`,
// `vUV` and `fragColor`; `inputExtent` is the picture size in points, the
// unit of every pixel-sized uniform, so an effect looks the same at any
// backing scale.
constexpr const char* kPrelude = R"GLSL(
uniform vec2 inputExtent;

vec4 srcAt(vec2 p) { return texture(srcTexture, p / max(inputExtent, vec2(1.0))); }
vec3 unpremul(vec4 c) { return c.a > 0.0 ? clamp(c.rgb / c.a, 0.0, 1.0) : vec3(0.0); }
vec4 premul(vec3 rgb, float a) { return vec4(clamp(rgb, 0.0, 1.0) * a, a); }
float luma(vec3 c) { return dot(c, vec3(0.2125, 0.7154, 0.0721)); }
vec2 rotate2(vec2 v, float a) { float c = cos(a), s = sin(a); return vec2(c * v.x - s * v.y, s * v.x + c * v.y); }
)GLSL";

// Gaussian weights on a fixed 2-D grid of taps spread over ±3 sigma, so the
// cost stays bounded whatever the radius; linear filtering between taps hides
// the spacing for large radii.
constexpr const char* kBlurHelper = R"GLSL(
vec4 gaussianAt(vec2 p, float sigma) {
    if (sigma < 0.05) return srcAt(p);
    const int N = 4;
    float stepPx = max(sigma * 3.0 / float(N), 0.5);
    vec4 sum = vec4(0.0);
    float wsum = 0.0;
    for (int j = -N; j <= N; ++j) {
        for (int i = -N; i <= N; ++i) {
            vec2 o = vec2(float(i), float(j)) * stepPx;
            float w = exp(-dot(o, o) / (2.0 * sigma * sigma));
            sum += srcAt(p + o) * w;
            wsum += w;
        }
    }
    return sum / wsum;
}

vec4 gaussian1D(vec2 p, float sigma, vec2 dir) {
    if (sigma < 0.05) return srcAt(p);
    const int N = 12;
    float stepPx = max(sigma * 3.0 / float(N), 0.5);
    vec4 sum = vec4(0.0);
    float wsum = 0.0;
    for (int i = -N; i <= N; ++i) {
        float o = float(i) * stepPx;
        float w = exp(-o * o / (2.0 * sigma * sigma));
        sum += srcAt(p + dir * o) * w;
        wsum += w;
    }
    return sum / wsum;
}
)GLSL";

struct Body {
    const char* id;
    const char* glsl;
    bool blur;
};

const Body kBodies[] = {
    // saturation: mix(luma, c, s); then brightness: c + b; then contrast:
    // (c − 0.5) × k + 0.5, on straight (unpremultiplied) colour.
    {"colorControls", R"GLSL(
uniform float inputBrightness;
uniform float inputContrast;
uniform float inputSaturation;
vec4 effect(vec2 p) {
    vec4 c = srcAt(p);
    vec3 rgb = unpremul(c);
    rgb = mix(vec3(luma(rgb)), rgb, inputSaturation);
    rgb += inputBrightness;
    rgb = (rgb - 0.5) * inputContrast + 0.5;
    return premul(rgb, c.a);
}
)GLSL", false},
    // hue rotation by inputAngle radians about the grey axis of YIQ space.
    {"hueAdjust", R"GLSL(
uniform float inputAngle;
vec4 effect(vec2 p) {
    vec4 c = srcAt(p);
    vec3 rgb = unpremul(c);
    mat3 toYIQ = mat3(0.299, 0.596, 0.211, 0.587, -0.274, -0.523, 0.114, -0.322, 0.312);
    mat3 toRGB = mat3(1.0, 1.0, 1.0, 0.956, -0.272, -1.106, 0.621, -0.647, 1.703);
    vec3 yiq = toYIQ * rgb;
    yiq.yz = rotate2(yiq.yz, inputAngle);
    return premul(toRGB * yiq, c.a);
}
)GLSL", false},
    // exposure: linear light × 2^EV (sRGB decoded and encoded around it).
    {"exposureAdjust", R"GLSL(
uniform float inputEV;
vec3 toLinear(vec3 c) { return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(0.04045, c)); }
vec3 toSRGB(vec3 c) { return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(0.0031308, c)); }
vec4 effect(vec2 p) {
    vec4 c = srcAt(p);
    vec3 lin = toLinear(unpremul(c)) * exp2(inputEV);
    return premul(toSRGB(clamp(lin, 0.0, 1.0)), c.a);
}
)GLSL", false},
    // monochrome: mix(c, luma × tint, intensity).
    {"colorMonochrome", R"GLSL(
uniform float inputIntensity;
uniform vec4 inputColor;
vec4 effect(vec2 p) {
    vec4 c = srcAt(p);
    vec3 rgb = unpremul(c);
    vec3 tinted = luma(rgb) * inputColor.rgb;
    return premul(mix(rgb, tinted, inputIntensity), c.a);
}
)GLSL", false},
    // sepia: mix(c, M × c, intensity) with the usual sepia matrix.
    {"sepiaTone", R"GLSL(
uniform float inputIntensity;
vec4 effect(vec2 p) {
    vec4 c = srcAt(p);
    vec3 rgb = unpremul(c);
    vec3 sep = vec3(dot(rgb, vec3(0.393, 0.769, 0.189)),
                    dot(rgb, vec3(0.349, 0.686, 0.168)),
                    dot(rgb, vec3(0.272, 0.534, 0.131)));
    return premul(mix(rgb, sep, inputIntensity), c.a);
}
)GLSL", false},
    // negative: 1 − c on straight colour; alpha kept.
    {"colorInvert", R"GLSL(
vec4 effect(vec2 p) {
    vec4 c = srcAt(p);
    return premul(vec3(1.0) - unpremul(c), c.a);
}
)GLSL", false},
    // posterise: round(c × L) / L per channel (L = 32 is visually smooth).
    {"colorPosterize", R"GLSL(
uniform float inputLevels;
vec4 effect(vec2 p) {
    vec4 c = srcAt(p);
    float l = max(inputLevels, 1.0);
    return premul(floor(unpremul(c) * l + 0.5) / l, c.a);
}
)GLSL", false},
    // Gaussian blur with sigma = inputRadius points in one 2-D pass (the
    // chain normally runs it as the two 1-D passes below).
    {"gaussianBlur", R"GLSL(
uniform float inputRadius;
vec4 effect(vec2 p) { return gaussianAt(p, inputRadius); }
)GLSL", true},
    // One direction of the separable Gaussian: 25 taps over ±3 sigma.
    {"gaussianBlurX", R"GLSL(
uniform float inputRadius;
vec4 effect(vec2 p) { return gaussian1D(p, inputRadius, vec2(1.0, 0.0)); }
)GLSL", true},
    {"gaussianBlurY", R"GLSL(
uniform float inputRadius;
vec4 effect(vec2 p) { return gaussian1D(p, inputRadius, vec2(0.0, 1.0)); }
)GLSL", true},
    // zoom blur: the average of 24 samples on the segment from p towards the
    // centre, inputAmount points long at the picture's corner (shorter
    // nearer the centre, as a zoom streak is).
    {"zoomBlur", R"GLSL(
uniform float inputAmount;
uniform vec2 inputCenter;
vec4 effect(vec2 p) {
    const int N = 24;
    vec2 d = p - inputCenter;
    float reach = max(length(inputExtent) * 0.5, 1.0);
    float k = inputAmount / reach;
    vec4 sum = vec4(0.0);
    for (int i = 0; i < N; ++i) {
        float t = float(i) / float(N - 1);
        sum += srcAt(inputCenter + d * (1.0 - k * t));
    }
    return sum / float(N);
}
)GLSL", false},
    // motion blur: the average of 25 samples on the segment of ±inputRadius
    // points through p in the direction inputAngle.
    {"motionBlur", R"GLSL(
uniform float inputRadius;
uniform float inputAngle;
vec4 effect(vec2 p) {
    const int N = 25;
    vec2 dir = vec2(cos(inputAngle), sin(inputAngle)) * inputRadius;
    vec4 sum = vec4(0.0);
    for (int i = 0; i < N; ++i) {
        float t = float(i) / float(N - 1) * 2.0 - 1.0;
        sum += srcAt(p + dir * t);
    }
    return sum / float(N);
}
)GLSL", false},
    // pixellate: each inputScale-point square takes the colour at its centre.
    {"pixellate", R"GLSL(
uniform float inputScale;
vec4 effect(vec2 p) {
    float s = max(inputScale, 1.0);
    return srcAt((floor(p / s) + 0.5) * s);
}
)GLSL", false},
    // crystallise: Voronoi cells around one jittered seed per inputRadius
    // square; a point takes the colour under its nearest seed.
    {"crystallize", R"GLSL(
uniform float inputRadius;
vec2 seedOf(vec2 cell) {
    vec2 h = fract(sin(vec2(dot(cell, vec2(127.1, 311.7)), dot(cell, vec2(269.5, 183.3)))) * 43758.5453);
    return (cell + 0.15 + 0.7 * h);
}
vec4 effect(vec2 p) {
    float r = max(inputRadius, 1.0);
    vec2 q = p / r;
    vec2 base = floor(q);
    vec2 best = base + 0.5;
    float bestD = 1e9;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            vec2 s = seedOf(base + vec2(float(i), float(j)));
            float d = dot(s - q, s - q);
            if (d < bestD) { bestD = d; best = s; }
        }
    }
    return srcAt(best * r);
}
)GLSL", false},
    // dot screen: in a grid of inputWidth points turned by inputAngle, the
    // cell pattern 0.5 + 0.25(cos x + cos y) is compared with the luma; the
    // result is black ink on white, with a one-pixel soft edge.
    {"dotScreen", R"GLSL(
uniform float inputWidth;
uniform float inputAngle;
vec4 effect(vec2 p) {
    vec4 c = srcAt(p);
    float w = max(inputWidth, 1.0);
    vec2 q = rotate2(p, -inputAngle) * (6.28318530718 / w);
    float pattern = 0.5 + 0.25 * (cos(q.x) + cos(q.y));
    float v = smoothstep(pattern - 0.08, pattern + 0.08, luma(unpremul(c)));
    return premul(vec3(v), c.a);
}
)GLSL", false},
    // line screen: as the dot screen with the pattern 0.5 + 0.5 cos y.
    {"lineScreen", R"GLSL(
uniform float inputWidth;
uniform float inputAngle;
vec4 effect(vec2 p) {
    vec4 c = srcAt(p);
    float w = max(inputWidth, 1.0);
    vec2 q = rotate2(p, -inputAngle) * (6.28318530718 / w);
    float pattern = 0.5 + 0.5 * cos(q.y);
    float v = smoothstep(pattern - 0.08, pattern + 0.08, luma(unpremul(c)));
    return premul(vec3(v), c.a);
}
)GLSL", false},
    // edges: the Sobel gradient magnitude per channel × inputIntensity.
    {"edges", R"GLSL(
uniform float inputIntensity;
vec4 effect(vec2 p) {
    vec2 px = inputExtent / vec2(textureSize(srcTexture, 0));
    vec3 tl = unpremul(srcAt(p + px * vec2(-1, 1))), t = unpremul(srcAt(p + px * vec2(0, 1))), tr = unpremul(srcAt(p + px * vec2(1, 1)));
    vec3 l = unpremul(srcAt(p + px * vec2(-1, 0))), r = unpremul(srcAt(p + px * vec2(1, 0)));
    vec3 bl = unpremul(srcAt(p + px * vec2(-1, -1))), b = unpremul(srcAt(p + px * vec2(0, -1))), br = unpremul(srcAt(p + px * vec2(1, -1)));
    vec3 gx = (tr + 2.0 * r + br) - (tl + 2.0 * l + bl);
    vec3 gy = (tl + 2.0 * t + tr) - (bl + 2.0 * b + br);
    float a = srcAt(p).a;
    return premul(sqrt(gx * gx + gy * gy) * inputIntensity, a);
}
)GLSL", false},
    // bloom: screen blend of the picture with its Gaussian blur (sigma
    // inputRadius) weighted by inputIntensity: 1 − (1 − c)(1 − k·blur).
    {"bloom", R"GLSL(
uniform float inputRadius;
uniform float inputIntensity;
vec4 effect(vec2 p) {
    vec4 c = srcAt(p);
    vec4 g = gaussianAt(p, inputRadius);
    vec3 rgb = vec3(1.0) - (vec3(1.0) - unpremul(c)) * (vec3(1.0) - clamp(unpremul(g) * inputIntensity, 0.0, 1.0));
    return premul(rgb, max(c.a, g.a * min(inputIntensity, 1.0)));
}
)GLSL", true},
    // vignette: with d the distance from the centre (1 at a corner), the
    // picture is darkened by 1 − intensity / 2 × smoothstep(0, 1, d / radius).
    {"vignette", R"GLSL(
uniform float inputIntensity;
uniform float inputRadius;
vec4 effect(vec2 p) {
    vec4 c = srcAt(p);
    vec2 d = (p / max(inputExtent, vec2(1.0)) - 0.5) * 2.0 / 1.41421356;
    float dark = smoothstep(0.0, 1.0, length(d) / max(inputRadius, 0.001));
    float f = clamp(1.0 - 0.5 * inputIntensity * dark, 0.0, 1.0);
    return vec4(c.rgb * f, c.a);
}
)GLSL", false},
    // kaleidoscope: the angle about the centre folded into one wedge of
    // 2π / inputCount, mirrored at every other wedge, turned by inputAngle.
    {"kaleidoscope", R"GLSL(
uniform float inputCount;
uniform float inputAngle;
uniform vec2 inputCenter;
vec4 effect(vec2 p) {
    vec2 d = p - inputCenter;
    float n = max(floor(inputCount + 0.5), 1.0);
    float wedge = 6.28318530718 / n;
    float a = atan(d.y, d.x) - inputAngle;
    a = mod(a, 2.0 * wedge);
    if (a > wedge) a = 2.0 * wedge - a;
    a += inputAngle;
    return srcAt(inputCenter + vec2(cos(a), sin(a)) * length(d));
}
)GLSL", false},
    // twirl: inside inputRadius points of the centre a point is turned by
    // inputAngle × (1 − r/R)², so the centre turns most and the rim not at all.
    {"twirlDistortion", R"GLSL(
uniform float inputAngle;
uniform float inputRadius;
uniform vec2 inputCenter;
vec4 effect(vec2 p) {
    vec2 d = p - inputCenter;
    float r = length(d);
    float R = max(inputRadius, 0.001);
    if (r >= R) return srcAt(p);
    float t = 1.0 - r / R;
    return srcAt(inputCenter + rotate2(d, inputAngle * t * t));
}
)GLSL", false},
};

}  // namespace

const std::vector<EffectShaderSource>& effectShaderSources() {
    static const std::vector<EffectShaderSource> all = [] {
        std::vector<EffectShaderSource> v;
        for (const Body& b : kBodies) {
            QByteArray src(kPrelude);
            if (b.blur)
                src += kBlurHelper;
            src += b.glsl;
            v.push_back({QString::fromLatin1(b.id), src});
        }
        return v;
    }();
    return all;
}

const EffectShaderSource* effectShaderSource(const QString& id) {
    for (const auto& s : effectShaderSources())
        if (s.id == id)
            return &s;
    return nullptr;
}

bool hasEffectShader(const QString& id) { return effectShaderSource(id) != nullptr; }

}  // namespace zevor::render
