// The application's calibration controller and its window go down in order:
// the window first, ending the run and giving the tablet's camera back, then
// the controller; a window closed earlier goes with them.
#include "../calibration/CalibrationRig.h"
#include "../calibration/CameraFixtures.h"
#include "app/CalibrationOwner.h"
#include "app/WindowRegistry.h"
#include "calibration/views/CalibrationView.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

struct OwnerRig : CalibRig {
    FakeTabletLink tablet;
    WindowRegistry windows;
    std::unique_ptr<CalibrationOwner> owner;

    OwnerRig() {
        tablet.connect(QStringLiteral("iPad"));
        CalibrationController::Services s;
        s.controller = show.get();
        s.engine = stage.engine.get();
        s.settings = &fakes.settings;
        s.scheduler = &stage.time;
        s.cameras.scheduler = &stage.time;
        s.cameras.clock = &stage.time;
        s.cameras.tablet = &tablet;
        s.decoder = &decoder;
        owner = std::make_unique<CalibrationOwner>(s, windows, [this](CalibrationController& c) {
            CalibrationView::Services v;
            v.show = show.get();
            v.engine = stage.engine.get();
            v.settings = &fakes.settings;
            v.tablet = &tablet;
            return new CalibrationView(c, v);
        });
        owner->controller().setCameraID(CalibrationCameraInfo::tabletID);
    }
};

}  // namespace

TEST(CalibrationOwner, TheWindowGoesFirstThenTheRunAndTheTabletCamera) {
    for (const bool closedBefore : {false, true}) {
        SCOPED_TRACE(closedBefore ? "window closed before" : "window open");
        OwnerRig rig;
        ASSERT_TRUE(rig.windows.open(QStringLiteral("calibration")));
        QPointer<QWidget> view = rig.windows.window(QStringLiteral("calibration"));
        ASSERT_TRUE(rig.owner->controller().cameraOpen());
        ASSERT_TRUE(rig.tablet.onCameraShot);
        if (closedBefore) {
            rig.windows.close(QStringLiteral("calibration"));  // its delete is still pending
            ASSERT_TRUE(view);
        } else {
            rig.owner->controller().start();
            ASSERT_EQ(rig.owner->controller().phase().kind, CalibrationPhase::Kind::capturing);
        }
        rig.owner.reset();
        EXPECT_FALSE(view);
        // The camera let go of the link before its server would go.
        EXPECT_FALSE(rig.tablet.onCameraShot);
        ASSERT_FALSE(rig.tablet.sent.empty());
        EXPECT_EQ(rig.tablet.sent.back().action, devicelink::ScanCameraCommand::Action::stop);
        EXPECT_FALSE(rig.stage.engine->calibrationPattern());
        // Nothing is built on a controller that has gone.
        EXPECT_FALSE(rig.windows.open(QStringLiteral("calibration")));
    }
}
