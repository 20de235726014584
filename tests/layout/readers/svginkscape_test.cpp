// Inkscape rewrites the hand-made SVG fixtures in its own syntax (shapes and
// paths as relative path data, curves spelled out); the screens must not move.
#include "layout/readers/SVGShapes.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zevor;

TEST(SVGShapesAgainstInkscape, RewrittenFixturesGiveTheSameScreens) {
    const QString inkscape = QStandardPaths::findExecutable("inkscape");
    if (inkscape.isEmpty()) GTEST_SKIP() << "Inkscape is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir.path());
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_CACHE_HOME", dir.filePath("cache"));
    env.remove("DISPLAY");
    const QStringList fixtures = QDir(ZEVOR_TEST_DATA).entryList({"*.svg"}, QDir::Files, QDir::Name);
    ASSERT_GE(fixtures.size(), 2);
    for (const QString& name : fixtures) {
        const QString original = QStringLiteral(ZEVOR_TEST_DATA "/") + name;
        const QString rewritten = dir.filePath(name);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(inkscape, {"--actions=select-by-element:path;transform-translate:10,0;transform-translate:-10,0;"
                           "select-clear;select-by-element:rect;object-to-path;select-clear;"
                           "select-by-element:polygon;object-to-path;select-clear;"
                           "select-by-element:polyline;object-to-path",
                           "--export-plain-svg", "--export-filename=" + rewritten, original});
        ASSERT_TRUE(p.waitForFinished(180000)) << name.toStdString();
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

        const SVGShapes a = SVGShapes::read(original), b = SVGShapes::read(rewritten);
        const std::string what = name.toStdString();
        EXPECT_NEAR(a.width, b.width, 1e-9) << what;
        EXPECT_NEAR(a.height, b.height, 1e-9) << what;
        const auto sa = a.screens(), sb = b.screens();
        ASSERT_EQ(sa.size(), sb.size()) << what;
        ASSERT_GE(sa.size(), 3u) << what;
        for (size_t i = 0; i < sa.size(); ++i) {
            EXPECT_EQ(sa[i].name, sb[i].name) << what;
            EXPECT_NEAR(sa[i].frame.x, sb[i].frame.x, 1e-6) << what << " " << i;
            EXPECT_NEAR(sa[i].frame.y, sb[i].frame.y, 1e-6) << what << " " << i;
            EXPECT_NEAR(sa[i].frame.width, sb[i].frame.width, 1e-6) << what << " " << i;
            EXPECT_NEAR(sa[i].frame.height, sb[i].frame.height, 1e-6) << what << " " << i;
            const auto pa = sa[i].outline(), pb = sb[i].outline();
            ASSERT_EQ(pa.size(), pb.size()) << what << " " << i;
            for (size_t k = 0; k < pa.size(); ++k) {
                EXPECT_NEAR(pa[k].x, pb[k].x, 1e-6) << what << " " << i;
                EXPECT_NEAR(pa[k].y, pb[k].y, 1e-6) << what << " " << i;
            }
        }
    }
}
