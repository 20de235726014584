// The real application under Xvfb with a model file on its command line: "Scansione palco" opens
// with the import sheet, Return imports, the 3D view shows the model and the saved scan is written
// two seconds later.
#include "support/RealApp.h"

#include <QFile>
#include <gtest/gtest.h>

using zevor::test::haveTool;
using zevor::test::RealApp;
using zevor::test::waitUntil;

TEST(ScanWindowInTheApplication, ModelOnTheCommandLineIsImportedShownAndSaved) {
    if (!haveTool(QStringLiteral("Xvfb")) || !haveTool(QStringLiteral("xdotool"))) GTEST_SKIP() << "servono Xvfb e xdotool";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay()) << "Xvfb did not start";
    const QString model = app.path("palco.obj");
    {
        // A floor of 8 × 6 one-metre quads and a back wall 4 m high.
        QByteArray text;
        int n = 0;
        auto quad = [&](std::array<std::array<int, 3>, 4> q) {
            for (const auto& v : q) text += QByteArray("v ") + QByteArray::number(v[0]) + ' ' +
                                            QByteArray::number(v[1]) + ' ' + QByteArray::number(v[2]) + '\n';
            text += "f " + QByteArray::number(n + 1) + ' ' + QByteArray::number(n + 2) + ' ' +
                    QByteArray::number(n + 3) + "\nf " + QByteArray::number(n + 1) + ' ' +
                    QByteArray::number(n + 3) + ' ' + QByteArray::number(n + 4) + '\n';
            n += 4;
        };
        for (int i = -4; i < 4; ++i)
            for (int j = -3; j < 3; ++j) quad({{{i, 0, j}, {i + 1, 0, j}, {i + 1, 0, j + 1}, {i, 0, j + 1}}});
        for (int i = -4; i < 4; ++i)
            for (int k = 0; k < 4; ++k) quad({{{i, k, -3}, {i + 1, k, -3}, {i + 1, k + 1, -3}, {i, k + 1, -3}}});
        QFile f(model);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    ASSERT_TRUE(app.start({model})) << app.output().toStdString();
    const QString scan = app.waitForWindow(QStringLiteral("Scansione palco"), 60000);
    ASSERT_FALSE(scan.isEmpty()) << app.log().toStdString();
    const QString sheet = app.waitForWindow(QStringLiteral("Importa modello"), 30000);
    ASSERT_FALSE(sheet.isEmpty()) << app.log().toStdString();

    const QString saved = app.path("data/Dorbel/Scansioni/ultima.dorbelscan");
    EXPECT_FALSE(QFile::exists(saved));
    // Keys pressed before the sheet takes input are lost: pressed again until it closes.
    ASSERT_TRUE(waitUntil(
        [&] {
            if (app.window(QStringLiteral("Importa modello")).isEmpty()) return true;
            app.key(sheet, QStringLiteral("Return"));
            return false;
        },
        30000));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(saved); }, 30000)) << app.log().toStdString();

    // The 3D pane (right of the form) shows the grey model with its orange wire.
    int grey = 0, orange = 0;
    QImage shot;
    ASSERT_TRUE(waitUntil(
        [&] {
            shot = app.grab(scan);
            grey = orange = 0;
            for (int y = 0; y < shot.height(); y += 2)
                for (int x = shot.width() / 2; x < shot.width(); x += 2) {
                    const QRgb c = shot.pixel(x, y);
                    if (qRed(c) > 90 && std::abs(qRed(c) - qBlue(c)) < 10 && std::abs(qRed(c) - qGreen(c)) < 10) ++grey;
                    if (qRed(c) > qBlue(c) + 30 && qRed(c) > 90) ++orange;
                }
            return grey > 2000 && orange > 50;
        },
        30000))
        << "grigio " << grey << " arancio " << orange;
    shot.save(app.path("scansione.png"));
}
