// The real application under Xvfb: with an NDI source on offer, the Cue menu's
// "Ingresso dal vivo…" lists it, picking it makes a live cue, and Space puts
// the source's picture on the program monitor.
#include "support/RealApp.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QImage>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zevor::test;

namespace {

// The stub NDI source's colour, 0x204080.
bool sourceColour(QRgb c) {
    return std::abs(qRed(c) - 0x20) < 12 && std::abs(qGreen(c) - 0x40) < 12 && std::abs(qBlue(c) - 0x80) < 12;
}

int count(const QImage& img, bool (*test)(QRgb)) {
    int n = 0;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2) n += test(img.pixel(x, y)) ? 1 : 0;
    return n;
}

}  // namespace

TEST(LiveMenuInTheApplication, PicksTheNdiSourceMakesALiveCueAndSpaceShowsIt) {
    ASSERT_TRUE(haveTool("Xvfb") && haveTool("xdotool") && haveTool("import")) << "servono Xvfb, xdotool e imagemagick";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    // The stand-in NDI runtime offers one source, "PALCO".
    const QString ndi = app.path("ndi");
    QDir().mkpath(ndi);
    ASSERT_TRUE(QFile::copy(ZEVOR_NDI_STUB, ndi + "/libndi.so.6"));
    ASSERT_EQ(::chmod(QFile::encodeName(ndi + "/libndi.so.6").constData(), 0755), 0);
    app.environment().insert("NDI_RUNTIME_DIR_V6", ndi);
    app.environment().insert("STUB_NDI_SOURCES", "PALCO");
    ASSERT_TRUE(app.start()) << app.output().toStdString();
    const QString main = app.windowStartingWith(QString());
    ASSERT_FALSE(main.isEmpty());
    ASSERT_EQ(count(app.grabOnScreen(main), sourceColour), 0);


    // A click on the menu bar's "Cue" (second from the left), on its ninth
    // entry "Ingresso dal vivo…", then on the first source of the list that
    // pops up. The finder lists the source half a second after the start.
    ASSERT_TRUE(waitUntil([&] { return app.log().contains(QStringLiteral("Video:")); }));
    QThread::msleep(1500);
    app.click(main, 68, 8);
    QThread::msleep(400);
    app.click(main, 137, 205);
    QThread::msleep(600);
    // The list pops up under the pointer: its first entry is just below.
    app.click(main, 177, 217);

    // The new live cue is the standby; GO puts the source on PROGRAM.
    QThread::msleep(500);
    app.key(main, QStringLiteral("space"));
    EXPECT_TRUE(waitUntil([&] { return app.log().contains(QStringLiteral("[GO]")); })) << app.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return count(app.grabOnScreen(main), sourceColour) > 2000; }))
        << "la sorgente non è sul monitor PROGRAM";
    const QString artefacts = qEnvironmentVariable("ZEVOR_ARTEFACTS");
    if (!artefacts.isEmpty()) app.grabOnScreen(main).save(artefacts + QStringLiteral("/live-menu-on-air.png"));
}
