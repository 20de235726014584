// The mapping window with two displays from Qt's offscreen screens file
// ("DP-1" 1920 × 1080 and "HDMI-1" 1280 × 800): the output's pixel size and
// the picture's aspect follow the display it feeds, and the header's rules
// hold there too.

#include "support/TwoDisplays.h"
#include "MappingWindowRig.h"
#include "mapping/views/MappingCanvas.h"
#include "platform/qt/QtDisplays.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zevor {
namespace {


// The first output is never given a display and the second is tied to HDMI-1, so one window shows
// both the fallback size and a real display's size as the chosen output changes.
TEST(MappingWindowTwoDisplays, SizesAndHeaderFollowTheConnectedDisplays) {
    // A true result ends the test here, because everything below needs the two screens in the same
    // process.
    if (zevor::test::ranWithTwoDisplays()) return;
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    test::MappingWindowRig r;
    QtDisplayList real;
    // The fake display source is filled from the real Qt screens, so a display can later be taken
    // away by setting a shorter list.
    r.fakes.displays.set(real.screens());
    ASSERT_EQ(r.controller->screens().size(), 2u);
    const uint32_t hdmi = displayIdForName(QStringLiteral("HDMI-1"));
    r.editOutputs([](auto& o) {
        o[0].name = "Sala";
        o.push_back(OutputConfig(QStringLiteral("Palco")));
    });
    r.controller->setDisplay(hdmi, r.id(1));
    auto& w = r.open();
    w.show();
    // A square offer makes the width the limit: 1000 × 1080 / 1920 gives 562.5 and 1000 × 800 /
    // 1280 gives 625.
    w.canvas().setOfferedSize(QSizeF(1000, 1000));

    struct Row {
        const char* what;
        size_t output;
        bool windowed;
        QSize size;
        QSizeF picture;
    };
    const std::vector<Row> rows = {
        {"no display", 0, false, {1920, 1080}, {1000, 562.5}},
        {"HDMI-1 full screen", 1, false, {1280, 800}, {1000, 625}},
        {"HDMI-1 windowed", 1, true, {1920, 1080}, {1000, 562.5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A windowed output reports 1920 × 1080 even with HDMI-1 assigned.
        r.controller->updateOutput(r.id(row.output), [&](OutputConfig& o) { o.windowed = row.windowed; });
        w.state().chooseOutput(r.id(row.output));
        EXPECT_EQ(w.state().outputSize(), row.size);
        EXPECT_NEAR(w.canvas().pictureRect().width(), row.picture.width(), 1e-6);
        EXPECT_NEAR(w.canvas().pictureRect().height(), row.picture.height(), 1e-6);
        const auto h = w.header();
        EXPECT_EQ(h.outputs, (QStringList{"Sala", "Palco"}));
        EXPECT_EQ(h.currentOutput, int(row.output));
        EXPECT_EQ(h.modes, (QStringList{"Proiettore", "Deformazione"}));
        EXPECT_TRUE(h.removeEnabled);
    }
    // The display unplugged: the fallback size at once.
    r.controller->updateOutput(r.id(1), [](OutputConfig& o) { o.windowed = false; });
    // The windowed flag had to be cleared first: a windowed output already reports 1920 × 1080, so
    // the unplugging would have shown no change.
    r.fakes.displays.set({real.screens().front()});
    EXPECT_EQ(w.state().outputSize(), QSize(1920, 1080));
    EXPECT_NEAR(w.canvas().pictureRect().height(), 562.5, 1e-6);
}

}  // namespace
}  // namespace zevor
