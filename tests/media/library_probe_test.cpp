// zevor-probe library: the catalogue of a fixture tree as JSON lines and one
// thumbnail as a PNG.

#include "LibraryFixture.h"
#include "support/Probe.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zevor::test {
namespace {

TEST(ProbeLibrary, ScanPrintsTheCatalogueInTheWindowsOrderAndThumbWritesAPicture) {
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    QTemporaryDir dir;
    LibraryTree tree;
    ASSERT_TRUE(tree.make(dir.path()));
    const ProbeResult scan = runProbe({"library", "scan", tree.folder}, {}, 120000);
    ASSERT_EQ(scan.exitCode, 0) << scan.err.toStdString();
    std::vector<nlohmann::json> lines;
    // A line that is not valid JSON makes parse throw, so stray text on the standard output fails
    // the test.
    for (const QString& l : scan.out.split('\n', Qt::SkipEmptyParts)) lines.push_back(nlohmann::json::parse(l.toStdString()));
    ASSERT_EQ(lines.size(), 10u) << scan.out.toStdString();
    EXPECT_EQ(lines[0]["path"], (tree.folder + "/logo.jpg").toStdString());
    EXPECT_EQ(lines[0]["kind"], "image");
    EXPECT_EQ(lines[3]["alpha"], true);
    // A sound file is catalogued with the kind "video" and, having no picture, a width of 0. The
    // fixed indexes rely on the catalogue's sort order, so a file added to the tree may shift
    // them.
    EXPECT_EQ(lines[6]["path"], (tree.folder + "/Sfondi/tono.wav").toStdString());
    EXPECT_EQ(lines[6]["kind"], "video");
    EXPECT_EQ(lines[6]["width"], 0);
    const auto& turned = lines[9];
    EXPECT_EQ(turned["category"], "Tunnel");
    EXPECT_EQ(turned["width"], 160);
    EXPECT_EQ(turned["height"], 180);
    EXPECT_NEAR(turned["duration"].get<double>(), 1.5, 0.15);

    const QString out = dir.path() + "/mini.png";
    const ProbeResult thumb = runProbe({"library", "thumb", tree.folder + "/Tunnel/verticale.mp4", out});
    ASSERT_EQ(thumb.exitCode, 0) << thumb.err.toStdString();
    const QImage image(out);
    EXPECT_LT(image.width(), image.height());
    // The sizes alone would not show a picture standing on its head, so the colour is taken from
    // the upper third.
    EXPECT_EQ(dominantColour(image, QRect(0, 0, image.width(), image.height() / 3)), "red");

    // The text file exists but is no media, so the refusal comes from its kind and not from a
    // failed open. Exit code 1 stands for a request that failed, 2 for a command without its
    // subcommand.
    const ProbeResult notMedia = runProbe({"library", "thumb", tree.folder + "/leggimi.txt", out});
    EXPECT_EQ(notMedia.exitCode, 1);
    EXPECT_TRUE(notMedia.err.contains("non è un file della libreria")) << notMedia.err.toStdString();
    EXPECT_EQ(runProbe({"library", "scan", dir.path() + "/nessuna"}).exitCode, 1);
    EXPECT_EQ(runProbe({"library"}).exitCode, 2);
}

}  // namespace
}  // namespace zevor::test
