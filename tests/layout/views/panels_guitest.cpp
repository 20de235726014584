// The header, the form sections and the import sheet of the layout page on
// the offscreen platform, driven through their widgets.
#include "../editor/EditorRig.h"

#include "layout/views/ImportSheet.h"
#include "layout/views/LayoutPanels.h"
#include "layout/views/ScreenLayoutPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

// Adds a whole layout page to EditorRig. The base rig's own editor is dropped first, so edits
// reach the layout through the page's editor, which ed() returns. The page is a member of the
// derived struct and is therefore destroyed before the base members it was handed, show and
// settings.
struct PageRig : EditorRig {
    std::unique_ptr<ScreenLayoutPage> page;
    explicit PageRig(std::function<void()> onBack = {}) {
        editor.reset();  // the page has its own
        page = std::make_unique<ScreenLayoutPage>(*show, &settings, std::move(onBack), [] {});
        page->resize(1300, 800);
        page->show();
        // Keyboard focus goes only to widgets in the active window; without this the hasFocus()
        // checks and the focus set by type() would not hold.
        QApplication::setActiveWindow(page.get());
    }
    LayoutPanels& panels() { return page->panels(); }
    ScreenLayoutEditor& ed() { return page->editor(); }

    // Leaves the text uncommitted: the old contents are selected, so the keys replace them, and no
    // Return follows.
    void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    void commit(QLineEdit* field, const QString& text) {
        type(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Looks up a push button by its exact label and skips those hidden within the page. The result
    // is null when none matches, which lets a test assert that a button is absent.
    QPushButton* button(const QString& text) {
        for (auto* b : page->findChildren<QPushButton*>())
            if (b->text() == text && b->isVisibleTo(page.get())) return b;
        return nullptr;
    }
};

// An SVG plan of three rectangles on a 400 × 200 drawing.
QString writePlan(const QTemporaryDir& dir) {
    const QString path = dir.filePath("pianta.svg");
    QFile f(path);
    // The file is flushed and closed when f goes out of scope, so the import that follows reads
    // the complete plan.
    f.open(QIODevice::WriteOnly);
    // The white background comes first and counts as a shape, so the import lists it at index 0,
    // with A at 1, B at 2 and C at 3.
    f.write("<svg xmlns='http://www.w3.org/2000/svg' width='400' height='200'>"
            "<rect width='400' height='200' fill='white'/>"
            "<rect id='A' x='0' y='0' width='100' height='100' fill='black'/>"
            "<rect id='B' x='200' y='0' width='100' height='100' fill='black'/>"
            "<polygon id='C' points='300,100 400,100 350,200' fill='black'/></svg>");
    return path;
}

}  // namespace

TEST(LayoutPanelsHeader, CanvasFieldsUseTheLocaleWithoutGroupingAndStoreOnCommit) {
    // Italian groups thousands with a dot and writes decimals with a comma: 1920 must not show as
    // 1.920, and "1280,5" must be read as 1280.5.
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    PageRig rig;
    rig.withScreens({{0.25, 0.25, 0.5, 0.5}}, 1920, 1080);
    rig.ed().setCanvasWidth(1920);  // the page follows the editor's changes
    EXPECT_EQ(rig.panels().canvasWidthField()->text(), QStringLiteral("1920"));
    // Typing does not store; committing does.
    rig.type(rig.panels().canvasWidthField(), "3840");
    EXPECT_EQ(rig.layout().canvasWidth, 1920);
    QTest::keyClick(rig.panels().canvasWidthField(), Qt::Key_Return);
    EXPECT_EQ(rig.layout().canvasWidth, 3840);
    // Frames are fractions of the canvas, so doubling its width leaves them unchanged: 0.25 now
    // means 960 px instead of 480.
    EXPECT_EQ(rig.layout().screens[0].frame, (NormRect{0.25, 0.25, 0.5, 0.5}));
    // A side below the minimum is raised to 16 and one above the maximum is cut to 16384. The
    // field is rewritten too, so it shows the stored value and not the typed one.
    rig.commit(rig.panels().canvasHeightField(), "-5");
    EXPECT_EQ(rig.layout().canvasHeight, 16);
    EXPECT_EQ(rig.panels().canvasHeightField()->text(), QStringLiteral("16"));
    rig.commit(rig.panels().canvasWidthField(), "99999");
    EXPECT_EQ(rig.layout().canvasWidth, 16384);
    rig.commit(rig.panels().canvasWidthField(), "1280,5");
    EXPECT_EQ(rig.layout().canvasWidth, 1280.5);
    // The default locale belongs to the whole process; left Italian, it would reach the tests that
    // run after this one.
    QLocale::setDefault(QLocale::c());
}

TEST(LayoutPanelsHeader, PresetsGuideAndTheBackAction) {
    int back = 0;
    PageRig rig([&] { ++back; });
    rig.withScreens({{0, 0, 0.5, 0.5}});
    QMenu* menu = rig.panels().presetsButton()->menu();
    ASSERT_EQ(menu->actions().size(), int(ScreenLayout::presets().size()));
    EXPECT_EQ(menu->actions()[4]->text(), QStringLiteral("Due schermi affiancati"));
    // The queued answer serves one question only. The first trigger uses it up and is refused; the
    // second finds none queued and gets the default.
    rig.fakes.alerts.queueAnswer(1);
    menu->actions()[4]->trigger();
    EXPECT_EQ(rig.layout().screens.size(), 1u);  // refused
    menu->actions()[4]->trigger();               // the default button: replace
    EXPECT_EQ(rig.layout().screens.size(), 2u);
    EXPECT_EQ(rig.panels().rows().size(), 2u);

    rig.button("Guida")->click();
    EXPECT_EQ(rig.show->guideTopic(), GuideTopic::stage);
    EXPECT_TRUE(rig.show->guideVisible());
    EXPECT_FALSE(rig.button("Fine"));
    rig.button("‹ Torna al palco")->click();
    EXPECT_EQ(back, 1);

    int exported = 0;
    // The callback is replaced after the page was built, so the count also proves that the button
    // looks it up at the time of the click.
    rig.panels().exportTemplate = [&] { ++exported; };
    rig.button("Template per i creativi…")->click();
    EXPECT_EQ(exported, 1);
}

TEST(LayoutPanelsScreens, NamesStorePerKeystrokeAndTheFieldKeepsTheFocus) {
    PageRig rig;
    const auto ids = rig.withScreens({{0, 0, 0.5, 0.5}, {0.5, 0, 0.5, 0.5}});
    rig.ed().setSelectedID(ids[0]);
    ASSERT_EQ(rig.panels().rows().size(), 2u);
    QLineEdit* name = rig.panels().rows()[0].name;
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, "LED");
    EXPECT_EQ(rig.layout().screens[0].name, QStringLiteral("LED"));
    // The same field goes on taking keys: the row was not rebuilt under it.
    EXPECT_EQ(rig.panels().rows()[0].name, name);
    EXPECT_TRUE(name->hasFocus());
    // Three Backspaces empty "LED". An empty name is stored like any other: the screen stays, and
    // the inspector header shows bare quotation marks.
    QTest::keyClick(name, Qt::Key_Backspace);
    QTest::keyClick(name, Qt::Key_Backspace);
    QTest::keyClick(name, Qt::Key_Backspace);
    EXPECT_EQ(rig.layout().screens[0].name, QString());
    EXPECT_EQ(rig.layout().screens.size(), 2u);
    EXPECT_EQ(rig.panels().inspectorHeader()->text(), QStringLiteral("«»"));

    // This copy of the row's widget pointers is used for the lock, the eye and the row click, so
    // it relies on those edits updating the row in place rather than rebuilding it.
    const auto row = rig.panels().rows()[1];
    row.lock->click();
    EXPECT_TRUE(rig.layout().screens[1].locked);
    EXPECT_EQ(rig.panels().rows()[1].lock->toolTip(), QStringLiteral("Bloccato: non si sposta. Clic per sbloccare"));
    row.eye->click();
    EXPECT_FALSE(rig.layout().screens[1].enabled);
    EXPECT_EQ(rig.panels().rows()[1].eye->toolTip(), QStringLiteral("Spento: resta nero"));

    // A drawing tool is set first so that the click has something to change: choosing a row must
    // also bring back the select tool.
    rig.ed().setTool(ScreenLayoutEditor::Tool::rectangle);
    QTest::mouseClick(row.row, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(rig.ed().selectedID(), ids[1]);
    EXPECT_EQ(rig.ed().tool(), ScreenLayoutEditor::Tool::select);
    EXPECT_TRUE(rig.panels().rows()[1].row->property("selected").toBool());
    EXPECT_FALSE(rig.panels().rows()[0].row->property("selected").toBool());

    // The row removed is the selected one, so the selection has to be cleared along with it.
    rig.panels().rows()[1].trash->click();
    EXPECT_FALSE(rig.ed().selectedID());
    EXPECT_EQ(rig.panels().screensHeader()->text(), QStringLiteral("Schermi (1)"));
    // Circles have their own numbering: the first is "Cerchio 1" although another screen is
    // already in the list.
    rig.button("Aggiungi cerchio")->click();
    EXPECT_EQ(rig.layout().screens.back().name, QStringLiteral("Cerchio 1"));
}

TEST(LayoutPanelsInspector, FieldsSlidersAndButtonsWriteTheSelectedScreen) {
    PageRig rig;
    const auto ids = rig.withScreens({{0.25, 0.5, 0.5, 0.5}, {0, 0, 0.1, 0.1}});
    // Two screens exist but neither is selected, and that alone keeps the inspector hidden.
    EXPECT_FALSE(rig.panels().inspectorBox()->isVisibleTo(rig.page.get()));
    rig.ed().setSelectedID(ids[0]);
    ASSERT_TRUE(rig.panels().inspectorBox()->isVisibleTo(rig.page.get()));
    // X, Y, width and height in canvas pixels: 0.25 × 1920 = 480, 0.5 × 1080 = 540, 0.5 × 1920 =
    // 960 and 0.5 × 1080 = 540.
    const QString shown[] = {"480", "540", "960", "540"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.panels().pixelField(i)->text(), shown[i]);
    // 2500 px is wider than the 1920 px canvas, so the width is cut to 1 and the left edge moves
    // from 0.25 to 0 to keep the frame inside.
    rig.commit(rig.panels().pixelField(2), "2500");
    EXPECT_EQ(rig.layout().screens[0].frame, (NormRect{0, 0.5, 1, 0.5}));
    EXPECT_EQ(rig.panels().pixelField(0)->text(), QStringLiteral("0"));
    // A height of 0 is not accepted: the screen keeps a small minimum, shown here as 5 px.
    rig.commit(rig.panels().pixelField(3), "0");
    EXPECT_EQ(rig.panels().pixelField(3)->text(), QStringLiteral("5"));

    // 125 reads as 13%: the slider counts thousandths, and 12.5% is rounded up.
    rig.panels().opacitySlider()->setValue(125);
    EXPECT_EQ(rig.panels().opacityText()->text(), QStringLiteral("13%"));
    rig.panels().featherSlider()->setValue(40);
    EXPECT_EQ(rig.layout().screens[0].feather, 40);
    EXPECT_EQ(rig.panels().featherText()->text(), QStringLiteral("40 px"));
    rig.panels().lockedBox()->click();
    EXPECT_TRUE(rig.layout().screens[0].locked);
    ASSERT_EQ(rig.panels().colorPicker()->count(), 8);
    EXPECT_EQ(rig.panels().colorPicker()->itemText(7), QStringLiteral("●  8"));

    // The lower of two screens: only the upward buttons.
    const bool expected[] = {true, true, false, false};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.panels().orderButton(i)->isEnabled(), expected[i]) << i;
    // The selected screen moves from index 0 to index 1, the top of the two, so the checks further
    // down look at screens[1].
    rig.panels().orderButton(0)->click();
    EXPECT_EQ(rig.layout().screens[1].id, ids[0]);
    EXPECT_FALSE(rig.panels().orderButton(0)->isEnabled());

    // The first click turns the rectangle into a free shape with four corners; the second drops
    // the shape altogether, leaving the optional empty.
    rig.panels().shapeButton()->click();
    EXPECT_EQ(rig.panels().shapeText()->text(), QStringLiteral("Forma: 4 punti"));
    EXPECT_EQ(rig.panels().shapeButton()->text(), QStringLiteral("Rendi rettangolare"));
    rig.panels().shapeButton()->click();
    EXPECT_FALSE(rig.layout().screens[1].shape);

    QMenu* outputs = rig.panels().showOnButton()->menu();
    // The menu is filled when it is about to open. It is never opened here, so the signal is sent
    // by hand before its actions are read.
    emit outputs->aboutToShow();
    ASSERT_EQ(outputs->actions().size(), int(rig.engine.outputs().size()));
    outputs->actions()[0]->trigger();
    EXPECT_EQ(rig.engine.outputs()[0].region, rig.layout().screens[1].frame);
    rig.button("Metti in preview (destinazione)")->click();
    EXPECT_EQ(rig.engine.targetScreens(), std::vector<QUuid>{ids[0]});
    rig.button("Duplica")->click();
    // The copy goes to the end of the list and takes its name from the selected screen, still S1
    // after its move to index 1.
    EXPECT_EQ(rig.layout().screens.back().name, QStringLiteral("S1 copia"));
}

TEST(LayoutPanelsReference, AMissingPictureShowsTheRedLineAndRemovingKeepsTheOpacity) {
    PageRig rig;
    EXPECT_EQ(rig.panels().referenceLines().size(), 1);
    rig.show->updateLayout([](ScreenLayout& l) {
        l.referencePath = QStringLiteral("/non/esiste.png");
        l.referenceOpacity = 0.4;
    });
    // The recording engine does not notify its listeners of layout changes.
    emit rig.ed().changed();
    // Asking for the picture starts the loading. The failure arrives later, so the red line is
    // awaited with the event loop running, while the file name is there at once.
    rig.ed().referenceImage();
    EXPECT_EQ(rig.panels().referenceLines()[0], QStringLiteral("File: esiste.png"));
    QTRY_VERIFY_WITH_TIMEOUT(rig.panels().referenceLines().contains("Immagine non trovata o non leggibile."), 20000);
    EXPECT_EQ(rig.panels().referenceLines()[0], QStringLiteral("File: esiste.png"));
    // The slider holds the value at its minimum, so 10 is stored as 0.05. Removing the reference
    // later clears the path but must keep this opacity.
    rig.panels().referenceOpacity()->setValue(10);  // below the slider's floor
    EXPECT_EQ(rig.layout().referenceOpacity, 0.05);
    rig.panels().referenceShow()->click();
    EXPECT_FALSE(rig.ed().showReference());
    rig.button("Togli riferimento")->click();
    EXPECT_FALSE(rig.layout().referencePath);
    EXPECT_EQ(rig.layout().referenceOpacity, 0.05);
}

TEST(LayoutImportSheetView, TheSheetOpensWindowModalAndItsControlsEditThePreview) {
    QTemporaryDir dir;
    PageRig rig;
    // One existing screen and a canvas unlike the 400 × 200 file let the end of the test tell
    // replacing from adding, and a kept canvas from a resized one.
    rig.withScreens({{0, 0, 0.1, 0.1}}, 1000, 1000);
    rig.ed().importURL(writePlan(dir));
    ImportSheet* sheet = rig.panels().importSheet();
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->title()->text(), QStringLiteral("pianta.svg"));
    EXPECT_EQ(sheet->size()->text(), QStringLiteral("400 × 200 px"));
    ASSERT_EQ(sheet->checks().size(), 4u);  // the white background rectangle is a shape too
    ASSERT_EQ(sheet->buttons().size(), 3u);
    EXPECT_EQ(sheet->buttons()[2]->text(), QStringLiteral("Sostituisci con 4 schermi"));
    // With nothing chosen the two importing buttons go off; the first button needs no choice and
    // stays on.
    sheet->noneButton()->click();
    EXPECT_FALSE(sheet->buttons()[1]->isEnabled());
    EXPECT_FALSE(sheet->buttons()[2]->isEnabled());
    EXPECT_TRUE(sheet->buttons()[0]->isEnabled());
    // Ticks A and C, leaving the background and B unchosen for the colour checks below.
    sheet->checks()[1].second->click();
    sheet->checks()[3].second->click();
    EXPECT_EQ(sheet->buttons()[2]->text(), QStringLiteral("Sostituisci con 2 schermi"));
    EXPECT_EQ(sheet->resizeBox()->text(), QStringLiteral("La tela prende la dimensione del file (400 × 200 px)"));
    // The box starts ticked; unticking it is why the canvas is still 1000 wide after the import.
    sheet->resizeBox()->click();
    EXPECT_FALSE(rig.ed().pendingImport()->resizeCanvas);

    // The picture: chosen screens are drawn strongly, the others faintly.
    const QImage shot = sheet->picture()->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    const auto& p = *rig.ed().pendingImport();
    auto at = [&](double x, double y) { return shot.pixelColor(int(x * shot.width()), int(y * shot.height())); };
    // A (chosen) and B (not) both lie on black in the file's picture.
    const QColor chosen = at(0.125, 0.25), faint = at(0.6, 0.25);
    // A translucent colour over black is darker but keeps its hue, so the hue identifies the
    // screen colour and the brightness tells chosen from unchosen.
    EXPECT_NEAR(chosen.hueF(), p.screens[1].color().hueF(), 0.05) << chosen.name().toStdString();
    EXPECT_GT(chosen.valueF(), 0.3) << chosen.name().toStdString();
    EXPECT_LT(faint.valueF(), 0.15) << faint.name().toStdString();

    sheet->buttons()[2]->click();
    EXPECT_FALSE(sheet->isVisible());
    // Two screens, not three: the one that was there before is gone.
    EXPECT_EQ(rig.layout().screens.size(), 2u);
    EXPECT_EQ(rig.layout().canvasWidth, 1000);

    // Escape cancels.
    rig.ed().importURL(writePlan(dir));
    ASSERT_TRUE(sheet->isVisible());
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(rig.ed().pendingImport());
    EXPECT_FALSE(sheet->isVisible());
}

TEST(LayoutImportSheetView, AFileHandedToTheApplicationIsImportedWhenThePageShows) {
    QTemporaryDir dir;
    PageRig rig;
    rig.page->hide();
    rig.show->setPendingLayoutImport(writePlan(dir));
    // The waiting file has already been taken over at this point, so it cannot be imported twice;
    // the import itself is due on the fake clock, and advance(0) runs it.
    EXPECT_FALSE(rig.show->pendingLayoutImport());
    rig.fakes.time.advance(0);
    EXPECT_TRUE(rig.panels().importSheet()->isVisible());
}
