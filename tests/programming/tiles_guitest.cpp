// The input tile and its menu: state colours, pictures, the play strip, the
// control strip's effects, the context-menu tree per kind and mode.
#include "GridRig.h"

#include "shell/HeaderBar.h"
#include "shell/MidiLearn.h"
#include "shell/PanelButton.h"
#include "shell/Theme.h"
#include "programming/Texts.h"
#include "programming/TileSketch.h"
#include "outputs/sketch/CueSketch.h"

#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

// Drives real input tiles inside a GridRig: a test sets the cues, builds the grid with make(),
// acts through the controller, a tile's button or its menu, and after settle() reads back tile
// state, pictures and cue fields. Playback positions are written straight into the rig's maps, and
// calls to the engine are found in its recorded list. Tiles are looked up again after a change,
// not held across it. Menus are compared as lists of texts in which separators become dashes, so
// order and grouping are checked together.
QStringList menuTexts(QMenu& m) {
    QStringList out;
    for (auto* a : m.actions()) out << (a->isSeparator() ? QStringLiteral("—") : a->text());
    return out;
}
// Matches the whole text, so a ticked entry is found only with its tick mark. The null for an
// absent entry is what the tests use to prove that an entry is not offered.
QAction* entry(QMenu& m, const QString& text) {
    for (auto* a : m.actions())
        if (a->text() == text) return a;
    return nullptr;
}
// Null means either that the entry is absent or that it opens no submenu.
QMenu* submenu(QMenu& m, const QString& text) {
    auto* a = entry(m, text);
    return a ? a->menu() : nullptr;
}

// One picture for every still.
class OneThumbnail final : public ThumbnailProvider {
public:
    explicit OneThumbnail(QImage img) : img_(std::move(img)) {}
    // The cue is ignored and a picture is always ready, so the painting test never meets a still
    // that has yet to load.
    std::optional<QImage> image(const Cue&) override { return img_; }

private:
    QImage img_;
};

}  // namespace

// The painted picture of a tile places a still as the outputs do: a 4:3 picture in a 16:9 frame
// is letterboxed, filled (cropped top and bottom) or stretched, and a crop picks its part.
TEST(CueSketchPainting, StillsAreFittedFilledOrStretchedAsOnTheOutputs) {
    // 400 × 300: red left half, blue right half.
    QImage still(400, 300, QImage::Format_RGB32);
    // The whole picture is filled blue first, then columns 0 to 199 are overwritten in red.
    still.fill(QColor(0, 0, 255));
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 200; ++x) still.setPixel(x, y, qRgb(255, 0, 0));
    OneThumbnail thumbs(still);
    enum Colour { black, red, blue };
    struct Case {
        const char* what;
        FitMode fit;
        // Left, top, width and height as fractions of the picture: {0.5, 0, 0.5, 1} is its right
        // half at full height.
        NormRect crop;
        // Along the middle row of a 320 × 180 picture at x = 10, 60, 150, 170, 260, 310.
        std::vector<Colour> row;
    };
    // Fitting scales by the smaller of 320/400 and 180/300, 0.6: the picture spans x 40 to 280, so
    // 10 and 310 hit the bars. Filling scales by 0.8 to 320 × 240 and loses 30 rows at top and
    // bottom. Either way red meets blue at x = 160, between the samples at 150 and 170. The
    // cropped half, 200 × 300, becomes 120 × 180 from x 100 to 220, so 60 and 260 are black.
    const std::vector<Case> cases{
        // Fitted: 240 × 180 in the middle, bars of 40 each side.
        {"fit", FitMode::fit, NormRect::full(), {black, red, red, blue, blue, black}},
        {"fill", FitMode::fill, NormRect::full(), {red, red, red, blue, blue, blue}},
        {"stretch", FitMode::stretch, NormRect::full(), {red, red, red, blue, blue, blue}},
        // The right half alone, 2:3, fitted: 120 wide in the middle.
        {"crop, fit", FitMode::fit, {0.5, 0, 0.5, 1}, {black, black, blue, blue, black, black}},
        {"crop, stretch", FitMode::stretch, {0.5, 0, 0.5, 1}, {blue, blue, blue, blue, blue, blue}},
    };
    // The thresholds leave room for slight colour shifts from scaling, yet keep the three colours
    // apart.
    const auto colour = [](QRgb c) {
        if (qRed(c) > 200 && qBlue(c) < 60) return red;
        if (qBlue(c) > 200 && qRed(c) < 60) return blue;
        return qRed(c) < 30 && qGreen(c) < 30 && qBlue(c) < 30 ? black : Colour(-1);
    };
    for (const auto& c : cases) {
        Cue cue;
        cue.kind = CueKind::image;
        cue.filePath = "/show/palco.png";
        cue.fit = c.fit;
        cue.crop = c.crop;
        const QImage img = paintCueSketch(cue, QSize(320, 180), &thumbs);
        std::vector<Colour> row;
        // Row 90 is the middle of the height, so it crosses the picture under every fit.
        for (int x : {10, 60, 150, 170, 260, 310}) row.push_back(colour(img.pixel(x, 90)));
        EXPECT_EQ(row, c.row) << c.what;
    }
}

TEST(InputTileState, OnAirWinsOverStandbyAndNoStandbyMarksNothing) {
    GridRig r;
    r.setCues({cueOn("1", CueLayer::main), cueOn("2", CueLayer::main), cueOn("3", CueLayer::overlay)});
    r.make();
    // Nothing has been played or selected yet, so no tile may claim a state.
    for (auto* t : r.grid->tiles()) EXPECT_EQ(t->state(), InputTile::State::idle);
    r.c().setSelection(r.cue("1")->id);
    r.c().play(r.cue("1")->id, TransitionKind::cut);
    r.c().setSelection(r.cue("1")->id);
    // Cue 3 is on the overlay line and cue 1 on the main one, so playing it does not take cue 1
    // off.
    r.c().play(r.cue("3")->id, TransitionKind::cut);
    r.c().setSelection(r.cue("2")->id);
    r.settle();
    struct Want {
        QString number;
        InputTile::State state;
        QColor title;
    };
    // 1 was replaced on its line by nothing else: still on air; 2 standby; 3 on air.
    for (const Want& w : std::vector<Want>{{"2", InputTile::State::standby, Theme::preview},
                                           {"3", InputTile::State::onAir, Theme::program}}) {
        InputTile* t = r.tile(w.number);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->state(), w.state) << w.number.toStdString();
        EXPECT_EQ(t->titleBar()->color(), w.title) << w.number.toStdString();
    }
    // Cue 3 is now both on air and the standby. Its tile must keep the on-air state, while cue 2,
    // no longer selected, falls back to idle and the neutral title colour.
    r.c().setSelection(r.cue("3")->id);
    r.settle();
    EXPECT_EQ(r.tile("3")->state(), InputTile::State::onAir);
    EXPECT_EQ(r.tile("2")->state(), InputTile::State::idle);
    EXPECT_EQ(r.tile("2")->titleBar()->color(), Theme::panelRaised);
    // The title is the number, two spaces and the cue's name.
    EXPECT_EQ(r.tile("2")->titleBar()->title(), QStringLiteral("2  Cue 2"));
}

TEST(InputTilePicture, EachKindAndCaseShowsItsPicture) {
    GridRig r;
    Cue blackout = cueOn("1", CueLayer::main, std::nullopt, CueKind::blackout);
    blackout.transitionDuration = 1.5;
    // No file is set, so this tile invites a drop; the next cue has a path that leads nowhere and
    // is reported as missing instead.
    Cue slot = cueOn("2", CueLayer::main, std::nullopt, CueKind::video);
    Cue missing = cueOn("3", CueLayer::main, std::nullopt, CueKind::video);
    missing.filePath = QStringLiteral("/nessuna/cartella/film.mp4");
    Cue board = cueOn("4", CueLayer::overlay, std::nullopt, CueKind::board);
    Cue timeline = cueOn("5", CueLayer::main, std::nullopt, CueKind::timeline);
    Cue still = cueOn("6", CueLayer::main, std::nullopt, CueKind::image);
    still.filePath = r.file("still.png");
    Cue framed = still;
    // The copy needs its own id and number, or it would be confused with cue 6 in lookups.
    framed.id = QUuid::createUuid();
    framed.number = "7";
    // Placing the still in part of the frame changes the picture shown: cue 7 is a sketch at once,
    // while cue 6, with the same file, is still waiting for its thumbnail.
    framed.frame = NormRect{0.1, 0.1, 0.5, 0.5};
    Cue gen = cueOn("8", CueLayer::background);
    r.setCues({blackout, slot, missing, board, timeline, still, framed, gen});
    r.make();
    using P = InputTile::Picture;
    const std::vector<std::pair<QString, P>> want{{"1", P::blackout}, {"2", P::dropPrompt}, {"3", P::missing},
                                                  {"4", P::sketch},   {"5", P::timeline},   {"6", P::waiting},
                                                  {"7", P::sketch},   {"8", P::sketch}};
    for (const auto& [number, picture] : want) {
        ASSERT_NE(r.tile(number), nullptr) << number.toStdString();
        EXPECT_EQ(r.tile(number)->picture(), picture) << number.toStdString();
    }
    // The control strip: disabled while media is missing, never for a blackout.
    auto strip = [&](const QString& n) { return r.tile(n)->findChild<QWidget*>(QStringLiteral("controls")); };
    EXPECT_TRUE(strip("1")->isEnabled());
    // An empty slot counts as missing media just as a dead path does, so both strips are disabled.
    EXPECT_FALSE(strip("2")->isEnabled());
    EXPECT_FALSE(strip("3")->isEnabled());
    // A blackout has no layer-on-top and no loop button; only a video has loop.
    EXPECT_EQ(r.tile("1")->button("onTop"), nullptr);
    EXPECT_EQ(r.tile("1")->button("loop"), nullptr);
    EXPECT_NE(r.tile("2")->button("loop"), nullptr);
    EXPECT_EQ(r.tile("8")->button("loop"), nullptr);
    EXPECT_NE(r.tile("2")->findChild<PanelButton*>(QStringLiteral("chooseFile")), nullptr);
    EXPECT_NE(r.tile("5")->findChild<PanelButton*>(QStringLiteral("openTimeline")), nullptr);

    // In live the gear, "Scegli file…" and "Apri timeline…" go; the strip stays.
    r.c().setWorkMode(WorkMode::live);
    // The tiles have to follow the new mode before the buttons are looked up, so the rig settles
    // first.
    r.settle();
    EXPECT_EQ(r.tile("2")->findChild<PanelButton*>(QStringLiteral("chooseFile")), nullptr);
    EXPECT_EQ(r.tile("5")->findChild<PanelButton*>(QStringLiteral("openTimeline")), nullptr);
    EXPECT_EQ(r.tile("8")->findChild<PanelButton*>(QStringLiteral("gear")), nullptr);
    // Live mode takes away editing, not playing: the cut button must still be there.
    EXPECT_NE(r.tile("8")->button("cut"), nullptr);
}

TEST(InputTileStrip, ElapsedRemainingAndBarFollowTheClip) {
    GridRig r;
    Cue video = cueOn("1", CueLayer::main, std::nullopt, CueKind::video);
    video.filePath = r.file("film.mp4");
    video.mediaDuration = 12;
    Cue looping = video;
    // A copy of the first video with its own identity and on another line, so that both can be on
    // air together.
    looping.id = QUuid::createUuid();
    looping.number = "2";
    looping.layer = CueLayer::overlay;
    looping.layerOnTop = true;
    looping.endAction = EndAction::pingPong;
    r.setCues({video, looping});
    r.make();
    // Not on air: the play duration at the right.
    EXPECT_TRUE(r.tile("1")->hasStrip());
    // With nothing playing, the right side shows the 12 s of the clip and the left side stays
    // empty.
    EXPECT_EQ(r.tile("1")->stripRight(), formatTime(12));
    EXPECT_EQ(r.tile("1")->stripLeft(), QString());

    r.c().play(r.cue("1")->id, TransitionKind::cut);
    r.c().play(r.cue("2")->id, TransitionKind::cut);
    // 15 s into a 12 s clip: the left side shows the true 15, the remaining time stops at 0 rather
    // than -3, and the bar stops at full.
    r.playback.elapsed[r.cue("1")->id] = 15;  // past its end
    r.playback.totals[r.cue("1")->id] = 12;
    // Only an elapsed time is given here. Without a playback total the progress is negative, which
    // stands for no bar, although the cue itself has a mediaDuration of 12.
    r.playback.elapsed[r.cue("2")->id] = 3;
    r.settle();
    InputTile* t = r.tile("1");
    EXPECT_EQ(t->stripLeft(), formatTime(15));
    EXPECT_EQ(t->stripRight(), QStringLiteral("-") + formatTime(0));
    EXPECT_DOUBLE_EQ(t->stripProgress(), 1.0);
    EXPECT_EQ(r.tile("2")->stripSymbol(), QStringLiteral("arrow.left.arrow.right"));
    EXPECT_LT(r.tile("2")->stripProgress(), 0);  // no total: no bar

    // The strip reads the position again every 0.2 s without a rebuild.
    const int rebuilds = r.grid->rebuildCount();
    r.playback.elapsed[r.cue("1")->id] = 6;
    // A step of 0.25 s passes the 0.2 s interval once. No settle() is called: the timer alone must
    // bring the strip to 6 of 12, half the bar.
    r.rig.time.advance(0.25);
    EXPECT_EQ(r.tile("1")->stripLeft(), formatTime(6));
    EXPECT_EQ(r.tile("1")->stripRight(), QStringLiteral("-") + formatTime(6));
    EXPECT_DOUBLE_EQ(r.tile("1")->stripProgress(), 0.5);
    EXPECT_EQ(r.grid->rebuildCount(), rebuilds);
}

TEST(InputTileStrip, ElapsedTimeNeverTurnsNaNOrNegative) {
    struct Case {
        ElapsedInputs in;
        double want;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The inputs are tried in order: a frame with its rate (50 / 25 = 2), the player's time less
    // the in point (9 - 1 = 8), then the start time (4). One that is not finite, or a zero rate,
    // passes to the next, and with none left the result is 0. A usable but negative result is held
    // at 0 and does not fall through: 1 - 3 gives 0, not the 7 behind it.
    const std::vector<Case> cases{
        {{std::pair{50.0, 25.0}, std::pair{9.0, 1.0}, 4.0}, 2.0},
        {{std::pair{50.0, 0.0}, std::pair{9.0, 1.0}, 4.0}, 8.0},    // rate 0: the player's time
        {{std::pair{50.0, nan}, std::nullopt, 4.0}, 4.0},           // rate not finite: the start time
        {{std::pair{inf, 25.0}, std::nullopt, std::nullopt}, 0.0},  // frame not finite
        {{std::nullopt, std::pair{1.0, 3.0}, 7.0}, 0.0},            // before the in point: 0
        {{std::nullopt, std::pair{nan, 0.0}, 7.0}, 7.0},
        {{std::nullopt, std::nullopt, -2.0}, 0.0},
        {{std::nullopt, std::nullopt, std::nullopt}, 0.0},
    };
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_DOUBLE_EQ(elapsedSeconds(cases[i].in), cases[i].want) << i;
    // With neither value usable, elapsed is 0, no remaining time is given and no bar is drawn.
    const StripValues s = stripValues(nan, nan);
    EXPECT_EQ(s.elapsed, 0);
    EXPECT_FALSE(s.remaining.has_value());
    EXPECT_LT(s.progress, 0);
    // A total of 0 still has a remaining time, held at 0 though 3 s have passed, but no bar, since
    // 3 / 0 has no meaning.
    const StripValues zero = stripValues(3, 0.0);
    EXPECT_EQ(zero.remaining, 0.0);
    EXPECT_LT(zero.progress, 0);
}

TEST(InputTileControls, StripButtonsActOnTheTilesCue) {
    GridRig r;
    Cue video = cueOn("1", CueLayer::main, std::nullopt, CueKind::video);
    video.filePath = r.file("film.mp4");
    r.setCues({video, cueOn("2", CueLayer::main)});
    r.make();
    // Cue 2 is selected while the buttons of cue 1 are pressed, which shows that a button acts on
    // its own tile's cue and not on the selection.
    r.c().setSelection(r.cue("2")->id);
    r.settle();
    // Clears the recorded engine calls, so a match below can only come from the click.
    r.rig.forget();
    r.tile("1")->button("cut")->click();
    ASSERT_FALSE(r.rig.engine.calls.empty());
    // rfind with position 0 tests for a prefix, so whatever the engine logs after "go 1 cut" does
    // not matter.
    EXPECT_NE(std::find_if(r.rig.engine.calls.begin(), r.rig.engine.calls.end(),
                           [](const std::string& s) { return s.rfind("go 1 cut", 0) == 0; }),
              r.rig.engine.calls.end());
    r.settle();
    // Stop is offered only for a cue that is on air: cue 1 has just been cut in, cue 2 has not.
    EXPECT_TRUE(r.tile("1")->button("stop")->isEnabled());
    EXPECT_FALSE(r.tile("2")->button("stop")->isEnabled());
    r.tile("1")->button("onTop")->click();
    EXPECT_TRUE(r.cue("1")->layerOnTop);
    // The tile may change with its cue, so the rig settles and the next button is fetched afresh.
    r.settle();
    r.tile("1")->button("audio")->click();
    EXPECT_TRUE(r.cue("1")->muted);
    r.settle();
    // Drops the calls made by the cut and the toggles before the stop is judged.
    r.rig.forget();
    // Stopping is a short fade of this one cue, logged with its number and a duration of 0.3.
    r.tile("1")->button("stop")->click();
    EXPECT_NE(std::find_if(r.rig.engine.calls.begin(), r.rig.engine.calls.end(),
                           [](const std::string& s) { return s.rfind("fadeOutCue 1 0.3", 0) == 0; }),
              r.rig.engine.calls.end());
}

TEST(InputTileControls, LoopGivesBackTheEndActionTheCueHadBefore) {
    // Three different end actions, each with a fresh rig, so what one round remembers cannot help
    // the next.
    for (EndAction before : {EndAction::clear, EndAction::pingPong, EndAction::holdLastFrame}) {
        GridRig r;
        Cue video = cueOn("1", CueLayer::main, std::nullopt, CueKind::video);
        video.filePath = r.file("film.mp4");
        video.endAction = before;
        r.setCues({video});
        r.make();
        r.tile("1")->button("loop")->click();
        EXPECT_EQ(r.cue("1")->endAction, EndAction::loop);
        // The second click must find a tile that already shows the loop as active.
        r.settle();
        EXPECT_TRUE(r.tile("1")->button("loop")->isActive());
        // Switching the loop off returns to the remembered end action, not to a fixed default.
        r.tile("1")->button("loop")->click();
        EXPECT_EQ(r.cue("1")->endAction, before) << int(before);
    }
    // A cue that was loaded looping turns to holding its last frame.
    GridRig r;
    Cue video = cueOn("1", CueLayer::main, std::nullopt, CueKind::video);
    video.endAction = EndAction::loop;
    r.setCues({video});
    r.make();
    // Called on the grid's actions because this cue has no file, and the control strip is disabled
    // without media. It was never switched to looping by hand, so there is no earlier end action
    // to return to.
    r.grid->actions().toggleLoop(r.cue("1")->id);
    EXPECT_EQ(r.cue("1")->endAction, EndAction::holdLastFrame);
}

TEST(InputTileClick, AClickMakesTheCueTheStandby) {
    GridRig r;
    r.setCues({cueOn("1", CueLayer::main), cueOn("2", CueLayer::main)});
    r.make();
    InputTile* t = r.tile("2");
    const QPointF at(40, 60);
    // The press lists the left button as held; the release further down names it as the cause but
    // lists none held, as Qt reports a real click.
    QMouseEvent press(QEvent::MouseButtonPress, at, t->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once and takes no ownership, so the event can live on the stack.
    QApplication::sendEvent(t, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, t->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(t, &release);
    // The selection changes during the click itself; the tile's state is read only after settling.
    EXPECT_EQ(r.c().selection(), r.cue("2")->id);
    r.settle();
    EXPECT_EQ(r.tile("2")->state(), InputTile::State::standby);
}

TEST(TileMenu, TheTreeFollowsKindModeAndScreens) {
    GridRig r;
    Cue video = cueOn("1", CueLayer::main, std::nullopt, CueKind::video);
    Cue black = cueOn("2", CueLayer::main, std::nullopt, CueKind::blackout);
    Cue gen = cueOn("3", CueLayer::overlay);
    r.setCues({video, black, gen});
    r.make();
    // The complete menu of a video while editing, separators included; the other kinds are checked
    // for what they lack.
    const QStringList full{"Metti in standby (preview)", "Proprietà…", "Modifica layer (posizione, ritaglio, testo)…",
                           "Nuova inquadratura da questo ingresso", "Linea", "—", "Sposta prima", "Sposta dopo",
                           "Duplica", "—", "Elimina"};
    {
        QMenu m;
        r.tile("1")->populateMenu(m);
        EXPECT_EQ(menuTexts(m), full);
        ASSERT_NE(submenu(m, "Linea"), nullptr);
        // The tick marks the line the cue is on now, here the main one.
        EXPECT_EQ(menuTexts(*submenu(m, "Linea")),
                  (QStringList{"Sovraimpressioni", "Finestre", "✓ Principale", "Sfondo"}));
    }
    {
        QMenu m;
        r.tile("2")->populateMenu(m);
        // A blackout has no picture to place, so neither the layer editor nor a new shot is
        // offered.
        EXPECT_EQ(entry(m, gridTexts::editLayer), nullptr);
        EXPECT_EQ(entry(m, gridTexts::newShot), nullptr);
    }
    {
        QMenu m;
        r.tile("3")->populateMenu(m);
        // A generator can be placed as a layer but gives no new shot. The screens submenu is
        // absent too; the next test lays out two stage screens and finds it.
        EXPECT_NE(entry(m, gridTexts::editLayer), nullptr);
        EXPECT_EQ(entry(m, gridTexts::newShot), nullptr);
        EXPECT_EQ(submenu(m, gridTexts::cueScreens), nullptr);
    }
    // Live: exactly standby, the line submenu and the inactive lock notice.
    r.c().setWorkMode(WorkMode::live);
    r.settle();
    QMenu m;
    r.tile("1")->populateMenu(m);
    // Everything that edits the show is gone, and one disabled entry explains why.
    EXPECT_EQ(menuTexts(m), (QStringList{"Metti in standby (preview)", "Linea", "Modifiche bloccate in LIVE"}));
    EXPECT_FALSE(entry(m, gridTexts::lockedInLive)->isEnabled());
    // The line change works in live.
    for (auto* a : submenu(m, "Linea")->actions())
        if (a->text() == "Sfondo") a->trigger();
    // Triggering the entry moves the cue even though the show is live.
    EXPECT_EQ(r.cue("1")->layer, CueLayer::background);
}

TEST(TileMenu, ScreensSubmenuChecksAndTogglesTheCuesScreens) {
    GridRig r;
    // The layout is taken as a copy, so the screens take effect only when it is set again, which
    // happens before the tiles are built.
    ScreenLayout layout = r.rig.engine.layout();
    StageScreen a(QStringLiteral("Sinistro"), {{0, 0}, {0.5, 0}, {0.5, 1}, {0, 1}}, 0);
    StageScreen b(QStringLiteral("Destro"), {{0.5, 0}, {1, 0}, {1, 1}, {0.5, 1}}, 1);
    layout.screens = {a, b};
    r.rig.engine.setLayout(layout);
    r.setCues({cueOn("1", CueLayer::main)});
    r.make();
    // Each call fills a new menu, because the ticks are worked out when it is populated. It is
    // held by pointer since a QMenu cannot be copied or moved.
    auto screens = [&] {
        auto m = std::make_unique<QMenu>();
        r.tile("1")->populateMenu(*m);
        return m;
    };
    // Matching the end of the text finds an entry with or without its tick, so the same call both
    // ticks and unticks. A failed ASSERT leaves only this lambda; the test goes on to its own
    // checks.
    auto pick = [&](const QString& text) {
        auto m = screens();
        QMenu* s = submenu(*m, gridTexts::cueScreens);
        ASSERT_NE(s, nullptr);
        for (auto* act : s->actions())
            if (act->text().endsWith(text)) return act->trigger();
        ADD_FAILURE() << text.toStdString();
    };
    {
        auto m = screens();
        EXPECT_EQ(menuTexts(*submenu(*m, gridTexts::cueScreens)),
                  (QStringList{"✓ Schermo scelto in zided", "—", "Sinistro", "Destro"}));
    }
    pick("Destro");
    pick("Sinistro");
    // The cue keeps the screens in the order they were picked, Destro first, whereas the menu
    // lists them in the order of the layout.
    EXPECT_EQ(r.cue("1")->screenIDs, (std::vector<QUuid>{b.id, a.id}));
    r.settle();
    // One dot on the tile for each chosen screen.
    EXPECT_EQ(r.tile("1")->findChildren<QWidget*>(QStringLiteral("screenDot")).size(), 2u);
    {
        auto m = screens();
        // As soon as a screen is chosen, the first entry loses its tick; it is ticked only while
        // the list is empty.
        EXPECT_EQ(menuTexts(*submenu(*m, gridTexts::cueScreens)),
                  (QStringList{"Schermo scelto in zided", "—", "✓ Sinistro", "✓ Destro"}));
    }
    pick("Destro");
    EXPECT_EQ(r.cue("1")->screenIDs, (std::vector<QUuid>{a.id}));
    // The first entry clears the whole list, not just one screen.
    pick("Schermo scelto in zided");
    EXPECT_TRUE(r.cue("1")->screenIDs.empty());
}

TEST(TileMenu, OrderDuplicateDeleteAndEditorEntries) {
    GridRig r;
    r.setCues({cueOn("1", CueLayer::main), cueOn("2", CueLayer::main), cueOn("3", CueLayer::overlay)});
    r.make();
    // Fills the menu anew for each action, since its entries depend on the present order, and
    // settles so that the next step sees the updated grid.
    auto run = [&](const QString& number, const QString& text) {
        QMenu m;
        r.tile(number)->populateMenu(m);
        QAction* a = entry(m, text);
        ASSERT_NE(a, nullptr) << text.toStdString();
        a->trigger();
        r.settle();
    };
    auto order = [&] {
        QStringList out;
        for (const auto& q : r.c().cues()) out << q.number;
        return out;
    };
    // Cue 1 is already first, so the order stays as it is, but the cue becomes the selection all
    // the same.
    run("1", gridTexts::moveBefore);
    EXPECT_EQ(order(), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(r.c().selection(), r.cue("1")->id);
    run("1", gridTexts::moveAfter);
    EXPECT_EQ(order(), (QStringList{"2", "1", "3"}));
    // The same at the other end: the last cue stays put and is selected.
    run("3", gridTexts::moveAfter);
    EXPECT_EQ(order(), (QStringList{"2", "1", "3"}));
    EXPECT_EQ(r.c().selection(), r.cue("3")->id);

    run("3", gridTexts::duplicate);
    ASSERT_EQ(r.c().cues().size(), 4u);
    // Duplicating selects the new cue, which is how the test gets hold of its id.
    const QUuid copy = *r.c().selection();
    EXPECT_NE(copy, r.cue("3")->id);
    EXPECT_EQ(r.grid->tile(copy)->state(), InputTile::State::standby);
    // Looked up by id, so the copy cannot be taken for the cue it was made from.
    EXPECT_EQ(r.tile("3") ? r.grid->tile(r.cue("3")->id)->state() : InputTile::State::idle, InputTile::State::idle);

    run("2", gridTexts::editLayer);
    EXPECT_EQ(r.c().layerEditorCueID(), r.cue("2")->id);
    run("2", gridTexts::remove);
    EXPECT_EQ(r.cue("2"), nullptr);
    // Four cues after the duplicate, less the deleted one.
    EXPECT_EQ(r.grid->tiles().size(), 3u);

    // "Proprietà…" opens the properties popup on the tile.
    QMenu m;
    r.tile("1")->populateMenu(m);
    entry(m, gridTexts::properties)->trigger();
    ASSERT_NE(r.tile("1")->propertiesPopup(), nullptr);
    EXPECT_TRUE(r.tile("1")->propertiesPopup()->isVisible());
    // Closed by hand so that no popup is left open when the test ends.
    r.tile("1")->propertiesPopup()->close();
}

TEST(InputGridPictures, ScreenshotOfEveryTileStateIsWritten) {
    GridRig r;
    r.c().setGridPlay(true);
    Cue onAir = cueOn("1", CueLayer::main, 0);
    Cue standby = cueOn("2", CueLayer::overlay, 0, CueKind::text);
    Cue idle = cueOn("3", CueLayer::main, 1);
    Cue slot = cueOn("4", CueLayer::windows, 1, CueKind::video);
    Cue missing = cueOn("5", CueLayer::background, 1, CueKind::video);
    missing.filePath = QStringLiteral("/nessuna/cartella/film.mp4");
    Cue black = cueOn("6", CueLayer::background, 0, CueKind::blackout);
    Cue board = cueOn("7", CueLayer::overlay, 1, CueKind::board);
    r.setCues({onAir, standby, idle, slot, missing, black, board});
    // Played and selected before make(), unlike in most tests here, so the tiles must show the
    // right state from their first build.
    r.c().play(r.cue("1")->id, TransitionKind::cut);
    // 4 s of 10 gives the strip a visible, partly filled bar in the picture.
    r.playback.elapsed[r.cue("1")->id] = 4;
    r.playback.totals[r.cue("1")->id] = 10;
    r.c().setSelection(r.cue("2")->id);
    r.make();
    r.grid->resize(1400, 900);
    r.settle();
    // grab() paints the grid and its children into a pixmap, without reading the desktop.
    const QImage shot = r.grid->grab().toImage();
    const QString dir = QStringLiteral(ZEVOR_ARTEFACTS);
    // Creates the folder with its parents; saving into a folder that does not exist would fail.
    QDir().mkpath(dir);
    ASSERT_TRUE(shot.save(dir + QStringLiteral("/grid-tile-states.png")));
    // The on-air tile's title strip is program green, the standby's preview orange.
    auto titleColour = [&](const QString& n) {
        InputTile* t = r.tile(n);
        // The point, half way across the tile and 8 pixels down, is turned into grid coordinates
        // because the picture shows the whole grid.
        return shot.pixelColor(t->mapTo(r.grid.get(), QPoint(t->width() / 2, 8)));
    };
    // Compared as rgb values, so only the painted colour counts and not how each QColor stores it.
    EXPECT_EQ(titleColour("1").rgb(), Theme::program.rgb());
    EXPECT_EQ(titleColour("2").rgb(), Theme::preview.rgb());
}

TEST(InputTileControls, CutMixMuteAndStopCarryTheirMidiLearnTargets) {
    GridRig r;
    Cue video = cueOn("1", CueLayer::main, std::nullopt, CueKind::video);
    video.filePath = r.file("film.mp4");
    r.setCues({video});
    r.make();
    // Targets are built on the cue's id, not its number: the mute button of this tile carries
    // "cue.", the id without braces, then ".mute".
    const QString prefix = QStringLiteral("cue.") + r.cue("1")->id.toString(QUuid::WithoutBraces) + QLatin1Char('.');
    // The audio button's target is called mute, so button and target names are listed separately.
    // An empty target means the button must carry none, as for onTop and loop.
    const std::vector<std::pair<QString, QString>> want{
        {"cut", "cut"}, {"mix", "mix"}, {"audio", "mute"}, {"stop", "stop"}, {"onTop", ""}, {"loop", ""}};
    for (const auto& [button, control] : want) {
        ASSERT_NE(r.tile("1")->button(button), nullptr) << button.toStdString();
        EXPECT_EQ(MidiLearn::targetOf(r.tile("1")->button(button)), control.isEmpty() ? QString() : prefix + control)
            << button.toStdString();
    }
}
