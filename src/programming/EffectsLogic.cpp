/*
 * Works on plain effect values and lists, so the rules need no widget. An effect in a list is
 * found by its id, a parameter by its position in the table of its kind. Stored parameters may be
 * fewer than the table has; reading and writing both fill the gap from the defaults.
 */
#include "programming/EffectsLogic.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zevor::Effects {

// A category without kinds still gives a group, with an empty list.
std::vector<Group> groups() {
    std::vector<Group> out;
    for (VideoEffectCategory c : kAllVideoEffectCategories) {
        Group g{rawValue(c), {}};
        for (VideoEffectKind k : kAllVideoEffectKinds)
            if (category(k) == c) g.kinds.push_back(k);
        out.push_back(std::move(g));
    }
    return out;
}

// Percent takes a fraction and angle takes radians: 0.1 gives "10%", 1.2 gives 68.75 and so "69°".
QString format(double value, const EffectParam& p) {
    if (!std::isfinite(value)) return QStringLiteral("—");
    // std::round takes halves away from zero.
    switch (p.format) {
    case EffectParam::Format::percent: return QString::number(std::round(value * 100), 'f', 0) + QStringLiteral("%");
    case EffectParam::Format::angle:
        return QString::number(std::round(value * 180 / std::numbers::pi), 'f', 0) + QStringLiteral("°");
    case EffectParam::Format::number:
        // Whole values and those from 10 up lose their decimals: 12.4 gives "12", while 0.7 keeps
        // one.
        if (std::abs(value) >= 10 || value == std::trunc(value)) return QString::number(std::round(value), 'f', 0);
        return QString::asprintf("%.1f", value);
    }
    return {};
}

// A position beyond both the stored values and the table reads as 0.
double param(const VideoEffect& e, size_t i) {
    if (i < e.params.size()) return e.params[i];
    const auto& table = params(e.kind);
    return i < table.size() ? table[i].defaultValue : 0;
}

void setParam(VideoEffect& e, size_t i, double value) {
    const auto& table = params(e.kind);
    // Also keeps the filling below inside the table. With nothing stored and i = 2, three defaults
    // are added and the third is then overwritten.
    if (i >= table.size()) return;
    while (e.params.size() <= i) e.params.push_back(table[e.params.size()].defaultValue);
    e.params[i] = value;
}

void reset(VideoEffect& e) {
    e.params.clear();
    for (const auto& p : params(e.kind)) e.params.push_back(p.defaultValue);
}

void add(std::vector<VideoEffect>& list, VideoEffectKind kind) { list.emplace_back(kind); }

void remove(std::vector<VideoEffect>& list, const QUuid& id) {
    list.erase(std::remove_if(list.begin(), list.end(), [&](const VideoEffect& e) { return e.id == id; }), list.end());
}

// Only the sign of by counts: -3 also moves one place. An unknown id changes nothing.
void move(std::vector<VideoEffect>& list, const QUuid& id, int by) {
    auto it = std::find_if(list.begin(), list.end(), [&](const VideoEffect& e) { return e.id == id; });
    if (it == list.end() || by == 0) return;
    const auto at = std::distance(list.begin(), it);
    const auto to = at + (by < 0 ? -1 : 1);
    if (to < 0 || to >= std::ptrdiff_t(list.size())) return;
    std::swap(list[size_t(at)], list[size_t(to)]);
}

// An id not in a non-empty list counts as movable here; move then leaves the list alone.
bool canMoveUp(const std::vector<VideoEffect>& list, const QUuid& id) { return !list.empty() && list.front().id != id; }
bool canMoveDown(const std::vector<VideoEffect>& list, const QUuid& id) { return !list.empty() && list.back().id != id; }

}  // namespace zevor::Effects
