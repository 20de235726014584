#pragma once
// Positions as fractions of the area they refer to: origin top left, y down.
// Nothing here is clamped; keeping values inside 0…1 is the editors' business.

#include "model/Json.h"

#include <array>
#include <vector>

namespace zevor {

struct NormPoint {
    double x = 0;
    double y = 0;

    bool operator==(const NormPoint&) const = default;
    static NormPoint fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;
};

struct NormRect {
    double x = 0;
    double y = 0;
    double width = 1;
    double height = 1;

    bool operator==(const NormRect&) const = default;
    static NormRect full() { return {0, 0, 1, 1}; }
    static NormRect fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;
};

// Top-left, top-right, bottom-right, bottom-left: the order of every list of
// four corners in the show document.
std::vector<NormPoint> unitSquare();

}  // namespace zevor

template <> struct std::hash<zevor::NormPoint> {
    size_t operator()(const zevor::NormPoint& p) const noexcept;
};
template <> struct std::hash<zevor::NormRect> {
    size_t operator()(const zevor::NormRect& r) const noexcept;
};
