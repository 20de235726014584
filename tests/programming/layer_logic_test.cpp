// The layer editor's rules without widgets: the current element, dragging and
// resizing normalised rectangles, the percent fields, the element list's
// edits, the property rows and the pickers' entries.
#include "programming/LayerEditorLogic.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zevor;
using namespace zevor::LayerEdit;

namespace {

void expectRect(const NormRect& got, const NormRect& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-9) << what;
    EXPECT_NEAR(got.y, want.y, 1e-9) << what;
    EXPECT_NEAR(got.width, want.width, 1e-9) << what;
    EXPECT_NEAR(got.height, want.height, 1e-9) << what;
}

// The bar for a rectangle the drag code may return: finite numbers, a size above zero and a
// position inside the canvas. The right and bottom edges get 1e-12 of slack because x + width can
// round just above 1, while x and y must be at least 0 exactly.
bool usable(const NormRect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height) &&
           r.width > 0 && r.height > 0 && r.x >= 0 && r.y >= 0 && r.x + r.width <= 1 + 1e-12 &&
           r.y + r.height <= 1 + 1e-12;
}

// Elements are pushed directly instead of through addElement, so they keep the frame
// generatorElement gave them and no grid placement happens. Names run from E1 at the back to En in
// front.
Cue composition(int n) {
    Cue c;
    c.kind = CueKind::composition;
    for (int i = 0; i < n; ++i) {
        Cue e = generatorElement(GeneratorStyle::solid);
        e.name = QStringLiteral("E%1").arg(i + 1);
        c.elements.push_back(e);
    }
    return c;
}

}  // namespace

// A cue that is not a composition answers with its own id whatever the selection says. Inside a
// composition a selection counts while its element exists; otherwise the last element is taken,
// and an empty list gives nullopt.
TEST(LayerCurrentElement, FollowsTheSelectionThenTheFrontmost) {
    Cue video;
    EXPECT_EQ(currentElementID(video, std::nullopt), video.id);
    EXPECT_EQ(currentElementID(video, QUuid::createUuid()), video.id);

    Cue c = composition(3);
    EXPECT_EQ(currentElementID(c, std::nullopt), c.elements[2].id) << "the last element is in front";
    EXPECT_EQ(currentElementID(c, c.elements[0].id), c.elements[0].id);
    // The id is copied out first because the removal shifts the list: afterwards index 1 holds the
    // former third element, which is the frontmost one expected below.
    const QUuid first = c.elements[0].id;
    ASSERT_TRUE(removeElement(c, 0));
    EXPECT_EQ(currentElementID(c, first), c.elements[1].id) << "a removed selection falls back to the frontmost";
    EXPECT_EQ(currentElementID(composition(0), std::nullopt), std::nullopt);
}

TEST(LayerCurrentElement, WritingAGoneElementChangesNothing) {
    Cue c = composition(2);
    // A working copy of the element, so the new name reaches the cue when replaceElement finds the
    // same id and stores it.
    Cue e = *element(c, c.elements[1].id);
    e.name = "nuovo";
    ASSERT_TRUE(replaceElement(c, e));
    EXPECT_EQ(c.elements[1].name, "nuovo");
    const Cue before = c;
    ASSERT_TRUE(removeElement(c, 1));
    const Cue after = c;
    // The edited copy still carries the id of the element just removed. The write must report
    // false and must not add the element back.
    EXPECT_FALSE(replaceElement(c, e));
    EXPECT_EQ(c, after);
    EXPECT_FALSE(element(c, e.id).has_value());
    // Shows that comparing cues takes their elements into account; without this the equality check
    // after the refused write could pass for the wrong reason.
    EXPECT_NE(before, after);
    for (CueKind k : {CueKind::video, CueKind::image, CueKind::live}) EXPECT_TRUE(cropApplies(k));
    for (CueKind k : {CueKind::text, CueKind::generator, CueKind::composition, CueKind::sequence}) EXPECT_FALSE(cropApplies(k));
}

// Moving keeps the size and holds the rectangle inside the canvas; resizing keeps the opposite
// corner fixed and stops at the canvas edge or at the smallest size, 0.03 here.
TEST(LayerDrag, MoveAndCornerRules) {
    struct Case {
        const char* what;
        std::optional<Corner> corner;  // none: the rectangle is moved
        NormRect start;
        double dx, dy;
        // Width divided by height in normalised units, not in pixels. Empty leaves both sides
        // free; when set, the height follows the width.
        std::optional<double> aspect;
        NormRect want;
    };
    // Some rows traced. Moving right: 0.8 + 0.5 is 1.3, but a width of 0.3 allows x up to 0.7. Top
    // left past its opposite: the fixed corner is at 0.6, so the minimum of 0.03 leaves x and y at
    // 0.57. Aspect 0.5: a width of 0.8 would need a height of 1.6, so the height stops at 1 and
    // the width falls back to 0.5. On a 4:3 source a 16:9 crop has the normalised ratio (16/9) /
    // (4/3) = 4/3, hence 0.9 by 0.675.
    const std::vector<Case> cases{
        {"move right, held inside", std::nullopt, {0.8, 0.1, 0.3, 0.3}, 0.5, 0, {}, {0.7, 0.1, 0.3, 0.3}},
        {"move far up-left", std::nullopt, {0.8, 0.1, 0.3, 0.3}, -2, -2, {}, {0, 0, 0.3, 0.3}},
        {"move wider than canvas", std::nullopt, {0, 0, 1.2, 0.5}, 0.3, 0.1, {}, {0, 0.1, 1, 0.5}},
        {"press without movement", std::nullopt, {0.2, 0.3, 0.4, 0.5}, 0, 0, {}, {0.2, 0.3, 0.4, 0.5}},
        {"bottom right", Corner::bottomRight, {0.2, 0.2, 0.4, 0.4}, 0.1, 0.05, {}, {0.2, 0.2, 0.5, 0.45}},
        {"top left past the opposite corner", Corner::topLeft, {0.2, 0.2, 0.4, 0.4}, 0.5, 0.5, {},
         {0.57, 0.57, 0.03, 0.03}},
        {"top left held at the left edge", Corner::topLeft, {0.2, 0.2, 0.4, 0.4}, -0.5, 0, {}, {0, 0.2, 0.6, 0.4}},
        {"top right", Corner::topRight, {0.2, 0.2, 0.4, 0.4}, 0.1, -0.1, {}, {0.2, 0.1, 0.5, 0.5}},
        {"bottom left", Corner::bottomLeft, {0.2, 0.2, 0.4, 0.4}, -0.1, 0.1, {}, {0.1, 0.2, 0.5, 0.5}},
        {"square aspect ignores the vertical drag", Corner::bottomRight, {0, 0, 0.5, 0.5}, 0.2, -0.3, 1.0,
         {0, 0, 0.7, 0.7}},
        {"aspect 0.5 too tall", Corner::bottomRight, {0, 0, 0.5, 0.5}, 0.3, 0, 0.5, {0, 0, 0.5, 1}},
        {"4:3 source held at 16:9", Corner::bottomRight, {0, 0, 0.5, 0.375}, 0.4, 0, cropAspect(4.0 / 3.0),
         {0, 0, 0.9, 0.675}},
    };
    for (const auto& c : cases) {
        const NormRect got = c.corner ? resized(*c.corner, c.start, c.dx, c.dy, c.aspect) : moved(c.start, c.dx, c.dy);
        expectRect(got, c.want, c.what);
    }
}

// A drag never hands the show a rectangle that is not finite, negative or empty.
TEST(LayerDrag, NoInputMakesAnUnusableRectangle) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    // Besides one ordinary rectangle, these starts hold NaN, infinity, a negative width, no size,
    // and a position far outside the canvas.
    const std::vector<NormRect> starts{{0.2, 0.2, 0.4, 0.4}, {nan, 0.1, 0.5, 0.5}, {0, 0, -0.5, 0.2},
                                       {0, 0, 0, 0},         {0.5, 0.5, inf, nan}, {-3, 7, 2, 0.1}};
    // The 1e300 pair is finite, so a check for finite input alone does not stop it; the result has
    // to be clamped as well.
    const std::vector<std::pair<double, double>> drags{{0, 0}, {nan, 0.1}, {inf, -inf}, {-5, 5}, {1e300, -1e300}};
    // The extremes 1e9 and 1e-9 would squeeze one side towards zero, and NaN, negative and zero
    // ratios cannot describe a shape. With 6 starts, 5 drags, 4 corners and 7 aspects this makes
    // 840 resizes, plus 30 moves.
    const std::vector<std::optional<double>> aspects{std::nullopt, 1.0, 1e9, 1e-9, nan, -2.0, 0.0};
    for (const auto& s : starts) {
        for (const auto& [dx, dy] : drags) {
            EXPECT_TRUE(usable(moved(s, dx, dy))) << s.x << ' ' << s.width << " by " << dx;
            for (Corner k : {Corner::topLeft, Corner::topRight, Corner::bottomLeft, Corner::bottomRight})
                for (const auto& a : aspects) {
                    const NormRect r = resized(k, s, dx, dy, a);
                    // In the failure text an aspect of -1 stands for no aspect; the table holds no
                    // -1 of its own, so the two cannot be confused.
                    EXPECT_TRUE(usable(r)) << int(k) << " from " << s.x << ' ' << s.width << " by " << dx << " aspect "
                                           << a.value_or(-1) << " gives " << r.x << ' ' << r.y << ' ' << r.width
                                           << ' ' << r.height;
                }
        }
    }
}

// The limiting side is used in full and the rest is split evenly. In 2000 by 900 the height allows
// a width of 900 × 16/9 = 1600, leaving 200 on either side; in 800 by 900 the width allows a
// height of 450, leaving 225 above and below. A zero side or a NaN ratio gives an empty rectangle.
TEST(LayerCanvas, FitsTheLargestRectangleOfTheShape) {
    EXPECT_EQ(fitted({1920, 1080}, k169), QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(fitted({2000, 900}, k169), QRectF(200, 0, 1600, 900));
    EXPECT_EQ(fitted({800, 900}, k169), QRectF(0, 225, 800, 450));
    EXPECT_TRUE(fitted({0, 900}, k169).isEmpty());
    EXPECT_TRUE(fitted({800, 900}, std::nan("")).isEmpty());
    // x and width scale with the canvas width, y and height with its height: 0.25 × 400 gives 100.
    EXPECT_EQ(toPoints({0.5, 0.25, 0.5, 0.5}, {800, 400}), QRectF(400, 100, 400, 200));
}

// Size is settled before position, so a typed number can shift its neighbour: 150 for the width
// becomes 1, which leaves x no room and takes it from 0.3 to 0. A typed x of 90 gives way to the
// width and ends at 0.7. The smallest size here is 0.02, unlike the 0.03 of a corner drag.
TEST(LayerPercent, WritesAreClampedAsAWhole) {
    struct Case {
        const char* what;
        NormRect start;
        RectField field;
        double value;
        NormRect want;
    };
    const std::vector<Case> cases{
        {"150 wide", {0.3, 0, 0.5, 0.5}, RectField::width, 150, {0, 0, 1, 0.5}},
        {"1 high", {0, 0, 0.5, 0.5}, RectField::height, 1, {0, 0, 0.5, 0.02}},
        {"x 90 with width 0.3", {0, 0, 0.3, 0.3}, RectField::x, 90, {0.7, 0, 0.3, 0.3}},
        {"negative x", {0.2, 0, 0.3, 0.3}, RectField::x, -10, {0, 0, 0.3, 0.3}},
        {"negative width", {0.2, 0, 0.3, 0.3}, RectField::width, -10, {0.2, 0, 0.02, 0.3}},
        {"the untouched numbers come back into range", {1.5, -0.5, 3, 0.5}, RectField::y, 10, {0, 0.1, 1, 0.5}},
    };
    for (const auto& c : cases) expectRect(withPercent(c.start, c.field, c.value), c.want, c.what);
    const NormRect r{0.1, 0.2, 0.3, 0.4};
    // Exact equality is meant: a value that is not a number returns the rectangle untouched,
    // without clamping or rounding.
    EXPECT_EQ(withPercent(r, RectField::x, std::nan("")), r);
    EXPECT_DOUBLE_EQ(percent(r, RectField::height), 40);
}

TEST(LayerPercent, TextsInTheLocaleAndQuickPositions) {
    // The default locale is shared by the whole process, so it is saved here and put back once the
    // texts are checked. The checks in between are EXPECT, which carry on after a failure, so the
    // restore is still reached.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    EXPECT_EQ(percentText(12), "12");
    // One decimal at most, with the locale's comma: 12.46 rounds to 12,5, while 99.98 rounds to a
    // whole 100 and loses its decimal.
    EXPECT_EQ(percentText(12.46), "12,5");
    EXPECT_EQ(percentText(99.98), "100");
    EXPECT_EQ(parsePercent("12,5"), 12.5);
    EXPECT_EQ(parsePercent("abc"), std::nullopt);
    QLocale::setDefault(before);

    const auto& q = quickPositions();
    // ASSERT stops the test here if the list is shorter, since the indexing below would read past
    // its end.
    ASSERT_EQ(q.size(), 12u);
    EXPECT_EQ(q[0].label, "Schermo intero");
    EXPECT_EQ(q[3].label, "PiP in alto a destra");
    EXPECT_EQ(q[3].rect, (NormRect{0.66, 0.04, 0.3, 0.3}));
    EXPECT_EQ(q[6].rect, (NormRect{0.05, 0.72, 0.9, 0.2}));
    EXPECT_EQ(q[11].label, "Griglia 2×2 · 4");

    // The tolerance lies between the two nearest cases: an error of 0.00005 still counts as the
    // whole canvas, 0.0002 does not.
    EXPECT_TRUE(isWhole({0.00005, 0, 1, 0.99995}));
    EXPECT_FALSE(isWhole({0.0002, 0, 1, 1}));
    EXPECT_FALSE(isWhole({0.001, 0, 1, 1}));
}

TEST(LayerElementList, NewElementsArePlacedOnTheGrid) {
    Cue c = composition(0);
    const QUuid text = addElement(c, textElement());
    ASSERT_EQ(c.elements.size(), 1u);
    EXPECT_EQ(c.elements[0].id, text);
    EXPECT_EQ(c.elements[0].frame, (NormRect{0.05, 0.72, 0.9, 0.2}));
    EXPECT_EQ(c.elements[0].layer, CueLayer::overlay);

    Cue g = composition(0);
    for (int i = 0; i < 5; ++i) addElement(g, generatorElement(GeneratorStyle::bars));
    // The place depends on how many elements are already there. The first fills the canvas; later
    // ones take the quarter at count modulo 4, in the order top left, top right, bottom left,
    // bottom right. So the second lands top right and the fifth, 4 modulo 4, top left.
    const std::vector<NormRect> want{
        {0, 0, 1, 1}, {0.5, 0, 0.5, 0.5}, {0, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}, {0, 0, 0.5, 0.5}};
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(g.elements[i].frame, want[i]) << i;
    EXPECT_EQ(g.elements[0].layer, CueLayer::main);

    addElement(c, textElement());
    EXPECT_EQ(c.elements[1].frame, (NormRect{0.05, 0.72, 0.9, 0.2})) << "text keeps its own rectangle";

    Cue two = composition(2);
    Cue whole;
    // Nearly the full canvas, so it passes isWhole and is treated as not yet placed. With two
    // elements present the copy goes to quarter 2, bottom left.
    whole.frame = {0.00005, 0, 1, 0.99995};
    addElement(two, copiedElement(whole));
    EXPECT_EQ(two.elements[2].frame, (NormRect{0, 0.5, 0.5, 0.5}));
    Cue placed;
    // A frame smaller than the canvas is a deliberate position, so the copy keeps it instead of
    // going to the grid; it does get an id of its own.
    placed.frame = {0.1, 0.1, 0.3, 0.3};
    const Cue copy = copiedElement(placed);
    EXPECT_NE(copy.id, placed.id);
    addElement(two, copy);
    EXPECT_EQ(two.elements[3].frame, placed.frame);

    const Cue live = liveElement("v4l2:cam", "Camera");
    EXPECT_EQ(live.liveSourceID, "v4l2:cam");
    EXPECT_EQ(live.name, "Camera");
    EXPECT_EQ(live.fit, FitMode::fill);
}

TEST(LayerElementList, MoveAndRemoveKeepIdsAndRefuseOutsideTheList) {
    Cue c = composition(3);
    // Reads the list afresh at each call, so the same lambda gives the order before and after an
    // edit.
    const auto ids = [&] {
        std::vector<QUuid> v;
        for (const auto& e : c.elements) v.push_back(e.id);
        return v;
    };
    const auto start = ids();
    EXPECT_TRUE(moveElement(c, 1, -1));
    EXPECT_EQ(ids(), (std::vector<QUuid>{start[1], start[0], start[2]}));
    // The first two refusals have a valid index but a target of -1 or 3; the third has an index
    // outside the list. That they left the order alone shows in the id check after the removal.
    EXPECT_FALSE(moveElement(c, 0, -1));
    EXPECT_FALSE(moveElement(c, 2, 1));
    EXPECT_FALSE(moveElement(c, 7, -1));
    EXPECT_TRUE(removeElement(c, 0));
    EXPECT_EQ(ids(), (std::vector<QUuid>{start[0], start[2]}));
    EXPECT_FALSE(removeElement(c, 2));
}

TEST(LayerElementList, OnlyPictureCuesAreOfferedForCopying) {
    std::vector<Cue> cues;
    for (CueKind k : {CueKind::video, CueKind::image, CueKind::live, CueKind::text, CueKind::composition,
                      CueKind::blackout, CueKind::generator, CueKind::sequence, CueKind::timeline, CueKind::board}) {
        Cue c;
        c.kind = k;
        // Numbers follow the position in the list, 1 to 10, so the labels expected below tell
        // which kinds were kept: 5, 6, 9 and 10 are composition, blackout, timeline and board.
        c.number = QString::number(cues.size() + 1);
        c.name = "Intro";
        cues.push_back(c);
    }
    // A cue without a number stays on offer, and its label keeps the separator in front of the
    // name.
    cues[0].number.clear();
    const auto got = copyChoices(cues);
    QStringList labels;
    for (const auto& g : got) labels << g.label;
    EXPECT_EQ(labels, (QStringList{" · Intro", "2 · Intro", "3 · Intro", "4 · Intro", "7 · Intro", "8 · Intro"}));
}

TEST(LayerProperties, RowsPerKind) {
    using R = Row;
    struct Case {
        CueKind kind;
        std::vector<Row> want;
    };
    const std::vector<Case> cases{
        {CueKind::video, {R::name, R::file, R::fit, R::speed, R::endAction, R::inPoint, R::outPoint, R::volume}},
        {CueKind::image, {R::name, R::file, R::fit}},
        {CueKind::live, {R::name, R::live, R::fit, R::volume}},
        {CueKind::text, {R::name}},
        {CueKind::generator, {R::name}},
        {CueKind::blackout, {R::name, R::fit}},
        {CueKind::sequence, {R::name, R::fit}},
        {CueKind::board, {R::name, R::fit}},
    };
    // The vectors are compared in order, so this fixes the sequence of the rows as well as their
    // presence.
    for (const auto& c : cases) EXPECT_EQ(rows(c.kind), c.want) << int(c.kind);
    Cue e;
    EXPECT_EQ(fileText(e), "nessuno");
    e.filePath = "/show/media/Apertura finale.mov";
    EXPECT_EQ(fileText(e), "Apertura finale.mov");
}

TEST(LayerProperties, SpeedTextAndPayloadDefaults) {
    // The text rounds to a whole percent, 12.5 going up to 13. The changed flag has a tolerance of
    // its own: 1.0005 counts as normal speed, 1.05 does not.
    const std::vector<std::tuple<double, QString, bool>> speeds{
        {1, "100%", false}, {1.0005, "100%", false}, {1.05, "105%", true},
        {0.25, "25%", true}, {2, "200%", true},      {0.125, "13%", true}};
    for (const auto& [s, text, orange] : speeds) {
        EXPECT_EQ(speedText(s), text) << s;
        EXPECT_EQ(speedChanged(s), orange) << s;
    }
    Cue g = newElement(CueKind::generator);
    EXPECT_EQ(generatorOf(g).style, GeneratorStyle::solid);
    EXPECT_EQ(generatorOf(g).color1, "#FFFFFF");
    // Asking a generator cue for its text still yields a payload with default content, so a caller
    // need not check the kind first.
    EXPECT_EQ(textOf(g).content, "Testo");
}

// The entry without an id comes first, then the sources in their given order, then the stored id
// if no source has it. Without that last entry the picker would have nothing to show for the
// stored choice.
TEST(LayerPickers, LiveEntriesKeepAStoredIdThatIsNotListed) {
    const std::vector<SourceName> video{{"cam1", "Camera 1"}, {"ndi:Regia", "Regia"}};
    using C = std::vector<Choice>;
    EXPECT_EQ(videoChoices({}, std::nullopt), (C{{std::nullopt, "Nessuna"}}));
    EXPECT_EQ(videoChoices(video, QString("ndi:Regia")),
              (C{{std::nullopt, "Nessuna"}, {"cam1", "Camera 1"}, {"ndi:Regia", "Regia"}}));
    EXPECT_EQ(videoChoices(video, QString("gone")),
              (C{{std::nullopt, "Nessuna"}, {"cam1", "Camera 1"}, {"ndi:Regia", "Regia"}, {"gone", "⚠︎ Non collegata"}}));
    // The audio picker keeps its unlisted id visible too, so the first entry is never taken for it.
    const std::vector<SourceName> audio{{"hw:1", "Scheda HDMI"}};
    EXPECT_EQ(audioChoices(audio, QString("hw:9")),
              (C{{std::nullopt, "Nessuno"}, {"hw:1", "Scheda HDMI"}, {"hw:9", "⚠︎ Non collegata"}}));
    EXPECT_EQ(audioChoices({}, std::nullopt), (C{{std::nullopt, "Nessuno"}}));
}

// With no output or a single one the labels stay short. From two outputs on, the first entry says
// that it covers them all and each surface is prefixed with its output's name, since surfaces on
// different outputs could share a name.
TEST(LayerPickers, SurfacesAndScreens) {
    using S = std::vector<SurfaceChoice>;
    EXPECT_EQ(surfaceChoices({}, std::nullopt), (S{{std::nullopt, "Schermo intero"}}));
    OutputConfig a("Sala"), b("Foyer");
    EXPECT_EQ(surfaceChoices({a, b}, std::nullopt), (S{{std::nullopt, "Schermo intero (tutte le uscite)"}}));
    MappingSurface s1, s2;
    s1.name = "Palco";
    s2.name = "Quinta";
    a.mapping.surfaces = {s1};
    b.mapping.surfaces = {s2};
    EXPECT_EQ(surfaceChoices({a}, s1.id), (S{{std::nullopt, "Schermo intero"}, {s1.id, "Palco"}}));
    EXPECT_EQ(surfaceChoices({a, b}, std::nullopt),
              (S{{std::nullopt, "Schermo intero (tutte le uscite)"}, {s1.id, "Sala · Palco"}, {s2.id, "Foyer · Quinta"}}));
    const QUuid gone = QUuid::createUuid();
    EXPECT_EQ(surfaceChoices({a}, gone), (S{{std::nullopt, "Schermo intero"}, {s1.id, "Palco"}, {gone, "⚠︎ Superficie eliminata"}}));

    const QUuid one = QUuid::createUuid(), two = QUuid::createUuid();
    auto list = screensToggled({}, two, true);
    list = screensToggled(list, one, true);
    // Switching on a screen that is already on must not add it twice. New ids go to the end, so
    // the list keeps the order of switching on.
    list = screensToggled(list, one, true);
    EXPECT_EQ(list, (std::vector<QUuid>{two, one}));
    // Switching off removes each occurrence, so a list that already holds duplicates comes out
    // without that id.
    EXPECT_EQ(screensToggled({one, two, one}, one, false), (std::vector<QUuid>{two}));
}
