/*
 * Mixes field values one after another into a running seed, so the order of the add() calls is
 * part of the result.
 */
#pragma once
// Combining field hashes for the records' std::hash specialisations.

#include <QHash>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace zevor::hashmix {

inline void combine(size_t& seed, size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

// 0.0 and -0.0 compare equal and so must hash equal; both are hashed as 0.0.
inline void add(size_t& seed, double v) { combine(seed, std::hash<double>{}(v == 0 ? 0.0 : v)); }
inline void add(size_t& seed, bool v) { combine(seed, v ? 1 : 2); }
inline void add(size_t& seed, int v) { combine(seed, std::hash<int>{}(v)); }
inline void add(size_t& seed, const QString& v) { combine(seed, qHash(v)); }
inline void add(size_t& seed, const QUuid& v) { combine(seed, qHash(v)); }
template <class E>
    requires std::is_enum_v<E>
inline void add(size_t& seed, E v) { combine(seed, std::hash<int>{}(int(v))); }
template <class T> inline void add(size_t& seed, const std::optional<T>& v) {
    if (v) {
        add(seed, true);
        add(seed, *v);
    } else {
        add(seed, false);
    }
}
template <class T> inline void add(size_t& seed, const std::vector<T>& v) {
    // Mixing the length first keeps neighbouring lists apart: {1} then {} feeds different values
    // than {} then {1}.
    combine(seed, v.size());
    for (const auto& e : v) add(seed, e);
}

}  // namespace zevor::hashmix
