/*
 * Works out what a projector does on the wall: image size and place, brightness, coverage of a
 * target area, the performer's shadow and overlaps with other projectors. Everything starts from
 * ProjectorSpec::image(), which derives the lit rectangle from distance, throw ratio, pixel format
 * and lens shift. ProjectionStudy::report() compares that rectangle with the others in wall
 * coordinates, where x is 0 at the middle and y grows upwards. The rest carries the specs and the
 * study to and from JSON, with defaults as fallbacks.
 */
#include "model/ProjectionStudy.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zevor {

std::optional<WallRect> WallRect::intersection(const WallRect& o) const {
    const double x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    const double x1 = std::min(right(), o.right()), y1 = std::min(top(), o.top());
    // Rectangles that merely touch do not intersect, and the negated comparisons also turn NaN
    // edges into no result.
    if (!(x0 < x1) || !(y0 < y1)) return std::nullopt;
    return WallRect{x0, y0, x1 - x0, y1 - y0};
}

ProjectorSpec ProjectorSpec::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    ProjectorSpec p;
    p.id = r.optional("id", p.id);
    p.name = r.optional("name", p.name);
    p.outputID = r.maybe<QUuid>("outputID");
    p.x = r.optional("x", p.x);
    p.y = r.optional("y", p.y);
    p.z = r.optional("z", p.z);
    p.throwRatio = r.optional("throwRatio", p.throwRatio);
    p.lumens = r.optional("lumens", p.lumens);
    p.pixelWidth = r.optional("pixelWidth", p.pixelWidth);
    p.pixelHeight = r.optional("pixelHeight", p.pixelHeight);
    p.shiftH = r.optional("shiftH", p.shiftH);
    p.shiftV = r.optional("shiftV", p.shiftV);
    p.colorIndex = r.optional("colorIndex", p.colorIndex);
    return p;
}

Json ProjectorSpec::toJson() const {
    return json::ObjectWriter()
        .put("id", id)
        .put("name", name)
        .putIf("outputID", outputID)
        .put("x", x)
        .put("y", y)
        .put("z", z)
        .put("throwRatio", throwRatio)
        .put("lumens", lumens)
        .put("pixelWidth", pixelWidth)
        .put("pixelHeight", pixelHeight)
        .put("shiftH", shiftH)
        .put("shiftV", shiftV)
        .put("colorIndex", colorIndex)
        .take();
}

// The throw ratio is distance over image width: 6 away at a ratio of 1.5 gives an image 4 wide.
// The lower bounds keep the width positive and the divisor away from zero.
double ProjectorSpec::imageWidth() const { return std::max(z, 0.05) / std::max(throwRatio, 0.05); }

double ProjectorSpec::imageHeight() const {
    // The image has the proportions of the pixel format, so 4 wide at 1920 × 1080 is 2.25 high.
    return imageWidth() / (std::max(pixelWidth, 1.0) / std::max(pixelHeight, 1.0));
}

WallRect ProjectorSpec::image() const {
    const double w = imageWidth(), h = imageHeight();
    // Shifts are fractions of the image size and move its centre away from the projector's axis:
    // with shiftV 0.5 the bottom edge lies exactly at the projector's height.
    return {x + shiftH * w - w / 2, y + shiftV * h - h / 2, w, h};
}

ProjectionStudy ProjectionStudy::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    ProjectionStudy s;
    s.wallWidth = r.optional("wallWidth", s.wallWidth);
    s.wallBottom = r.optional("wallBottom", s.wallBottom);
    s.screenGain = r.optional("screenGain", s.screenGain);
    s.performerDistance = r.optional("performerDistance", s.performerDistance);
    s.performerHeight = r.optional("performerHeight", s.performerHeight);
    s.audienceDistance = r.optional("audienceDistance", s.audienceDistance);
    s.projectors = r.optional("projectors", s.projectors);
    return s;
}

Json ProjectionStudy::toJson() const {
    return json::ObjectWriter()
        .put("wallWidth", wallWidth)
        .put("wallBottom", wallBottom)
        .put("screenGain", screenGain)
        .put("performerDistance", performerDistance)
        .put("performerHeight", performerHeight)
        .put("audienceDistance", audienceDistance)
        .put("projectors", projectors)
        .take();
}

ProjectionStudy::Report ProjectionStudy::report(const ProjectorSpec& p, const std::optional<NormRect>& t,
                                                double aspect) const {
    Report rep;
    const WallRect img = p.image();
    rep.image = img;
    const double w = img.width, h = img.height;
    const double area = std::max(0.01, std::max(0.0, w) * std::max(0.0, h));
    rep.lux = p.lumens / area;
    // Luminance of a matt surface, scaled by the gain: 9000 lumens on an area of 9 give 1000 lux,
    // or about 318 nits at gain 1. Each limit below belongs to the brighter class, so exactly 40
    // already counts as good.
    rep.nits = rep.lux * screenGain / std::numbers::pi;
    if (rep.nits < 40) rep.brightness = QStringLiteral("Debole: solo a sala completamente buia");
    else if (rep.nits < 100) rep.brightness = QStringLiteral("Buona per il teatro al buio");
    else if (rep.nits < 250) rep.brightness = QStringLiteral("Buona anche con le luci di scena");
    else rep.brightness = QStringLiteral("Molto luminosa: va bene anche in sala illuminata");
    rep.brightnessOK = rep.nits >= 40;
    rep.pixelsPerMeter = p.pixelWidth / std::max(0.01, w);

    // Without a target area the coverage fields keep their initial values.
    if (t) {
        const double C = wallWidth / std::max(0.01, aspect);
        // Turns fractions measured from the top left into wall coordinates, flipping y. With a
        // wall 10 wide, aspect 2 and bottom at 1, C is 5; the area x 0.25, y 0.2, 0.5 × 0.5 then
        // starts at x -2.5, y 2.5 and measures 5 × 2.5.
        const WallRect target{(t->x - 0.5) * wallWidth, wallBottom + (1 - t->y - t->height) * C, t->width * wallWidth,
                              t->height * C};
        rep.target = target;
        rep.missingLeft = std::max(0.0, img.x - target.x);
        rep.missingRight = std::max(0.0, target.right() - img.right());
        rep.missingBottom = std::max(0.0, img.y - target.y);
        rep.missingTop = std::max(0.0, target.top() - img.top());
        // Gaps under 0.01 on a side are forgiven, so rounding does not spoil an exact fit.
        rep.covers = rep.missingLeft < 0.01 && rep.missingRight < 0.01 && rep.missingBottom < 0.01 &&
                     rep.missingTop < 0.01;
        const auto cut = img.intersection(target);
        // The share of the image that lands on the target, by area; 0 when they do not meet.
        rep.usedPixels = (cut ? cut->width * cut->height : 0.0) / std::max(0.0001, w * h);
    }

    const double P = performerDistance, H = performerHeight;
    // The margin also keeps z - P, the divisor further down, above zero.
    if (p.z <= P + 0.05) {
        // Nearer the wall than the performer: no shadow on the image.
    } else if (p.y <= H) {
        // From head height or lower, the ray past the top of the head does not descend towards the
        // wall, so the shadow has no upper edge there.
        rep.shadowAll = true;
    } else {
        // Follows the ray over the performer's head to the wall. With the projector at height 4
        // and distance 6, and a performer 2 high at distance 2, it lands at 4 - 2 · 6 / 4 = 1. A
        // shadow that ends below the image is not reported, and one reaching past its top is cut
        // there.
        const double s = p.y + (H - p.y) * p.z / (p.z - P);
        if (s > img.y) rep.shadowTop = std::min(img.top(), s);
    }

    for (const auto& other : projectors) {
        // Projectors are told apart by id, so p may be an edited copy of one in the list without
        // overlapping itself.
        if (other.id == p.id) continue;
        if (const auto cut = img.intersection(other.image())) rep.overlaps.push_back({other.name, cut->width});
    }
    return rep;
}

}  // namespace zevor
