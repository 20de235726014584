// The output test pane on a real engine, offscreen: each control against each engine state, the
// sections that come and go, the tone rows and leaving the pane.
#include "checks/TestTone.h"
#include "checks/views/OutputTestPane.h"
#include "checks/views/TestToolsView.h"
#include "control/ControllerRig.h"
#include "support/stage/StageRig.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

// The order of the members matters: the tone refers to the output and the diagnostics, and the
// view to the controller, the engine and the tone. The view is declared last and is therefore
// destroyed first, while all of these still exist.
struct PaneRig {
    Rig controllerRig;
    StageRig stage;
    RecordingToneOutput output;
    TestTone tone{output, stage.diagnostics.get()};
    std::unique_ptr<TestToolsView> view;

    PaneRig() {
        // Has to come before the view, which takes a reference to the controller that the rig
        // makes here.
        controllerRig.make();
        view = std::make_unique<TestToolsView>(*controllerRig.controller, *stage.engine, tone);
        view->resize(600, 900);
        view->show();
        settle();
    }
    ShowController& c() { return *controllerRig.controller; }
    PlaybackEngine& engine() { return *stage.engine; }
    OutputTestPane& pane() { return view->outputPane(); }
    // Events may queue timed work and that work may post new events, so the event loop runs both
    // before and after it. Read the pane's state only after this.
    void settle() {
        QApplication::processEvents();
        controllerRig.time.runPending();
        QApplication::processEvents();
    }
    // A missing widget is recorded as a failure but does not stop the test, and null is returned;
    // callers must check before using it.
    template <class W = QWidget> W* find(const QString& name) {
        W* w = view->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    void click(const QString& name) {
        auto* b = find<QAbstractButton>(name);
        ASSERT_NE(b, nullptr);
        // Near the left end: a check box takes clicks on its box and text only.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(std::min(8, b->width() / 2), b->height() / 2));
        settle();
    }
    // The texts of one category in the order of the log's entries, so a test can compare a
    // sequence.
    std::vector<QString> logged(const QString& category) const {
        std::vector<QString> out;
        for (const auto& e : stage.diagnostics->entries())
            if (e.category == category) out.push_back(e.text);
        return out;
    }
};

}  // namespace

// Each row sets a signal, performs one action and compares the whole signal that results, so a
// control that loses the target or the label while changing the pattern is caught.
TEST(OutputTestPane, EachControlWritesAWholeSignalFromTheEngineState) {
    const QUuid second = QUuid::createUuid();
    const std::optional<TestSignal> none;
    const TestSignal barsOnSecond{TestSignalPattern::bars, second, false};
    // What the pane falls back on when no signal is set: grid, all outputs, label shown. A control
    // used in that state changes its own field and takes the others from here.
    const TestSignal def{TestSignalPattern::grid, std::nullopt, true};
    struct Row {
        const char* what;
        std::optional<TestSignal> before;
        std::function<void(PaneRig&)> act;
        std::optional<TestSignal> after;
    };
    const Row rows[] = {
        {"toggle on, none set", none, [](PaneRig& r) { r.click(QStringLiteral("signalToggle")); }, def},
        {"toggle on keeps the signal", barsOnSecond, [](PaneRig& r) { r.pane().setSignalOn(true); }, barsOnSecond},
        {"toggle off", barsOnSecond, [](PaneRig& r) { r.click(QStringLiteral("signalToggle")); }, none},
        {"pattern, none set", none, [](PaneRig& r) { r.click(QStringLiteral("pattern_ramp")); },
         TestSignal{TestSignalPattern::ramp, std::nullopt, true}},
        {"pattern keeps target and label", barsOnSecond, [](PaneRig& r) { r.click(QStringLiteral("pattern_white")); },
         TestSignal{TestSignalPattern::white, second, false}},
        {"label off, none set", none, [](PaneRig& r) { r.click(QStringLiteral("labelToggle")); },
         TestSignal{TestSignalPattern::grid, std::nullopt, false}},
        {"label on keeps pattern", barsOnSecond, [](PaneRig& r) { r.click(QStringLiteral("labelToggle")); },
         TestSignal{TestSignalPattern::bars, second, true}},
        {"target every output", barsOnSecond, [](PaneRig& r) { r.pane().chooseTarget(std::nullopt); },
         TestSignal{TestSignalPattern::bars, std::nullopt, false}},
        {"target, none set", none,
         [second](PaneRig& r) {
             auto* box = r.find<QComboBox>(QStringLiteral("target"));
             const int index = box->findData(second);
             // Inside a lambda the assertion leaves the lambda only; the checks of the row still
             // run.
             ASSERT_GE(index, 0);
             box->setCurrentIndex(index);
             // Qt sends activated for a choice made by the user and not for setCurrentIndex, so it
             // is sent by hand.
             emit box->activated(index);
         },
         TestSignal{TestSignalPattern::grid, second, true}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new rig for each row keeps signals and outputs from carrying over to the next.
        PaneRig r;
        auto outs = r.engine().outputs();
        OutputConfig two;
        two.id = second;
        two.name = QStringLiteral("Proiettore sala");
        // Added to the existing output, which makes two, so that the target can be chosen.
        outs.push_back(two);
        r.engine().setOutputs(outs);
        r.engine().setTestSignal(row.before);
        // Lets the pane take in the outputs and the signal before the action, which works on what
        // the pane shows.
        r.settle();
        row.act(r);
        EXPECT_EQ(r.engine().testSignal(), row.after);
        const auto s = r.pane().state();
        EXPECT_EQ(s.signalOn, bool(row.after));
        EXPECT_EQ(s.warning, bool(row.after));
        EXPECT_EQ(s.marked, row.after ? std::optional(row.after->pattern) : std::nullopt);
        // Without a signal the pane shows the defaults: label on and "Tutte le uscite" as target,
        // with no pattern marked.
        EXPECT_EQ(s.label, row.after ? row.after->showLabel : true);
        EXPECT_EQ(s.target, row.after && row.after->outputID ? two.name : QStringLiteral("Tutte le uscite"));
    }
}

TEST(OutputTestPane, SectionsFollowOutputsAndTheEngine) {
    PaneRig r;
    auto s = r.pane().state();
    EXPECT_FALSE(s.signalOn);
    EXPECT_FALSE(s.warning);
    EXPECT_FALSE(s.marked);
    EXPECT_TRUE(s.label);
    ASSERT_EQ(r.engine().outputs().size(), 1u);
    EXPECT_FALSE(s.outputsSection) << "one output: no picker";
    EXPECT_TRUE(s.outputsOffRow);

    r.click(QStringLiteral("turnOutputsOn"));
    EXPECT_TRUE(r.c().outputVisible());
    EXPECT_FALSE(r.pane().state().outputsOffRow);

    auto outs = r.engine().outputs();
    OutputConfig two;
    two.name = QStringLiteral("Uscita 2");
    outs.push_back(two);
    r.engine().setOutputs(outs);
    r.settle();
    EXPECT_TRUE(r.pane().state().outputsSection);

    // A target that was deleted marks no entry.
    r.engine().setTestSignal(TestSignal{TestSignalPattern::gray, QUuid::createUuid(), true});
    r.settle();
    // The empty text differs from "Tutte le uscite", so a lost target is not shown as all outputs.
    EXPECT_EQ(r.pane().state().target, QString());
    EXPECT_EQ(r.pane().state().marked, TestSignalPattern::gray);

    // Off and on again gives the default, not the pattern before.
    r.click(QStringLiteral("signalToggle"));
    // The first click removes the grey signal set above and the second has nothing to restore, so
    // grid for all outputs comes back.
    r.click(QStringLiteral("signalToggle"));
    EXPECT_EQ(r.engine().testSignal(), OutputTestPane::defaultSignal());
}

TEST(OutputTestPane, ToneRowsMoveFermaAndLeavingThePaneStopsIt) {
    PaneRig r;
    // Set before the first tone, so the check below shows that the tone goes to the show's audio
    // device.
    r.engine().setAudioDeviceUID(QStringLiteral("sink-show"));
    r.click(QStringLiteral("tone_right"));
    // The row whose button reads "Ferma": 2 is the right tone and 1 the left.
    EXPECT_EQ(r.pane().state().stopRow, 2);
    EXPECT_EQ(r.output.device(), QStringLiteral("sink-show"));
    r.click(QStringLiteral("tone_left"));
    EXPECT_EQ(r.pane().state().stopRow, 1) << "Ferma moved to the left row";
    EXPECT_EQ(r.find<QPushButton>(QStringLiteral("tone_left"))->text(), QStringLiteral("Ferma"));
    EXPECT_EQ(r.find<QPushButton>(QStringLiteral("tone_right"))->text(), QStringLiteral("Suona"));
    // Changing rows logs a stop between the two starts, so the first tone ends before the second
    // begins.
    EXPECT_EQ(r.logged(QStringLiteral("Test")),
              (std::vector<QString>{QStringLiteral("Tono di prova: Solo destra"), QStringLiteral("Tono di prova fermato"),
                                    QStringLiteral("Tono di prova: Solo sinistra")}));
    // The same button now stops the tone instead of starting it again.
    r.click(QStringLiteral("tone_left"));
    EXPECT_FALSE(r.tone.playing()) << "Ferma stops";

    r.click(QStringLiteral("tone_both"));
    ASSERT_TRUE(r.tone.playing());
    r.click(QStringLiteral("tab_check"));
    EXPECT_EQ(r.view->tab(), TestToolsView::Tab::check);
    EXPECT_FALSE(r.tone.playing()) << "another tab silences the tone";

    // Back to the output tab, where the tone buttons are, to start a tone for the closing case.
    r.click(QStringLiteral("tab_output"));
    r.click(QStringLiteral("tone_both"));
    ASSERT_TRUE(r.tone.playing());
    r.view->close();
    r.settle();
    EXPECT_FALSE(r.tone.playing()) << "closing the window silences the tone";
}
