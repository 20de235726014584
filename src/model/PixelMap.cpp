/*
 * Handles the pixel map of an LED wall: its JSON form, the proposal of slices and their conversion
 * into drawing pieces. fold() cuts a wall along the one direction that exceeds the signal and lays
 * the parts out across the other, returning a proposal without touching any map. pieces() turns
 * the stored slices into fractions of canvas and signal, and overflowing() lists those that stick
 * out. Neither of these two looks at the enabled switch, which inForce() does.
 */
#include "model/PixelMap.h"

#include <algorithm>
#include <cmath>

namespace zevor {

PixelRect PixelRect::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    return {r.required<double>("x"), r.required<double>("y"), r.required<double>("width"),
            r.required<double>("height")};
}

Json PixelRect::toJson() const {
    return json::ObjectWriter().put("x", x).put("y", y).put("width", width).put("height", height).take();
}

PixelSlice PixelSlice::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    PixelSlice s;
    s.id = r.required<QUuid>("id");
    s.name = r.required<QString>("name");
    s.source = r.required<PixelRect>("source");
    s.x = r.required<double>("x");
    s.y = r.required<double>("y");
    return s;
}

Json PixelSlice::toJson() const {
    return json::ObjectWriter().put("id", id).put("name", name).put("source", source).put("x", x).put("y", y).take();
}

// A map tolerates absent keys by falling back on its defaults, while each slice in it must be
// complete.
PixelMap PixelMap::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    PixelMap m;
    m.enabled = r.optional("enabled", m.enabled);
    m.outputWidth = r.optional("outputWidth", m.outputWidth);
    m.outputHeight = r.optional("outputHeight", m.outputHeight);
    m.cabinetWidth = r.optional("cabinetWidth", m.cabinetWidth);
    m.cabinetHeight = r.optional("cabinetHeight", m.cabinetHeight);
    m.wall = r.optional("wall", m.wall);
    m.slices = r.optional("slices", m.slices);
    return m;
}

Json PixelMap::toJson() const {
    return json::ObjectWriter()
        .put("enabled", enabled)
        .put("outputWidth", outputWidth)
        .put("outputHeight", outputHeight)
        .put("cabinetWidth", cabinetWidth)
        .put("cabinetHeight", cabinetHeight)
        .put("wall", wall)
        .put("slices", slices)
        .take();
}

namespace {

// Counts and sizes in the notes are whole numbers, truncated toward zero.
QString whole(double v) { return QString::number(static_cast<long long>(std::trunc(v))); }

// NaN and infinity are both refused, as is anything under one pixel, so a value that passes can be
// used as a divisor.
bool usable(double v) { return std::isfinite(v) && v >= 1; }

}  // namespace

PixelMap::Fold PixelMap::fold(const PixelRect& wall, QSizeF output, QSizeF cabinet) {
    Fold f;
    const double W = wall.width, H = wall.height, w = output.width(), h = output.height();
    // Non-finite sizes count as missing, like sizes under one pixel.
    if (!usable(W) || !usable(H) || !usable(w) || !usable(h)) {
        f.note = QStringLiteral("Indica la grandezza del LED wall");
        return f;
    }
    // An exact fit counts as fitting. The slice keeps its default position of 0, 0, which is the
    // top left of the signal.
    if (W <= w && H <= h) {
        PixelSlice s;
        s.name = QStringLiteral("Wall");
        s.source = wall;
        f.slices.push_back(s);
        f.note = QStringLiteral("Il wall entra intero nel segnale, in alto a sinistra.");
        return f;
    }
    // Cutting in one direction would still leave parts too long in the other, so no slices are
    // proposed.
    if (W > w && H > h) {
        f.warning = true;
        f.note = QStringLiteral("Il wall è più grande del segnale in entrambe le direzioni: servono più uscite.");
        return f;
    }

    // From here exactly one dimension exceeds the signal: a wall that is too wide becomes strips
    // stacked downwards, one that is too high becomes columns set side by side.
    const bool strips = W > w;
    const double along = strips ? W : H;      // the length being cut
    const double room = strips ? w : h;       // signal length the pieces must fit
    const double cab = strips ? cabinet.width() : cabinet.height();
    double limit = room;
    // Cuts fall on cabinet edges: with 1920 of room and cabinets of 500, three fit and the limit
    // is 1500. A cabinet size that is not given or exceeds the room is ignored and the full room
    // is used. Either way the limit is at least 1, so the division and the loop below are bounded.
    if (std::isfinite(cab) && cab >= 1 && cab <= room) limit = std::floor(room / cab) * cab;

    // A wall that needs an absurd number of pieces is refused before any is made.
    if (std::ceil(along / limit) > kMaxFoldSlices) {
        f.warning = true;
        f.note = QStringLiteral("Il wall richiede più di %1 parti: controlla le misure del wall e del segnale.")
                     .arg(kMaxFoldSlices);
        return f;
    }

    double taken = 0;
    int n = 0;
    while (taken < along) {
        // The last piece takes what is left: 2500 with a limit of 1500 gives 1500 and then 1000.
        const double size = std::min(along - taken, limit);
        PixelSlice s;
        if (strips) {
            s.name = QStringLiteral("Striscia %1").arg(n + 1);
            // The source advances along the wall while the place in the signal advances by whole
            // wall heights. A 3000 × 500 wall with a limit of 1500 gives sources at x 0 and 1500,
            // placed at y 0 and 500.
            s.source = {wall.x + taken, wall.y, size, H};
            s.x = 0;
            s.y = H * n;
        } else {
            s.name = QStringLiteral("Colonna %1").arg(n + 1);
            s.source = {wall.x, wall.y + taken, W, size};
            s.x = W * n;
            s.y = 0;
        }
        f.slices.push_back(s);
        taken += size;
        ++n;
    }

    if (strips) {
        // All the strips are still returned, including those beyond the signal. A 6000 × 400 wall
        // in 1920 × 1080 without cabinets needs 4 strips, 1600 high in total, of which 2 fit.
        if (H * n > h) {
            f.warning = true;
            f.note = QStringLiteral("Servono ") + whole(n) + QStringLiteral(" strisce alte ") + whole(H) +
                     QStringLiteral(" px ma nel segnale ne entrano ") + whole(std::floor(h / H)) +
                     QStringLiteral(": le ultime vanno su un'altra uscita.");
        } else {
            f.note = whole(n) + QStringLiteral(" strisce larghe al massimo ") + whole(limit) +
                     QStringLiteral(" px, una sotto l'altra. Nel processore: ricomponile affiancate.");
        }
    } else {
        // The same check turned round: a 1000 × 3000 wall in 1920 × 1080 without cabinets needs 3
        // columns, 3000 wide in total, and only 1 fits.
        if (W * n > w) {
            f.warning = true;
            f.note = QStringLiteral("Servono ") + whole(n) + QStringLiteral(" colonne larghe ") + whole(W) +
                     QStringLiteral(" px ma nel segnale ne entrano ") + whole(std::floor(w / W)) +
                     QStringLiteral(": le ultime vanno su un'altra uscita.");
        } else {
            f.note = whole(n) + QStringLiteral(" colonne alte al massimo ") + whole(limit) +
                     QStringLiteral(" px, una accanto all'altra. Nel processore: ricomponile una sotto l'altra.");
        }
    }
    return f;
}

std::vector<WarpPiece> PixelMap::pieces(double canvasWidth, double canvasHeight) const {
    // Dividing by a signal under one pixel would put the pieces at infinity.
    if (!usable(outputWidth) || !usable(outputHeight)) return {};
    // A canvas size that is not finite or is under one pixel counts as 1, which keeps the
    // divisions below defined.
    const double cw = std::isfinite(canvasWidth) ? std::max(1.0, canvasWidth) : 1.0;
    const double ch = std::isfinite(canvasHeight) ? std::max(1.0, canvasHeight) : 1.0;
    const double ow = outputWidth, oh = outputHeight;
    std::vector<WarpPiece> out;
    for (const auto& s : slices) {
        const PixelRect& r = s.source;
        // Written as negations so that a NaN size is skipped too.
        if (!(r.width >= 1) || !(r.height >= 1)) continue;
        // First the source corners as fractions of the canvas, then the target corners as
        // fractions of the signal, both clockwise from the top left. The target reuses the source
        // size, so pixels are copied without scaling. A 960 wide slice at x 960 of a 1920 signal
        // covers 0.5 to 1. Nothing is clamped.
        out.push_back({{{r.x / cw, r.y / ch},
                        {(r.x + r.width) / cw, r.y / ch},
                        {(r.x + r.width) / cw, (r.y + r.height) / ch},
                        {r.x / cw, (r.y + r.height) / ch}},
                       {{s.x / ow, s.y / oh},
                        {(s.x + r.width) / ow, s.y / oh},
                        {(s.x + r.width) / ow, (s.y + r.height) / oh},
                        {s.x / ow, (s.y + r.height) / oh}}});
    }
    return out;
}

std::vector<PixelSlice> PixelMap::overflowing() const {
    std::vector<PixelSlice> out;
    for (const auto& s : slices) {
        // The right and bottom edges may exceed the signal by half a pixel to absorb fractional
        // sizes: with a width of 1920, an edge at 1920.4 passes and one at 1920.6 is listed. The
        // left and top edges have no such margin.
        if (s.x < 0 || s.y < 0 || s.x + s.source.width > outputWidth + 0.5 ||
            s.y + s.source.height > outputHeight + 0.5)
            out.push_back(s);
    }
    return out;
}

bool PixelMap::inForce() const { return enabled && !slices.empty() && outputWidth >= 1 && outputHeight >= 1; }

}  // namespace zevor
