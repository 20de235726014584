// The calibration window's form on the offscreen platform: what each phase
// shows, the formatted numbers, Return applying, and closing ending the run.
#include "CalibrationRig.h"
#include "calibration/Texts.h"
#include "calibration/views/CalibrationView.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

// Visible texts of labels and buttons under `w`, in creation order.
QStringList visibleTexts(QWidget& w) {
    QStringList out;
    for (QWidget* c : w.findChildren<QWidget*>()) {
        // Visibility is asked relative to `w`, so a control counts by its own and its parents'
        // state below `w`, whether or not `w` itself is on screen.
        if (!c->isVisibleTo(&w)) continue;
        if (auto* l = qobject_cast<QLabel*>(c); l && !l->text().isEmpty()) out << l->text();
        if (auto* b = qobject_cast<QPushButton*>(c)) out << b->text();
    }
    return out;
}

// Matches the exact text and also finds hidden buttons; null when there is none.
QPushButton* button(QWidget& w, const QString& text) {
    for (auto* b : w.findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// The view is a member of the derived struct, so it is destroyed before the calibration, show and
// engine of the base that it refers to.
struct ViewRig : CalibRig {
    std::unique_ptr<CalibrationView> view;
    CalibrationView& open() {
        // Has to come first: the pointers to the calibration, show and engine are used right
        // below.
        make();
        CalibrationView::Services s;
        s.show = show.get();
        s.engine = stage.engine.get();
        s.settings = &fakes.settings;
        view = std::make_unique<CalibrationView>(*calib, s);
        // Fixed, so that texts such as "0,40 s" do not depend on the machine's language.
        view->setLocale(QLocale(QLocale::Italian, QLocale::Italy));
        view->resize(1100, 700);
        view->show();
        return *view;
    }
};

}  // namespace

TEST(CalibrationView, NumbersFollowTheLocaleAndRoundHalvesAway) {
    const QLocale it(QLocale::Italian, QLocale::Italy);
    EXPECT_EQ(CalibrationView::settleText(0.4, it), "0,40 s");
    EXPECT_EQ(CalibrationView::settleText(1.5, it), "1,50 s");
    EXPECT_EQ(CalibrationView::settleText(0.4, QLocale(QLocale::English)), "0.40 s");
    struct D {
        double settle;
        int seconds;
    };
    // The figures fit 38 * (settle + 0.15) rounded to the nearest second: 20.9 gives 21, 11.4
    // gives 11 and 62.7 gives 63.
    for (const D d : {D{0.40, 21}, D{0.15, 11}, D{1.5, 63}})
        EXPECT_TRUE(CalibrationView::durationLine(38, d.settle).contains(QStringLiteral("circa %1 secondi").arg(d.seconds)))
            << d.settle;
    EXPECT_EQ(CalibrationView::durationLine(38, 0.4),
              "3. «Avvia»: il proiettore mostra 38 immagini a strisce, la camera le fotografa (circa 21 secondi).");
    // An empty photo gives 0 instead of a division by zero.
    EXPECT_EQ(CalibrationView::seenPercent(0, 0), 0);
    EXPECT_EQ(CalibrationView::seenPercent(10, 10), 100);
    EXPECT_EQ(CalibrationView::seenPercent(1, 200), 1);  // 0.5 rounds up
    // Rounding halves to the even number would give 72 here, and 0 in the line above.
    EXPECT_EQ(CalibrationView::seenPercent(145, 200), 73);  // 72.5
}

TEST(CalibrationView, EachPhaseShowsItsControlsAndReturnApplies) {
    ViewRig rig;
    auto& v = rig.open();
    // Shown: the first output chosen and the camera open.
    EXPECT_EQ(rig.calib->outputID(), rig.output(0).id);
    EXPECT_TRUE(rig.calib->cameraOpen());
    QStringList texts = visibleTexts(v);
    EXPECT_TRUE(texts.contains("Avvia calibrazione"));
    EXPECT_TRUE(texts.contains("0,40 s"));
    EXPECT_FALSE(texts.contains("Torna alla camera"));
    EXPECT_FALSE(texts.contains("Applica al mapping"));
    EXPECT_FALSE(texts.contains("L'uscita è spenta."));

    rig.calib->start();
    // A photo takes 0.45 s in this rig, of which 0.40 is the settle time. After eleven of them and
    // 0.1 s more the twelfth is under way.
    rig.stage.time.advance(0.45 * 11 + 0.1);
    texts = visibleTexts(v);
    EXPECT_TRUE(texts.contains("Foto 12 di 38…")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("Annulla"));
    EXPECT_FALSE(texts.contains("Avvia calibrazione"));
    rig.captureAll();
    // The rig's decoder holds its result until finishAll(), which lets the test look at the form
    // between the last photo and the map.
    EXPECT_TRUE(visibleTexts(v).contains("Analizzo le foto…"));
    rig.decoder.finishAll();
    texts = visibleTexts(v);
    EXPECT_TRUE(texts.contains("Rifai la calibrazione"));
    EXPECT_TRUE(texts.contains("Torna alla camera"));
    EXPECT_TRUE(texts.contains("Applica al mapping"));
    const QString percent =
        QString::number(CalibrationView::seenPercent(rig.calib->map()->validCount(), 1280 * 960)) + "% della foto";
    EXPECT_TRUE(texts.contains(percent));

    QTest::keyClick(button(v, "Applica al mapping"), Qt::Key_Return);
    EXPECT_EQ(rig.calib->appliedMessage(), calibrationTexts::appliedCorners);
    EXPECT_TRUE(visibleTexts(v).contains(calibrationTexts::appliedCorners));

    // Going back drops the map, and the form returns to its starting controls.
    button(v, "Torna alla camera")->click();
    EXPECT_FALSE(rig.calib->map());
    EXPECT_TRUE(visibleTexts(v).contains("Avvia calibrazione"));

    // Outputs off: the warning row, the start button disabled.
    rig.show->setOutputVisible(false);
    // No time is advanced between the change and this look, so the form has to follow the show at
    // once.
    EXPECT_TRUE(visibleTexts(v).contains("L'uscita è spenta."));
    EXPECT_FALSE(button(v, "Avvia calibrazione")->isEnabled());
    button(v, "Accendi uscita")->click();
    EXPECT_TRUE(rig.show->outputVisible());
    EXPECT_TRUE(button(v, "Avvia calibrazione")->isEnabled());
}

TEST(CalibrationView, ClosingDuringARunCancelsItAndStopsTheCamera) {
    ViewRig rig;
    auto& v = rig.open();
    rig.calib->start();
    // At 0.45 s a photo, one second is in the middle of the third, far from the end of the run.
    rig.stage.time.advance(1);
    ASSERT_TRUE(rig.calib->phase().running());
    // Hiding is enough, the view is not destroyed: the run is cancelled, the engine's pattern
    // cleared and the camera closed. Showing the same view again reopens the camera.
    v.hide();
    EXPECT_EQ(rig.calib->phase(), CalibrationPhase::idle());
    EXPECT_FALSE(rig.stage.engine->calibrationPattern());
    EXPECT_FALSE(rig.calib->cameraOpen());
    v.show();
    EXPECT_TRUE(rig.calib->cameraOpen());
    // The grid picker: four corners and 3 × 3 to 9 × 9.
    QComboBox* grid = nullptr;
    // Recognised by its eight entries, the four corners and the seven grids from 3 to 9. An n × n
    // grid is at index n - 2, so 9 × 9 is at 7. Another picker with eight entries would confuse
    // this search.
    for (auto* c : v.findChildren<QComboBox*>())
        if (c->count() == 8) grid = c;
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->itemText(0), "4 angoli");
    EXPECT_EQ(grid->itemText(7), "9 × 9");
}
