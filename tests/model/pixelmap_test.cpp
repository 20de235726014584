/*
 * Checks the arithmetic that cuts an LED wall into slices that fit a video signal, and what is
 * then worked out from those slices. PixelMap::fold proposes slices together with a note and a
 * warning but changes no map, so the tests store its slices in one themselves. The map can then
 * list the slices that reach past the signal and turn its slices into source and target quads.
 * Walls, signals and slices are measured in pixels, while the quads are fractions of the canvas
 * and of the signal.
 */
#include "model/PixelMap.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zevor;

namespace {

// The parts of a slice that can be predicted. The id is left out and is only checked for being
// different from the others.
struct Expected {
    QString name;
    PixelRect source;
    double x, y;
};

}  // namespace

// A wall that fits is one slice. If only its width is too large it is cut into strips stacked
// downwards, if only its height is too large into columns set side by side, and if both are, there
// are no slices.
TEST(PixelMapFold, Scenarios) {
    struct Case {
        const char* label;
        // Sources keep the origin of the wall while positions in the signal start from 0: a wall
        // at y 50 cut after 1024 pixels has its second source at y 1074.
        PixelRect wall;
        // A cabinet size of 0 puts no limit on the cuts. A positive one moves them to whole
        // cabinets: with a height of 256, four fit in 1080, so a wall 2000 high gives columns of
        // 1024 and 976.
        QSizeF output, cabinet;
        std::vector<Expected> slices;
        // Set when the sizes are usable but the wall needs more than this signal or too many
        // parts. Missing or NaN sizes give a note without a warning.
        bool warning;
        // Sizes appear in the note as whole numbers, so a width of 1000.7 reads 1000. Only one
        // such column fits, since two would need 2001.4 of the 1920 pixels.
        const char* note;
    };
    // In the overflowing strips case, three cabinets of 500 fit in 1920, so strips are 1500 wide.
    // A wall of 3840 needs three, the last 840 wide. At 540 high only two fit in 1080, yet the
    // third is still returned, placed at y 1080.
    const Case cases[] = {
        {"fits whole",
         {10, 20, 1920, 1080},
         {1920, 1080},
         {0, 0},
         {{"Wall", {10, 20, 1920, 1080}, 0, 0}},
         false,
         "Il wall entra intero nel segnale, in alto a sinistra."},
        {"two strips fill the signal exactly",
         {0, 0, 3840, 540},
         {1920, 1080},
         {0, 0},
         {{"Striscia 1", {0, 0, 1920, 540}, 0, 0}, {"Striscia 2", {1920, 0, 1920, 540}, 0, 540}},
         false,
         "2 strisce larghe al massimo 1920 px, una sotto l'altra. Nel processore: ricomponile affiancate."},
        {"cabinets shorten the strips and overflow",
         {0, 0, 3840, 540},
         {1920, 1080},
         {500, 500},
         {{"Striscia 1", {0, 0, 1500, 540}, 0, 0},
          {"Striscia 2", {1500, 0, 1500, 540}, 0, 540},
          {"Striscia 3", {3000, 0, 840, 540}, 0, 1080}},
         true,
         "Servono 3 strisce alte 540 px ma nel segnale ne entrano 2: le ultime vanno su un'altra uscita."},
        {"cabinet wider than the signal is ignored",
         {0, 0, 3840, 540},
         {1920, 1080},
         {2500, 0},
         {{"Striscia 1", {0, 0, 1920, 540}, 0, 0}, {"Striscia 2", {1920, 0, 1920, 540}, 0, 540}},
         false,
         "2 strisce larghe al massimo 1920 px, una sotto l'altra. Nel processore: ricomponile affiancate."},
        {"columns with cabinet height",
         {100, 50, 500, 2000},
         {1920, 1080},
         {0, 256},
         {{"Colonna 1", {100, 50, 500, 1024}, 0, 0}, {"Colonna 2", {100, 1074, 500, 976}, 500, 0}},
         false,
         "2 colonne alte al massimo 1024 px, una accanto all'altra. Nel processore: ricomponile una sotto l'altra."},
        {"columns overflow",
         {0, 0, 1000.7, 2500},
         {1920, 1080},
         {0, 0},
         {{"Colonna 1", {0, 0, 1000.7, 1080}, 0, 0},
          {"Colonna 2", {0, 1080, 1000.7, 1080}, 1000.7, 0},
          {"Colonna 3", {0, 2160, 1000.7, 340}, 2001.4, 0}},
         true,
         "Servono 3 colonne larghe 1000 px ma nel segnale ne entrano 1: le ultime vanno su un'altra uscita."},
        {"too big both ways",
         {0, 0, 4000, 2000},
         {1920, 1080},
         {0, 0},
         {},
         true,
         "Il wall è più grande del segnale in entrambe le direzioni: servono più uscite."},
        {"wall under a pixel", {0, 0, 0.5, 100}, {1920, 1080}, {0, 0}, {}, false, "Indica la grandezza del LED wall"},
        {"no signal", {0, 0, 100, 100}, {0, 1080}, {0, 0}, {}, false, "Indica la grandezza del LED wall"},
        {"NaN wall",
         {0, 0, std::numeric_limits<double>::quiet_NaN(), 100},
         {1920, 1080},
         {0, 0},
         {},
         false,
         "Indica la grandezza del LED wall"},
        // Would otherwise build millions of strips.
        {"absurdly long wall",
         {0, 0, 1e12, 10},
         {1920, 1080},
         {0, 0},
         {},
         true,
         "Il wall richiede più di 256 parti: controlla le misure del wall e del segnale."},
    };
    for (const auto& c : cases) {
        auto f = PixelMap::fold(c.wall, c.output, c.cabinet);
        EXPECT_EQ(f.warning, c.warning) << c.label;
        EXPECT_EQ(f.note, QString::fromUtf8(c.note)) << c.label;
        // The test must stop here on a mismatch, because the loop below indexes both lists by the
        // expected count.
        ASSERT_EQ(f.slices.size(), c.slices.size()) << c.label;
        for (size_t i = 0; i < c.slices.size(); ++i) {
            EXPECT_EQ(f.slices[i].name, c.slices[i].name) << c.label;
            EXPECT_EQ(f.slices[i].source, c.slices[i].source) << c.label << " slice " << i;
            EXPECT_DOUBLE_EQ(f.slices[i].x, c.slices[i].x) << c.label << " slice " << i;
            EXPECT_DOUBLE_EQ(f.slices[i].y, c.slices[i].y) << c.label << " slice " << i;
            // Comparing with the earlier slices only still covers each pair once.
            for (size_t k = 0; k < i; ++k) EXPECT_NE(f.slices[i].id, f.slices[k].id);
        }
    }
}

// The map keeps its default signal of 1920 by 1080. The second strip ends exactly at 1080 and
// fits, while the third starts there and lies wholly outside.
TEST(PixelMapFold, OverflowingSlicesAreTheOnesBeyondTheSignal) {
    PixelMap m;
    m.slices = PixelMap::fold({0, 0, 3840, 540}, {1920, 1080}, {500, 500}).slices;
    auto over = m.overflowing();
    ASSERT_EQ(over.size(), 1u);
    EXPECT_EQ(over[0].name, "Striscia 3");
}

// The right and bottom edges allow about half a pixel: 980 + 100.5 = 1080.5 passes and 1080.6 is
// listed. The left and top edges allow nothing, so -0.1 is already out.
TEST(PixelMap, Overflowing) {
    struct Case {
        double x, y, width, height;
        bool listed;
    };
    const Case cases[] = {
        {1500, 0, 420.4, 100, false}, {1500, 0, 421, 100, true}, {-1, 0, 10, 10, true},
        {0, -0.1, 10, 10, true},      {0, 980, 10, 100.5, false}, {0, 980, 10, 100.6, true},
    };
    for (const auto& c : cases) {
        PixelMap m;
        PixelSlice s;
        s.source = {0, 0, c.width, c.height};
        s.x = c.x;
        s.y = c.y;
        m.slices = {s};
        EXPECT_EQ(m.overflowing().size(), c.listed ? 1u : 0u) << c.x << "," << c.y << " " << c.width;
    }
}

TEST(PixelMap, Pieces) {
    PixelMap m;
    PixelSlice s;
    s.source = {0, 0, 960, 540};
    s.x = 0;
    s.y = 540;
    PixelSlice thin;
    // Half a pixel is too thin to give a piece. It comes first in the list, so leaving it out must
    // not end the walk over the slices.
    thin.source = {0, 0, 100, 0.5};
    m.slices = {thin, s};
    auto pieces = m.pieces(1920, 1080);
    ASSERT_EQ(pieces.size(), 1u);
    using Pts = std::vector<NormPoint>;
    // Source corners are divided by the canvas size passed in, clockwise from the top left: 960 /
    // 1920 and 540 / 1080 both give 0.5.
    EXPECT_EQ(pieces[0].source, (Pts{{0, 0}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}}));
    // Target corners are divided by the map's own signal size instead, so y runs from 540 / 1080 =
    // 0.5 to 1.
    EXPECT_EQ(pieces[0].target, (Pts{{0, 0.5}, {0.5, 0.5}, {0.5, 1}, {0, 1}}));

    // A canvas of 0 counts as 1 pixel.
    auto tiny = m.pieces(0, -5);
    ASSERT_EQ(tiny.size(), 1u);
    // Divided by 1, the corner keeps its pixel values, so a source may lie far outside the range
    // from 0 to 1.
    EXPECT_EQ(tiny[0].source[2], (NormPoint{960, 540}));

    // No signal: no pieces rather than pieces at infinity.
    m.outputWidth = 0;
    EXPECT_TRUE(m.pieces(1920, 1080).empty());
    EXPECT_FALSE(m.inForce());
}

// A map takes defaults for absent keys, but the slices and rectangles inside it are strict.
TEST(PixelMap, JsonDefaultsAndRequiredSliceKeys) {
    PixelMap m = json::decode<PixelMap>(Json::parse("{}"), "pixelMap");
    EXPECT_EQ(m, PixelMap{});
    EXPECT_FALSE(m.enabled);
    EXPECT_EQ(m.outputWidth, 1920);
    EXPECT_EQ(m.outputHeight, 1080);

    m.enabled = true;
    m.cabinetWidth = 500;
    m.wall = {10, 20, 3840, 540};
    m.slices = PixelMap::fold(m.wall, {1920, 1080}, {500, 500}).slices;
    EXPECT_EQ(json::decode<PixelMap>(m.toJson(), "pixelMap"), m);

    Json slice = m.slices[0].toJson();
    for (const char* key : {"id", "name", "source", "x", "y"}) {
        Json j = slice;
        j.erase(key);
        EXPECT_THROW(json::decode<PixelSlice>(j, "s"), DecodeError) << key;
    }
    EXPECT_THROW(json::decode<PixelRect>(Json::parse(R"({"x":0,"y":0,"width":1})"), "r"), DecodeError);
}
