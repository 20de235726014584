// The calibration controller on the real engine and controller with the
// simulated camera, on virtual time: whole runs, apply for every grid size,
// cancellation at each step and the refusals.
#include "calibration/CalibrationController.h"
#include "calibration/SimulatedCalibrationCamera.h"
#include "calibration/Texts.h"
#include "CalibrationRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zevor;
using namespace zevor::test;

TEST(CalibrationController, SimulatedRunGoesThroughEveryFrameAndProposesTheInsetLitCorners) {
    // Two outputs, so that the check on patternOutputs below can tell the first output from
    // another one.
    CalibRig rig(2);
    auto& c = rig.make();
    EXPECT_EQ(c.cameraID(), CalibrationCameraInfo::simulatorID);
    c.start();
    EXPECT_TRUE(c.cameraOpen());
    // The rig holds the decoder's answer back until finishAll(), which lets the test look at the
    // state between the last photo and the result. The pattern must already be off the output at
    // that point, not only once the map is there.
    rig.captureAll();
    ASSERT_EQ(c.phase(), CalibrationPhase::decoding());
    EXPECT_FALSE(rig.stage.engine->calibrationPattern());
    rig.decoder.finishAll();
    ASSERT_EQ(c.phase(), CalibrationPhase::done());

    std::vector<QString> want;
    for (int k = 1; k <= 38; ++k) want.push_back(QStringLiteral("capturing %1/38").arg(k));
    want.push_back("decoding");
    want.push_back("done");
    // The whole list is compared, so a phase that is skipped, repeated or reported out of order
    // fails, not just a wrong final one.
    EXPECT_EQ(rig.phases, want);
    // With no output chosen, every pattern went to the first output.
    ASSERT_EQ(rig.patternOutputs.size(), 38u);
    for (const auto& id : rig.patternOutputs) EXPECT_EQ(id, rig.output(0).id);
    EXPECT_FALSE(rig.stage.engine->calibrationPattern());

    ASSERT_TRUE(c.map());
    EXPECT_EQ(c.map()->width, 1280);
    // The photo has 1280 × 960 = 1,228,800 pixels, so this asks for a little over 8 % of them to
    // be decoded.
    EXPECT_GT(c.map()->validCount(), 100000);
    ASSERT_TRUE(c.whiteImage());
    EXPECT_EQ(c.whiteImage()->size(), QSize(1280, 960));
    ASSERT_TRUE(c.overlay());
    const auto lit = c.map()->litCorners();
    ASSERT_TRUE(lit);
    EXPECT_EQ(c.quad(), CalibrationController::inset(*lit));
    // The simulated camera sees the picture's corners where it says it puts them.
    const auto corners = SimulatedCalibrationCamera::corners();
    // Lit corners are fractions of the photo, while the simulated camera gives pixels, so each
    // axis is scaled by its own side first. The tolerance is then 12 photo pixels.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(lit->at(i).x() * 1280, corners[i].x(), 12) << i;
        EXPECT_NEAR(lit->at(i).y() * 960, corners[i].y(), 12) << i;
    }
}

TEST(CalibrationController, ApplyWritesCornersOrAMeshForEveryGridSize) {
    CalibRig rig;
    auto& c = rig.make();
    // The starting mapping differs from what an apply writes in each respect checked below: it is
    // disabled, has a mask that must survive, and carries a 3 by 3 mesh that only a mesh apply may
    // replace.
    rig.show->updateMapping(rig.output().id, [](OutputMapping& m) {
        m.enabled = false;
        m.masks.push_back(MappingMask{});
        m.warp.mesh = WarpMesh(3, 3, unitSquare(), 1);
    });
    // A copy, not a reference: the loop below overwrites the live mapping and restores it from
    // here.
    const OutputMapping stored = rig.output().mapping;
    c.apply();  // no map yet: nothing
    EXPECT_FALSE(c.appliedMessage());
    rig.runToEnd();
    ASSERT_EQ(c.phase(), CalibrationPhase::done());

    struct Case {
        int grid, n;
        QString message;
    };
    // Requested sizes end up between 2 and 9: 0 and 1 act as 2, and 12 acts as 9. Size 2 needs no
    // mesh, so it is written as a plain corner pin and has its own message.
    const Case cases[] = {{0, 2, calibrationTexts::appliedCorners},
                          {1, 2, calibrationTexts::appliedCorners},
                          {2, 2, calibrationTexts::appliedCorners},
                          {4, 4, QStringLiteral("Applicato: griglia 4×4 sull'uscita.")},
                          {12, 9, QStringLiteral("Applicato: griglia 9×9 sull'uscita.")}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.grid);
        // Puts the starting mapping back, so that a mesh written by one case cannot satisfy the
        // checks of the next.
        rig.show->updateMapping(rig.output().id, [&](OutputMapping& m) { m = stored; });
        c.setGridSize(k.grid);
        c.apply();
        EXPECT_EQ(c.appliedMessage(), k.message);
        const OutputMapping& m = rig.output().mapping;
        EXPECT_TRUE(m.enabled);
        EXPECT_EQ(m.masks, stored.masks);
        const auto grid = c.cameraGrid(k.n);
        ASSERT_TRUE(grid);
        // The grid is listed row by row, but the mapping's corners go round the edge: top-left,
        // top-right, bottom-right, bottom-left. For n = 4 the indices are 0, 3, 15, 12; for n = 2
        // they are 0, 1, 3, 2.
        const size_t outer[4] = {0, size_t(k.n - 1), size_t(k.n * k.n - 1), size_t(k.n * (k.n - 1))};
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(m.corners[i], *c.map()->projector((*grid)[outer[i]], 4)) << i;
        if (k.n == 2) {
            EXPECT_EQ(m.warp.kind, WarpKind::corners);
            EXPECT_EQ(m.warp.mesh, stored.warp.mesh);  // kept while the corner pin is in force
        } else {
            EXPECT_EQ(m.warp.kind, WarpKind::mesh);
            ASSERT_TRUE(m.warp.mesh);
            EXPECT_EQ(m.warp.mesh->columns, k.n);
            EXPECT_EQ(m.warp.mesh->rows, k.n);
            EXPECT_EQ(m.warp.mesh->smoothing, 2);
            ASSERT_EQ(m.warp.mesh->points.size(), size_t(k.n * k.n));
            // Mesh points keep the row by row order of the camera grid, each one looked up in the
            // map to get from the photo to the projector's picture.
            for (size_t i = 0; i < grid->size(); ++i) EXPECT_EQ(m.warp.mesh->points[i], *c.map()->projector((*grid)[i], 4));
        }
    }
    // The simulated camera shows the whole picture on the wall: the lit corners
    // pulled in 6 % land just inside the output's corners.
    c.setGridSize(2);
    c.apply();
    const auto& m = rig.output().mapping;
    // Moving a corner 6 % of the way to the centre shifts it by 0.06 × 0.5 = 0.03 on each axis.
    // Corner 2 is the bottom-right one, hence 0.97 for its y.
    EXPECT_NEAR(m.corners[0].x, 0.03, 0.02);
    EXPECT_NEAR(m.corners[2].y, 0.97, 0.02);
}

TEST(CalibrationController, CancellingAtEachStepLeavesNoPatternAndDropsLateAnswers) {
    CalibRig rig;
    auto& c = rig.make();
    c.setSettle(0.4);
    // In the settle wait of frame 3.
    c.start();
    // One frame takes 0.4 s of settling plus the camera's 40 ms, so two frames end at 0.88 s. This
    // stops at 1.08 s, inside the third settle wait, which lasts until 1.28 s.
    rig.stage.time.advance(2 * 0.44 + 0.2);
    ASSERT_EQ(c.phase(), CalibrationPhase::capturing(3, 38));
    ASSERT_TRUE(rig.stage.engine->calibrationPattern());
    c.reset();
    EXPECT_EQ(c.phase(), CalibrationPhase::idle());
    EXPECT_FALSE(rig.stage.engine->calibrationPattern());
    // Long enough for a timer that outlived the reset to fire and bring back a phase or a pattern.
    rig.stage.time.advance(5);
    EXPECT_EQ(c.phase(), CalibrationPhase::idle());
    EXPECT_FALSE(rig.stage.engine->calibrationPattern());

    // While the photo is awaited (the settle wait over, the camera's 40 ms not).
    c.start();
    // 0.41 s lies between the end of the settle wait at 0.40 s and the photo at 0.44 s.
    rig.stage.time.advance(0.41);
    ASSERT_EQ(c.phase(), CalibrationPhase::capturing(1, 38));
    c.reset();
    rig.stage.time.advance(1);
    EXPECT_EQ(c.phase(), CalibrationPhase::idle());
    EXPECT_FALSE(rig.stage.engine->calibrationPattern());

    // While decoding: the late answer lands neither in the reset state nor in a newer run.
    c.start();
    rig.captureAll();
    ASSERT_EQ(c.phase(), CalibrationPhase::decoding());
    c.reset();
    EXPECT_EQ(c.phase(), CalibrationPhase::idle());
    // The new run starts while the decode of the cancelled one is still pending. Being in some run
    // is therefore not enough to accept an answer: it has to belong to the current run.
    c.start();
    // Less than the 0.4 s settle time, so the new run is still on its first frame when the old
    // answer arrives.
    rig.stage.time.advance(0.2);
    ASSERT_EQ(c.phase(), CalibrationPhase::capturing(1, 38));
    rig.decoder.finishAll();
    EXPECT_EQ(c.phase(), CalibrationPhase::capturing(1, 38));
    EXPECT_FALSE(c.map());
    c.reset();
    EXPECT_FALSE(rig.stage.engine->calibrationPattern());
}

TEST(CalibrationController, RefusesCrossedOrFlatCornersAndVanishedOutputs) {
    CalibRig rig(2);
    auto& c = rig.make();
    rig.runToEnd();
    ASSERT_TRUE(c.map());
    const OutputMapping before = rig.output().mapping;
    using Q = CalibrationController::Quad;
    // A quad goes round its edge from the top-left corner. The first one swaps its last two
    // corners, so two sides cross; in the last one (0.4, 0.4) lies inside the triangle of the
    // other three.
    const Q bad[] = {
        {QPointF(0.3, 0.3), QPointF(0.7, 0.3), QPointF(0.3, 0.7), QPointF(0.7, 0.7)},    // crossed
        {QPointF(0.3, 0.3), QPointF(0.5, 0.3), QPointF(0.7, 0.3), QPointF(0.5, 0.7)},    // three on a line
        {QPointF(0.3, 0.3), QPointF(0.7, 0.3), QPointF(0.4, 0.4), QPointF(0.3, 0.7)},    // concave
    };
    for (const Q& q : bad) {
        // The setter takes a bad quad without complaint; the refusal comes when a grid is asked
        // for, whatever its size.
        c.setQuad(q);
        EXPECT_FALSE(c.cameraGrid(2));
        EXPECT_FALSE(c.cameraGrid(5));
        c.setGridSize(5);
        c.apply();
        EXPECT_EQ(c.appliedMessage(), calibrationTexts::invalidQuad);
        EXPECT_EQ(rig.output().mapping, before);
    }
    // A corner outside the lit zone.
    c.setQuad({QPointF(0.01, 0.01), QPointF(0.7, 0.3), QPointF(0.7, 0.7), QPointF(0.3, 0.7)});
    // This quad is convex, so the shape check passes and the refusal must come from looking its
    // first corner up in the map.
    c.apply();
    EXPECT_EQ(c.appliedMessage(), calibrationTexts::outsideZone);
    EXPECT_EQ(rig.output().mapping, before);
    // Size 2 lists top-left, top-right, bottom-left, bottom-right.
    const Q square = {QPointF(0.3, 0.3), QPointF(0.7, 0.3), QPointF(0.7, 0.7), QPointF(0.3, 0.7)};
    c.setQuad(square);
    EXPECT_EQ(*c.cameraGrid(2), (std::vector<QPointF>{square[0], square[1], square[3], square[2]}));
    // Size 0 gives an empty grid rather than none: none is kept for a quad that cannot be used. It
    // is apply() that turns 0 into 2.
    EXPECT_EQ(c.cameraGrid(0)->size(), 0u);

    // The chosen output removed: apply and start say so and write nothing.
    c.setOutputID(rig.output(1).id);
    // The chosen id now names no output. The run must not fall back to the first output, which is
    // why that one's mapping is checked as well.
    rig.stage.engine->setOutputs({rig.output(0)});
    c.apply();
    EXPECT_EQ(c.appliedMessage(), calibrationTexts::outputGone);
    EXPECT_EQ(rig.output().mapping, before);
    c.start();
    EXPECT_EQ(c.phase(), CalibrationPhase::failed(calibrationTexts::outputGone));
    EXPECT_FALSE(rig.stage.engine->calibrationPattern());

    // Outputs off.
    c.setOutputID(std::nullopt);
    // With no output chosen the first one would be used, and it still exists, so hidden outputs
    // are the only reason left to fail.
    rig.show->setOutputVisible(false);
    c.start();
    EXPECT_EQ(c.phase(), CalibrationPhase::failed(calibrationTexts::outputsOff));
    EXPECT_FALSE(rig.stage.engine->calibrationPattern());
}

TEST(CalibrationController, StoredSettleIsReadSafelyAndCameraChoiceIsStored) {
    struct Case {
        QVariant stored;
        double settle;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Values that are missing, not numbers, not finite or not above zero give the default 0.4.
    // Positive finite ones are brought into 0.15 to 1.5, so 0.01 becomes 0.15 and 1e300 becomes
    // 1.5.
    const Case cases[] = {{QVariant(), 0.4},
                          {std::nan(""), 0.4},
                          {inf, 0.4},
                          {-1.0, 0.4},
                          {0.0, 0.4},
                          {0.01, 0.15},
                          {1e300, 1.5},
                          {0.7, 0.7},
                          {QStringLiteral("tanto"), 0.4}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.stored.toString().toStdString());
        CalibRig rig;
        // Stored before make(), so that the new controller finds it. An invalid QVariant stands
        // for a setting that was never written.
        if (k.stored.isValid()) rig.fakes.settings.setValue(QStringLiteral("calibrationSettle"), k.stored);
        EXPECT_DOUBLE_EQ(rig.make().settle(), k.settle);
    }
    CalibRig rig;
    rig.fakes.settings.setValue(QStringLiteral("calibrationSimulator"), false);
    auto& c = rig.make();
    // No camera at all: the empty choice, and opening says so.
    EXPECT_TRUE(c.cameras().empty());
    EXPECT_EQ(c.cameraID(), QString());
    c.openCamera();
    EXPECT_EQ(c.cameraProblem(), calibrationTexts::noCamera);
    // Without a camera the run does not begin at all: the phase stays idle instead of failed, and
    // the reason is in cameraProblem().
    c.start();
    EXPECT_EQ(c.phase(), CalibrationPhase::idle());
    // The tablet stays chosen while away.
    c.setCameraID(CalibrationCameraInfo::tabletID);
    EXPECT_EQ(rig.fakes.settings.text("calibrationCameraID"), CalibrationCameraInfo::tabletID);
    c.refreshCameras();
    // The list holds an entry for the chosen tablet although none is connected, so the choice
    // still has something to show.
    ASSERT_EQ(c.cameras().size(), 1u);
    EXPECT_EQ(c.cameras()[0], (CalibrationCameraInfo{"ipad", "iPad (non collegato)"}));
    EXPECT_EQ(c.cameraID(), CalibrationCameraInfo::tabletID);
    c.setSettle(0.9);
    EXPECT_EQ(rig.fakes.settings.value("calibrationSettle")->toDouble(), 0.9);
}
