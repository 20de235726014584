// The projector, LED-wall and reference-photo sections plugged into the
// mapping window, without OpenGL: what each shows as the engine changes, and
// what its controls store.

#include "MappingWindowRig.h"
#include "mapping/views/LEDWallSection.h"
#include "mapping/views/MappingCanvas.h"
#include "mapping/views/ProjectorSection.h"
#include "mapping/views/ProjectorSections.h"
#include "model/ReferenceImageCache.h"
#include "playback/PlaybackEngine.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zevor {
namespace {

using test::MappingWindowRig;
using projector::BlendField;

// An open mapping window with the projector sections in it, ready in projector mode. The window
// and the sections use the engine and fakes inside r, so r stays the first member: members are
// destroyed in reverse order, and it must go last.
struct SectionsRig {
    MappingWindowRig r;
    MappingEditorWindow* w = nullptr;
    ProjectorSections s;
    explicit SectionsRig(int outputs = 1) {
        // The show starts with one output, which is renamed; the loop adds the others as "Uscita
        // 2", "Uscita 3" and so on. This happens before the window opens, so its first view
        // already has them all.
        r.editOutputs([&](auto& o) {
            o[0].name = QStringLiteral("Sinistra");
            for (int i = 1; i < outputs; ++i) o.push_back(OutputConfig(QStringLiteral("Uscita %1").arg(i + 1)));
        });
        w = &r.open();
        // The sections get plain pointers and own none of these objects. Panels and background
        // work are fakes, so no dialog opens and a test decides which paths are picked.
        s = plugProjectorSections(*w, {.engine = &r.engine(), .panels = &r.fakes.panels, .photos = &r.fakes.work});
        w->state().setMode(MappingMode::projector);
        w->show();
        // Last, because the set-up edits outputs too: from here on a dirty flag comes from the
        // test's own actions.
        r.controller->setIsDirty(false);
    }
    ProjectorSection& p() { return *s.projector; }
    // Goes back to the engine on each call, so tests compare what was stored and not what a widget
    // shows. An index without an output throws.
    const OutputConfig& out(size_t i = 0) { return r.engine().outputs().at(i); }
};

// Each v is a snapshot. It must be taken again after a change of the engine or of the window's
// state, or the checks would look at old rows.
TEST(ProjectorSectionInWindow, OutputRowsFollowTheEngineAndTheAdvancedView) {
    SectionsRig t(2);
    auto v = t.p().view();
    EXPECT_TRUE(t.p().isVisible());
    EXPECT_EQ(v.name, QStringLiteral("Sinistra"));
    // The first entry stands for no display, so real displays count from index 1.
    EXPECT_EQ(v.displays, QStringList{QStringLiteral("Nessuno")});
    EXPECT_EQ(v.display, 0);
    ASSERT_TRUE(v.warning);  // two outputs without display, both full screen
    EXPECT_FALSE(v.portion);
    EXPECT_FALSE(v.portionSection);
    EXPECT_FALSE(v.tiling);

    t.r.editOutputs([](auto& o) {
        o[1].windowed = true;
        // The short text shows whole percentages, 33.5 rounded up to 34; the typed fields further
        // down keep the half.
        o[0].region = {0, 0, 0.335, 1};
    });
    v = t.p().view();
    EXPECT_FALSE(v.warning);
    EXPECT_EQ(v.portion, QStringLiteral("34% × 100%"));

    // The advanced view swaps the one-line portion for a section with quick choices and four
    // fields, so the two are never filled together.
    t.w->state().setShowAdvanced(true);
    v = t.p().view();
    EXPECT_FALSE(v.portion);
    EXPECT_TRUE(v.portionSection);
    EXPECT_EQ(v.portionEntries.size(), 8);
    EXPECT_EQ(v.regionTexts, (QStringList{"0", "0", "33.5", "100"}));
    EXPECT_TRUE(v.tiling);
    EXPECT_EQ(v.overlapText, QStringLiteral("10%"));
    EXPECT_FALSE(v.tilingNote);

    // A second window removes an output: "Più proiettori" goes away.
    t.r.controller->removeOutput(t.r.id(1));
    // With one output left there is nothing to tile, even though the advanced view is still on.
    EXPECT_FALSE(t.p().view().tiling);
}

TEST(ProjectorSectionInWindow, ControlsStoreThroughTheController) {
    SectionsRig t(3);
    // Changing the fake's list is not enough: the controller takes it in at refreshScreens(). The
    // list then has two entries, "Nessuno" and the new display.
    t.r.fakes.displays.set({{7, QStringLiteral("HDMI-1"), {1920, 1080}, false}});
    t.r.controller->refreshScreens();
    EXPECT_EQ(t.p().view().displays.size(), 2);  // plugged in while open

    // No Return is sent: the name is stored while it is being typed.
    QTest::keyClicks(t.p().nameField(), QStringLiteral(" X"));
    EXPECT_EQ(t.out().name, QStringLiteral("Sinistra X"));
    t.p().chooseDisplay(1);
    // Both the number and the name of the display are stored with the output.
    EXPECT_EQ(t.out().displayID, 7u);
    EXPECT_EQ(t.out().displayName, QStringLiteral("HDMI-1"));
    EXPECT_EQ(t.p().displayPicker()->currentIndex(), 1);
    t.p().setFlip(false, true);
    EXPECT_TRUE(t.out().flipV);

    // Tiling three outputs at 30 %: reduced to 25 % and said so.
    t.w->state().setShowAdvanced(true);
    t.p().setOverlap(30);
    EXPECT_EQ(t.p().view().tilingNote,
              QStringLiteral("Sovrapposizione ridotta al 25 %: oltre, tre proiettori illuminerebbero la stessa zona."));
    // The middle output runs from 0.25 to 0.75 and shares 0.25 of the canvas with each neighbour,
    // half of its own width, hence a left blend of 0.5.
    t.p().tile();
    EXPECT_NEAR(t.out(1).region.x, 0.25, 1e-12);
    EXPECT_NEAR(t.out(1).blend.left, 0.5, 1e-12);
    auto v = t.p().view();
    ASSERT_TRUE(v.blendOn);
    EXPECT_EQ(v.blend[1].text, QStringLiteral("50.0%"));  // within the width slider
    // A blend slider moves in steps of half a percent: 0.5 / 0.005 = 100, which is also its end.
    EXPECT_EQ(t.p().blendSlider(BlendField::right)->value(), 100);

    // The quick portion and the typed fields.
    t.p().choosePortion(2);
    EXPECT_EQ(t.out().region, (NormRect{0.5, 0, 0.5, 1}));
    // With a width of 0.5 the portion fits only up to x 0.5; a typed 90 % would push it past the
    // canvas edge, and x ends at 0.5.
    t.p().typeRegion(projector::RegionField::x, QStringLiteral("90"));
    EXPECT_EQ(t.out().region.x, 0.5);
}

TEST(ProjectorSectionInWindow, BlendSlidersSnapToHalfPercentAndHideWhenOff) {
    SectionsRig t;
    t.r.editOutputs([](auto& o) {
        o[0].blend.enabled = true;
        // Gives 0.1818, a value between two slider steps. The text must show it as 18.2% and not
        // as the nearest step.
        o[0].blend.left = 0.1 / 0.55;
        // Beyond the slider's end at 0.5. The slider can only rest at 100 while the text keeps
        // telling the stored 70 %.
        o[0].blend.right = 0.7;
    });
    auto v = t.p().view();
    EXPECT_EQ(v.blend.size(), 4u);  // gamma and curve only with "Avanzate"
    EXPECT_EQ(v.blend[0].text, QStringLiteral("18.2%"));
    EXPECT_EQ(v.blend[1].text, QStringLiteral("70.0%"));
    EXPECT_EQ(t.p().blendSlider(BlendField::right)->value(), 100);  // at the end
    EXPECT_FALSE(t.p().blendSlider(BlendField::gamma)->isVisible());

    // 37 steps of 0.005 make 0.185.
    t.p().blendSlider(BlendField::left)->setValue(37);
    EXPECT_DOUBLE_EQ(t.out().blend.left, 0.185);
    // The slider already rests at 100, and Qt sends no change for setting the value it has. The
    // move to 99 first makes the second call count, which then stores 0.5 in place of 0.7.
    t.p().blendSlider(BlendField::right)->setValue(99);
    t.p().blendSlider(BlendField::right)->setValue(100);
    EXPECT_DOUBLE_EQ(t.out().blend.right, 0.5);
    EXPECT_TRUE(t.r.controller->isDirty());

    t.w->state().setShowAdvanced(true);
    EXPECT_TRUE(t.p().blendSlider(BlendField::gamma)->isVisible());
    // The gamma slider counts in tenths, so 20 stands for 2.0.
    t.p().blendSlider(BlendField::gamma)->setValue(20);
    EXPECT_DOUBLE_EQ(t.out().blend.gamma, 2.0);

    t.p().setBlendOn(false);
    EXPECT_FALSE(t.p().blendSlider(BlendField::left)->isVisible());
    EXPECT_DOUBLE_EQ(t.out().blend.left, 0.185);  // kept for next time
}

TEST(LEDWallSectionInWindow, FieldsMenusPartsAndANewSectionPerOutput) {
    SectionsRig t(2);
    // This pointer is good only while the same output is chosen: the window builds another section
    // for the next one, so the end of the test asks ledWall() again.
    LEDWallSection* led = t.p().ledWall();
    ASSERT_NE(led, nullptr);
    EXPECT_FALSE(led->view().enabled);
    EXPECT_TRUE(led->view().buttons.isEmpty());
    auto* toggle = led->findChild<QCheckBox*>();
    toggle->click();
    auto v = led->view();
    EXPECT_TRUE(v.enabled);
    EXPECT_EQ(v.wallLabel, QStringLiteral("1920×1080 px"));
    EXPECT_EQ(v.sliceNames, QStringList{QStringLiteral("Wall")});
    EXPECT_EQ(v.buttons, (QStringList{"Disponi automaticamente", "Aggiungi parte"}));
    EXPECT_EQ(v.presets.size(), 4);  // no display: no "Come il display"

    // The "Preset" menu is filled as it opens; an item sets both numbers.
    QToolButton* presets = nullptr;
    // The button is looked up by its text, so a new wording in the section breaks this search and
    // not the menu.
    for (auto* b : led->findChildren<QToolButton*>())
        if (b->text() == QStringLiteral("Preset")) presets = b;
    ASSERT_NE(presets, nullptr);
    // Sends the signal that fills the menu without popping it up, which would need a user to close
    // it.
    emit presets->menu()->aboutToShow();
    QAction* uhd = nullptr;
    for (QAction* a : presets->menu()->actions())
        if (a->text() == QStringLiteral("4K UHD 3840×2160")) uhd = a;
    ASSERT_NE(uhd, nullptr);
    uhd->trigger();
    EXPECT_EQ(t.out().pixelMap.outputWidth, 3840);
    EXPECT_EQ(t.out().pixelMap.outputHeight, 2160);
    // Back to 1920 wide: the search for the wall field below and the count of three strips both
    // rest on it.
    led->choosePreset(QStringLiteral("Full HD 1920×1080"));

    // Typing in the wall width: rounded; text that is no number changes nothing.
    auto fields = led->findChildren<QLineEdit*>();
    QLineEdit* wallWidth = nullptr;
    // Two fields can read 1920: the first in the section is the signal's width and is skipped, and
    // the next match is the wall's. The order of the fields in the layout matters here.
    for (auto* f : fields)
        if (f->text() == QStringLiteral("1920") && !wallWidth && f != fields[0]) wallWidth = f;
    ASSERT_NE(wallWidth, nullptr);
    wallWidth->setFocus();
    // The selection makes the typed text replace the old number instead of being added to it.
    // Return then ends the edit and stores it.
    wallWidth->selectAll();
    QTest::keyClicks(wallWidth, QStringLiteral("5000.5"));
    QTest::keyClick(wallWidth, Qt::Key_Return);
    EXPECT_EQ(t.out().pixelMap.wall.width, 5001);
    wallWidth->selectAll();
    QTest::keyClicks(wallWidth, QStringLiteral("molto"));
    QTest::keyClick(wallWidth, Qt::Key_Return);
    EXPECT_EQ(t.out().pixelMap.wall.width, 5001);
    // The refused text is also taken out of the field, which shows the stored number again.
    EXPECT_EQ(wallWidth->text(), QStringLiteral("5001"));

    // The automatic layout shows its note; the canvas button appears.
    for (auto* b : led->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Disponi automaticamente")) b->click();
    v = led->view();
    ASSERT_TRUE(v.foldNote);
    // 5001 px of wall over a signal of 1920 makes three strips.
    EXPECT_EQ(v.sliceNames.size(), 3);
    EXPECT_TRUE(v.buttons.contains(QStringLiteral("Tela grande come il wall")));

    // The part's own remove button takes it away.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QToolButton* remove = led->findChild<QToolButton*>(QStringLiteral("removePart"));
    ASSERT_NE(remove, nullptr);
    remove->click();
    // Again before counting: the removed row's button would otherwise still be found as a child.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(t.out().pixelMap.slices.size(), 2u);
    EXPECT_EQ(led->findChildren<QToolButton*>(QStringLiteral("removePart")).size(), 2);

    // Another output gets a section of its own, with no note.
    t.w->state().chooseOutput(t.r.id(1));
    // Lets the first output's section go before the new one is asked for. From here on led must
    // not be used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(t.p().ledWall(), nullptr);
    EXPECT_FALSE(t.p().ledWall()->view().foldNote);
    EXPECT_FALSE(t.p().ledWall()->view().enabled);
}

// The image cache is static and outlives a test, so it is emptied before and after each one; a
// photo decoded by one test cannot answer for another. The folder with the files is deleted with
// the fixture, after TearDown().
class ReferenceSectionInWindow : public ::testing::Test {
protected:
    void SetUp() override { ReferenceImageCache::clear(); }
    void TearDown() override { ReferenceImageCache::clear(); }
    // Writes a real picture of the given size and returns its full path. The check is an EXPECT
    // because a gtest ASSERT cannot be used in a function that returns a value.
    QString photo(const QString& name, QSize size) {
        const QString path = dir.filePath(name);
        QImage img(size, QImage::Format_RGB32);
        img.fill(Qt::magenta);
        EXPECT_TRUE(img.save(path));
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(ReferenceSectionInWindow, ChooseShowChangeAndRemove) {
    SectionsRig t(2);
    ReferenceSection& ref = *t.s.reference;
    EXPECT_FALSE(ref.view().hasPhoto);
    // No path is queued, so the panel answers as if it had been cancelled. The count below shows
    // that it was asked nevertheless.
    ref.choose();  // cancelled
    EXPECT_FALSE(t.out().reference);
    ASSERT_EQ(t.r.fakes.panels.asked().size(), 1u);
    EXPECT_EQ(t.r.fakes.panels.asked()[0].title,
              QStringLiteral("Scegli una foto della superficie fatta dalla posizione del proiettore"));

    const QString a = photo("facciata.png", {320, 90});
    t.r.fakes.panels.queuePaths({a});
    ref.choose();
    auto v = ref.view();
    EXPECT_TRUE(v.hasPhoto);
    EXPECT_EQ(v.file, QStringLiteral("facciata.png"));
    EXPECT_FALSE(v.missing);
    ASSERT_EQ(v.rows.size(), 4u);
    // Row 0 is the opacity, with the 0.6 that a first photo gets.
    EXPECT_EQ(v.rows[0], std::make_pair(QStringLiteral("Trasparenza"), QStringLiteral("60%")));

    // Showing it on the projector writes the engine, not the show.
    t.r.controller->setIsDirty(false);
    ref.setShown(true);
    // Which outputs project their photo is a set of ids in the engine, outside the outputs' own
    // data. That is why the show stays clean.
    EXPECT_EQ(t.r.engine().referenceOnOutputs(), std::set<QUuid>{t.r.id(0)});
    EXPECT_FALSE(t.r.controller->isDirty());
    EXPECT_TRUE(ref.view().shown);

    // Another output: its own toggle is off; the first keeps projecting.
    t.w->state().chooseOutput(t.r.id(1));
    // The same section object follows the chosen output, unlike the LED wall's, so ref stays
    // usable after the switch.
    EXPECT_FALSE(ref.view().hasPhoto);
    t.w->state().chooseOutput(t.r.id(0));

    ref.setValue(referencephoto::Field::scale, 2);
    ref.setValue(referencephoto::Field::opacity, 0.3);
    // A path that does not exist is stored all the same and reported as missing; opacity and scale
    // carry over from the photo before it.
    t.r.fakes.panels.queuePaths({dir.filePath("sparita.png")});
    ref.choose();  // "Cambia…" to a file that is not there
    v = ref.view();
    EXPECT_TRUE(v.missing);
    EXPECT_EQ(v.rows[0].second, QStringLiteral("30%"));
    EXPECT_EQ(v.rows[1].second, QStringLiteral("200%"));

    ref.removePhoto();
    // Removing takes the output out of the projecting set as well. If its id stayed there, the
    // next photo chosen for this output would be projected at once.
    EXPECT_TRUE(t.r.engine().referenceOnOutputs().empty());
    EXPECT_FALSE(t.out().reference);
    t.r.fakes.panels.queuePaths({a});
    ref.choose();
    EXPECT_FALSE(ref.view().shown);  // chosen again: starts off
}

TEST_F(ReferenceSectionInWindow, OverlayLiesOnThePictureAndWaitsForTheDecode) {
    SectionsRig t;
    const QString a = photo("alta.png", {90, 160});
    // Opacity 0.5, scale 1, and the centre moved right by a tenth of the picture's width, which
    // puts it at 0.6 of the width below.
    t.r.editOutputs([&](auto& o) { o[0].reference = ReferencePhoto{a, 0.5, 1, 0.1, 0}; });
    t.w->canvas().setOfferedSize(QSizeF(1000, 600));
    // Lets the new canvas size reach the overlay before its geometry is read.
    QCoreApplication::processEvents();
    ReferenceOverlayView& overlay = *t.s.overlay;
    // A widget has whole points only, so the exact picture size is rounded here; the photo's
    // rectangle is compared with the unrounded one.
    EXPECT_EQ(overlay.size(), t.w->canvas().pictureRect().size().toSize());
    const auto rect = overlay.overlay();
    ASSERT_TRUE(rect);
    const QSizeF pic = t.w->canvas().pictureRect().size();
    // Taller than 16:9: the photo fills the picture's height.
    EXPECT_NEAR(rect->height(), pic.height(), 1e-9);
    EXPECT_NEAR(rect->center().x(), pic.width() * 0.6, 1e-9);
    // The source side of a polygon warp shows no photo.
    t.r.controller->updateMapping(t.r.id(0), [](OutputMapping& m) {
        m.warp.kind = WarpKind::polygon;
        m.warp.polygon = WarpPolygon{};
    });
    // The polygon alone changes nothing yet: the overlay goes away once the window is in corners
    // mode and edits the source side.
    t.w->state().setMode(MappingMode::corners);
    t.w->state().setEditSource(true);
    EXPECT_FALSE(overlay.overlay());
}

// The photo lies on the picture's exact size, not on the whole points its
// widget covers.
TEST_F(ReferenceSectionInWindow, PhotoIsPlacedOnTheExactPicture) {
    SectionsRig t;
    const QString a = photo("larga.png", {400, 100});
    t.r.editOutputs([&](auto& o) { o[0].reference = ReferencePhoto{a, 0.5, 1, 0, 0}; });
    struct Row {
        QSizeF offered;
        QRectF placed;
    };
    // The first size is what the canvas is offered, the rectangle where the photo must lie. For
    // 1000 × 600 the 16:9 picture is 1000 × 562.5; the 4:1 photo fills its width, is 250 high and
    // starts at (562.5 - 250) / 2 = 156.25. With the height rounded to 563 it would start at 156.5
    // and fail. A taller offer changes nothing, as the width is the limit.
    const std::vector<Row> rows = {
        {{1000, 600}, {0, 156.25, 1000, 250}},
        {{1000, 1000}, {0, 156.25, 1000, 250}},
        {{804, 700}, {0, 125.625, 804, 201}},
        {{333, 300}, {0, 52.03125, 333, 83.25}},
    };
    for (const Row& row : rows) {
        // Adds the offered size to the message of a failure in this pass of the loop.
        SCOPED_TRACE(testing::Message() << row.offered.width() << "×" << row.offered.height());
        t.w->canvas().setOfferedSize(row.offered);
        QCoreApplication::processEvents();
        const auto rect = t.s.overlay->overlay();
        ASSERT_TRUE(rect);
        EXPECT_NEAR(rect->x(), row.placed.x(), 1e-9);
        EXPECT_NEAR(rect->y(), row.placed.y(), 1e-9);
        EXPECT_NEAR(rect->width(), row.placed.width(), 1e-9);
        EXPECT_NEAR(rect->height(), row.placed.height(), 1e-9);
    }
}

}  // namespace
}  // namespace zevor
