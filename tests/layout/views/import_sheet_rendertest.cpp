// The import sheet over a real Photoshop file, on the X server: a screen grab
// of its window shows the file's picture with the chosen layers drawn over it.
#include "../editor/EditorRig.h"

#include "layout/views/ImportSheet.h"
#include "layout/views/LayoutPanels.h"
#include "layout/views/ScreenLayoutPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

TEST(LayoutImportSheetScreen, TheGrabbedSheetShowsThePictureAndTheChosenLayers) {
    const QString convert = QStandardPaths::findExecutable("convert");
    const QString grabber = QStandardPaths::findExecutable("import");
    if (convert.isEmpty() || grabber.isEmpty()) GTEST_SKIP() << "ImageMagick is not installed";
    QTemporaryDir dir;
    const QString psd = dir.filePath("palco.psd");
    // A green merged picture with two layers (ImageMagick writes the first image as the merged one).
    ASSERT_EQ(QProcess::execute(convert, {"-size", "400x200", "xc:lime", "(", "-size", "100x100", "xc:black", "-set",
                                          "page", "+0+0", ")", "(", "-size", "100x100", "xc:black", "-set", "page",
                                          "+300+100", ")", psd}),
              0);
    EditorRig rig;
    rig.editor.reset();
    ScreenLayoutPage page(*rig.show, &rig.settings, {}, [] {});
    page.resize(1300, 800);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.editor().importURL(psd);
    ImportSheet* sheet = page.panels().importSheet();
    ASSERT_TRUE(sheet && sheet->isVisible());
    ASSERT_EQ(sheet->checks().size(), 2u);
    sheet->checks()[1].second->click();  // the second layer off
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    QApplication::processEvents();

    const QString shot = dir.filePath("sheet.png");
    QImage grabbed;
    // The server may still be drawing the new window: grab until the picture is there.
    const QPoint origin = sheet->picture()->mapTo(sheet, QPoint(0, 0));
    const QSize size = sheet->picture()->size();
    auto at = [&](double fx, double fy) {
        return grabbed.pixelColor(origin.x() + int(fx * size.width()), origin.y() + int(fy * size.height()));
    };
    QDeadlineTimer deadline(30000);
    bool ready = false;
    while (!ready && !deadline.hasExpired()) {
        QApplication::processEvents();
        if (QProcess::execute(grabber, {"-window", QString::number(sheet->winId()), shot}) == 0 && grabbed.load(shot))
            // The whole picture: under load the server can hand over a grab drawn only in part.
            ready = grabbed.width() >= origin.x() + size.width() && at(0.5, 0.5).green() > 200 &&
                    at(0.12, 0.25).value() > 40 && at(0.88, 0.75).green() > 150;
        if (!ready) QTest::qWait(100);
    }
    ASSERT_TRUE(ready) << "no picture in the grabbed sheet";
    // Green picture in the middle; a chosen layer tints its corner strongly, a
    // layer not chosen barely.
    const QColor middle = at(0.5, 0.5), chosen = at(0.12, 0.25), faint = at(0.88, 0.75);
    EXPECT_GT(middle.green(), 200);
    EXPECT_LT(middle.red(), 60);
    const QColor c = page.editor().pendingImport()->screens[0].color();
    auto over = [&](double alpha, double ch, double under) { return alpha * ch * 255 + (1 - alpha) * under; };
    EXPECT_NEAR(chosen.red(), over(0.45, c.redF(), middle.red()), 25) << chosen.name().toStdString();
    EXPECT_NEAR(chosen.blue(), over(0.45, c.blueF(), middle.blue()), 25) << chosen.name().toStdString();
    EXPECT_NEAR(faint.blue(), over(0.08, c.blueF(), middle.blue()), 25) << faint.name().toStdString();
    EXPECT_NEAR(faint.green(), middle.green(), 25) << faint.name().toStdString();
}
