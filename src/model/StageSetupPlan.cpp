/*
 * Turns a list of canvases, each covered by a number of projectors, into a screen layout and one
 * output per projector. Canvases stand side by side from the left, aligned at the top, in one
 * pixel space as wide as their sum and as high as the tallest. `size` gives each canvas its extent
 * after overlap; `build` places the projectors inside it and divides by the totals to get
 * fractions. `projectorList` and `build` walk canvases and projectors in the same order, so a
 * position in that list is also the index into `displays`.
 */
#include "model/StageSetupPlan.h"

#include "model/HashMix.h"

#include <algorithm>
#include <cmath>

namespace zevor {

namespace {

// Free size fields may hand in anything: a projector is at least one pixel.
double projectorSide(double v) { return std::isfinite(v) && v >= 1 ? v : 1; }

// An overlap of a whole projector or more would fold the row onto itself.
double usableOverlap(double percent) {
    // Negative values pass through: the projectors then stand apart, the canvas grows by the gaps,
    // and `build` leaves blending off.
    if (!std::isfinite(percent)) return 0;
    return std::min(percent, 99.0);
}

// A negative count is taken as zero. Such a canvas still gets a screen of one projector's size,
// but no output.
int projectorCount(const StageSetupPlan::Canvas& c) { return std::max(0, c.projectors); }

}  // namespace

QString StageSetupPlan::combineText(Combine combine) {
    switch (combine) {
    case Combine::horizontal: return QStringLiteral("horizontal");
    case Combine::vertical: return QStringLiteral("vertical");
    case Combine::stacked: return QStringLiteral("stacked");
    }
    return {};
}

// Searches the texts of `combineText`, so the two cannot disagree; the match is exact, including
// case.
std::optional<StageSetupPlan::Combine> StageSetupPlan::combineFromText(const QString& text) {
    for (Combine c : allCombines)
        if (combineText(c) == text) return c;
    return std::nullopt;
}

const std::vector<QString>& StageSetupPlan::suggestedNames() {
    static const std::vector<QString> names = {
        QStringLiteral("Fondale"),   QStringLiteral("LED centrale"), QStringLiteral("Laterale sinistro"),
        QStringLiteral("Laterale destro"), QStringLiteral("Proscenio"), QStringLiteral("Pavimento"),
        QStringLiteral("Monitor di scena"), QStringLiteral("Sipario"),
    };
    return names;
}

QString StageSetupPlan::projectorName(const Canvas& c, int index) {
    const int n = projectorCount(c);
    // A lone projector needs no suffix to tell it apart.
    if (n < 2) return c.name;
    const QString dash = QStringLiteral(" \u2014 ");
    if (index >= 0 && index < n) {
        if (c.combine == Combine::horizontal && n == 2)
            return c.name + dash + (index == 0 ? QStringLiteral("sinistra") : QStringLiteral("destra"));
        if (c.combine == Combine::horizontal && n == 3) {
            static const char* const parts[] = {"sinistra", "centro", "destra"};
            return c.name + dash + QString::fromLatin1(parts[index]);
        }
        if (c.combine == Combine::vertical && n == 2)
            return c.name + dash + (index == 0 ? QStringLiteral("sopra") : QStringLiteral("sotto"));
    }
    // Stacked projectors, longer rows and indexes out of range end up here, numbered from 1: index
    // 1 of "Fondale" gives "Fondale 2".
    return c.name + QLatin1Char(' ') + QString::number(index + 1);
}

// Takes the first suggestion that no canvas bears yet; once all are in use, it numbers by the
// canvas count.
QString StageSetupPlan::nextName() const {
    for (const QString& name : suggestedNames())
        if (std::none_of(canvases.begin(), canvases.end(), [&](const Canvas& c) { return c.name == name; }))
            return name;
    return QStringLiteral("Schermo ") + QString::number(canvases.size() + 1);
}

QSizeF StageSetupPlan::size(const Canvas& c) const {
    const double w = projectorSide(projectorWidth), h = projectorSide(projectorHeight);
    const int n = projectorCount(c);
    const double p = usableOverlap(c.overlap);
    // Each of the n - 1 seams is counted once instead of twice: two projectors 1920 wide at 10%
    // give 3840 - 192 = 3648.
    if (n >= 2 && c.combine == Combine::horizontal) return {w * n - (n - 1) * w * p / 100, h};
    if (n >= 2 && c.combine == Combine::vertical) return {w, h * n - (n - 1) * h * p / 100};
    // Stacked projectors cover the same area, so their number does not change the size.
    return {w, h};
}

std::vector<StageSetupPlan::Projector> StageSetupPlan::projectorList() const {
    std::vector<Projector> list;
    for (const Canvas& c : canvases)
        for (int i = 0; i < projectorCount(c); ++i) list.push_back({c, i, projectorName(c, i)});
    return list;
}

StageSetupPlan::Built StageSetupPlan::build() const {
    const double w = projectorSide(projectorWidth), h = projectorSide(projectorHeight);
    double W = 0, H = 0;
    for (const Canvas& c : canvases) {
        const QSizeF s = size(c);
        W += s.width();
        H = std::max(H, s.height());
    }
    // Without canvases both sums are 0; the layout then still gets a 1 × 1 canvas.
    W = std::max(1.0, W);
    H = std::max(1.0, H);

    Built out;
    double x0 = 0;
    // Counts projectors across all canvases and is not reset per canvas, since `displays` is one
    // flat list.
    size_t g = 0;
    for (size_t k = 0; k < canvases.size(); ++k) {
        const Canvas& c = canvases[k];
        const QSizeF s = size(c);
        const double wk = s.width(), hk = s.height();
        StageScreen screen;
        screen.name = c.name;
        screen.frame = {x0 / W, 0, wk / W, hk / H};
        screen.colorIndex = int(k);
        out.layout.screens.push_back(std::move(screen));

        const int n = projectorCount(c);
        const double p = usableOverlap(c.overlap);
        for (int i = 0; i < n; ++i, ++g) {
            // A single projector or a stacked one keeps the whole canvas as its region, with no
            // blend.
            double rx = x0, ry = 0, rw = wk, rh = hk;
            EdgeBlend blend;
            blend.gamma = 2.2;
            blend.curve = 2.0;
            if (n >= 2 && c.combine == Combine::horizontal) {
                const double o = p * w / 100;
                // Each projector starts one width less the overlap after the previous one. With
                // 1920 and 10%, the second starts at 1728 and ends at 3648, exactly the width from
                // `size`; the two formulas must change together.
                rx = x0 + (w - o) * i;
                rw = w;
                rh = h;
                if (o > 0) {
                    blend.enabled = true;
                    // Only edges shared with a neighbour fade, by the overlap as a fraction of the
                    // projector: 192 / 1920 = 0.1. The outer edges of the row stay at full
                    // strength.
                    if (i > 0) blend.left = o / w;
                    if (i < n - 1) blend.right = o / w;
                }
            } else if (n >= 2 && c.combine == Combine::vertical) {
                const double o = p * h / 100;
                ry = (h - o) * i;
                rw = w;
                rh = h;
                if (o > 0) {
                    blend.enabled = true;
                    if (i > 0) blend.top = o / h;
                    if (i < n - 1) blend.bottom = o / h;
                }
            }
            OutputConfig o(projectorName(c, i));
            o.region = {rx / W, ry / H, rw / W, rh / H};
            o.blend = blend;
            // A missing or empty entry leaves the projector without a display, and its output
            // opens as a window.
            if (g < displays.size() && displays[g]) {
                o.displayID = displays[g];
                o.windowed = false;
            } else {
                o.displayID.reset();
                o.windowed = true;
            }
            out.outputs.push_back(std::move(o));
        }
        x0 += wk;
    }
    // Rounded only here: the fractions above were divided by the unrounded totals.
    out.layout.canvasWidth = std::round(W);
    out.layout.canvasHeight = std::round(H);
    out.layout.referencePath.reset();
    out.layout.referenceOpacity = 0.6;
    out.layout.blackOutsideScreens = true;
    return out;
}

// Adds up the same totals as `build` without building anything; a change to how canvases are
// placed there must be repeated here.
std::optional<QString> StageSetupPlan::problem() const {
    double W = 0, H = 0;
    for (const Canvas& c : canvases) {
        const QSizeF s = size(c);
        W += s.width();
        H = std::max(H, s.height());
    }
    return canvasProblem(std::max(1.0, W), std::max(1.0, H));
}

std::optional<QString> StageSetupPlan::canvasProblem(double width, double height) {
    // Rounds as `build` does, so the limit is checked on the size that would be stored; a side
    // exactly at the limit passes.
    const double W = std::round(width), H = std::round(height);
    if (W <= kMaxCanvasSide && H <= kMaxCanvasSide) return std::nullopt;
    return QStringLiteral("La tela verrebbe di %1 × %2 px: al massimo %3 per lato. Usa meno proiettori affiancati o "
                          "una risoluzione più bassa.")
        .arg(QString::number(W, 'f', 0), QString::number(H, 'f', 0), QString::number(int(kMaxCanvasSide)));
}

}  // namespace zevor

// Canvases that compare equal must hash equal, so a field that equality ignores must not be mixed
// in here.
size_t std::hash<zevor::StageSetupPlan::Canvas>::operator()(const zevor::StageSetupPlan::Canvas& v) const noexcept {
    size_t seed = 0;
    zevor::hashmix::add(seed, v.id);
    zevor::hashmix::add(seed, v.name);
    zevor::hashmix::add(seed, v.projectors);
    zevor::hashmix::add(seed, v.combine);
    zevor::hashmix::add(seed, v.overlap);
    return seed;
}
