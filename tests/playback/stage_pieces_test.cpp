// The piece builder on hand-made stage states, without an engine or layers:
// what a view shows, the pieces it draws and where each clip goes.
#include "stage/StagePieces.h"

#include <gtest/gtest.h>

using namespace zevor;

namespace {

// A text cue with an empty element list needs no media file, and the functions tested here look at
// the cue alone. Without a surface the clip belongs to the main canvas.
ClipPtr clipOf(const QString& number, std::optional<QUuid> surface = std::nullopt) {
    Cue c;
    c.number = number;
    c.kind = CueKind::text;
    c.surfaceID = surface;
    return std::make_shared<PlaybackClip>(c, std::vector<PlaybackClip::ElementPtr>{});
}

}  // namespace

TEST(StagePieces, TheViewShowsTheOutputsRegionOrTheFocusedScreenOrEverything) {
    const QSizeF view(800, 450);
    ScreenLayout layout;
    StageScreen right;
    // The right half of the canvas at full height.
    right.frame = NormRect{0.5, 0, 0.5, 1};
    layout.screens = {right};
    OutputConfig output;
    // The mapping must be off here, since it is on by default and the output's region is meant to
    // decide what is shown.
    output.mapping.enabled = false;
    output.region = NormRect{0, 0.5, 0.5, 0.5};  // the top left quarter

    // The canvas is the view divided by the size of the shown part: half the width and half the
    // height give 800 / 0.5 = 1600 by 450 / 0.5 = 900. The origin is where that part starts on the
    // enlarged canvas, so the right screen gives 0.5 × 1600 = 800. Regions count y upwards while
    // the origin counts from the top, which is why the upper quarter with y 0.5 has its origin at
    // 0.
    struct Case {
        const char* name;
        const OutputConfig* output;
        std::optional<QUuid> focus;
        QSizeF canvas;
        QPointF origin;
    };
    const Case cases[] = {
        {"everything", nullptr, std::nullopt, {800, 450}, {0, 0}},
        {"focused screen", nullptr, right.id, {1600, 450}, {800, 0}},
        {"output region (focus ignored)", &output, right.id, {1600, 900}, {0, 0}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const StageFrame frame = stageFrame(k.output, layout, k.focus, view);
        EXPECT_EQ(frame.canvas, k.canvas);
        EXPECT_EQ(frame.origin, k.origin);
        const auto pieces = buildPieces(k.output, layout, frame, view);
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_EQ(pieces[0].key, "main/0");
        EXPECT_TRUE(pieces[0].isMain);
        EXPECT_EQ(pieces[0].stage, k.canvas);
        // The limit is a window of the view's size placed at the origin, the part of the enlarged
        // canvas that is visible.
        EXPECT_EQ(pieces[0].limit, QRectF(k.origin, view));
        EXPECT_DOUBLE_EQ(pieces[0].z, StageZ::mainPiece);
    }
}

TEST(StagePieces, MappedSurfacesDrawAboveTheCanvasInTheirOrderAndBelowTheOutputsOwnLayers) {
    const QSizeF view(1920, 1080);
    OutputConfig output;
    MappingSurface a, b;
    // Only the first surface gets its own corners, the second keeps the default ones. Both must
    // still give a piece.
    a.corners = {{0.1, 0.1}, {0.4, 0.1}, {0.4, 0.4}, {0.1, 0.4}};
    output.mapping.surfaces = {a, b};
    const ScreenLayout layout;
    const StageFrame frame = stageFrame(&output, layout, std::nullopt, view);
    EXPECT_TRUE(frame.useMapping);
    const auto pieces = buildPieces(&output, layout, frame, view);
    // One piece for the canvas and one for each surface, in the order of the surface list.
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].group, Group::mainGroup());
    EXPECT_EQ(pieces[1].group, Group::surface(a.id));
    EXPECT_EQ(pieces[2].group, Group::surface(b.id));
    // Keys are made from the surface's id and a piece number, so they do not depend on the
    // surface's place in the list.
    EXPECT_EQ(pieces[1].key, a.id.toString(QUuid::WithoutBraces) + "/0");
    EXPECT_LT(pieces[0].z, pieces[1].z);
    EXPECT_LT(pieces[1].z, pieces[2].z);
    // The last surface is compared with the lowest of the output's own layers, and the following
    // lines check that those layers rise in turn. Together they put each surface below all four.
    EXPECT_LT(pieces[2].z, StageZ::masks);
    EXPECT_LT(StageZ::masks, StageZ::reference);
    EXPECT_LT(StageZ::reference, StageZ::calibration);
    EXPECT_LT(StageZ::calibration, StageZ::testSignal);
    EXPECT_EQ(pieces[1].stage, view) << "a surface's picture is the view's size";
    EXPECT_FALSE(pieces[1].isMain);
    // Proper corners give the surface its own warp (only a degenerate one is collapsed).
    EXPECT_NE(pieces[1].transform, hiddenPieceTransform());

    output.mapping.enabled = false;
    const StageFrame plain = stageFrame(&output, layout, std::nullopt, view);
    EXPECT_EQ(buildPieces(&output, layout, plain, view).size(), 1u) << "surfaces need the mapping on";
}

TEST(StagePieces, EachClipGoesToItsSurfaceTheCanvasOrNowhereAndEachSourceDrawsItsOwn) {
    OutputConfig mine, other;
    MappingSurface own, foreign;
    mine.mapping.surfaces = {own};
    other.mapping.surfaces = {foreign};
    // The vector holds copies, but the copied surfaces keep their ids, so own.id and foreign.id
    // still find them.
    const std::vector<OutputConfig> outputs = {mine, other};
    StageState state;
    // The state holds only a pointer, so the vector has to outlive it.
    state.outputs = &outputs;

    const ClipPtr plain = clipOf("1"), onOwn = clipOf("2", own.id), onForeign = clipOf("3", foreign.id),
                  unknown = clipOf("4", QUuid::createUuid());
    // A clip for another output's surface is hidden here, as that output draws it. A surface id
    // that no output has falls back to the canvas, so the clip does not vanish from the show. With
    // the mapping off, the output's own surface falls back in the same way, and without an output
    // there are no surfaces to sort by.
    struct Case {
        const char* name;
        ClipPtr clip;
        const OutputConfig* output;
        bool mapping;
        Group group;
    };
    const Case cases[] = {
        {"plain clip", plain, &outputs[0], true, Group::mainGroup()},
        {"own surface", onOwn, &outputs[0], true, Group::surface(own.id)},
        {"own surface, mapping off", onOwn, &outputs[0], false, Group::mainGroup()},
        {"another output's surface", onForeign, &outputs[0], true, Group::hiddenGroup()},
        {"a surface nobody has", unknown, &outputs[0], true, Group::mainGroup()},
        {"monitor: everything on the canvas", onForeign, nullptr, true, Group::mainGroup()},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(clipGroup(*k.clip, k.output, state, k.mapping), k.group);
    }

    EXPECT_TRUE(sourceClips(state, StageSource::program()).empty()) << "no clips given";
    const std::vector<ClipPtr> program = {plain, onOwn, clipOf("1b")};
    // The third clip gets the cue id of the first, like one cue playing twice. Asking for that cue
    // must then give both clips, in program order.
    program.back()->cue.id = plain->cue.id;
    state.program = &program;
    state.preview = onForeign;
    EXPECT_EQ(sourceClips(state, StageSource::program()), program);
    EXPECT_EQ(sourceClips(state, StageSource::preview()), std::vector<ClipPtr>{onForeign});
    EXPECT_EQ(sourceClips(state, StageSource::cue(plain->cue.id)), (std::vector<ClipPtr>{plain, program[2]}));
    // Without a preview clip the list is empty and does not hold a null pointer, so callers can
    // use each entry directly.
    state.preview.reset();
    EXPECT_TRUE(sourceClips(state, StageSource::preview()).empty());
}

// An LED wall's pixel map takes the place of the mapping and the region: the
// whole canvas, one exact piece per usable slice, every one on the main canvas.
TEST(StagePieces, APixelMapDrawsOneExactPiecePerSliceOverTheWholeCanvas) {
    const QSizeF view(1920, 1080);
    ScreenLayout layout;
    layout.canvasWidth = 1920;
    layout.canvasHeight = 1080;
    OutputConfig output;
    // The region and the surface are set so that ignoring them is visible: the region alone would
    // enlarge the canvas to 3840 × 2160, and the surface would add a piece of its own.
    output.region = NormRect{0.5, 0.5, 0.5, 0.5};
    output.mapping.surfaces = {MappingSurface{}};
    output.pixelMap.enabled = true;
    PixelSlice left, right, empty;
    left.source = PixelRect{0, 0, 960, 540};
    right.source = PixelRect{960, 0, 960, 540};
    // The slice is placed at x 960 in the output, the same x it is taken from on the canvas.
    // Canvas and view have the same size here, so the pixels match one to one.
    right.x = 960;
    empty.source = PixelRect{0, 0, 0, 0};  // no pixels: no piece
    output.pixelMap.slices = {left, right, empty};

    const StageFrame frame = stageFrame(&output, layout, std::nullopt, view);
    EXPECT_TRUE(frame.usePixelMap);
    EXPECT_FALSE(frame.useMapping) << "the pixel map takes the mapping's place";
    EXPECT_EQ(frame.region, NormRect::full());
    EXPECT_EQ(frame.canvas, view);
    const auto pieces = buildPieces(&output, layout, frame, view);
    // Three slices but two pieces, because the one without pixels is left out.
    ASSERT_EQ(pieces.size(), 2u);
    for (const auto& p : pieces) {
        EXPECT_TRUE(p.exact);
        EXPECT_TRUE(p.isMain);
        EXPECT_EQ(p.group, Group::mainGroup());
        EXPECT_NE(p.transform, hiddenPieceTransform());
    }
    EXPECT_EQ(pieces[1].key, "main/1");
}

// The warp pieces are worked out once for the views that show one warp: the
// same warp gives the very same list, a moved point or corner its own list,
// and a warp asked for again after many others is still its own.
TEST(StagePieces, ViewsOfOneWarpShareItsPiecesAndAMovedPointGetsItsOwn) {
    const ScreenLayout layout;
    const QSizeF view(640, 360);
    OutputConfig output;
    output.mapping.warp.kind = WarpKind::mesh;
    output.mapping.warp.mesh = WarpMesh(5, 5, unitSquare(), 2);
    MappingSurface surface;
    output.mapping.surfaces = {surface};
    const StageFrame frame = stageFrame(&output, layout, std::nullopt, view);

    const auto first = warpPieces(&output, layout, frame);
    // The first list belongs to the canvas and the second to the surface.
    ASSERT_EQ(first.size(), 2u);
    // The content is compared with the warp's own calculation, so a shared list must also be a
    // correct one.
    EXPECT_EQ(*first[0], output.mapping.warp.pieces(output.mapping.corners));
    EXPECT_EQ(*first[1], surface.warp.pieces(surface.corners));
    const auto again = warpPieces(&output, layout, frame);
    // This compares the pointers and not the contents: the second request has to return the same
    // list object.
    EXPECT_EQ(again[0], first[0]);
    EXPECT_EQ(again[1], first[1]);

    for (int i = 0; i < 12; ++i) {
        // The copy keeps the surface's id and changes only points and corners. A lookup that went
        // by the id would return the old list here.
        OutputConfig moved = output;
        moved.mapping.warp.mesh->points[12].x = 0.3 + 0.01 * i;
        // This corner belongs to the surface and the mesh point above to the canvas, so both lists
        // have to change on their own. Over the twelve rounds x goes from 0.3 to 0.41 and y from
        // 0.9 to 0.79.
        moved.mapping.surfaces[0].corners[2].y = 0.9 - 0.01 * i;
        const auto pieces = warpPieces(&moved, layout, frame);
        EXPECT_EQ(*pieces[0], moved.mapping.warp.pieces(moved.mapping.corners)) << i;
        EXPECT_EQ(*pieces[1], moved.mapping.surfaces[0].warp.pieces(moved.mapping.surfaces[0].corners)) << i;
        EXPECT_NE(*pieces[0], *first[0]) << i;
    }
    const auto later = warpPieces(&output, layout, frame);
    // Now the contents are compared, not the pointers. After twelve other warps the list may have
    // been worked out again, but it must not be that of a moved warp.
    EXPECT_EQ(*later[0], *first[0]);
    EXPECT_EQ(*later[1], *first[1]);
}
