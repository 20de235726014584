// Document cues on air: the page shown, page turns and the read-out.
#include "engine_support.h"

#include "playback/DocumentPages.h"

#include <QPainter>
#include <QPdfWriter>

using namespace zevor;
using namespace zevor::test;

namespace {

// The writer opens with a page of its own, so newPage() is skipped for the first number and the
// file has exactly the pages asked for.
QString writePdf(const QString& path, int pages) {
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    QPainter p(&pdf);
    for (int i = 0; i < pages; ++i) {
        if (i) pdf.newPage();
        p.drawText(100, 100, QString::number(i + 1));
    }
    p.end();
    return path;
}

}  // namespace

// Clamping affects the picture, not the number: page 7 of 3 shows the last page, while the
// read-out stays at 7 until a turn.
TEST_F(EngineTest, DocumentPagesClampTurnAndReadOut) {
    DocumentPages::clearCaches();
    Cue doc = still("doc");
    doc.filePath = writePdf(dir.filePath(QStringLiteral("slides.pdf")), 3);
    doc.page = 7;  // beyond the end: the last page shows
    engine->go(doc);
    ASSERT_TRUE(onAir(doc)) << engine->lastError().value_or(QString()).toStdString();
    const QImage& page = onAir(doc)->elements.front()->image;
    // The longer side is measured, so the check holds whichever way the page lies.
    EXPECT_EQ(std::max(page.width(), page.height()), 3840);
    EXPECT_EQ(engine->onAirPage(), std::make_pair(7, 3)) << "the stored page until a turn";

    int ticks = 0;
    QObject::connect(engine.get(), &PlaybackEngine::pageTickChanged, [&] { ++ticks; });
    // Sets the live clip to the real last page so the turns start from a known place: 3 + 1 is
    // refused, then 2 and 1 are shown, then 0 is refused. Two accepted turns make two ticks.
    onAir(doc)->page = 3;
    EXPECT_FALSE(engine->turnPage(1)) << "no page after the last";
    EXPECT_TRUE(engine->turnPage(-1));
    EXPECT_TRUE(engine->turnPage(-1));
    EXPECT_FALSE(engine->turnPage(-1)) << "no page before the first";
    EXPECT_EQ(engine->onAirPage(), std::make_pair(1, 3));
    EXPECT_EQ(engine->pageTick(), 2);
    EXPECT_EQ(ticks, 2);

    Cue other = text("t");
    engine->go(other);
    EXPECT_FALSE(engine->turnPage(1)) << "the newest clip is not a document";
    EXPECT_EQ(engine->onAirPage(), std::nullopt);
    // Prefetches run on workers; none may outlive the test.
    DocumentPages::waitForPrefetch();
    DocumentPages::clearCaches();
}
