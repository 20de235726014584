// The LibreOffice converter as a child process: with a stand-in "soffice" on
// the PATH (exit codes, standard error, the time limit, the PDF moved into
// place) and, where LibreOffice is installed, with the real one.
#include "media_fixtures.h"
#include "playback/DocumentPages.h"
#include "playback/MediaLoading.h"
#include "playback/PresentationConverter.h"

#include <QElapsedTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace zevor {
namespace {

using testmedia::waitFor;

// Each test gets its own pair of temporary folders: bin holds nothing but the fake soffice, work
// holds the sample PDF, what the script records and the converted files. The script picks its
// behaviour from the start of the presentation's base name, so a test selects an outcome by naming
// its file ok, fail, hang or silent.
struct StandInTest : ::testing::Test {
    QTemporaryDir bin, work;
    QByteArray savedPath;
    QString samplePdf;

    void SetUp() override {
        samplePdf = work.filePath("sample.pdf");
        // Two pages, so a page count of 2 on a converted file shows that it is the copy the script
        // made of this sample.
        ASSERT_TRUE(testmedia::writePdf(samplePdf, {{{200, 100}}, {{200, 100}}}));
        // Behaves by the presentation's name; records its arguments.
        const QByteArray script =
            "#!/bin/sh\n"
            "printf '%s\\n' \"$@\" > \"" + work.filePath("args.txt").toUtf8() + "\"\n"
            "out=''; prev=''; for a in \"$@\"; do [ \"$prev\" = --outdir ] && out=\"$a\"; prev=\"$a\"; last=\"$a\"; done\n"
            "base=$(basename \"$last\"); base=${base%.*}\n"
            "case \"$base\" in\n"
            "  ok*) cp \"" + samplePdf.toUtf8() + "\" \"$out/$base.pdf\" ;;\n"
            "  fail*) echo 'Error: source file could not be loaded' >&2; exit 1 ;;\n"
            "  hang*) sleep 30 & echo $! > \"" + work.filePath("helper.pid").toUtf8() + "\"; wait ;;\n"
            "  silent*) exit 0 ;;\n"
            "esac\n";
        QFile f(bin.filePath("soffice"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(script);
        // Closing flushes the script and must come before it is run: Linux refuses to execute a
        // file that is still open for writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        savedPath = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8() + ":" + savedPath);
        DocumentPages::clearCaches();
    }
    void TearDown() override {
        qputenv("PATH", savedPath);
        DocumentPages::clearCaches();
    }
    // Turns the callback into a plain return value: convert() has to return before the answer
    // arrives, then waitFor gives it up to 20 s.
    ConversionRun run(LibreOfficeConverter& c, const QString& presentation, const QString& target) {
        std::optional<ConversionRun> got;
        c.convert(presentation, target, [&](ConversionRun r) { got = r; });
        EXPECT_FALSE(got);  // never from inside convert()
        EXPECT_TRUE(waitFor([&] { return got.has_value(); }, 20000));
        // Without an answer the expectation above has already failed; the fallback only keeps the
        // caller from reading an empty optional.
        return got.value_or(ConversionRun{false, -1, false, "no answer"});
    }
};

TEST_F(StandInTest, APdfIsMovedIntoPlaceOnlyOnSuccess) {
    LibreOfficeConverter c(20);
    ASSERT_TRUE(c.available());
    // The script writes "ok talk.pdf" into its --outdir, so a file under this other name proves a
    // rename as well as a move. The spaces also check that paths reach the program as single
    // arguments.
    const QString target = work.filePath("ok talk (KIVO Zevor).pdf");
    const ConversionRun r = run(c, work.filePath("ok talk.pptx"), target);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(DocumentPages::pageCount(target), 2);
    // The profile was private and the paths absolute.
    QFile args(work.filePath("args.txt"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // The script prints one argument per line, so paths with spaces survive the split.
    const QStringList a = QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(a.isEmpty());
    EXPECT_TRUE(a[0].startsWith("-env:UserInstallation=file:///")) << a[0].toStdString();
    EXPECT_EQ(a.last(), work.filePath("ok talk.pptx"));
    // No temporary folder is left beside the target.
    EXPECT_EQ(QDir(work.path()).entryList({".zevor-convert-*"}, QDir::AllEntries | QDir::Hidden).size(), 0);

    const QString failed = work.filePath("fail (KIVO Zevor).pdf");
    // The presentation does not exist on disk here; the script looks only at its name.
    const ConversionRun f = run(c, work.filePath("fail.pptx"), failed);
    EXPECT_EQ(f.exitStatus, 1);
    EXPECT_EQ(f.errorText.trimmed(), "Error: source file could not be loaded");
    EXPECT_FALSE(QFile::exists(failed));

    const ConversionRun s = run(c, work.filePath("silent.pptx"), work.filePath("silent.pdf"));
    EXPECT_NE(s.exitStatus, 0);  // success claimed without a PDF
    EXPECT_FALSE(QFile::exists(work.filePath("silent.pdf")));
}

TEST_F(StandInTest, AHangingConverterIsKilledAtTheTimeLimit) {
    // One second against the script's 30 s sleep, so the time limit is reached long before the
    // script could end by itself.
    LibreOfficeConverter c(1.0);
    QElapsedTimer wall;
    wall.start();
    const ConversionRun r = run(c, work.filePath("hang.pptx"), work.filePath("hang.pdf"));
    EXPECT_TRUE(r.timedOut);
    EXPECT_NE(r.exitStatus, 0);
    // Below the 30 s sleep, so the run cannot pass by waiting for the helper to finish naturally.
    EXPECT_LT(wall.elapsed(), 20000);
    // The launcher's own child went with it (the whole process group).
    QFile pidFile(work.filePath("helper.pid"));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const QByteArray pid = pidFile.readAll().trimmed();
    // An empty pid would give /proc//stat, the system-wide file, which opens and would leave the
    // wait below running to its limit.
    ASSERT_FALSE(pid.isEmpty());
    // Polled, as a killed process may take a moment to disappear. A missing stat file means it is
    // gone; otherwise the state letter follows the name in brackets, as in "1234 (sleep) Z".
    EXPECT_TRUE(waitFor([&] {
        QFile stat("/proc/" + QString::fromLatin1(pid) + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) return true;
        return stat.readAll().contains(") Z");  // a zombie is dead too
    }, 10000));
}

TEST_F(StandInTest, ConvertToPdfEndToEnd) {
    LibreOfficeConverter c(20);
    InlineRunner runner;
    const QString p = work.filePath("ok deck.odp");
    QFile(p).open(QIODevice::WriteOnly);
    std::optional<DocumentPages::ConversionResult> out;
    // No target is passed: convertToPDF derives it from the presentation's path, and existingPDF
    // must later arrive at the same one.
    DocumentPages::convertToPDF(p, c, runner, [&](DocumentPages::ConversionResult r) { out = r; });
    ASSERT_TRUE(waitFor([&] { return out.has_value(); }, 20000));
    ASSERT_TRUE(std::holds_alternative<QString>(*out));
    EXPECT_EQ(std::get<QString>(*out), work.filePath("ok deck (KIVO Zevor).pdf"));
    EXPECT_EQ(DocumentPages::existingPDF(p), work.filePath("ok deck (KIVO Zevor).pdf"));
}

// Outside the fixture, so the PATH is untouched and program() looks for a real installation.
TEST(RealLibreOffice, ConvertsAPresentation) {
    if (LibreOfficeConverter::program().isEmpty()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    QTemporaryDir dir;
    // A two-slide presentation as flat ODF XML (LibreOffice reads it like an .odp).
    const QString fodp = dir.filePath("Prova.fodp");
    QFile f(fodp);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:body><office:presentation>
  <draw:page draw:name="uno"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="10cm" svg:height="3cm">
   <draw:text-box><text:p>Prima diapositiva</text:p></draw:text-box></draw:frame></draw:page>
  <draw:page draw:name="due"/>
 </office:presentation></office:body>
</office:document>
)");
    // The text must be on disk before another process reads it.
    f.close();
    const QString odp = fodp;

    LibreOfficeConverter c(300);
    InlineRunner runner;
    std::optional<DocumentPages::ConversionResult> out;
    DocumentPages::convertToPDF(odp, c, runner, [&](DocumentPages::ConversionResult r) { out = r; });
    // The wait matches the converter's own limit of 300 s, since a real LibreOffice starting on a
    // new profile can be slow.
    ASSERT_TRUE(waitFor([&] { return out.has_value(); }, 300000));
    // The streamed message is evaluated only when the assertion fails, which is when the variant
    // does not hold the path; otherwise std::get would throw.
    ASSERT_TRUE(std::holds_alternative<QString>(*out)) << std::get<ConversionError>(*out).errorDescription.toStdString();
    EXPECT_GE(DocumentPages::pageCount(std::get<QString>(*out)), 1);
}

}  // namespace
}  // namespace zevor
