/*
 * Reruns the calling test in a second process of the same executable, because a running Qt
 * application keeps the displays its platform started with. It writes a screen configuration to a
 * temporary file, passes it through the child's environment, filters the child to this one test,
 * and turns the child's exit code and printed summary into expectations of the parent.
 */
#include "support/TwoDisplays.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zevor::test {

bool ranWithTwoDisplays(QSize second) {
    // The child sees both configured displays, so it returns here and the test body runs; this
    // also stops the child from starting another child.
    if (QGuiApplication::screens().size() >= 2) return false;
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile f(config);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral(R"({"screens":[
        {"name":"DP-1","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},
        {"name":"HDMI-1","x":1920,"y":0,"width":%1,"height":%2,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})")
                .arg(second.width())
                .arg(second.height())
                .toUtf8());
    // Flushes the JSON to disk before the child opens it.
    f.close();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    // The child runs exactly this test and writes no report of its own.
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
    // A filter that matches no test can also exit with 0, so the summary must say that one test
    // passed.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
    return true;
}

}  // namespace zevor::test
