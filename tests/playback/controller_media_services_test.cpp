/*
 * Checks the media services behind the controller: library membership by path, the order of image
 * sequence frames, and the report of a failed presentation conversion. An inline runner does the
 * work within the call, so results can be checked as soon as it returns.
 */
#include "playback/ControllerMediaServices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zevor;

namespace {
// A failed ASSERT leaves only this helper, not the calling test, and needs the void return type.
void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}
}  // namespace

TEST(ControllerMediaTools, LibraryMembershipComparesCleanFolders) {
    InlineRunner runner;
    QTemporaryDir dir;
    const QString lib = dir.filePath("Libreria");
    QDir().mkpath(lib);
    // The empty entry must not match every path, and the trailing slash must not prevent a match.
    PlaybackMediaTools tools(runner, [&] { return QStringList{lib + "/", QString()}; });
    struct Case {
        QString path;
        bool inside;
    } cases[] = {
        {lib + "/clip.mov", true},
        {lib + "/sub/clip.mov", true},
        {dir.filePath("Libreria/../Libreria/clip.mov"), true},
        {dir.filePath("Libreria2/clip.mov"), false},  // a sibling whose name starts the same
        {dir.filePath("clip.mov"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(tools.inLibrary(c.path), c.inside) << c.path.toStdString();
    PlaybackMediaTools noLibrary(runner);
    EXPECT_FALSE(noLibrary.inLibrary(lib + "/clip.mov"));
}

TEST(ControllerMediaTools, FramesFollowTheNaturalOrder) {
    InlineRunner runner;
    PlaybackMediaTools tools(runner);
    QTemporaryDir dir;
    // Created out of order on purpose; a plain text sort would put f10.png before f2.png.
    for (const char* name : {"f10.png", "f2.png", "f1.png"}) touch(dir.filePath(name));
    QStringList names;
    for (const QString& p : tools.frames(dir.path())) names << QFileInfo(p).fileName();
    EXPECT_EQ(names, (QStringList{"f1.png", "f2.png", "f10.png"}));
}

TEST(ControllerPresentations, ConversionFailureCarriesItsDescription) {
    InlineRunner runner;
    FakePresentationConverter converter;
    // Makes the conversion fail, so the callback gets no PDF and an error naming the package to
    // install.
    converter.installed = false;
    PlaybackPresentations presentations(converter, runner);
    QTemporaryDir dir;
    const QString deck = dir.filePath("Serata.pptx");
    touch(deck);
    EXPECT_FALSE(presentations.existingPDF(deck).has_value());
    bool called = false;
    presentations.convert(deck, [&](std::optional<QString> pdf, QString error) {
        called = true;
        EXPECT_FALSE(pdf.has_value());
        EXPECT_TRUE(error.contains("libreoffice-impress")) << error.toStdString();
    });
    EXPECT_TRUE(called);
}
