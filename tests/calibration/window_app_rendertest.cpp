// The real application under Xvfb: «Calibrazione proiettore» opens from the
// side menu of the Prepare mode with its form and canvas.
#include "model/ShowFile.h"
#include "support/RealApp.h"

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

TEST(CalibrationWindowApp, OpensFromTheSideMenu) {
    ASSERT_TRUE(haveTool("Xvfb") && haveTool("xdotool") && haveTool("import")) << "servono Xvfb, xdotool e imagemagick";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    ShowFile show;
    show.name = QStringLiteral("taratura");
    const QString path = app.path(QStringLiteral("taratura.json"));
    ASSERT_FALSE(show.write(path));
    ASSERT_TRUE(app.start({path})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("taratura"), 60000);
    ASSERT_FALSE(main.isEmpty()) << app.output().toStdString();
    app.key(main, QStringLiteral("ctrl+1"));
    std::vector<int> buttons;
    ASSERT_TRUE(waitUntil([&] { return (buttons = sideMenuButtons(app.grab(main))).size() > 2; }, 10000));
    QString window;
    for (int y : buttons) {
        app.click(main, 60, y);
        if (waitUntil([&] { return !(window = app.window(QStringLiteral("Calibrazione proiettore"))).isEmpty(); }, 3000))
            break;
    }
    ASSERT_FALSE(window.isEmpty()) << app.log().toStdString();
    QRect r;
    ASSERT_TRUE(waitUntil([&] { return !(r = app.geometry(window)).isEmpty(); }, 10000));
    EXPECT_GE(r.width(), 960);
    EXPECT_GE(r.height(), 640);
}
