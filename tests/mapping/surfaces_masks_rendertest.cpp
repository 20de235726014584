// Masks and surfaces on the output as its projector shows it, through the
// probe's render of output 1 on a real X display with OpenGL: a mask added
// in the mapping window is black, switched off shows the picture again and
// switched on is black again; a cue sent to a surface plays inside it.

#include "model/ShowFile.h"
#include "support/Probe.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zevor {
namespace {

// The PNG is first created empty just to obtain a path for the probe to write to. The exit code
// uses EXPECT because ASSERT cannot be used in a function that returns a value. If no picture was
// written the returned image is null, so callers have to test it before reading pixels.
QImage renderOutput(const QString& show, const QByteArray& script) {
    const QString file = test::writeTempFile(QStringLiteral("masks.txt"), script);
    const QString png = test::writeTempFile(QStringLiteral("uscita.png"), {});
    const auto r = test::runProbe({QStringLiteral("render"), show, QStringLiteral("--script"), file,
                                   QStringLiteral("--output"), QStringLiteral("1"), QStringLiteral("--size"),
                                   QStringLiteral("192x108"), QStringLiteral("--png"), png});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QImage(png);
}

// Positions are fractions of the picture. Scaling by size − 1 keeps 1.0 on the last pixel instead
// of one past it.
int grey(const QImage& img, double fx, double fy) {
    return qGray(img.pixel(int(fx * (img.width() - 1)), int(fy * (img.height() - 1))));
}

TEST(MasksOnTheOutput, SwitchingAMaskOffShowsThePictureAndOnHidesItAgain) {
    const QByteArray start = "add generator solid\n"
                             "{\"action\":\"go\"}\n"
                             "advance 1\n"
                             "mapping open\n"
                             "mapping switch advanced on\n"
                             "mapping mode masks\n"
                             "mapping mask add \"Rettangolo al centro\"\n";
    struct Case {
        const char* what;
        QByteArray more;
        bool black;
    } cases[] = {
        {"on", "", true},
        {"switched off", "mapping mask toggle 1\n", false},
        {"on again", "mapping mask toggle 1\nmapping mask toggle 1\n", true},
    };
    // Each case starts a new show with the mask already on, so one toggle switches it off and two
    // bring it back.
    for (const auto& c : cases) {
        const QImage img = renderOutput(QStringLiteral("new"), start + c.more + "advance 1\n");
        ASSERT_FALSE(img.isNull()) << c.what;
        // This point also guards the black cases: a frame with no picture at all would pass the
        // centre check.
        EXPECT_GT(grey(img, 0.1, 0.1), 200) << c.what << ": outside the mask the picture shows";
        if (c.black)
            EXPECT_LT(grey(img, 0.5, 0.5), 30) << c.what;
        else
            EXPECT_GT(grey(img, 0.5, 0.5), 200) << c.what;
    }
}

TEST(SurfacesOnTheOutput, ASurfacesCuePlaysInsideIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage white(64, 36, QImage::Format_RGB32);
    white.fill(Qt::white);
    const QString picture = dir.filePath(QStringLiteral("bianco.png"));
    ASSERT_TRUE(white.save(picture));

    ShowFile file;
    file.name = QStringLiteral("Superficie");
    OutputConfig output(QStringLiteral("Uscita 1"));
    output.windowed = true;
    MappingSurface surface;
    surface.name = QStringLiteral("Centro");
    // Corners run from top left through top right and bottom right to bottom left, covering
    // 0.3–0.7 across and 0.25–0.75 down.
    surface.corners = {{0.3, 0.25}, {0.7, 0.25}, {0.7, 0.75}, {0.3, 0.75}};
    output.mapping.surfaces.push_back(surface);
    file.outputs = std::vector<OutputConfig>{output};
    Cue cue;
    cue.number = QStringLiteral("1");
    cue.kind = CueKind::image;
    cue.filePath = picture;
    // A cut has no fade, so the frame is not caught at partial brightness.
    cue.transition = TransitionKind::cut;
    // The link is by id; the surface was copied into the output above, and its copy must carry the
    // same id.
    cue.surfaceID = surface.id;
    file.cues.push_back(cue);
    const QString path = dir.filePath(QStringLiteral("superficie.json"));
    ASSERT_FALSE(file.write(path));  // an error text, none when written

    const QImage img = renderOutput(path, "{\"action\":\"goNumber\",\"text\":\"1\"}\nadvance 1\n");
    ASSERT_FALSE(img.isNull());
    EXPECT_GT(grey(img, 0.5, 0.5), 200) << "inside the surface";
    // Close to the top left corner, so the picture has to fill the surface and not just its
    // middle.
    EXPECT_GT(grey(img, 0.35, 0.3), 200);
    // One point beyond each side. A picture drawn over the whole output would light all four.
    for (auto [x, y] : {std::pair{0.1, 0.5}, {0.9, 0.5}, {0.5, 0.1}, {0.5, 0.9}})
        EXPECT_LT(grey(img, x, y), 30) << "outside the surface at " << x << "," << y;
}

}  // namespace
}  // namespace zevor
