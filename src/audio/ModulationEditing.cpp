/*
 * Supplies the texts and the list edits behind the modulation rows. The edits are pure: each takes
 * a list and returns a new one, leaving the caller to store it. Elements are matched by id, which
 * made() creates, so position in the list carries no identity.
 */
#include "audio/ModulationEditing.h"

#include <algorithm>
#include <cmath>

namespace zevor::modulationEditing {

QString targetLabel(ModTarget t) {
    switch (t) {
    case ModTarget::opacity: return QStringLiteral("Opacità");
    case ModTarget::scale: return QStringLiteral("Scala");
    case ModTarget::rotation: return QStringLiteral("Rotazione");
    case ModTarget::moveX: return QStringLiteral("Sposta orizzontale");
    case ModTarget::moveY: return QStringLiteral("Sposta verticale");
    case ModTarget::effects: return QStringLiteral("Intensità effetti");
    }
    // The switch has no default, which lets the compiler warn about a new target without a label;
    // a value outside the enum gives an empty text.
    return {};
}

QString shapeLabel(LFOShape s) {
    switch (s) {
    case LFOShape::sine: return QStringLiteral("Sinusoide");
    case LFOShape::triangle: return QStringLiteral("Triangolo");
    case LFOShape::square: return QStringLiteral("Quadra");
    case LFOShape::saw: return QStringLiteral("Dente di sega");
    case LFOShape::random: return QStringLiteral("Casuale");
    }
    return {};
}

QString syncedRateLabel(double beats) {
    // `beats` must be above 0. The cast cuts off decimals, which is exact for the offered rates:
    // 0.25 gives 1 / 0.25 = 4, so "1/4 di battito".
    if (beats < 1) return QStringLiteral("1/") + QString::number(qlonglong(1 / beats)) + QStringLiteral(" di battito");
    if (beats == 1) return QStringLiteral("1 battito");
    return QString::number(qlonglong(beats)) + QStringLiteral(" battiti");
}

// Exact comparison works because all the offered rates are powers of two, which a double holds
// without rounding; a free rate such as 1.1 finds no match.
std::optional<int> syncedRateIndex(double rate) {
    for (size_t i = 0; i < kSyncedRates.size(); ++i)
        if (kSyncedRates[i] == rate) return int(i);
    return std::nullopt;
}

QString amountText(double amount) {
    const double v = std::isfinite(amount) ? amount * 100 : 0;
    return QString::number(std::llround(v)) + QStringLiteral("%");
}

Modulation made() {
    Modulation m;
    m.id = QUuid::createUuid();
    m.source = ModSource::bass;
    m.target = ModTarget::scale;
    m.amount = 0.3;
    m.shape = LFOShape::sine;
    m.rate = 1.0;
    m.syncToBPM = true;
    m.enabled = true;
    return m;
}

std::vector<Modulation> removed(const std::vector<Modulation>& list, const QUuid& id) {
    std::vector<Modulation> out;
    for (const auto& m : list)
        if (m.id != id) out.push_back(m);
    return out;
}

// Only replaces: when no element has the id of `m`, the result is a plain copy and `m` is not
// added.
std::vector<Modulation> replaced(const std::vector<Modulation>& list, const Modulation& m) {
    std::vector<Modulation> out = list;
    for (auto& e : out)
        if (e.id == m.id) e = m;
    return out;
}

// `steps` may be negative. From 0.05 one step down is held to 0.01, and the next step up gives
// 0.11, not 0.05 again. A rate that is no number starts from 1.
double steppedRate(double rate, int steps) {
    const double base = std::isfinite(rate) ? rate : 1.0;
    // Whole tenths from where the rate is, so 0.01 steps up to 0.11 and 20 stays the top.
    return std::clamp(base + 0.1 * steps, 0.01, 20.0);
}

}  // namespace zevor::modulationEditing
