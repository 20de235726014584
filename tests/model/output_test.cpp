/*
 * Checks how output records are built, compared, hashed and carried to and from Json. The usual
 * path is a full circle: a text is parsed, json::decode builds a typed record, and toJson followed
 * by another decode must give an equal one. Bad input ends in one of two ways: DecodeError for a
 * missing mandatory key, a wrong type or a number out of range, or a quiet default for a corner
 * list of the wrong length. The string passed to decode is the path that error messages start
 * from. The tests share no state, so their order does not matter.
 */
#include "model/MidiTrigger.h"
#include "model/Output.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zevor;

namespace {

Json parse(const char* text) { return Json::parse(text); }

}  // namespace

// The id is the one member with no fixed default: it is generated on decoding, so two records read
// from the same text differ until one id is copied over the other.
TEST(OutputConfig, EmptyObjectReadsAsDefaults) {
    OutputConfig a = json::decode<OutputConfig>(parse("{}"), "outputs[0]");
    OutputConfig b = json::decode<OutputConfig>(parse("{}"), "outputs[1]");
    EXPECT_NE(a.id, b.id);
    EXPECT_FALSE(a.id.isNull());
    EXPECT_EQ(a.name, "Uscita");
    EXPECT_EQ(a.region, NormRect::full());
    EXPECT_EQ(a.mapping, OutputMapping{});
    EXPECT_EQ(a.mapping.corners, unitSquare());
    EXPECT_FALSE(a.blend.enabled);
    EXPECT_DOUBLE_EQ(a.blend.gamma, 2.2);
    EXPECT_FALSE(a.pixelMap.enabled);
    EXPECT_EQ(a.pixelMap.outputWidth, 1920);
    // This tests presence, not value: a displayID of 0 would still count as set.
    EXPECT_FALSE(a.displayID || a.displayName || a.reference);

    OutputConfig named("Uscita 2");
    EXPECT_EQ(named.name, "Uscita 2");
    b.id = a.id;
    EXPECT_EQ(a, b);
}

// An unset optional is left out of the Json instead of being written as null, while flags and
// nested records are written even at their default values.
TEST(OutputConfig, OptionalKeysAreWrittenOnlyWithAValue) {
    OutputConfig o("Uscita 1");
    Json plain = o.toJson();
    for (const char* key : {"displayID", "displayName", "reference"}) EXPECT_FALSE(plain.contains(key)) << key;
    for (const char* key : {"id", "name", "windowed", "region", "mapping", "blend", "flipH", "flipV", "pixelMap"})
        EXPECT_TRUE(plain.contains(key)) << key;

    // 4000000000 lies above 2147483647, the largest signed 32-bit number, so a signed conversion
    // on the way out or back would change it.
    o.displayID = 4000000000u;
    o.displayName = QString::fromUtf8("Proiettore sala è");
    o.reference = ReferencePhoto{"/tmp/foto.jpg", 0.4, 1.2, -0.1, 0.05};
    o.flipV = true;
    Json full = o.toJson();
    EXPECT_EQ(full["displayID"], Json(4000000000u));
    EXPECT_TRUE(full.contains("displayName"));
    EXPECT_TRUE(full.contains("reference"));
    EXPECT_EQ(json::decode<OutputConfig>(full, "o"), o);

    // A round trip cannot reveal a field that the comparison ignores, so flipV alone must make two
    // records differ.
    OutputConfig flipped = o;
    flipped.flipV = false;
    EXPECT_NE(flipped, o);
}

// One value is below the range, one just past its top (4294967295 would still fit) and one is a
// number in quotes. Each must throw: wrapping 4294967296 to 32 bits would silently give 0.
TEST(OutputConfig, DisplayIdMustBeUnsigned32Bit) {
    for (const char* text : {R"({"displayID":-1})", R"({"displayID":4294967296})", R"({"displayID":"1"})"})
        EXPECT_THROW(json::decode<OutputConfig>(parse(text), "o"), DecodeError) << text;
}

// A single corner is neither padded to four nor reported as an error. The whole list is replaced,
// which leaves the mapping equal to a default one.
TEST(OutputMapping, CornerListsOfTheWrongLengthBecomeTheUnitSquare) {
    OutputConfig o = json::decode<OutputConfig>(parse(R"({"mapping":{"corners":[{"x":0,"y":0}]}})"), "o");
    EXPECT_EQ(o.mapping, OutputMapping{});

    // Four corners are kept as given, even when the first is not at the origin. The empty list
    // inside the surface is replaced on its own, without touching the outer corners.
    OutputMapping kept = json::decode<OutputMapping>(
        parse(R"({"enabled":false,"corners":[{"x":0.1,"y":0},{"x":1,"y":0},{"x":1,"y":1},{"x":0,"y":1}],
                  "surfaces":[{"corners":[]}]})"),
        "m");
    EXPECT_FALSE(kept.enabled);
    EXPECT_EQ(kept.corners[0], (NormPoint{0.1, 0}));
    ASSERT_EQ(kept.surfaces.size(), 1u);
    EXPECT_EQ(kept.surfaces[0].corners, unitSquare());
    EXPECT_EQ(kept.surfaces[0].name, "Superficie");
}

// An unset id and an id that no surface has both give an empty result, not an error.
TEST(OutputMapping, SurfaceLookUp) {
    OutputMapping m;
    m.surfaces = {MappingSurface{}, MappingSurface{}};
    EXPECT_FALSE(m.surface(std::nullopt));
    EXPECT_FALSE(m.surface(QUuid::createUuid()));
    auto s = m.surface(m.surfaces[1].id);
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, m.surfaces[1]);
}

// A mask has no defaults on reading, so each key is erased in turn from a valid one.
TEST(OutputMapping, MasksRequireEveryKey) {
    MappingMask mask;
    mask.name = "Quinta";
    mask.points = {{0, 0}, {0.2, 0}, {0.2, 1}};
    EXPECT_EQ(json::decode<MappingMask>(mask.toJson(), "mask"), mask);
    for (const char* key : {"id", "name", "enabled", "points"}) {
        Json j = mask.toJson();
        j.erase(key);
        try {
            // Decoding through the parent makes the error path grow at each level: with points
            // erased it must read outputs[0].mapping.masks[0].points. Getting past this call means
            // that nothing was thrown.
            json::decode<OutputMapping>(Json{{"masks", Json::array({j})}}, "outputs[0].mapping");
            ADD_FAILURE() << key;
        } catch (const DecodeError& e) {
            EXPECT_EQ(e.path(), std::string("outputs[0].mapping.masks[0].") + key);
        }
    }
}

TEST(ReferencePhoto, OnlyThePathIsRequired) {
    ReferencePhoto p = json::decode<ReferencePhoto>(parse(R"({"path":"/x.jpg"})"), "r");
    EXPECT_EQ(p, (ReferencePhoto{"/x.jpg", 0.6, 1, 0, 0}));
    EXPECT_THROW(json::decode<ReferencePhoto>(parse(R"({"opacity":1})"), "r"), DecodeError);
}

// A default in a new object does not make its key optional: windowed starts as true, yet Json
// without it is refused.
TEST(ControlMonitor, RequiredKeysAndContent) {
    ControlMonitor m;
    EXPECT_EQ(m.name, "Monitor di zided");
    EXPECT_EQ(m.content, ControlMonitor::Content::multiview);
    EXPECT_TRUE(m.windowed && m.enabled);
    Json j = m.toJson();
    EXPECT_FALSE(j.contains("displayID"));
    EXPECT_EQ(json::decode<ControlMonitor>(j, "m"), m);

    m.displayID = 7;
    m.content = ControlMonitor::Content::program;
    EXPECT_EQ(json::decode<ControlMonitor>(m.toJson(), "m"), m);

    Json noWindowed = j;
    noWindowed.erase("windowed");
    EXPECT_THROW(json::decode<ControlMonitor>(noWindowed, "m"), DecodeError);
    Json badContent = j;
    badContent["content"] = "quad";
    EXPECT_THROW(json::decode<ControlMonitor>(badContent, "m"), DecodeError);
}

// Channel 15 and number 127 are the highest values accepted, and the rejected texts include the
// next ones up, 16 and 128.
TEST(MIDITrigger, JsonIsStrict) {
    MIDITrigger t{MIDITrigger::Kind::cc, 15, 127};
    EXPECT_EQ(t.toJson(), parse(R"({"kind":"cc","channel":15,"number":127})"));
    EXPECT_EQ(json::decode<MIDITrigger>(t.toJson(), "t"), t);
    // Each text has a single fault. Channel 256 would turn into 0 if it were cut to eight bits
    // before the range check, and 2.5 must not be truncated to 2.
    const char* bad[] = {
        R"({"kind":"cc","channel":1})",
        R"({"kind":"pitch","channel":1,"number":2})",
        R"({"kind":"note","channel":256,"number":2})",
        R"({"kind":"note","channel":16,"number":2})",
        R"({"kind":"note","channel":1,"number":128})",
        R"({"kind":"note","channel":-1,"number":2})",
        R"({"kind":"note","channel":1,"number":2.5})",
    };
    for (const char* text : bad) EXPECT_THROW(json::decode<MIDITrigger>(parse(text), "t"), DecodeError) << text;
}

TEST(RecordHashes, EqualRecordsHashEquallyAndEachFieldCounts) {
    // The mesh and the reference must be present here, because some of the changes below reach
    // into them without checking.
    OutputConfig o = json::decode<OutputConfig>(
        Json::parse(R"({"name":"Uscita 1","displayID":3,"mapping":{"warp":{"kind":"mesh","mesh":{"columns":3}}},
                        "reference":{"path":"/a.jpg"}})"),
        "o");
    // The copy is rebuilt from Json instead of assigned, so equal hashes have to come from equal
    // content and not from shared storage.
    const OutputConfig copy = json::decode<OutputConfig>(o.toJson(), "o");
    ASSERT_EQ(copy, o);
    EXPECT_EQ(std::hash<OutputConfig>{}(copy), std::hash<OutputConfig>{}(o));

    // The changes sit at different depths, from a plain flag to one point inside the mesh. Each is
    // applied to a fresh copy of o, so a difference in hash has exactly one cause.
    const std::function<void(OutputConfig&)> changes[] = {
        [](OutputConfig& c) { c.flipV = true; },
        [](OutputConfig& c) { c.displayID.reset(); },
        [](OutputConfig& c) { c.mapping.warp.mesh->points[4].x += 0.01; },
        [](OutputConfig& c) { c.mapping.warp.kind = WarpKind::polygon; },
        [](OutputConfig& c) { c.reference->opacity = 0.5; },
        [](OutputConfig& c) { c.pixelMap.slices.push_back(PixelSlice{}); },
        [](OutputConfig& c) { c.blend.gamma = 2.0; },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        OutputConfig changed = o;
        changes[i](changed);
        EXPECT_NE(changed, o) << i;
        EXPECT_NE(std::hash<OutputConfig>{}(changed), std::hash<OutputConfig>{}(o)) << i;
    }

    // Zero and negative zero compare equal, so they must hash equally.
    EdgeBlend a, b;
    // The two zeros have different bit patterns, so hashing the raw bytes of the number would tell
    // them apart.
    b.left = -0.0;
    ASSERT_EQ(a, b);
    EXPECT_EQ(std::hash<EdgeBlend>{}(a), std::hash<EdgeBlend>{}(b));
}
