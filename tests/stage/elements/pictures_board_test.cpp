// The prize board: layout tables and the animations of the game's changes,
// observed on a virtual clock.
#include "stage/elements/BoardLayers.h"
#include "stage/elements/BoardLayout.h"
#include "stage/elements/BoardRenderer.h"
#include "platform/FakeTime.h"

#include <gtest/gtest.h>

using namespace zevor;
using render::AnimatedProperty;
using render::TimingFunction;

namespace {

// Makes a spec with labels "1 €", "2 €" and so on. The ids stay as BoardPrize sets them, and they
// must differ, since the tests look plates up by id and expect 16 plates for 16 prizes.
BoardSpec board(int prizes, int columns, BoardLayoutStyle style = BoardLayoutStyle::edges) {
    BoardSpec b;
    b.prizes.clear();
    for (int i = 0; i < prizes; ++i) {
        BoardPrize p;
        p.label = QString::number(i + 1) + " €";
        b.prizes.push_back(p);
    }
    b.columns = columns;
    b.layoutStyle = style;
    return b;
}

void expectRect(const QRectF& r, double x, double y, double w, double h) {
    EXPECT_NEAR(r.x(), x, 1e-6);
    EXPECT_NEAR(r.y(), y, 1e-6);
    EXPECT_NEAR(r.width(), w, 1e-6);
    EXPECT_NEAR(r.height(), h, 1e-6);
}

const QSizeF kHD(1920, 1080);

}  // namespace

TEST(PicturesBoardLayout, SixteenPrizesInTwoColumns) {
    const BoardLayout l(board(16, 2), kHD);
    ASSERT_EQ(l.slotList.size(), 16u);
    EXPECT_EQ(l.rows, 8);
    // The gap is 17.28 and a plate 108 high, so the block takes 8 × 108 + 7 × 17.28 = 984.96 and
    // starts at (1080 - 984.96) / 2 = 47.52.
    const double g = 0.016 * 1080, ph = 108, top = (1080 - (8 * ph + 7 * g)) / 2;
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const auto& s = l.slotList[size_t(i)];
        const bool left = i < 8;
        // Slots run down the left column first, then down the right one, so i % 8 is the row. Slot
        // 9 stands at x 1440 = 1920 - 480 in row 1, at y 47.52 + 125.28 = 172.8.
        expectRect(s.rect, left ? 0 : 1440, top + (i % 8) * (ph + g), 480, ph);
        EXPECT_EQ(s.side, left ? -1 : 1);
        EXPECT_EQ(s.flat, left ? -1 : 1);  // outer ends square against the edges
    }
    // The centre keeps one gap to the plates and another as its own margin on both sides: it
    // starts at 514.56 and is 1920 - 994.56 - 34.56 = 890.88 wide.
    const double x0 = g + 480 + g;
    expectRect(l.centerRect, x0, 0, 1920 - 2 * (480 + g) - 2 * g, 1080);
    // Without a title the rectangle keeps its place and width but has no height, so it takes no
    // room from the plates.
    expectRect(l.titleRect, x0, 0, l.centerRect.width(), 0);
    // The offer at the bottom of the block of plates.
    const double oh = 1.35 * ph;
    // The offer is 145.8 high, and its lower edge meets that of the last plate at 47.52 + 984.96 =
    // 1032.48.
    expectRect(l.offerRect, x0 + 0.04 * l.centerRect.width(), top + 8 * ph + 7 * g - oh,
               0.92 * l.centerRect.width(), oh);
}

TEST(PicturesBoardLayout, ColumnsSidesAndCentre) {
    struct Case {
        const char* what;
        int prizes, columns;
        BoardLayoutStyle style;
        std::vector<double> xs;  // x of each column's first slot
        std::vector<int> sides, flats;
    };
    // The two styles space their columns differently: 17.28 for edges and 12.96 for plates. The
    // second of three columns therefore starts at 497.28 or at 492.96, while the last one ends at
    // the right border in both.
    const double g = 0.016 * 1080, gp = 0.012 * 1080;
    const Case cases[] = {
        {"three columns", 9, 3, BoardLayoutStyle::edges, {0, 480 + g, 1440}, {-1, -1, 1}, {-1, 0, 1}},
        {"three plates", 9, 3, BoardLayoutStyle::plates, {0, 480 + gp, 1440}, {-1, -1, 1}, {0, 0, 0}},
        {"one column", 4, 1, BoardLayoutStyle::edges, {0}, {-1}, {-1}},
        {"more columns than prizes", 2, 5, BoardLayoutStyle::edges, {0, 1440}, {-1, 1}, {-1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BoardLayout l(board(c.prizes, c.columns, c.style), kHD);
        // Must be an ASSERT, since the loop below indexes the expected lists by the layout's own
        // column count. With 2 prizes and 5 columns asked for, the layout has to cut the count to
        // 2.
        ASSERT_EQ(int(c.xs.size()), l.columns);
        for (int k = 0; k < l.columns; ++k) {
            // Slots are stored column by column, so column k begins at k × rows. Nine prizes in
            // three columns give the indices 0, 3 and 6.
            const auto& s = l.slotList[size_t(k * l.rows)];
            EXPECT_NEAR(s.rect.x(), c.xs[size_t(k)], 1e-6);
            EXPECT_EQ(s.side, c.sides[size_t(k)]);
            EXPECT_EQ(s.flat, c.flats[size_t(k)]);
        }
    }
    // One column: the centre stands to its right.
    const BoardLayout one(board(4, 1), kHD);
    // With plates on one side the width loses a single column: 1920 - 497.28 - 34.56 = 1388.16.
    expectRect(one.centerRect, g + 480 + g, 0, 1920 - (480 + g) - 2 * g, 1080);
}

TEST(PicturesBoardLayout, NoPrizesAndPlateWidthLimits) {
    // An empty board still reports one row and one column, so code that divides by these counts
    // meets no zero.
    const BoardLayout none(board(0, 2), kHD);
    EXPECT_TRUE(none.slotList.empty());
    EXPECT_EQ(none.columns, 1);
    EXPECT_EQ(none.rows, 1);

    struct Case {
        double plateWidth;
        int columns;
        double expect;
    };
    const double g = 0.016 * 1080;
    // The width is kept at 5 % of the picture or more, and at 50 % or less. All columns with their
    // gaps must also fit into 90 %: eight columns at 0.25 would need 480 each but get (1728 -
    // 120.96) / 8 = 200.88.
    const Case cases[] = {
        {0, 2, 0.05 * 1920},
        {0.9, 1, 0.5 * 1920},
        {0.9, 2, (0.9 * 1920 - g) / 2},  // the share of 90 % is the smaller limit
        {0.25, 8, (0.9 * 1920 - 7 * g) / 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plateWidth);
        BoardSpec b = board(16, c.columns);
        b.plateWidth = c.plateWidth;
        EXPECT_NEAR(BoardLayout(b, kHD).slotList[0].rect.width(), c.expect, 1e-6);
    }
    // A centre narrower than a fifth of the picture is the whole picture.
    BoardSpec wide = board(16, 2);
    // At 0.45 the 90 % limit makes a plate 855.36 wide, which would leave a centre of 1920 -
    // 1745.28 - 34.56 = 140.16. That is below a fifth of the picture, 384, so the layout falls
    // back to the full picture.
    wide.plateWidth = 0.45;
    expectRect(BoardLayout(wide, kHD).centerRect, 0, 0, 1920, 1080);
}

TEST(PicturesBoardLayout, TitleAndMiddleOffer) {
    BoardSpec b = board(4, 2);
    b.title = "Il gioco";
    b.offerAtBottom = false;
    const BoardLayout l(b, kHD);
    EXPECT_NEAR(l.titleRect.height(), 0.08 * 1080, 1e-9);
    const QRectF& c = l.centerRect;
    const double ow = 0.86 * c.width();
    // The height follows the width until it reaches 24 % of the picture, 259.2. In a centre 890.88
    // wide the offer is 766.16 wide, and 0.32 × 766.16 = 245.17 is the smaller value.
    const double oh = std::min(0.32 * ow, 0.24 * 1080);
    // The offer is centred on the full picture height, not on the space left under the title.
    expectRect(l.offerRect, c.x() + (c.width() - ow) / 2, (1080 - oh) / 2, ow, oh);
    // The plates start below the title and its gap.
    EXPECT_GE(l.slotList[0].rect.y(), 0.08 * 1080 + 0.016 * 1080 - 1e-9);
}

TEST(PicturesBoardLayout, CompactingPacksRemainingPrizesAtTheBottom) {
    BoardSpec b = board(4, 1);
    // The second prize is out. An elimination is an entry in the history that names the prize's
    // id; the prize itself stays in the list, and so does its slot.
    b.history = {{b.prizes[1].id, std::nullopt}};
    const BoardLayout base(board(4, 1), kHD);
    const double top = base.slotList[0].rect.y();
    // Rows are measured against the board before any elimination, so a moved plate shows up as a
    // whole number of steps of 108 + 17.28 = 125.28.
    const double rowStep = base.plateHeight + base.gap;
    // Lists the row of every prize in prize order. Rounding absorbs the floating-point error of
    // the division.
    auto rows = [&](const BoardSpec& spec) {
        std::vector<int> out;
        for (const auto& s : BoardLayout(spec, kHD).slotList)
            out.push_back(int(std::lround((s.rect.y() - top) / rowStep)));
        return out;
    };
    // Remaining prizes 1, 3, 4 go to rows 1, 2, 3; the eliminated one keeps row 1.
    EXPECT_EQ(rows(b), (std::vector<int>{1, 1, 2, 3}));

    // From here on one setting changes at a time: first a style that keeps the plate visible, then
    // hide with compacting switched off, so both conditions for closing up are tested separately.
    b.eliminatedStyle = BoardEliminatedStyle::dim;  // no compacting with dim
    EXPECT_EQ(rows(b), (std::vector<int>{0, 1, 2, 3}));
    b.eliminatedStyle = BoardEliminatedStyle::hide;
    b.compact = false;
    EXPECT_EQ(rows(b), (std::vector<int>{0, 1, 2, 3}));
    b.compact = true;
    // The second prize now stands in the history twice, so this also covers a repeated
    // elimination.
    for (const auto& p : b.prizes)
        b.history.push_back({p.id, std::nullopt});
    EXPECT_EQ(rows(b), (std::vector<int>{0, 1, 2, 3}));  // none remains: every prize keeps its row
}

namespace {

// Drives BoardLayers as the program would: a test changes spec, calls update() and compares the
// layers' final values with what they show at a given moment. The clock moves when a test advances
// it, so begin times can be compared exactly. time must stay declared before layers, which is
// constructed from it.
struct PicturesBoard : ::testing::Test {
    VirtualTime time;
    render::LayerPtr host = render::Layer::create();
    BoardLayers layers{time};
    BoardSpec spec = board(16, 2);

    void SetUp() override { host->setBounds(QRectF(0, 0, 1920, 1080)); }
    void update() { layers.update(spec, host, kHD, 1); }
    // Needs an earlier update(), since at() throws for a prize that has no plate yet.
    const render::LayerPtr& plate(int i) { return layers.plates().at(spec.prizes[size_t(i)].id); }
    // Where the plate is seen dt seconds from now, with its animations applied. position() instead
    // gives the place where it ends up.
    QPointF shown(int i, double dt) { return plate(i)->presentationPosition(time.now() + dt); }
    double shownOpacity(const render::LayerPtr& l, double dt) { return l->presentationOpacity(time.now() + dt); }
    // Changes the spec alone; the layers learn of it at the next update().
    void eliminate(int i) { spec.history.push_back({spec.prizes[size_t(i)].id, std::nullopt}); }
};

}  // namespace

TEST_F(PicturesBoard, FirstUpdateAndResizeShowTheFinalStateAtOnce) {
    eliminate(0);
    spec.offerState = BoardOfferState::pending;
    // There is no earlier state to move from, so the plate already eliminated and the pending
    // offer must appear finished, without a slide or a pop.
    update();
    EXPECT_FALSE(host->animatesAt(time.now()));
    EXPECT_EQ(layers.plates().size(), 16u);
    EXPECT_DOUBLE_EQ(plate(0)->opacity(), 0);
    EXPECT_DOUBLE_EQ(layers.offer()->opacity(), 1);
    eliminate(1);
    // Called directly because update() passes the fixed HD size. The new size and a new
    // elimination arrive together, and the resize wins: the plate jumps to its final place instead
    // of sliding.
    layers.update(spec, host, QSizeF(1280, 720), 1);
    EXPECT_FALSE(host->animatesAt(time.now()));
    EXPECT_LT(plate(1)->position().x(), 0);  // already off the picture
}

TEST_F(PicturesBoard, SteadyUpdatesDrawNothing) {
    update();
    const uint64_t drawn = layers.picturesDrawn();
    // The count of created layers is shared by all boards, so the test compares it with an earlier
    // reading and not with a fixed number.
    const uint64_t created = render::Layer::createdCount();
    update();
    update();
    EXPECT_EQ(layers.picturesDrawn(), drawn);
    EXPECT_EQ(render::Layer::createdCount(), created);
    EXPECT_FALSE(host->animatesAt(time.now()));
}

TEST_F(PicturesBoard, SlideOutThenCloseUpAndBack) {
    update();
    // Copies of the resting places, taken before the elimination, because position() changes as
    // soon as update() runs.
    const QPointF p0 = plate(0)->position(), p1 = plate(1)->position(), p2 = plate(2)->position();
    const QPointF p3 = plate(3)->position();
    const double w = plate(2)->bounds().width();

    eliminate(2);
    update();
    // The eliminated plate slides off to its side in 0.6 s, ease-in.
    const auto* out = plate(2)->animation(BoardLayers::kMoveKey);
    ASSERT_NE(out, nullptr);
    EXPECT_DOUBLE_EQ(out->duration, 0.6);
    EXPECT_EQ(out->timing, TimingFunction::easeIn);
    // The layer takes its final values at once and the animation covers the way there. Plate 2
    // belongs to the left column, so it leaves to the left by its own width, at the same height.
    EXPECT_EQ(plate(2)->position(), QPointF(-w, p2.y()));
    EXPECT_DOUBLE_EQ(plate(2)->opacity(), 0);
    EXPECT_EQ(shown(2, 0), p2);
    // The final opacity is already 0, yet the plate must still be seen while it slides; without
    // this the slide would be invisible.
    EXPECT_DOUBLE_EQ(shownOpacity(plate(2), 0), 1);

    // The plates above wait 0.48 s, then move down one row in 0.45 s.
    const auto* down = plate(0)->animation(BoardLayers::kMoveKey);
    // The wait is shorter than the slide of 0.6 s, so the two movements overlap by 0.12 s and the
    // gap starts to close before the plate is fully gone.
    ASSERT_NE(down, nullptr);
    EXPECT_DOUBLE_EQ(down->begin, time.now() + 0.48);
    EXPECT_DOUBLE_EQ(down->duration, 0.45);
    EXPECT_EQ(shown(0, 0.3), p0);  // held at the old place meanwhile
    EXPECT_EQ(shown(0, 0.48 + 0.45), p1);
    EXPECT_EQ(shown(1, 1.0), p2);
    EXPECT_EQ(plate(3)->animation(BoardLayers::kMoveKey), nullptr);  // below: stays
    EXPECT_EQ(plate(3)->position(), p3);

    // Two seconds are past the last movement, which ends at 0.48 + 0.45 = 0.93 s. Pruning then
    // removes the finished animations, so the ones read below belong to the undo.
    time.advance(2);
    host->pruneAnimations(time.now());
    spec.history.clear();  // undone
    update();
    const auto* back = plate(2)->animation(BoardLayers::kMoveKey);
    ASSERT_NE(back, nullptr);
    EXPECT_DOUBLE_EQ(back->begin, time.now() + 0.35);
    // During the wait of 0.35 s the layer already holds its final place, so the animation's first
    // value has to be shown before it begins. Without it the plate would flash at its place and
    // then jump out to slide in.
    EXPECT_TRUE(back->fillBackwards);
    EXPECT_EQ(back->timing, TimingFunction::easeInEaseOut);
    EXPECT_EQ(shown(2, 0.1), QPointF(-w, p2.y()));
    EXPECT_DOUBLE_EQ(shownOpacity(plate(2), 0.1), 0);
    EXPECT_EQ(shown(2, 0.35 + 0.6), p2);
    // The others move up at once.
    EXPECT_DOUBLE_EQ(plate(0)->animation(BoardLayers::kMoveKey)->begin, time.now());
    // The others are back after 0.45 s, while the returning plate sets off at 0.35 s and arrives
    // at 0.95 s.
    EXPECT_EQ(shown(0, 0.45), p0);
}

// The styles differ in how a plate disappears: dim and strike draw a new picture and keep the
// plate visible, while hide keeps the picture and fades the layer. In all three the plate stays
// where it was, unlike the slide.
TEST_F(PicturesBoard, DimStrikeAndHide) {
    struct Case {
        BoardEliminatedStyle style;
        double opacity;
        bool redrawn, fades;
    };
    for (Case c : {Case{BoardEliminatedStyle::dim, 1, true, false}, Case{BoardEliminatedStyle::strike, 1, true, false},
                   Case{BoardEliminatedStyle::hide, 0, false, true}}) {
        SCOPED_TRACE(rawValue(c.style).toStdString());
        // Every style gets its own BoardLayers, because a first update does not animate. The
        // fixture's plate() reads the shared one, so the plates are looked up in fresh here.
        BoardLayers fresh(time);
        spec = board(16, 2);
        spec.eliminatedStyle = c.style;
        // A new host as well, so no layer of the previous case remains in it.
        const render::LayerPtr freshHost = render::Layer::create();
        fresh.update(spec, freshHost, kHD, 1);
        const auto& l = fresh.plates().at(spec.prizes[2].id);
        const QPointF before = l->position();
        const uint64_t drawn = fresh.picturesDrawn();
        eliminate(2);
        fresh.update(spec, freshHost, kHD, 1);
        EXPECT_DOUBLE_EQ(l->opacity(), c.opacity);
        EXPECT_EQ(l->position(), before);  // stays in place
        EXPECT_EQ(fresh.picturesDrawn() > drawn, c.redrawn);
        EXPECT_EQ(l->animation(BoardLayers::kContentsKey) != nullptr, c.redrawn);  // cross-fade of the look
        const auto* fade = l->animation(BoardLayers::kFadeKey);
        EXPECT_EQ(fade != nullptr, c.fades);
        if (fade)
            EXPECT_DOUBLE_EQ(fade->duration, 0.3);
        // With hide and compacting the plates above wait 0.3 s.
        if (c.style == BoardEliminatedStyle::hide)
            EXPECT_DOUBLE_EQ(fresh.plates().at(spec.prizes[0].id)->animation(BoardLayers::kMoveKey)->begin,
                             time.now() + 0.3);
    }
}

TEST_F(PicturesBoard, HighlightRedrawsOnlyThatPlate) {
    update();
    // Relative to the count after the first update, which drew all the plates.
    const uint64_t drawn = layers.picturesDrawn();
    spec.highlighted = spec.prizes[5].id;
    update();
    EXPECT_EQ(layers.picturesDrawn(), drawn + 1);
    EXPECT_NE(plate(5)->animation(BoardLayers::kContentsKey), nullptr);
}

TEST_F(PicturesBoard, OfferPopsInDropsAndFades) {
    spec.offerText = "Offerta: 30.000 €";
    update();
    EXPECT_DOUBLE_EQ(layers.offer()->opacity(), 0);

    // One layer serves all the states of the offer below, and the order matters: every step starts
    // from what the previous one left behind.
    spec.offerState = BoardOfferState::pending;
    update();
    const auto* pop = layers.offer()->animation(BoardLayers::kAppearKey);
    ASSERT_NE(pop, nullptr);
    EXPECT_DOUBLE_EQ(pop->duration, 0.35);
    EXPECT_EQ(pop->timing, TimingFunction::easeOut);
    EXPECT_DOUBLE_EQ(layers.offer()->opacity(), 1);
    EXPECT_FALSE(layers.offer()->contents().isNull());
    // The resting place, kept to check later that the offer returns to it after dropping out of
    // the picture.
    const QPointF place = layers.offer()->position();

    time.advance(1);
    spec.offerState = BoardOfferState::refused;
    update();
    const auto* drop = layers.offer()->animation(BoardLayers::kMoveKey);
    ASSERT_NE(drop, nullptr);
    EXPECT_DOUBLE_EQ(drop->duration, 0.9);
    const double h = layers.offer()->bounds().height();
    // The y of layers grows upwards, so a negative value lies under the lower border. The
    // rectangles of BoardLayout count downwards from the top instead.
    EXPECT_EQ(layers.offer()->position(), QPointF(place.x(), -h));  // below the picture
    EXPECT_EQ(layers.offer()->presentationPosition(time.now()), place);
    // As with the sliding plates, the final state is already invisible while the drop is still to
    // be played.
    EXPECT_DOUBLE_EQ(layers.offer()->opacity(), 0);

    time.advance(1);
    // The refusal left the layer hidden below the picture. Accepting must put it back in its place
    // as well as show it, or the offer would pop in out of sight.
    spec.offerState = BoardOfferState::accepted;
    update();
    EXPECT_NE(layers.offer()->animation(BoardLayers::kAppearKey), nullptr);
    EXPECT_EQ(layers.offer()->position(), place);
    time.advance(1);
    spec.offerState = BoardOfferState::hidden;
    update();
    const auto* fade = layers.offer()->animation(BoardLayers::kFadeKey);
    ASSERT_NE(fade, nullptr);
    EXPECT_DOUBLE_EQ(fade->duration, 0.3);
    EXPECT_DOUBLE_EQ(layers.offer()->opacity(), 0);
}

// Boxes are numbered from 1, while the list starts at 0: revealing 5 reads boxes[4], the entry
// emptied in the last part of this test.
TEST_F(PicturesBoard, RevealPanelShowsTheBoxPrize) {
    spec.reveal = true;
    for (const auto& p : spec.prizes)
        spec.boxes.push_back(p.id);
    update();
    EXPECT_DOUBLE_EQ(layers.reveal()->opacity(), 0);
    spec.revealing = 3;
    update();
    EXPECT_DOUBLE_EQ(layers.reveal()->opacity(), 1);
    EXPECT_NE(layers.reveal()->animation(BoardLayers::kAppearKey), nullptr);
    EXPECT_FALSE(layers.reveal()->contents().isNull());
    // The panel has to cover the offer when both are visible.
    EXPECT_GT(layers.reveal()->zPosition(), layers.offer()->zPosition());
    time.advance(1);
    spec.revealing.reset();
    update();
    EXPECT_DOUBLE_EQ(layers.reveal()->opacity(), 0);
    EXPECT_NE(layers.reveal()->animation(BoardLayers::kFadeKey), nullptr);
    // A box without a prize hides the panel.
    spec.boxes[4].reset();
    spec.revealing = 5;
    update();
    EXPECT_DOUBLE_EQ(layers.reveal()->opacity(), 0);
}

TEST_F(PicturesBoard, PrizesLeavingTheBoardLoseTheirPlates) {
    update();
    const auto gone = spec.prizes.back().id;
    // Holds its own reference to the layer, so that it can still be asked for its parent after the
    // board has dropped it.
    auto layer = layers.plates().at(gone);
    spec.prizes.pop_back();
    update();
    EXPECT_EQ(layers.plates().count(gone), 0u);
    // The remembered state must go together with the plate; otherwise a prize with the same id
    // coming back would be treated as one already shown.
    EXPECT_EQ(layers.states().count(gone), 0u);
    EXPECT_EQ(layer->superlayer(), nullptr);
}

namespace {

// Horizontal extent of the label's ink: pixels much lighter than the fill.
std::pair<int, int> inkColumns(const QImage& img) {
    // Starting values for an empty result: without ink the pair is (width, -1). Rows in the top
    // and bottom fifth are skipped, so a plate 100 high is read from y 20 to 79. The fill's green
    // is 58 and the text's 255, which puts the limit of 200 between them.
    int x0 = img.width(), x1 = -1;
    for (int y = img.height() / 5; y < img.height() * 4 / 5; ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGreen(img.pixel(x, y)) > 200) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
            }
    return {x0, x1};
}

// Takes side first and flat second, whereas PlateLook lists flat before side. For both, -1 is left
// and 1 is right; a flat of 0 means that no end is square.
BoardRenderer::PlateLook look(int side, int flat, BoardLayoutStyle layout = BoardLayoutStyle::edges) {
    return {"10 €", QColor(30, 58, 138), Qt::white, "DejaVu Sans", layout, flat, side, std::nullopt};
}

}  // namespace

TEST(PicturesBoardRenderer, PlatesFaceTheMiddleWithSquareOuterEnds) {
    const QSizeF size(480, 100);
    const auto left = BoardRenderer::plate(look(-1, -1), size, 1);
    const auto right = BoardRenderer::plate(look(1, 1), size, 1);
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->size(), QSize(480, 100));
    // Labels lean towards the middle of the picture: against the inner end,
    // 0.35 × the height in from it.
    // (within the glyphs' side bearings)
    EXPECT_NEAR(inkColumns(*left).second, 480 - 35 - 2, 10);
    EXPECT_GT(inkColumns(*left).first, 200);
    EXPECT_NEAR(inkColumns(*right).first, 35 + 2, 10);
    EXPECT_LT(inkColumns(*right).second, 280);
    // The flat end reaches the corner, the rounded end does not.
    EXPECT_GT(qAlpha(left->pixel(2, 4)), 200);
    EXPECT_LT(qAlpha(left->pixel(478, 2)), 40);
    EXPECT_GT(qAlpha(right->pixel(477, 4)), 200);
    EXPECT_LT(qAlpha(right->pixel(1, 2)), 40);
    // A plate of the block layout is centred and rounded at both ends.
    const auto block = BoardRenderer::plate(look(-1, 0, BoardLayoutStyle::plates), size, 1);
    const auto [b0, b1] = inkColumns(*block);
    // The middle of the ink must be the middle of the plate, 480 / 2 = 240, although side still
    // says left.
    EXPECT_NEAR((b0 + b1) / 2.0, 240, 4);
    EXPECT_LT(qAlpha(block->pixel(0, 0)), 40);
}

TEST(PicturesBoardRenderer, EliminatedLooksAndPanels) {
    struct Case {
        std::optional<BoardEliminatedStyle> style;
        double alpha;
    };
    for (Case c : {Case{std::nullopt, 1.0}, Case{BoardEliminatedStyle::dim, 0.22},
                   Case{BoardEliminatedStyle::strike, 0.45}}) {
        SCOPED_TRACE(c.alpha);
        auto l = look(-1, 0, BoardLayoutStyle::plates);
        l.eliminatedLook = c.style;
        const auto img = BoardRenderer::plate(l, {480, 100}, 1);
        // The point lies in the plain fill, away from the rounded ends and the centred label, so
        // its alpha is that of the whole plate: about 56 of 255 for dim and 115 for strike.
        EXPECT_NEAR(qAlpha(img->pixel(100, 10)) / 255.0, c.alpha, 0.02);
    }
    // The strike line crosses the label's middle.
    auto struck = look(-1, 0, BoardLayoutStyle::plates);
    // With three round letters the centre of the plate falls into the hollow of the middle one,
    // where nothing but the strike line can change the colour.
    struck.label = "ooo";
    auto plain = struck;
    struck.eliminatedLook = BoardEliminatedStyle::strike;
    plain.eliminatedLook = BoardEliminatedStyle::dim;
    // The mask removes the alpha, which differs between the two styles anyway and would make the
    // comparison pass without a line.
    EXPECT_NE(BoardRenderer::plate(struck, {480, 100}, 1)->pixel(240, 48) & 0xFFFFFF,
              BoardRenderer::plate(plain, {480, 100}, 1)->pixel(240, 48) & 0xFFFFFF);

    // At scale 2 a width of 0.4 comes to 0.8 of a pixel, which is too small for a picture, so the
    // result is empty.
    EXPECT_FALSE(BoardRenderer::plate(look(-1, 0), {0.4, 100}, 2));
    const auto panel = BoardRenderer::panel({{"Pacco 3", 0.26}, {"10 €", 0.5}}, {400, 120}, 2,
                                            QColor(0, 0, 0, 224), QColor(255, 128, 0), {QColor(255, 128, 0), Qt::white},
                                            "DejaVu Sans", false);
    ASSERT_TRUE(panel);
    // The size is given in points and the picture in pixels: 400 × 120 at scale 2 makes 800 × 240.
    EXPECT_EQ(panel->size(), QSize(800, 240));
    // The orange rim on the left edge, half way down.
    const QColor rim = panel->pixelColor(3, 120);
    EXPECT_GT(rim.red(), 200);
    EXPECT_LT(rim.blue(), 60);
}
