/*
 * Converts outputs, with their mappings, masks, surfaces and reference photos, and control
 * monitors to and from JSON. An output is read from the top down, its mapping bringing in the
 * masks and surfaces. Masks demand all their keys and monitors all but the display ones, whereas
 * outputs, mappings and surfaces start from a default object and hand each current value to the
 * reader as the fallback. Corner lists pass through fourCorners on the way in, so a loaded mapping
 * or surface has exactly four points.
 */
#include "model/Output.h"

#include <limits>

namespace zevor {

namespace {

// Display ids are unsigned 32-bit numbers.
std::optional<uint32_t> displayIDOf(const json::ObjectReader& r) {
    // Read as 64 bits so that the range can be checked before narrowing: 4294967295 is accepted,
    // while -1 is reported under its path instead of wrapping round to that same number.
    const auto v = r.maybe<int64_t>("displayID");
    if (!v) return std::nullopt;
    if (*v < 0 || *v > int64_t(std::numeric_limits<uint32_t>::max()))
        json::fail(r.pathOf("displayID"), "numero intero fuori intervallo");
    return uint32_t(*v);
}

// The inverse of displayIDOf for writing: ids above 2147483647 stay positive in the wider signed
// type, and an unset id stays unset.
std::optional<int64_t> widened(const std::optional<uint32_t>& v) {
    return v ? std::optional<int64_t>(*v) : std::nullopt;
}

// A corner list must hold four points; anything else is the unit square.
std::vector<NormPoint> fourCorners(std::vector<NormPoint> pts) {
    return pts.size() == 4 ? pts : unitSquare();
}

}  // namespace

MappingMask MappingMask::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    MappingMask m;
    m.id = r.required<QUuid>("id");
    m.name = r.required<QString>("name");
    m.enabled = r.required<bool>("enabled");
    // The number of points is not checked here: a mask with fewer than three is loaded and saved
    // as it stands.
    m.points = r.required<std::vector<NormPoint>>("points");
    return m;
}

Json MappingMask::toJson() const {
    return json::ObjectWriter().put("id", id).put("name", name).put("enabled", enabled).put("points", points).take();
}

MappingSurface MappingSurface::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    MappingSurface s;
    // The fallback is the id just created for s, so a surface saved without one gets a different
    // id on each load and cues cannot keep pointing at it.
    s.id = r.optional("id", s.id);
    s.name = r.optional("name", s.name);
    s.corners = fourCorners(r.optional("corners", s.corners));
    s.warp = r.optional("warp", s.warp);
    return s;
}

Json MappingSurface::toJson() const {
    return json::ObjectWriter().put("id", id).put("name", name).put("corners", corners).put("warp", warp).take();
}

OutputMapping OutputMapping::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    OutputMapping m;
    m.enabled = r.optional("enabled", m.enabled);
    // The count is checked after reading, so a list of three or five points is replaced as a
    // whole; it is neither padded nor cut.
    m.corners = fourCorners(r.optional("corners", m.corners));
    m.masks = r.optional("masks", m.masks);
    m.surfaces = r.optional("surfaces", m.surfaces);
    m.warp = r.optional("warp", m.warp);
    return m;
}

Json OutputMapping::toJson() const {
    return json::ObjectWriter()
        .put("enabled", enabled)
        .put("corners", corners)
        .put("masks", masks)
        .put("surfaces", surfaces)
        .put("warp", warp)
        .take();
}

// The result is a copy, so changing it leaves the mapping untouched. Should two surfaces share an
// id, the later one cannot be reached through here.
std::optional<MappingSurface> OutputMapping::surface(const std::optional<QUuid>& id) const {
    if (!id) return std::nullopt;
    for (const auto& s : surfaces)
        if (s.id == *id) return s;
    return std::nullopt;
}

ReferencePhoto ReferencePhoto::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    ReferencePhoto p;
    p.path = r.required<QString>("path");
    p.opacity = r.optional("opacity", p.opacity);
    p.scale = r.optional("scale", p.scale);
    p.offsetX = r.optional("offsetX", p.offsetX);
    p.offsetY = r.optional("offsetY", p.offsetY);
    return p;
}

Json ReferencePhoto::toJson() const {
    return json::ObjectWriter()
        .put("path", path)
        .put("opacity", opacity)
        .put("scale", scale)
        .put("offsetX", offsetX)
        .put("offsetY", offsetY)
        .take();
}

OutputConfig OutputConfig::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    OutputConfig o;
    o.id = r.optional("id", o.id);
    o.name = r.optional("name", o.name);
    // The display id and name, like the reference photo below, have no fallback value: unset is a
    // state of its own, and toJson passes them to putIf to keep it apart from a real value.
    o.displayID = displayIDOf(r);
    o.displayName = r.maybe<QString>("displayName");
    o.windowed = r.optional("windowed", o.windowed);
    o.region = r.optional("region", o.region);
    o.mapping = r.optional("mapping", o.mapping);
    o.blend = r.optional("blend", o.blend);
    o.flipH = r.optional("flipH", o.flipH);
    o.flipV = r.optional("flipV", o.flipV);
    o.reference = r.maybe<ReferencePhoto>("reference");
    o.pixelMap = r.optional("pixelMap", o.pixelMap);
    return o;
}

Json OutputConfig::toJson() const {
    return json::ObjectWriter()
        .put("id", id)
        .put("name", name)
        .putIf("displayID", widened(displayID))
        .putIf("displayName", displayName)
        .put("windowed", windowed)
        .put("region", region)
        .put("mapping", mapping)
        .put("blend", blend)
        .put("flipH", flipH)
        .put("flipV", flipV)
        .putIf("reference", reference)
        .put("pixelMap", pixelMap)
        .take();
}

ControlMonitor ControlMonitor::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    ControlMonitor m;
    m.id = r.required<QUuid>("id");
    m.name = r.required<QString>("name");
    // Reading and writing share one text table, so a new Content value needs an entry there before
    // it can be stored.
    m.content = r.requiredEnum("content", kMonitorContentTexts);
    m.displayID = displayIDOf(r);
    m.displayName = r.maybe<QString>("displayName");
    m.windowed = r.required<bool>("windowed");
    m.enabled = r.required<bool>("enabled");
    return m;
}

Json ControlMonitor::toJson() const {
    return json::ObjectWriter()
        .put("id", id)
        .put("name", name)
        .putEnum("content", kMonitorContentTexts, content)
        .putIf("displayID", widened(displayID))
        .putIf("displayName", displayName)
        .put("windowed", windowed)
        .put("enabled", enabled)
        .take();
}

}  // namespace zevor
