#include "TemplateFixture.h"
#include "mapping/TemplateExporter.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;
namespace T = zevor::TemplateExporter;

// A canvas past the bitmap limit is drawn scaled to 16384 on its long side
// and keeps its canvas size in the file names.
TEST(TemplateLimit, LargeCanvasIsScaledDown) {
    QTemporaryDir dir;
    ScreenLayout layout;
    layout.canvasWidth = 20000;
    layout.canvasHeight = 5000;
    StageScreen screen;
    screen.frame = {0, 0, 0.5, 1};
    layout.screens = {screen};
    const auto r = T::exportTo(QStringLiteral("Concerto"), layout, {}, dir.path(), {true, true, false, false},
                               templateDate());
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    ASSERT_EQ(r.files.size(), 2u);
    EXPECT_EQ(r.files[0].name, QStringLiteral("Concerto – guida 20000x5000.png"));
    EXPECT_EQ(r.files[1].name, QStringLiteral("Concerto – maschera 20000x5000.png"));
    const QString maskFile = QDir(r.folder).filePath(r.files[1].name);
    EXPECT_EQ(identify(QDir(r.folder).filePath(r.files[0].name)).size, QSize(16384, 4096));
    EXPECT_EQ(identify(maskFile).size, QSize(16384, 4096));
    // The screen covers the left half of the scaled picture.
    EXPECT_EQ(pixelAt(maskFile, 8000, 2000), QColor(Qt::white));
    EXPECT_EQ(pixelAt(maskFile, 8400, 2000), QColor(Qt::black));
}
