#pragma once
// Which warp of an output is edited: the output's own, or the warp of one of
// its mapping surfaces (by the surface's id).

#include <QUuid>

#include <cstddef>
#include <functional>
#include <optional>

namespace zevor {

class WarpTarget {
public:
    // The output's own warp, with the mapping's corners.
    static WarpTarget main() { return WarpTarget(); }
    // The warp and corners of the surface with that id.
    static WarpTarget surface(const QUuid& id) { return WarpTarget(id); }

    bool isMain() const { return !surface_; }
    // None for main.
    const std::optional<QUuid>& surfaceID() const { return surface_; }

    bool operator==(const WarpTarget&) const = default;

private:
    WarpTarget() = default;
    explicit WarpTarget(const QUuid& id) : surface_(id) {}
    std::optional<QUuid> surface_;
};

}  // namespace zevor

// Main feeds 0; a surface feeds 1 and then its id.
template <> struct std::hash<zevor::WarpTarget> {
    size_t operator()(const zevor::WarpTarget& t) const noexcept;
};
