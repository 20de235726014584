// The real application under Xvfb: the media library window lists a library
// folder named in the settings with its thumbnails, and the grid's tile of a
// video cue shows the movie's picture.
#include "LibraryFixture.h"
#include "model/ShowFile.h"
#include "support/RealApp.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

bool green(QRgb c) { return qGreen(c) > 180 && qRed(c) < 60 && qBlue(c) < 60; }
bool magenta(QRgb c) { return qRed(c) > 200 && qBlue(c) > 200 && qGreen(c) < 50; }

int count(const QImage& img, bool (*test)(QRgb), QRect area = {}) {
    if (area.isNull()) area = img.rect();
    area &= img.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test(img.pixel(x, y))) ++n;
    return n;
}

QString artefact(const QString& name) {
    const QString dir = QStringLiteral(ZEVOR_ARTEFACTS);
    QDir().mkpath(dir);
    return dir + "/" + name;
}

}  // namespace

TEST(LibraryInTheApplication, ListsTheFolderWithThumbnailsAndTheGridShowsAVideoTilesPicture) {
    ASSERT_TRUE(haveTool("Xvfb") && haveTool("xdotool") && haveTool("import")) << "servono Xvfb, xdotool e imagemagick";
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    const QString library = app.path("Loop");
    ASSERT_TRUE(QDir().mkpath(library + "/Tunnel"));
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "color=0x00ff00:s=320x180:r=10:d=2", "-c:v", "mpeg4", "-q:v", "2",
                        library + "/Tunnel/verde.mp4"}));
    QImage still(320, 180, QImage::Format_RGB32);
    still.fill(QColor(255, 0, 255));
    ASSERT_TRUE(still.save(library + "/magenta.png"));
    app.setting("libraryFolders", library);

    // A show whose one cue is the green movie.
    ShowFile file;
    file.name = QStringLiteral("libreria");
    Cue cue;
    cue.number = QStringLiteral("1");
    cue.name = QStringLiteral("verde");
    cue.kind = CueKind::video;
    cue.filePath = library + "/Tunnel/verde.mp4";
    file.cues.push_back(cue);
    const QString show = app.path("libreria.json");
    ASSERT_FALSE(file.write(show)) << "the show could not be written";

    ASSERT_TRUE(app.start({show})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("libreria"));
    ASSERT_FALSE(main.isEmpty());
    // The video tile shows its picture (the cache's frame at 0.05 s).
    QImage shot;
    EXPECT_TRUE(waitUntil([&] { return count(shot = app.grab(main), green, QRect(0, shot.height() / 2, shot.width(), shot.height() / 2)) > 2000; }))
        << "no green picture in the CUE area";

    // "Libreria media…" in the side menu of the programming mode.
    app.click(main, 120, 420);
    const QString window = app.waitForWindow(QStringLiteral("Libreria media"));
    ASSERT_FALSE(window.isEmpty()) << "the library window did not open";
    // Both tiles get their pictures: the still and the movie's frame at 1 s.
    QImage lib;
    EXPECT_TRUE(waitUntil([&] {
        lib = app.grab(window);
        return count(lib, magenta) > 3000 && count(lib, green) > 3000;
    })) << count(lib, magenta) << " magenta, " << count(lib, green) << " green";
    lib.save(artefact("app-library.png"));
    QRect picture;
    for (int y = 0; y < lib.height(); ++y)
        for (int x = 0; x < lib.width(); ++x)
            if (magenta(lib.pixel(x, y))) picture |= QRect(x, y, 1, 1);
    ASSERT_FALSE(picture.isEmpty());

    // A click selects the still, Return adds it to the show as a second tile.
    app.click(window, picture.center().x(), picture.center().y());
    app.key(window, QStringLiteral("Return"));
    EXPECT_TRUE(waitUntil([&] { return app.log().contains(QStringLiteral("Aggiunti 1 media")); })) << app.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return count(shot = app.grab(main), magenta) > 2000; })) << "no magenta tile in the grid";
    // The movie's tile keeps its picture beside it.
    EXPECT_GT(count(shot, green, QRect(0, shot.height() * 3 / 4, shot.width(), shot.height() / 4)), 2000);
    shot.save(artefact("app-main.png"));
}
