// The reference photo in the running application: a show whose output has a
// photo opens the mapping window, the photo is decoded off the main thread
// and appears on the canvas over the picture, at its size and place.

#include "app/ColourShow.h"
#include "mapping/MappingAppShots.h"
#include "support/RealApp.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace zevor::test;

namespace {

bool magenta(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) > 200; }

QRect box(const QImage& img, bool (*match)(QRgb)) { return canvasBox(img, match); }

}  // namespace

TEST(PhotoInTheApplication, TheOutputsPhotoLiesOnTheCanvas) {
    ASSERT_TRUE(haveTool("Xvfb") && haveTool("xdotool") && haveTool("import")) << "servono Xvfb, xdotool e imagemagick";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    const QString show = writeColourShow(app.folder().path(), QStringLiteral("foto"), {Qt::black});
    const QString photo = app.folder().filePath(QStringLiteral("facciata.png"));
    QImage pic(400, 225, QImage::Format_RGB32);
    pic.fill(QColor(255, 0, 255));
    ASSERT_TRUE(pic.save(photo));
    // The output gets a photo at full opacity, half the picture's size, moved right by a quarter.
    {
        QFile f(show);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        auto j = nlohmann::json::parse(f.readAll().toStdString());
        f.close();
        if (!j.contains("outputs") || j["outputs"].empty())
            j["outputs"] = nlohmann::json::array({{{"id", "00000000-0000-4000-8000-0000000000a1"}, {"name", "Uscita 1"}}});
        j["outputs"][0]["reference"] = {{"path", photo.toStdString()}, {"opacity", 1.0}, {"scale", 0.5},
                                        {"offsetX", 0.25}, {"offsetY", 0.0}};
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray::fromStdString(j.dump()));
    }
    ASSERT_TRUE(app.start({show})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("foto"));
    ASSERT_FALSE(main.isEmpty());

    const QString editor = openMappingWindow(app, main);
    ASSERT_FALSE(editor.isEmpty()) << app.log().toStdString();

    QImage shot;
    QRect picture, photoBox;
    ASSERT_TRUE(waitUntil([&] {
        shot = app.grab(editor);
        picture = box(shot, mappingOrange);  // the corner handles frame the picture
        photoBox = box(shot, magenta);
        return picture.width() > 300 && photoBox.width() > 100;
    })) << "picture " << picture.width() << "x" << picture.height() << ", photo " << photoBox.width() << "x"
        << photoBox.height();
    if (qEnvironmentVariableIsSet("ZEVOR_KEEP_GRABS")) shot.save("photo_canvas.png");
    EXPECT_NEAR(photoBox.width(), picture.width() * 0.5, picture.width() * 0.04);
    EXPECT_NEAR(photoBox.height(), picture.height() * 0.5, picture.height() * 0.06);
    EXPECT_NEAR(photoBox.center().x(), picture.left() + picture.width() * 0.75, picture.width() * 0.04);
    EXPECT_NEAR(photoBox.center().y(), picture.center().y(), picture.height() * 0.05);
}
