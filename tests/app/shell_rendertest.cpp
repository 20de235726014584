// The real application under Xvfb, driven with xdotool as the operator
// drives it: what works from which window, what the operator sees.
#include "RealApp.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

using namespace zevor::test;

namespace {

// Skips without a display; the tools are in scripts/packages.txt.
#define REQUIRE_X()                                                                   \
    do {                                                                              \
        if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "nessun display X"; \
        ASSERT_TRUE(haveTool("xdotool") && haveTool("import")) << "servono xdotool e imagemagick"; \
    } while (0)

QColor centre(const QImage& img) { return img.isNull() ? QColor() : img.pixelColor(img.width() / 2, img.height() / 2); }
bool reddish(QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }
bool dark(QColor c) { return c.isValid() && c.red() < 40 && c.green() < 40 && c.blue() < 40; }

}  // namespace

TEST(RealShell, OutputShortcutAndShowKeysActFromTheOutputWindow) {
    REQUIRE_X();
    RealApp app;
    const QString show = writeColourShow(app.folder().path(), QStringLiteral("gala"), {Qt::red});
    ASSERT_TRUE(app.start({show})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("gala"));
    ASSERT_FALSE(main.isEmpty());
    app.key(main, QStringLiteral("ctrl+shift+o"));
    const QString output = app.waitForWindow(QStringLiteral("Uscita 1"));
    ASSERT_FALSE(output.isEmpty()) << app.log().toStdString();
    ASSERT_TRUE(waitUntil([&] { return dark(centre(app.grab(output))); })) << centre(app.grab(output)).name().toStdString();

    // Space typed into the output window fires GO: the picture goes on air.
    app.key(output, QStringLiteral("space"));
    EXPECT_TRUE(waitUntil([&] { return reddish(centre(app.grab(output))); }))
        << centre(app.grab(output)).name().toStdString();
    EXPECT_TRUE(app.log().contains(QStringLiteral("[GO]  Cue 1"))) << app.log().toStdString();

    // Ctrl+Shift+O typed into the output window switches the outputs off.
    app.key(output, QStringLiteral("ctrl+shift+o"));
    EXPECT_TRUE(waitUntil([&] { return app.window(QStringLiteral("Uscita 1")).isEmpty(); }));
    EXPECT_TRUE(app.log().contains(QStringLiteral("Uscite spente"))) << app.log().toStdString();
}
