// Document pages: pixel sizes with crop box and rotation, the caches, the
// prefetch, and files that are no PDF (or no file at all).
#include "media_fixtures.h"
#include "playback/DocumentPages.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zevor {
namespace {

using testmedia::PdfPage;

struct PdfPagesTest : ::testing::Test {
    QTemporaryDir dir;
    void SetUp() override { DocumentPages::clearCaches(); }
    void TearDown() override {
        DocumentPages::waitForPrefetch();
        DocumentPages::clearCaches();
    }
    QString pdf(const char* name, const std::vector<PdfPage>& pages) {
        const QString p = dir.filePath(name);
        EXPECT_TRUE(testmedia::writePdf(p, pages));
        return p;
    }
};

TEST(PdfPixelSize, LongerSideAtTheLimitRoundedHalfAway) {
    struct Case {
        double w, h;
        int max;
        QSize expected;
    } cases[] = {
        {842, 595, 3840, {3840, 2714}},
        {595, 842, 3840, {2714, 3840}},
        {100, 100, 3840, {3840, 3840}},
        {3, 1, 10, {10, 3}},        // 3.33 → 3
        {4, 1, 10, {10, 3}},        // 2.5 → 3 (half away from zero)
        {10000, 1, 100, {100, 1}},  // never below one pixel
        {0, 595, 3840, {}},
        {842, -1, 3840, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DocumentPages::pixelSize(c.w, c.h, c.max), c.expected) << c.w << "x" << c.h;
}

TEST_F(PdfPagesTest, PagesRenderUprightInsideTheirCropBox) {
    const QString path = pdf("doc.pdf", {{{595, 842}},
                                         {{842, 595}},
                                         {{842, 595}, 90},
                                         {{842, 595}, 270},
                                         {{842, 595}, 0, {400, 300}}});
    EXPECT_EQ(DocumentPages::pageCount(path), 5);
    const QSize expected[] = {{2714, 3840}, {3840, 2714}, {2714, 3840}, {2714, 3840}, {3840, 2880}};
    for (int page = 1; page <= 5; ++page) {
        const QImage im = DocumentPages::image(path, page, 3840);
        EXPECT_EQ(im.size(), expected[page - 1]) << "page " << page;
    }
    // Opaque white paper with the drawing on it (a blue square near the corner).
    const QImage first = DocumentPages::image(path, 1, 600);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.pixel(first.width() / 2, first.height() / 2), qRgb(255, 255, 255));
    EXPECT_EQ(first.pixel(int(35 * 600 / 842.0), first.height() - int(35 * 600 / 842.0)), qRgb(0, 0, 255));

    EXPECT_TRUE(DocumentPages::image(path, 0, 3840).isNull());
    EXPECT_TRUE(DocumentPages::image(path, 6, 3840).isNull());
}

TEST_F(PdfPagesTest, ImagesAndCountsAreCached) {
    const QString path = pdf("doc.pdf", {{{200, 100}}, {{200, 100}}});
    EXPECT_EQ(DocumentPages::pageCount(path), 2);
    const QImage a = DocumentPages::image(path, 1, 400);
    EXPECT_TRUE(DocumentPages::isCached(path, 1, 400));
    EXPECT_FALSE(DocumentPages::isCached(path, 1, 401));  // the limit is part of the key
    EXPECT_EQ(DocumentPages::cachedImageBytes(), qint64(a.bytesPerLine()) * a.height());
    QFile::remove(path);
    EXPECT_EQ(DocumentPages::pageCount(path), 2);
    EXPECT_EQ(DocumentPages::image(path, 1, 400), a);
    EXPECT_TRUE(DocumentPages::image(path, 2, 400).isNull());  // never rendered, file gone
}

TEST_F(PdfPagesTest, PrefetchRendersValidPagesOnly) {
    const QString path = pdf("doc.pdf", {{{200, 100}}, {{200, 100}}});
    for (int page : {0, -1, 3}) DocumentPages::prefetch(path, page);
    DocumentPages::waitForPrefetch();
    EXPECT_EQ(DocumentPages::cachedImageBytes(), 0);
    DocumentPages::prefetch(path, 2);
    DocumentPages::waitForPrefetch();
    EXPECT_TRUE(DocumentPages::isCached(path, 2, DocumentPages::kPagePixels));
    EXPECT_FALSE(DocumentPages::isCached(path, 1, DocumentPages::kPagePixels));
}

TEST_F(PdfPagesTest, WhatIsNoReadablePdfHasNoPages) {
    QFile text(dir.filePath("notes.pdf"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a pdf at all");
    text.close();
    QFile empty(dir.filePath("empty.pdf"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    // A FIFO would make the parser wait for a writer for good.
    const QString fifo = dir.filePath("pipe.pdf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& p : {text.fileName(), empty.fileName(), fifo, dir.filePath("missing.pdf"), dir.path()}) {
        EXPECT_EQ(DocumentPages::pageCount(p), 0) << p.toStdString();
        EXPECT_TRUE(DocumentPages::image(p, 1, 100).isNull()) << p.toStdString();
    }
}

}  // namespace
}  // namespace zevor

namespace zevor {
namespace {

// What the main thread asks never opens the document: an unknown count is
// counted on a worker and known on the next ask.
TEST_F(PdfPagesTest, KnownCountNeverReadsOnTheCallingThread) {
    const QString path = pdf("conta.pdf", {{{595, 842}}, {{595, 842}}, {{595, 842}}});
    EXPECT_EQ(DocumentPages::knownPageCount(path), std::nullopt);
    DocumentPages::waitForPrefetch();
    EXPECT_EQ(DocumentPages::knownPageCount(path), 3);
}

}  // namespace
}  // namespace zevor
