// The real application under Xvfb: a folder of photos on the command line starts a
// reconstruction (a scripted `colmap` first on PATH, which fails it at once).
#include "support/RealApp.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using zevor::test::haveTool;
using zevor::test::RealApp;
using zevor::test::waitUntil;

namespace {
void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
}  // namespace

TEST(ApplicationModels, APhotoFolderStartsAReconstruction) {
    if (!haveTool(QStringLiteral("Xvfb"))) GTEST_SKIP() << "serve Xvfb";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay()) << "Xvfb did not start";
    const QString bin = app.path("bin");
    QDir().mkpath(bin);
    write(bin + "/colmap", "#!/bin/sh\necho \"$1\" >> \"" + app.path("calls").toUtf8() +
                               "\"\n[ \"$1\" = help ] && exit 0\necho 'ERROR: no photos here'\nexit 1\n");
    QFile::setPermissions(bin + "/colmap", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    app.environment().insert("PATH", bin + ":" + app.environment().value("PATH", qEnvironmentVariable("PATH")));
    const QString photos = app.path("Chiesa");
    QDir().mkpath(photos);
    for (int i = 0; i < 20; ++i) write(photos + QStringLiteral("/IMG_%1.jpg").arg(i), "jpeg");
    ASSERT_TRUE(app.start({photos})) << app.output().toStdString();
    EXPECT_TRUE(waitUntil([&] {
        QFile f(app.path("calls"));
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("feature_extractor");
    }, 60000)) << app.log().toStdString();
    // The photo folder is only read.
    EXPECT_EQ(QDir(photos).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 20);
    app.stop();
}
