/*
 * Checks the figures that ProjectionStudy::report works out for one projector against values
 * computed by hand. A call takes the projector, an optional target area in canvas fractions and
 * the canvas aspect, while the study supplies the performer and the list of projectors searched
 * for overlaps. Later cases feed in zero and negative divisors and then read and write the JSON
 * form.
 */
#include "model/ProjectionStudy.h"

#include <gtest/gtest.h>

using namespace zevor;

TEST(ProjectionStudy, DefaultProjectorFigures) {
    ProjectionStudy study;
    study.performerDistance = 0;  // keep the shadow out of this case
    ProjectorSpec p;
    auto r = study.report(p, std::nullopt, 16.0 / 9);
    // The image is centred on x = 0, so its left edge is at -6.6667 / 2. A bottom edge at 1.125
    // plus half of 3.75 puts its centre at height 3.
    EXPECT_NEAR(r.image.width, 6.6667, 1e-4);
    EXPECT_NEAR(r.image.height, 3.75, 1e-12);
    EXPECT_NEAR(r.image.x, -3.3333, 1e-4);
    EXPECT_NEAR(r.image.y, 1.125, 1e-12);
    // The area is 6.6667 × 3.75 = 25 m², so 400 lux means 10,000 lumens, and the nits are 400 / π
    // = 127.32.
    EXPECT_NEAR(r.lux, 400, 1e-9);
    EXPECT_NEAR(r.nits, 127.32, 0.01);
    EXPECT_EQ(r.brightness, "Buona anche con le luci di scena");
    EXPECT_TRUE(r.brightnessOK);
    EXPECT_NEAR(r.pixelsPerMeter, 288, 1e-9);
    EXPECT_FALSE(r.target);
    EXPECT_TRUE(r.covers);
    EXPECT_FALSE(r.usedPixels);
    EXPECT_EQ(r.missingLeft + r.missingRight + r.missingTop + r.missingBottom, 0);
}

// The last three rows land just above 40, 100 and 250 nits (3142 / 25 / π = 40.005), so a small
// upward move of a threshold fails here. 3000 lumens gives 38.2.
TEST(ProjectionStudy, BrightnessVerdicts) {
    struct Case {
        double lumens;
        const char* verdict;
        bool ok;
    };
    // Default image area 25 m²: nits = lumens / 25 / π.
    const Case cases[] = {
        {3000, "Debole: solo a sala completamente buia", false},
        {3142, "Buona per il teatro al buio", true},
        {7854, "Buona anche con le luci di scena", true},
        {19635, "Molto luminosa: va bene anche in sala illuminata", true},
    };
    ProjectionStudy study;
    for (const auto& c : cases) {
        ProjectorSpec p;
        p.lumens = c.lumens;
        auto r = study.report(p, std::nullopt, 16.0 / 9);
        EXPECT_EQ(r.brightness, QString::fromUtf8(c.verdict)) << c.lumens;
        EXPECT_EQ(r.brightnessOK, c.ok) << c.lumens;
    }
}

TEST(ProjectionStudy, PerformerShadow) {
    struct Case {
        const char* name;
        double y, z;
        std::optional<double> top;
        bool all;
    };
    // The shadow's top is where the ray from the lens over the head meets the wall. With the head
    // at 1.8 and the performer 2 from the wall, the first row gives 3 - 1.2 × 10 / 8 = 1.5. A lens
    // at 6 gives 0.75, under the image's bottom edge at 4.125.
    const Case cases[] = {
        {"head shadow on the image", 3, 10, 1.5, false},
        {"lens at head height", 1.8, 10, std::nullopt, true},
        {"lens just behind the performer", 3, 2.05, std::nullopt, false},
        {"shadow below the image", 6, 10, std::nullopt, false},
    };
    ProjectionStudy study;
    for (const auto& c : cases) {
        ProjectorSpec p;
        p.y = c.y;
        p.z = c.z;
        auto r = study.report(p, std::nullopt, 16.0 / 9);
        EXPECT_EQ(r.shadowAll, c.all) << c.name;
        ASSERT_EQ(r.shadowTop.has_value(), c.top.has_value()) << c.name;
        if (c.top) {
            EXPECT_NEAR(*r.shadowTop, *c.top, 1e-12) << c.name;
        }
    }
}

TEST(ProjectionStudy, TargetCoverage) {
    ProjectionStudy study;
    ProjectorSpec p;
    auto r = study.report(p, NormRect::full(), 16.0 / 9);
    ASSERT_TRUE(r.target);
    EXPECT_NEAR(r.target->height, 5.625, 1e-12);
    EXPECT_NEAR(r.target->x, -5, 1e-12);
    EXPECT_NEAR(r.target->y, 0.5, 1e-12);
    // The target spans -5 to 5 and 0.5 to 6.125, the image -3.3333 to 3.3333 and 1.125 to 4.875;
    // each missing strip is the gap between matching edges.
    EXPECT_NEAR(r.missingLeft, 1.6667, 1e-4);
    EXPECT_NEAR(r.missingRight, 1.6667, 1e-4);
    EXPECT_NEAR(r.missingBottom, 0.625, 1e-12);
    EXPECT_NEAR(r.missingTop, 1.25, 1e-12);
    EXPECT_FALSE(r.covers);
    ASSERT_TRUE(r.usedPixels);
    EXPECT_NEAR(*r.usedPixels, 1, 1e-12);

    // The left half of the canvas: the image covers only part of it, and
    // only its left half lands there.
    auto left = study.report(p, NormRect{0, 0, 0.5, 1}, 16.0 / 9);
    EXPECT_NEAR(*left.usedPixels, 0.5, 1e-12);
    // The image runs past this target's right edge at x = 0, and the surplus counts as 0, not as a
    // negative gap.
    EXPECT_NEAR(left.missingRight, 0, 1e-12);

    // A small target inside the image is covered.
    auto inner = study.report(p, NormRect{0.4, 0.4, 0.2, 0.2}, 16.0 / 9);
    EXPECT_TRUE(inner.covers);
}

TEST(ProjectionStudy, Overlaps) {
    ProjectionStudy study;
    ProjectorSpec a, b, touching;
    a.name = "A";
    b.name = "B";
    b.x = 5;
    touching.name = "C";
    touching.x = 5 + 20.0 / 3;  // right next to B, edges touch
    study.projectors = {a, b, touching};
    auto ra = study.report(a, std::nullopt, 16.0 / 9);
    // A ends at 3.3333 and B starts at 5 - 3.3333 = 1.6667, which leaves 1.6667 shared. A is in
    // the list too but must not be reported against itself.
    ASSERT_EQ(ra.overlaps.size(), 1u);
    EXPECT_EQ(ra.overlaps[0].name, "B");
    EXPECT_NEAR(ra.overlaps[0].width, 1.6667, 1e-4);
    auto rb = study.report(b, std::nullopt, 16.0 / 9);
    ASSERT_EQ(rb.overlaps.size(), 1u);
    EXPECT_EQ(rb.overlaps[0].name, "A");

    // Rectangles that share only an edge have no intersection, which is why C is absent from B's
    // overlaps.
    EXPECT_FALSE((WallRect{0, 0, 1, 1}.intersection(WallRect{1, 0, 1, 1})));
    EXPECT_EQ((WallRect{0, 0, 2, 2}.intersection(WallRect{1, 1, 2, 2})), (WallRect{1, 1, 1, 1}));
}

TEST(ProjectionStudy, DivisorsAreHeldAwayFromZero) {
    ProjectionStudy study;
    ProjectorSpec p;
    p.z = 0;
    p.throwRatio = -1;
    p.pixelWidth = 0;
    p.pixelHeight = 0;
    EXPECT_DOUBLE_EQ(p.imageWidth(), 1);  // 0.05 / 0.05
    EXPECT_DOUBLE_EQ(p.imageHeight(), 1);
    auto r = study.report(p, NormRect::full(), 0);
    // Density uses the stored pixel width of 0, although the aspect calculation above needs a
    // nonzero divisor.
    EXPECT_EQ(r.pixelsPerMeter, 0);
    EXPECT_NEAR(r.target->height, 1000, 1e-9);  // aspect 0 counts as 0.01
    EXPECT_TRUE(std::isfinite(r.lux));
}

TEST(ProjectionStudy, JsonDefaults) {
    auto s = json::decode<ProjectionStudy>(Json::parse("{}"), "projection");
    EXPECT_EQ(s, ProjectionStudy{});
    auto p = json::decode<ProjectorSpec>(Json::parse("{}"), "p");
    ProjectorSpec d;
    // The id is newly generated for each spec, so it has to be copied before the other fields can
    // be compared.
    d.id = p.id;
    EXPECT_EQ(p, d);
    EXPECT_FALSE(p.toJson().contains("outputID"));
    p.outputID = QUuid::createUuid();
    p.shiftV = -0.1;
    s.projectors = {p};
    EXPECT_EQ(json::decode<ProjectionStudy>(s.toJson(), "projection"), s);
    EXPECT_THROW(json::decode<ProjectorSpec>(Json::parse(R"({"x":"0"})"), "p"), DecodeError);
}
