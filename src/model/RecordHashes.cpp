// std::hash of the output, mapping, layout and study records: every field in
// declaration order, so equal records hash equally.
#include "model/EdgeBlend.h"
#include "model/HashMix.h"
#include "model/Output.h"
#include "model/PixelMap.h"
#include "model/ProjectionStudy.h"
#include "model/ScreenLayout.h"
#include "model/Warp.h"

#include <type_traits>

namespace {

// These traits single out the two wrappers that mix unpacks itself. They match the exact type,
// which works because mix deduces T without const.
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type {};

// The branch is chosen at compile time from the field's type. Wrapped values come back through
// this same function, so a vector of optionals would unpack down to its elements.
template <class T> void mix(size_t& s, const T& v) {
    using namespace zevor;
    if constexpr (IsOptional<T>::value) {
        // The presence flag goes in first, so an empty optional still adds something to the seed
        // and a filled one adds the flag and then its value.
        hashmix::add(s, v.has_value());
        if (v) mix(s, *v);
    } else if constexpr (IsVector<T>::value) {
        // The length goes in before the elements so that neighbouring lists keep their boundary:
        // {a},{} feeds 1, a, 0 while {},{a} feeds 0, 1, a.
        hashmix::combine(s, v.size());
        for (const auto& e : v) mix(s, e);
    } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, bool> || std::is_same_v<T, int> ||
                         std::is_same_v<T, QString> || std::is_same_v<T, QUuid> || std::is_enum_v<T>) {
        hashmix::add(s, v);
    } else {
        // Nested records and any other type use their own std::hash, so a field type without a
        // specialisation stops the build here.
        hashmix::combine(s, std::hash<T>{}(v));
    }
}

// The comma fold runs left to right, so fields enter the seed in the order of the arguments.
template <class... F> size_t fields(const F&... f) {
    size_t s = 0;
    (mix(s, f), ...);
    return s;
}

}  // namespace

// The arguments are pasted into a body whose parameter is called v, hence the v. prefix in the
// lists below. A field missing from a list does not break agreement with ==, but records differing
// just in that field then share a hash.
#define ZEVOR_HASH(T, ...) \
    size_t std::hash<zevor::T>::operator()(const zevor::T& v) const noexcept { return fields(__VA_ARGS__); }

ZEVOR_HASH(WarpPiece, v.source, v.target)
ZEVOR_HASH(WarpMesh, v.columns, v.rows, v.points, v.smoothing)
ZEVOR_HASH(WarpPoint, v.source, v.target)
ZEVOR_HASH(WarpPolygon, v.points)
ZEVOR_HASH(Warp, v.kind, v.mesh, v.polygon)
ZEVOR_HASH(EdgeBlend, v.enabled, v.left, v.right, v.top, v.bottom, v.gamma, v.curve)
ZEVOR_HASH(PixelRect, v.x, v.y, v.width, v.height)
ZEVOR_HASH(PixelSlice, v.id, v.name, v.source, v.x, v.y)
ZEVOR_HASH(PixelMap, v.enabled, v.outputWidth, v.outputHeight, v.cabinetWidth, v.cabinetHeight, v.wall, v.slices)
ZEVOR_HASH(MappingMask, v.id, v.name, v.enabled, v.points)
ZEVOR_HASH(MappingSurface, v.id, v.name, v.corners, v.warp)
ZEVOR_HASH(OutputMapping, v.enabled, v.corners, v.masks, v.surfaces, v.warp)
ZEVOR_HASH(ReferencePhoto, v.path, v.opacity, v.scale, v.offsetX, v.offsetY)
ZEVOR_HASH(OutputConfig, v.id, v.name, v.displayID, v.displayName, v.windowed, v.region, v.mapping, v.blend, v.flipH,
           v.flipV, v.reference, v.pixelMap)
ZEVOR_HASH(ControlMonitor, v.id, v.name, v.content, v.displayID, v.displayName, v.windowed, v.enabled)
ZEVOR_HASH(StageScreen, v.id, v.name, v.frame, v.enabled, v.colorIndex, v.shape, v.opacity, v.feather, v.locked)
ZEVOR_HASH(ScreenLayout, v.canvasWidth, v.canvasHeight, v.screens, v.referencePath, v.referenceOpacity,
           v.blackOutsideScreens)
ZEVOR_HASH(WallRect, v.x, v.y, v.width, v.height)
ZEVOR_HASH(ProjectorSpec, v.id, v.name, v.outputID, v.x, v.y, v.z, v.throwRatio, v.lumens, v.pixelWidth,
           v.pixelHeight, v.shiftH, v.shiftV, v.colorIndex)
ZEVOR_HASH(ProjectionStudy, v.wallWidth, v.wallBottom, v.screenGain, v.performerDistance, v.performerHeight,
           v.audienceDistance, v.projectors)
