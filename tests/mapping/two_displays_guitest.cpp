// The mapping window with two displays from Qt's offscreen screens file
// ("DP-1" 1920 × 1080 and "HDMI-1" 1280 × 800): the output's pixel size and
// the picture's aspect follow the display it feeds, and the header's rules
// hold there too.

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

// True in a one-screen process: the test then ran in a child with the two
// displays, and its result is taken.
bool ranWithTwoDisplays() {
    if (QGuiApplication::screens().size() >= 2) return false;
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile f(config);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"screens":[
        {"name":"DP-1","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},
        {"name":"HDMI-1","x":1920,"y":0,"width":1280,"height":800,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    f.close();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    for (const char* v : {"GTEST_OUTPUT", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"})
        env.remove(QString::fromLatin1(v));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(info->test_suite_name()),
                                                             QString::fromUtf8(info->name()))});
    EXPECT_TRUE(child.waitForFinished(120000));
    const QByteArray out = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
    return true;
}

TEST(MappingWindowTwoDisplays, SizesAndHeaderFollowTheConnectedDisplays) {
    if (ranWithTwoDisplays()) return;
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    test::MappingWindowRig r;
    QtDisplayList real;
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
    r.fakes.displays.set({real.screens().front()});
    EXPECT_EQ(w.state().outputSize(), QSize(1920, 1080));
    EXPECT_NEAR(w.canvas().pictureRect().height(), 562.5, 1e-6);
}

}  // namespace
}  // namespace zevor
