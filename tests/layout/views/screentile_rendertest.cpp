// The bar's live tile pictures, drawn on the bar's thread from the real
// playback engine (needs X and OpenGL).
#include "layout/views/ScreenTilePictures.h"
#include "support/stage/StageRig.h"

#include "render/RenderContext.h"

#include <QApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace zevor;

namespace {

class ScreenTileRender : public ::testing::Test {
protected:
    void SetUp() override {
        if (!render::shareContext()) GTEST_SKIP() << "OpenGL non disponibile";
        rig.screens(2);
        for (const auto& s : rig.engine->layout().screens) ids.push_back(s.id);
        ASSERT_EQ(ids.size(), 2u);
    }
    // Runs the engine and the main loop until `done` (a safety net, not a measurement).
    template <class F>
    bool waitFor(F done, int ms = 20000) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms) return false;
            rig.time.advance(1.0 / 60);
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    static QColor centre(QWidget* w) { return w->grab().toImage().pixelColor(w->width() / 2, w->height() / 2); }
    static bool near(QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 && std::abs(a.blue() - b.blue()) < 8;
    }

    test::StageRig rig;
    std::vector<QUuid> ids;
};

TEST_F(ScreenTileRender, EachTileShowsTheProgramOnItsScreenAndFollowsTheNextCue) {
    auto make = ScreenTilePictures::maker(*rig.engine, rig.time);
    QWidget host;
    host.resize(400, 80);
    QWidget* all = make(std::nullopt);
    QWidget* left = make(ids[0]);
    QWidget* right = make(ids[1]);
    int x = 0;
    for (QWidget* w : {all, left, right}) {
        w->setParent(&host);
        w->setGeometry(x, 0, 100, 56);
        x += 110;
    }
    host.show();
    EXPECT_EQ(ScreenTilePictures::framesReceived(left), std::optional<uint64_t>(0));
    EXPECT_FALSE(ScreenTilePictures::framesReceived(&host));

    rig.engine->go(test::StageRig::colour(QStringLiteral("#FF0000"), {ids[0]}));
    ASSERT_TRUE(waitFor([&] { return near(centre(left), Qt::red); })) << centre(left).name().toStdString();
    EXPECT_TRUE(waitFor([&] { return near(centre(right), Qt::black); }));
    // The whole stage: its left half is the first screen.
    ASSERT_TRUE(waitFor([&] {
        const QImage img = all->grab().toImage();
        return near(img.pixelColor(25, 28), Qt::red) && near(img.pixelColor(75, 28), Qt::black);
    }));
    EXPECT_GE(*ScreenTilePictures::framesReceived(left), 1u);

    const uint64_t before = *ScreenTilePictures::framesReceived(right);
    rig.engine->go(test::StageRig::colour(QStringLiteral("#0000FF"), {ids[1]}));
    EXPECT_TRUE(waitFor([&] { return near(centre(right), Qt::blue); })) << centre(right).name().toStdString();
    EXPECT_GT(*ScreenTilePictures::framesReceived(right), before);
}

TEST_F(ScreenTileRender, TilesAndTheirMakerGoWhilePicturesAreUnderWay) {
    for (int round = 0; round < 3; ++round) {
        auto make = ScreenTilePictures::maker(*rig.engine, rig.time);
        auto host = std::make_unique<QWidget>();
        host->resize(1000, 600);
        std::vector<QWidget*> tiles;
        for (int i = 0; i < 4; ++i) {
            QWidget* w = make(i % 2 ? std::optional<QUuid>(ids[size_t(i / 2)]) : std::nullopt);
            w->setParent(host.get());
            w->setGeometry(0, 0, 960, 540);
            tiles.push_back(w);
        }
        host->show();
        rig.engine->go(test::StageRig::colour(round % 2 ? QStringLiteral("#00FF00") : QStringLiteral("#FF00FF")));
        // A frame queues the pictures on the thread; all goes before they are back.
        rig.time.advance(1.0 / 60);
        QApplication::processEvents();
        if (round == 0) {
            host.reset();  // the tiles first, the maker last
            make = {};
        } else {
            make = {};  // the maker first: the last tile ends the thread
            host.reset();
        }
        QApplication::processEvents();
    }
}

}  // namespace
