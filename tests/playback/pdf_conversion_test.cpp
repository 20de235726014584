// Presentations into PDFs: reuse of an up-to-date conversion, where a new one
// goes, the messages, and the LibreOffice command line.
#include "media_fixtures.h"
#include "playback/DocumentPages.h"
#include "playback/MediaLoading.h"
#include "playback/PresentationConverter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zevor {
namespace {

using testmedia::PdfPage;

// Tests the way from a presentation to a PDF with a fake converter, so LibreOffice never runs.
// Modification times decide whether an existing PDF is still good, so touch stamps files with
// exact times and creates a missing one with a single byte. If no PDF is fit for reuse,
// convertToPDF asks the converter and answers through a callback with a path or a ConversionError,
// once the test finishes the run. The last test checks only the argument list meant for the real
// program.
void touch(const QString& path, const QDateTime& when) {
    QFile f(path);
    if (!f.exists()) {
        f.open(QIODevice::WriteOnly);
        f.write("x");
        f.close();
    }
    // The file must be open for its time to be set. ReadWrite keeps the content, where WriteOnly
    // alone would empty the PDF that a test has just written.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// Gives each test its own folder for presentations and another as the data folder, together with a
// fake converter whose runs end only when told to.
struct ConversionTest : ::testing::Test {
    QTemporaryDir dir, data;
    QByteArray savedXdg;
    InlineRunner runner;
    FakePresentationConverter converter;
    // All file ages are counted from this fixed moment, so no result depends on when the tests
    // run.
    const QDateTime t0 = QDateTime(QDate(2026, 3, 1), QTime(10, 0));

    void SetUp() override {
        savedXdg = qgetenv("XDG_DATA_HOME");
        // Must come before any candidate path is asked for, because the second candidate lies
        // under this folder; without it the tests would write into the user's real data.
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        // The caches belong to no object and outlive a test, so page counts from an earlier one
        // could otherwise leak in.
        DocumentPages::clearCaches();
    }
    void TearDown() override {
        qputenv("XDG_DATA_HOME", savedXdg);
        DocumentPages::clearCaches();
    }
    QString presentation(const char* name = "Talk.pptx") {
        const QString p = dir.filePath(name);
        touch(p, t0);
        return p;
    }
    DocumentPages::ConversionResult convert(const QString& p) {
        std::optional<DocumentPages::ConversionResult> out;
        DocumentPages::convertToPDF(p, converter, runner, [&](DocumentPages::ConversionResult r) { out = r; });
        // A reused PDF or a missing LibreOffice is answered at once and leaves nothing pending.
        // Only a real request has to be finished here, with a default run.
        if (!out && !converter.pending.empty()) converter.finish({});
        EXPECT_TRUE(out.has_value());
        return out.value_or(ConversionError{"(no answer)"});
    }
    static QString error(const DocumentPages::ConversionResult& r) {
        // The wrong kind of result gives an empty string, here and in pdfPath, so a comparison
        // with the expected text fails instead of throwing.
        return std::holds_alternative<ConversionError>(r) ? std::get<ConversionError>(r).errorDescription : QString();
    }
    static QString pdfPath(const DocumentPages::ConversionResult& r) {
        return std::holds_alternative<QString>(r) ? std::get<QString>(r) : QString();
    }
    // The converter writes a PDF of `pages` pages into the requested place.
    void writes(int pages) {
        // The count is copied into the handler, which is called long after writes has returned.
        converter.onRequest = [pages](const FakePresentationConverter::Request& r) {
            testmedia::writePdf(r.targetPdf, std::vector<PdfPage>(size_t(pages), PdfPage{{100, 100}}));
        };
    }
};

TEST_F(ConversionTest, CandidatesAndNames) {
    // Only the last extension is dropped, so the dot in "2026.final" stays in the name. The place
    // beside the presentation comes first, the data folder second.
    const QString p = dir.filePath("Show 2026.final.key");
    EXPECT_EQ(DocumentPages::pdfCandidates(p),
              (QStringList{dir.filePath("Show 2026.final (KIVO Zevor).pdf"),
                           data.path() + "/Dorbel/Presentazioni/Show 2026.final (KIVO Zevor).pdf"}));
    EXPECT_EQ(DocumentPages::progressText(p), "Converto «Show 2026.final.key» in PDF con LibreOffice…");
    for (const char* n : {"a.KEY", "b.pptx", "c.ppt", "d.pps", "e.ppsx", "f.potx", "g.odp"})
        EXPECT_TRUE(DocumentPages::isPresentation(n)) << n;
    // The last name has no dot, so it has no extension even though it reads like one.
    for (const char* n : {"a.pdf", "b.odt", "pptx"}) EXPECT_FALSE(DocumentPages::isPresentation(n)) << n;
}

TEST_F(ConversionTest, ExistingPdfFreshness) {
    const QString p = presentation();
    const QStringList c = DocumentPages::pdfCandidates(p);
    // The data folder starts out empty, and the cases below write straight into this subfolder.
    QDir().mkpath(DocumentPages::fallbackFolder());
    struct Case {
        const char* name;
        int besidePages;   // -1: no file
        int besideAge;     // seconds relative to the presentation
        int fallbackPages;
        int fallbackAge;
        int expected;      // index into candidates, -1 none
    } cases[] = {
        {"newer beside", 2, +60, -1, 0, 0},
        {"same time counts as up to date", 1, 0, -1, 0, 0},
        {"older beside: none", 2, -60, -1, 0, -1},
        {"empty PDF (failed export) beside is skipped", 0, +60, 3, +60, 1},
        {"older beside, newer fallback", 2, -60, 3, +60, 1},
        {"none anywhere", -1, 0, -1, 0, -1},
    };
    for (const auto& k : cases) {
        // Each case writes the same two paths with other page counts, so a count remembered from
        // the case before would answer for the wrong file.
        DocumentPages::clearCaches();
        QFile::remove(c[0]);
        QFile::remove(c[1]);
        if (k.besidePages >= 0) {
            // With 0 pages no PDF is written and touch then creates a one-byte file. It is new
            // enough but has no pages, which is how a failed export looks.
            if (k.besidePages > 0)
                testmedia::writePdf(c[0], std::vector<PdfPage>(size_t(k.besidePages), PdfPage{{100, 100}}));
            touch(c[0], t0.addSecs(k.besideAge));
        }
        if (k.fallbackPages >= 0) {
            testmedia::writePdf(c[1], std::vector<PdfPage>(size_t(k.fallbackPages), PdfPage{{100, 100}}));
            touch(c[1], t0.addSecs(k.fallbackAge));
        }
        // The candidates are tried in order, and one must have pages and be no older than the
        // presentation. With the first 60 s older and the second 60 s newer the answer is index 1;
        // at equal times the first is taken.
        const auto got = DocumentPages::existingPDF(p);
        if (k.expected < 0) EXPECT_FALSE(got) << k.name;
        else EXPECT_EQ(got, c[k.expected]) << k.name;
    }
}

TEST_F(ConversionTest, UpToDatePdfIsReusedWithoutConverting) {
    const QString p = presentation();
    const QString beside = DocumentPages::pdfCandidates(p)[0];
    testmedia::writePdf(beside, {PdfPage{{100, 100}}});
    touch(beside, t0.addSecs(5));
    EXPECT_EQ(pdfPath(convert(p)), beside);
    // The path alone would not prove reuse, since a new conversion would go to the same place.
    EXPECT_EQ(converter.requestCount, 0);
}

TEST_F(ConversionTest, ConvertsBesideThePresentationAndReadsTheNewCountAfresh) {
    const QString p = presentation();
    const QString beside = DocumentPages::pdfCandidates(p)[0];
    // An older conversion of two pages, its count already cached.
    testmedia::writePdf(beside, std::vector<PdfPage>(2, PdfPage{{100, 100}}));
    touch(beside, t0.addSecs(-100));
    EXPECT_EQ(DocumentPages::pageCount(beside), 2);
    writes(3);
    // Wraps the handler set by writes, which is copied into base before the assignment replaces
    // it. The extra step stamps the new PDF 10 s after the presentation; otherwise its age would
    // depend on the machine's clock.
    converter.onRequest = [base = converter.onRequest, this](const FakePresentationConverter::Request& r) {
        base(r);
        touch(r.targetPdf, t0.addSecs(10));
    };
    const auto r = convert(p);
    EXPECT_EQ(pdfPath(r), beside) << error(r).toStdString();
    ASSERT_EQ(converter.requestCount, 1);
    // The path is unchanged and its count of 2 was already cached, so 3 shows that the conversion
    // made the old count give way.
    EXPECT_EQ(DocumentPages::pageCount(beside), 3);
}

TEST_F(ConversionTest, AFolderThatCannotBeWrittenSendsThePdfToTheFallback) {
    // The presentation's folder is gone (as for a read-only or vanished
    // volume): the PDF goes under the data folder, which is created.
    const QString p = dir.filePath("gone/Talk.odp");
    writes(1);
    // The presentation itself does not exist either; the fake converter never reads it, so only
    // the choice of place is tested.
    const auto r = convert(p);
    EXPECT_EQ(pdfPath(r), data.path() + "/Dorbel/Presentazioni/Talk (KIVO Zevor).pdf") << error(r).toStdString();
}

TEST_F(ConversionTest, FailureMessages) {
    const QString p = presentation("Deck.pptx");
    // With no LibreOffice the answer comes without a run, and the message names the package to
    // install and the way around it.
    converter.installed = false;
    EXPECT_EQ(error(convert(p)),
              "Per usare «Deck.pptx» serve LibreOffice (pacchetto Debian libreoffice-impress). "
              "In alternativa esporta la presentazione in PDF e aggiungi il PDF.");
    converter.installed = true;

    struct Case {
        // The text of a run is trimmed and put in brackets after the message, and an empty text
        // leaves no brackets. A run that timed out fails even though a page was written, since
        // that PDF may be incomplete.
        ConversionRun run;
        int pagesWritten;
        QString expected;
    } cases[] = {
        {{true, 1, false, "  Error: source file could not be loaded\n"}, 0,
         "LibreOffice non è riuscito a esportare «Deck.pptx» in PDF. (Error: source file could not be loaded)"},
        {{true, 0, false, ""}, 0, "LibreOffice non è riuscito a esportare «Deck.pptx» in PDF."},  // success claimed, no PDF
        {{true, 0, true, ""}, 1, "LibreOffice non è riuscito a esportare «Deck.pptx» in PDF. (tempo scaduto)"},
        {{false, -1, false, "execve failed"}, 0,
         "LibreOffice non è riuscito a esportare «Deck.pptx» in PDF. (execve failed)"},
    };
    for (const auto& c : cases) {
        DocumentPages::clearCaches();
        // A PDF left by the case before could pass as up to date; the answer would then come at
        // once and the check that it waits would fail.
        QFile::remove(DocumentPages::pdfCandidates(p)[0]);
        writes(c.pagesWritten);
        // No handler means no file at all, which differs from a PDF with zero pages.
        if (c.pagesWritten == 0) converter.onRequest = nullptr;
        std::optional<DocumentPages::ConversionResult> out;
        DocumentPages::convertToPDF(p, converter, runner, [&](DocumentPages::ConversionResult r) { out = r; });
        ASSERT_FALSE(out);  // waits for the converter
        converter.finish(c.run);
        ASSERT_TRUE(out);
        EXPECT_EQ(error(*out), c.expected);
    }
}

TEST(LibreOfficeCommand, ArgumentsAreAListWithAPrivateProfile) {
    // Each argument reaches the program whole, with no shell to split it, so the spaces, the
    // semicolon and "-rf" in the name stay part of one path. Only the profile is given as a URL,
    // so its space becomes %20 while the output folder keeps its own. A separate profile keeps the
    // run apart from a LibreOffice the user already has open.
    const QStringList a = LibreOfficeConverter::arguments("/show/-rf ; rm x.pptx", "/tmp/out dir", "/tmp/prof ile");
    EXPECT_EQ(a, (QStringList{"-env:UserInstallation=file:///tmp/prof%20ile", "--headless", "--invisible",
                              "--nologo", "--norestore", "--nodefault", "--nolockcheck", "--convert-to", "pdf",
                              "--outdir", "/tmp/out dir", "/show/-rf ; rm x.pptx"}));
}

}  // namespace
}  // namespace zevor
