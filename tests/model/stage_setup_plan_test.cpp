// Building a stage from the stage setup plan: sizes, placement, names,
// blends, displays and the canvas limit.
#include "model/StageSetupPlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

using namespace zevor;
using Plan = StageSetupPlan;
using Combine = StageSetupPlan::Combine;

namespace {

const Combine H = Combine::horizontal, V = Combine::vertical, S = Combine::stacked;

Plan plan(std::vector<Plan::Canvas> canvases, std::vector<std::optional<uint32_t>> displays = {}) {
    Plan p;
    p.canvases = std::move(canvases);
    p.displays = std::move(displays);
    return p;
}

void expectRect(const NormRect& a, const NormRect& b, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, 1e-12) << what;
    EXPECT_NEAR(a.y, b.y, 1e-12) << what;
    EXPECT_NEAR(a.width, b.width, 1e-12) << what;
    EXPECT_NEAR(a.height, b.height, 1e-12) << what;
}

struct Blend {
    bool enabled;
    double left, right, top, bottom;
};

struct Out {
    const char* name;
    NormRect region;
    Blend blend;
    std::optional<uint32_t> display;
};

struct BuildCase {
    const char* what;
    Plan plan;
    double canvasWidth, canvasHeight;
    std::vector<NormRect> frames;
    std::vector<Out> outputs;
};

}  // namespace

TEST(StageSetupPlan, BuildTable) {
    const double W2 = 3552, W3 = 5184;
    const double o15 = 0.15 * 1920;
    const double W17 = 3 * 1920 - 2 * 0.17 * 1920;  // 5107.2
    const Blend none{false, 0, 0, 0, 0};
    const BuildCase cases[] = {
        {"default plan", Plan(), 1920, 1080, {{0, 0, 1, 1}}, {{"Fondale", {0, 0, 1, 1}, none, std::nullopt}}},
        {"no canvases", plan({}), 1, 1, {}, {}},
        {"no projectors", plan({Plan::Canvas("Fondale", 0, H, 15)}), 1920, 1080, {{0, 0, 1, 1}}, {}},
        {"worked example",
         plan({Plan::Canvas("Fondale", 2, H, 15)}, {7u}),
         W2, 1080, {{0, 0, 1, 1}},
         {{"Fondale — sinistra", {0, 0, 1920 / W2, 1}, {true, 0, 0.15, 0, 0}, 7u},
          {"Fondale — destra", {(1920 - o15) / W2, 0, 1920 / W2, 1}, {true, 0.15, 0, 0, 0}, std::nullopt}}},
        {"three side by side",
         plan({Plan::Canvas("Fondale", 3, H, 15)}),
         W3, 1080, {{0, 0, 1, 1}},
         {{"Fondale — sinistra", {0, 0, 1920 / W3, 1}, {true, 0, 0.15, 0, 0}, std::nullopt},
          {"Fondale — centro", {(1920 - o15) / W3, 0, 1920 / W3, 1}, {true, 0.15, 0.15, 0, 0}, std::nullopt},
          {"Fondale — destra", {2 * (1920 - o15) / W3, 0, 1920 / W3, 1}, {true, 0.15, 0, 0, 0}, std::nullopt}}},
        {"stacked three",
         plan({Plan::Canvas("Fondale", 3, S, 15)}),
         1920, 1080, {{0, 0, 1, 1}},
         {{"Fondale 1", {0, 0, 1, 1}, none, std::nullopt},
          {"Fondale 2", {0, 0, 1, 1}, none, std::nullopt},
          {"Fondale 3", {0, 0, 1, 1}, none, std::nullopt}}},
        {"two above each other",
         plan({Plan::Canvas("Fondale", 2, V, 15)}),
         1920, 1998, {{0, 0, 1, 1}},
         {{"Fondale — sopra", {0, 0, 1, 1080 / 1998.0}, {true, 0, 0, 0, 0.15}, std::nullopt},
          {"Fondale — sotto", {0, (1080 - 162) / 1998.0, 1, 1080 / 1998.0}, {true, 0, 0, 0.15, 0}, std::nullopt}}},
        {"overlap 0 meets edge to edge without blending",
         plan({Plan::Canvas("Fondale", 2, H, 0)}),
         3840, 1080, {{0, 0, 1, 1}},
         {{"Fondale — sinistra", {0, 0, 0.5, 1}, none, std::nullopt},
          {"Fondale — destra", {0.5, 0, 0.5, 1}, none, std::nullopt}}},
        {"a negative overlap leaves a gap without blending",
         plan({Plan::Canvas("Fondale", 2, H, -10)}),
         3840 + 192, 1080, {{0, 0, 1, 1}},
         {{"Fondale — sinistra", {0, 0, 1920 / 4032.0, 1}, none, std::nullopt},
          {"Fondale — destra", {2112 / 4032.0, 0, 1920 / 4032.0, 1}, none, std::nullopt}}},
        {"second canvas continues the running edge and the projector numbers",
         plan({Plan::Canvas("Fondale", 1, H, 15), Plan::Canvas("LED centrale", 2, H, 15)}, {1u, 2u, 3u, 4u}),
         5472, 1080, {{0, 0, 1920 / 5472.0, 1}, {1920 / 5472.0, 0, W2 / 5472.0, 1}},
         {{"Fondale", {0, 0, 1920 / 5472.0, 1}, none, 1u},
          {"LED centrale — sinistra", {1920 / 5472.0, 0, 1920 / 5472.0, 1}, {true, 0, 0.15, 0, 0}, 2u},
          {"LED centrale — destra", {(3840 - o15) / 5472.0, 0, 1920 / 5472.0, 1}, {true, 0.15, 0, 0, 0}, 3u}}},
        {"screens of different heights are top-aligned",
         plan({Plan::Canvas("Fondale", 1, H, 15), Plan::Canvas("Sipario", 2, V, 15)}, {std::nullopt, 5u}),
         3840, 1998, {{0, 0, 0.5, 1080 / 1998.0}, {0.5, 0, 0.5, 1}},
         {{"Fondale", {0, 0, 0.5, 1080 / 1998.0}, none, std::nullopt},
          {"Sipario — sopra", {0.5, 0, 0.5, 1080 / 1998.0}, {true, 0, 0, 0, 0.15}, 5u},
          {"Sipario — sotto", {0.5, 918 / 1998.0, 0.5, 1080 / 1998.0}, {true, 0, 0, 0.15, 0}, std::nullopt}}},
        {"a non-whole canvas stays exact; only the layout size is rounded",
         plan({Plan::Canvas("Fondale", 3, H, 17)}),
         5107, 1080, {{0, 0, 1, 1}},
         {{"Fondale — sinistra", {0, 0, 1920 / W17, 1}, {true, 0, 0.17, 0, 0}, std::nullopt},
          {"Fondale — centro", {(1920 - 0.17 * 1920) / W17, 0, 1920 / W17, 1}, {true, 0.17, 0.17, 0, 0}, std::nullopt},
          {"Fondale — destra", {2 * (1920 - 0.17 * 1920) / W17, 0, 1920 / W17, 1}, {true, 0.17, 0, 0, 0}, std::nullopt}}},
        {"a half pixel rounds away from zero",
         [] {
             Plan p = plan({Plan::Canvas("Fondale", 1, H, 0)});
             p.projectorWidth = 1000.5;
             p.projectorHeight = 600.5;
             return p;
         }(),
         1001, 601, {{0, 0, 1, 1}}, {{"Fondale", {0, 0, 1, 1}, none, std::nullopt}}},
    };
    for (const auto& c : cases) {
        const auto built = c.plan.build();
        EXPECT_EQ(built.layout.canvasWidth, c.canvasWidth) << c.what;
        EXPECT_EQ(built.layout.canvasHeight, c.canvasHeight) << c.what;
        EXPECT_FALSE(built.layout.referencePath) << c.what;
        EXPECT_EQ(built.layout.referenceOpacity, 0.6) << c.what;
        EXPECT_TRUE(built.layout.blackOutsideScreens) << c.what;
        ASSERT_EQ(built.layout.screens.size(), c.frames.size()) << c.what;
        for (size_t k = 0; k < c.frames.size(); ++k) {
            const StageScreen& s = built.layout.screens[k];
            expectRect(s.frame, c.frames[k], std::string(c.what) + " frame " + std::to_string(k));
            EXPECT_EQ(s.name, c.plan.canvases[k].name) << c.what;
            EXPECT_EQ(s.colorIndex, int(k)) << c.what;
            EXPECT_TRUE(s.enabled && !s.shape && s.opacity == 1 && s.feather == 0 && !s.locked) << c.what;
        }
        ASSERT_EQ(built.outputs.size(), c.outputs.size()) << c.what;
        for (size_t g = 0; g < c.outputs.size(); ++g) {
            const OutputConfig& o = built.outputs[g];
            const Out& e = c.outputs[g];
            const std::string what = std::string(c.what) + " output " + std::to_string(g);
            EXPECT_EQ(o.name, QString::fromUtf8(e.name)) << what;
            expectRect(o.region, e.region, what);
            EXPECT_EQ(o.blend.enabled, e.blend.enabled) << what;
            EXPECT_NEAR(o.blend.left, e.blend.left, 1e-12) << what;
            EXPECT_NEAR(o.blend.right, e.blend.right, 1e-12) << what;
            EXPECT_NEAR(o.blend.top, e.blend.top, 1e-12) << what;
            EXPECT_NEAR(o.blend.bottom, e.blend.bottom, 1e-12) << what;
            EXPECT_EQ(o.blend.gamma, 2.2) << what;
            EXPECT_EQ(o.blend.curve, 2.0) << what;
            EXPECT_EQ(o.displayID, e.display) << what;
            EXPECT_EQ(o.windowed, !e.display) << what;
            EXPECT_FALSE(o.displayName) << what;
            // Everything else is a new output's.
            OutputConfig fresh(o.name);
            fresh.id = o.id;
            fresh.region = o.region;
            fresh.blend = o.blend;
            fresh.displayID = o.displayID;
            fresh.windowed = o.windowed;
            EXPECT_EQ(o, fresh) << what;
        }
    }
}

TEST(StageSetupPlan, EachBuildMakesNewIds) {
    const Plan p = plan({Plan::Canvas("Fondale", 2, H, 15)});
    const auto a = p.build(), b = p.build();
    EXPECT_NE(a.layout.screens[0].id, b.layout.screens[0].id);
    EXPECT_NE(a.outputs[0].id, b.outputs[0].id);
    EXPECT_NE(a.outputs[0].id, a.outputs[1].id);
}

TEST(StageSetupPlan, UnusableSizesAndOverlapsNeverMakeBrokenRegions) {
    struct Case {
        const char* what;
        double projectorWidth, projectorHeight, overlap;
        int projectors;
        Combine combine;
        double canvasWidth, canvasHeight;
    };
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    const Case cases[] = {
        {"zero projector size counts as 1", 0, 0, 15, 2, H, 2, 1},
        {"negative projector size counts as 1", -1920, -5, 0, 2, H, 2, 1},
        {"not-a-number projector size counts as 1", nan, nan, 0, 1, H, 1, 1},
        {"overlap 100 counts as 99", 1000, 500, 100, 2, H, 1010, 500},
        {"overlap 250 counts as 99", 1000, 500, 250, 2, V, 1000, 505},
        {"not-a-number overlap counts as 0", 1000, 500, nan, 2, H, 2000, 500},
        {"infinite overlap counts as 0", 1000, 500, inf, 2, H, 2000, 500},
        {"negative projector count is none", 1920, 1080, 15, -3, H, 1920, 1080},
    };
    for (const auto& c : cases) {
        Plan p = plan({Plan::Canvas("Fondale", c.projectors, c.combine, c.overlap)});
        p.projectorWidth = c.projectorWidth;
        p.projectorHeight = c.projectorHeight;
        const auto built = p.build();
        EXPECT_EQ(built.layout.canvasWidth, c.canvasWidth) << c.what;
        EXPECT_EQ(built.layout.canvasHeight, c.canvasHeight) << c.what;
        EXPECT_EQ(built.outputs.size(), size_t(std::max(0, c.projectors))) << c.what;
        for (const auto& o : built.outputs) {
            for (double v : {o.region.x, o.region.y, o.region.width, o.region.height, o.blend.left, o.blend.right,
                             o.blend.top, o.blend.bottom}) {
                EXPECT_TRUE(std::isfinite(v)) << c.what;
                EXPECT_GE(v, 0) << c.what;
            }
            EXPECT_LE(o.region.x + o.region.width, 1 + 1e-12) << c.what;
            EXPECT_LT(o.blend.left + o.blend.right, 1 + 1e-12) << c.what;
        }
        for (const auto& s : built.layout.screens) EXPECT_TRUE(std::isfinite(s.frame.width)) << c.what;
    }
}

TEST(StageSetupPlan, CanvasBeyondTheSideLimitIsAProblem) {
    EXPECT_FALSE(Plan().problem());
    // 8 × 1920 at 0 % is 15360; 9 is 17280.
    EXPECT_FALSE(plan({Plan::Canvas("Fondale", 8, H, 0)}).problem());
    const auto wide = plan({Plan::Canvas("Fondale", 9, H, 0)}).problem();
    ASSERT_TRUE(wide);
    EXPECT_EQ(*wide, QStringLiteral("La tela verrebbe di 17280 × 1080 px: al massimo 16384 per lato. Usa meno "
                                    "proiettori affiancati o una risoluzione più bassa."));
    // Exactly at the limit is fine, half a pixel over rounds over it.
    Plan edge = plan({Plan::Canvas("Fondale", 1, V, 0)});
    edge.projectorHeight = 16384.4;
    EXPECT_FALSE(edge.problem());
    edge.projectorHeight = 16384.5;
    ASSERT_TRUE(edge.problem());
    EXPECT_TRUE(edge.problem()->contains(QStringLiteral("1920 × 16385 px")));
    // Several canvases add up.
    EXPECT_TRUE(plan({Plan::Canvas("A", 4, H, 0), Plan::Canvas("B", 4, H, 0), Plan::Canvas("C", 1, S, 0)}).problem());
}

TEST(StageSetupPlan, ProjectorNamesAndList) {
    struct Case {
        int projectors;
        Combine combine;
        std::vector<const char*> names;
    };
    const Case cases[] = {
        {1, H, {"Fondale"}},
        {1, S, {"Fondale"}},
        {2, H, {"Fondale — sinistra", "Fondale — destra"}},
        {3, H, {"Fondale — sinistra", "Fondale — centro", "Fondale — destra"}},
        {4, H, {"Fondale 1", "Fondale 2", "Fondale 3", "Fondale 4"}},
        {2, V, {"Fondale — sopra", "Fondale — sotto"}},
        {3, V, {"Fondale 1", "Fondale 2", "Fondale 3"}},
        {2, S, {"Fondale 1", "Fondale 2"}},
    };
    for (const auto& c : cases) {
        const Plan::Canvas canvas("Fondale", c.projectors, c.combine, 15);
        for (int i = 0; i < c.projectors; ++i)
            EXPECT_EQ(Plan::projectorName(canvas, i), QString::fromUtf8(c.names[size_t(i)])) << c.projectors << " " << i;
    }
    const Plan p = plan({Plan::Canvas("A", 2, H, 15), Plan::Canvas("B", 0, H, 15), Plan::Canvas("C", 1, H, 15)});
    const auto list = p.projectorList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, QStringLiteral("A — sinistra"));
    EXPECT_EQ(list[1].index, 1);
    EXPECT_EQ(list[1].canvas, p.canvases[0]);
    EXPECT_EQ(list[2].canvas, p.canvases[2]);
    EXPECT_EQ(list[2].name, QStringLiteral("C"));
}

TEST(StageSetupPlan, SizesAreUnrounded) {
    Plan p;
    EXPECT_EQ(p.size(Plan::Canvas("x", 2, H, 15)), QSizeF(3552, 1080));
    EXPECT_EQ(p.size(Plan::Canvas("x", 3, H, 15)), QSizeF(5184, 1080));
    EXPECT_EQ(p.size(Plan::Canvas("x", 2, V, 15)), QSizeF(1920, 1998));
    EXPECT_EQ(p.size(Plan::Canvas("x", 4, S, 15)), QSizeF(1920, 1080));
    EXPECT_EQ(p.size(Plan::Canvas("x", 0, H, 15)), QSizeF(1920, 1080));
    EXPECT_DOUBLE_EQ(p.size(Plan::Canvas("x", 3, H, 17)).width(), 5107.2);
}

TEST(StageSetupPlan, NextName) {
    auto named = [](const QStringList& names) {
        std::vector<Plan::Canvas> list;
        for (const QString& n : names) list.emplace_back(n);
        return plan(list);
    };
    EXPECT_EQ(named({}).nextName(), QStringLiteral("Fondale"));
    EXPECT_EQ(named({QStringLiteral("Fondale"), QStringLiteral("Sipario")}).nextName(), QStringLiteral("LED centrale"));
    EXPECT_EQ(named({QStringLiteral("fondale")}).nextName(), QStringLiteral("Fondale"));
    QStringList all(Plan::suggestedNames().begin(), Plan::suggestedNames().end());
    EXPECT_EQ(named(all).nextName(), QStringLiteral("Schermo 9"));
    all.push_back(QStringLiteral("Altro"));
    EXPECT_EQ(named(all).nextName(), QStringLiteral("Schermo 10"));
}

TEST(StageSetupPlan, CombineTextAndCanvasIdentity) {
    for (Combine c : Plan::allCombines) EXPECT_EQ(Plan::combineFromText(Plan::combineText(c)), c);
    EXPECT_EQ(Plan::combineText(V), QStringLiteral("vertical"));
    for (const char* bad : {"", "Horizontal", "orizzontale", "stacked ", "h"})
        EXPECT_FALSE(Plan::combineFromText(QString::fromLatin1(bad))) << bad;

    const Plan::Canvas a("Fondale", 2, H, 15);
    std::unordered_set<Plan::Canvas> set{a};
    EXPECT_TRUE(set.count(a));
    for (auto change : std::vector<std::function<void(Plan::Canvas&)>>{
             [](Plan::Canvas& c) { c.id = QUuid::createUuid(); }, [](Plan::Canvas& c) { c.name += 'x'; },
             [](Plan::Canvas& c) { c.projectors = 3; }, [](Plan::Canvas& c) { c.combine = V; },
             [](Plan::Canvas& c) { c.overlap = 16; }}) {
        Plan::Canvas b = a;
        change(b);
        EXPECT_NE(a, b);
        EXPECT_FALSE(set.count(b));
    }
}
