/*
 * Computes the texts, slider positions and regions for projector outputs, and writes changes to
 * them. The calculations are pure functions on configs and numbers; the functions at the end that
 * take a ShowController make their changes through its updateOutput. Stored values are fractions,
 * while the typed region fields and the overlap are percentages, so the conversions sit here.
 * Tiling runs from tilePlan, which computes one tile per output, through applyTile, which copies a
 * tile into a config; tilingNote recomputes the same plan, so its text agrees with what
 * tileOutputs writes.
 */
#include "mapping/ProjectorLogic.h"

#include "control/ShowController.h"

#include <algorithm>
#include <cmath>

namespace zevor::projector {

namespace {

// The clamp keeps the value inside the range of long long, where llround is defined. 12.5 gives
// 13, -12.5 gives -13, and NaN or infinity gives 0.
long long halfAway(double v) { return std::isfinite(v) ? std::llround(std::clamp(v, -1e15, 1e15)) : 0; }

int ticks(double v, double low, double step, int count) {
    if (!std::isfinite(v)) return 0;
    // Clamping comes before rounding so that a far-off value cannot overflow the int. A gamma of
    // 2.2 gives (2.2 - 1) / 0.05, tick 24.
    return int(std::lround(std::clamp((v - low) / step, 0.0, double(count))));
}

QLocale plain(QLocale locale) {
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

// The result points into the vector passed in and holds only while that vector is unchanged.
const OutputConfig* find(const std::vector<OutputConfig>& outputs, const QUuid& id) {
    for (const auto& o : outputs)
        if (o.id == id) return &o;
    return nullptr;
}

}  // namespace

int sharedDisplayCount(const std::vector<OutputConfig>& outputs, const OutputConfig& edited) {
    return int(std::count_if(outputs.begin(), outputs.end(), [&](const OutputConfig& o) {
        // The optionals are compared as a whole, so two outputs without a display match each
        // other.
        return !o.windowed && o.displayID == edited.displayID;
    }));
}

std::optional<QString> sharedDisplayWarning(const std::vector<OutputConfig>& outputs, const OutputConfig& edited) {
    if (sharedDisplayCount(outputs, edited) < 2) return std::nullopt;
    return QStringLiteral("Più uscite sullo stesso display: a tutto schermo va solo la prima, le altre in finestra.");
}

QStringList displayEntries(const std::vector<ScreenInfo>& screens) {
    QStringList out{QStringLiteral("Nessuno")};
    for (const auto& s : screens) out << s.label();
    return out;
}

int displayEntryIndex(const OutputConfig& output, const std::vector<ScreenInfo>& screens) {
    if (!output.displayID) return 0;
    for (size_t i = 0; i < screens.size(); ++i)
        if (screens[i].id == *output.displayID) return int(i) + 1;
    return -1;
}

std::optional<uint32_t> displayOfEntry(int index, const std::vector<ScreenInfo>& screens) {
    // Both 0 and the -1 of a disconnected display end here as no display, so the two cases cannot
    // be told apart from the result.
    if (index < 1 || index > int(screens.size())) return std::nullopt;
    return screens[size_t(index - 1)].id;
}

bool isWholeCanvas(const NormRect& r) {
    // A NaN in any field fails its comparison, so such a region does not count as the whole
    // canvas.
    return std::abs(r.x) < 0.0001 && std::abs(r.y) < 0.0001 && std::abs(r.width - 1) < 0.0001 &&
           std::abs(r.height - 1) < 0.0001;
}

QString portionSummary(const NormRect& r) {
    return QString::number(halfAway(r.width * 100)) + QStringLiteral("% × ") + QString::number(halfAway(r.height * 100)) +
           QStringLiteral("%");
}

std::optional<QString> portionRow(const NormRect& region, bool advanced) {
    if (advanced || isWholeCanvas(region)) return std::nullopt;
    return portionSummary(region);
}

int blendTicks(double fraction) { return ticks(fraction * 100, 0, 0.5, kBlendTicks); }
double blendFraction(int t) { return std::clamp(t, 0, kBlendTicks) * 0.5 / 100; }
// Shows the stored value rather than the slider's: 0.123 reads "12.3%" while its tick is 25, which
// stands for 12.5 %. Unlike the gamma and curve texts, it takes no locale.
QString blendText(double fraction) { return QString::asprintf("%.1f%%", fraction * 100); }
int gammaTicks(double gamma) { return ticks(gamma, 1, 0.05, kGammaTicks); }
double gammaOfTicks(int t) { return 1 + std::clamp(t, 0, kGammaTicks) * 0.05; }
int curveTicks(double curve) { return ticks(curve, 1, 0.1, kCurveTicks); }
double curveOfTicks(int t) { return 1 + std::clamp(t, 0, kCurveTicks) * 0.1; }
QString gammaText(double gamma, const QLocale& locale) { return plain(locale).toString(gamma, 'f', 2); }
QString curveText(double curve, const QLocale& locale) { return plain(locale).toString(curve, 'f', 1); }

std::vector<BlendRow> blendRows(const EdgeBlend& b, bool advanced, const QLocale& locale) {
    if (!b.enabled) return {};
    std::vector<BlendRow> rows{
        {BlendField::left, QStringLiteral("Sinistra"), blendText(b.left)},
        {BlendField::right, QStringLiteral("Destra"), blendText(b.right)},
        {BlendField::top, QStringLiteral("Alto"), blendText(b.top)},
        {BlendField::bottom, QStringLiteral("Basso"), blendText(b.bottom)},
    };
    if (advanced) {
        rows.push_back({BlendField::gamma, QStringLiteral("Gamma"), gammaText(b.gamma, locale)});
        rows.push_back({BlendField::curve, QStringLiteral("Curva"), curveText(b.curve, locale)});
    }
    return rows;
}

// Returns a reference into the given blend, so setBlend can assign through it; it must not outlive
// that blend.
double& blendValue(EdgeBlend& b, BlendField field) {
    switch (field) {
    case BlendField::left: return b.left;
    case BlendField::right: return b.right;
    case BlendField::top: return b.top;
    case BlendField::bottom: return b.bottom;
    case BlendField::gamma: return b.gamma;
    case BlendField::curve: break;
    }
    return b.curve;
}

double regionValue(const NormRect& r, RegionField field) {
    switch (field) {
    case RegionField::x: return r.x;
    case RegionField::y: return r.y;
    case RegionField::width: return r.width;
    case RegionField::height: break;
    }
    return r.height;
}

NormRect regionWrite(NormRect r, RegionField field, double percent) {
    // Text that is not a number leaves the region as it was.
    if (!std::isfinite(percent)) return r;
    const double v = percent / 100;
    switch (field) {
    case RegionField::x: r.x = v; break;
    case RegionField::y: r.y = v; break;
    case RegionField::width: r.width = v; break;
    case RegionField::height: r.height = v; break;
    }
    // Stored fields can be non-finite too. Without the fallback a NaN width would come out of
    // std::max as 0.02, a sliver, instead of the full 1.
    const auto sane = [](double d, double fallback) { return std::isfinite(d) ? d : fallback; };
    const double w = std::min(1.0, std::max(0.02, sane(r.width, 1)));
    const double h = std::min(1.0, std::max(0.02, sane(r.height, 1)));
    // The limit depends on the size just clamped, so the size must come first. With x 0.5 and
    // width 0.5, typing 80 for the width gives w 0.8 and moves x to 0.2; typing 90 for x leaves it
    // at 0.5.
    const double x = std::min(1 - w, std::max(0.0, sane(r.x, 0)));
    const double y = std::min(1 - h, std::max(0.0, sane(r.y, 0)));
    return {x, y, w, h};
}

QString percentText(double fraction, const QLocale& locale) {
    // Rounds to tenths of a percent: 1/3 becomes 333 / 10 = 33.3, while 0.5 becomes 50 and is
    // shown without a decimal.
    const double p = std::round(fraction * 1000) / 10;
    const bool whole = std::abs(p - std::round(p)) < 1e-9;
    return plain(locale).toString(p, 'f', whole ? 0 : 1);
}

const std::array<Portion, 8>& quickPortions() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const std::array<Portion, 8> table = {{
        {QStringLiteral("Tela intera (tutte uguali)"), {0, 0, 1, 1}},
        {QStringLiteral("Metà sinistra"), {0, 0, 0.5, 1}},
        {QStringLiteral("Metà destra"), {0.5, 0, 0.5, 1}},
        {QStringLiteral("Terzo sinistro"), {0, 0, 1.0 / 3, 1}},
        {QStringLiteral("Terzo centrale"), {1.0 / 3, 0, 1.0 / 3, 1}},
        {QStringLiteral("Terzo destro"), {2.0 / 3, 0, 1.0 / 3, 1}},
        {QStringLiteral("Metà superiore"), {0, 0, 1, 0.5}},
        {QStringLiteral("Metà inferiore"), {0, 0.5, 1, 0.5}},
    }};
    return table;
}

std::vector<Portion> portionEntries(const ScreenLayout& layout) {
    std::vector<Portion> out(quickPortions().begin(), quickPortions().end());
    for (const auto& s : layout.screens)
        out.push_back({QStringLiteral("Schermo «") + s.name + QStringLiteral("»"), s.frame});
    return out;
}

// Two outputs give 33.3 % and three give 25 %. Counts below 1 are treated as 1.
double overlapCap(int outputs) { return 100.0 / (std::max(1, outputs) + 1); }

TilePlan tilePlan(int n, double overlapPercent) {
    TilePlan plan;
    if (n < 1) return plan;
    // From here on f is the overlap as a fraction of the whole canvas; negative or non-finite
    // input counts as none.
    double f = std::isfinite(overlapPercent) ? std::max(0.0, overlapPercent) / 100 : 0;
    plan.overlapPercent = f * 100;
    // Beyond 1 ÷ (n + 1) the first and third outputs would meet over the second.
    if (f > 1.0 / (n + 1)) {
        f = 1.0 / (n + 1);
        plan.overlapPercent = overlapCap(n);
        plan.reduced = true;
    }
    // m is the width of each tile. The n widths less the n - 1 overlaps must add up to the canvas,
    // n × m - (n - 1) × f = 1, solved for m. Two outputs at 10 % give 1.1 / 2 = 0.55.
    const double m = ((n - 1) * f + 1) / n;
    // The blend width is a fraction of the tile, not of the canvas, so f is divided by m: 0.1 /
    // 0.55 is about 0.18.
    double b = f > 0 ? f / m : 0;
    // At the cap m is 2 / (n + 1), twice f, so b is exactly one half on paper; this removes a
    // rounding excess that would make a tile's two bands overlap.
    if (plan.reduced) b = std::min(b, 0.5);
    // Distance between the left edges of neighbours. Three outputs at the cap have f 0.25, m 0.5
    // and s 0.25, so the first ends at 0.5, just where the third begins.
    const double s = m - f;
    for (int k = 0; k < n; ++k) {
        Tile t;
        t.region = {k * s, 0, m, 1};
        // Only edges shared with a neighbour get a band; the outer edges of the canvas stay at
        // full brightness.
        t.left = k > 0 ? b : 0;
        t.right = k < n - 1 ? b : 0;
        t.enabled = b > 0;
        plan.tiles.push_back(t);
    }
    return plan;
}

std::optional<QString> tilingNote(int outputs, double overlapPercent, const QLocale& locale) {
    const TilePlan plan = tilePlan(outputs, overlapPercent);
    if (!plan.reduced) return std::nullopt;
    // percentText expects a fraction, hence the division. Two outputs at 40 % are lowered to the
    // cap and reported as 33.3.
    return QStringLiteral("Sovrapposizione ridotta al ") + percentText(plan.overlapPercent / 100, locale) +
           QStringLiteral(" %: oltre, tre proiettori illuminerebbero la stessa zona.");
}

QString overlapText(double overlapPercent) { return QString::number(halfAway(overlapPercent)) + QStringLiteral("%"); }

void applyTile(OutputConfig& o, const Tile& t) {
    o.region = t.region;
    o.blend.left = t.left;
    o.blend.right = t.right;
    // The tiles form a single row, so bands left from an earlier vertical setup are cleared.
    o.blend.top = 0;
    o.blend.bottom = 0;
    o.blend.enabled = t.enabled;
}

void setName(ShowController& c, const QUuid& id, const QString& name) {
    c.updateOutput(id, [&](OutputConfig& o) { o.name = name; });
}

void setWindowed(ShowController& c, const QUuid& id, bool on) {
    c.updateOutput(id, [&](OutputConfig& o) { o.windowed = on; });
}

void setFlip(ShowController& c, const QUuid& id, bool horizontal, bool on) {
    // The conditional picks the field itself, not its value, so the assignment reaches the config.
    c.updateOutput(id, [&](OutputConfig& o) { (horizontal ? o.flipH : o.flipV) = on; });
}

void setBlendEnabled(ShowController& c, const QUuid& id, bool on) {
    c.updateOutput(id, [&](OutputConfig& o) { o.blend.enabled = on; });
}

void setBlend(ShowController& c, const QUuid& id, BlendField field, double value) {
    // A non-finite value is dropped and the stored one stays. Finite values are written as given;
    // the slider ranges come from blendFraction, gammaOfTicks and curveOfTicks.
    if (!std::isfinite(value)) return;
    c.updateOutput(id, [&](OutputConfig& o) { blendValue(o.blend, field) = value; });
}

void writeRegion(ShowController& c, const QUuid& id, RegionField field, double percent) {
    const OutputConfig* o = find(c.engine().outputs(), id);
    if (!o) return;
    // regionWrite finishes its copy before setRegion starts the update, so the pointer into the
    // engine's list is not used afterwards.
    setRegion(c, id, regionWrite(o->region, field, percent));
}

void setRegion(ShowController& c, const QUuid& id, const NormRect& region) {
    c.updateOutput(id, [&](OutputConfig& o) { o.region = region; });
}

void tileOutputs(ShowController& c, double overlapPercent) {
    // The ids are copied first so that the engine's list is not being walked while outputs are
    // updated.
    std::vector<QUuid> ids;
    for (const auto& o : c.engine().outputs()) ids.push_back(o.id);
    // The plan holds one tile per id, which keeps the index k valid below; with no outputs both
    // lists are empty and nothing is written.
    const TilePlan plan = tilePlan(int(ids.size()), overlapPercent);
    for (size_t k = 0; k < ids.size(); ++k)
        c.updateOutput(ids[k], [&](OutputConfig& o) { applyTile(o, plan.tiles[k]); });
}

}  // namespace zevor::projector
