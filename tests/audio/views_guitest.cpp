// The "Audio e tempo" window, the meter bar and the tap button on the
// offscreen platform, over a modulation engine on virtual time.
#include "audio/AudioTexts.h"
#include "audio/ModulationEditing.h"
#include "audio/ModulationEngine.h"
#include "audio/views/AudioTempoView.h"
#include "audio/views/MeterBar.h"
#include "audio/views/ModulationSection.h"
#include "audio/views/TapButton.h"
#include "platform/FakeTime.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace zevor {
namespace {

struct Rig {
    VirtualTime time;
    MemorySettings settings;
    FakeAudioInputs inputs;
    FakeAnalysisInput* input = nullptr;
    ModulationEngine engine{[this] {
        ModulationEngine::Services s;
        s.settings = &settings;
        s.clock = &time;
        s.scheduler = &time;
        s.inputs = &inputs;
        s.analyzers = [this](const QString&, AnalysisInput::Handlers h) {
            auto in = std::make_unique<FakeAnalysisInput>(std::move(h));
            input = in.get();
            return in;
        };
        return s;
    }()};
};

TEST(AudioTexts, NumbersAsTheWindowShowsThem) {
    struct Row {
        QString got, want;
    };
    const Row rows[] = {
        {audioTexts::bpm(120.4), "120 BPM"}, {audioTexts::bpm(120.5), "121 BPM"}, {audioTexts::tap(99.5), "TAP 100"},
        {audioTexts::gain(1.0), "1.0×"},     {audioTexts::gain(4.0), "4.0×"},     {audioTexts::percent(0.5), "50%"},
        {audioTexts::percent(0.005), "1%"},  {audioTexts::bpm(std::nan("")), "0 BPM"},
    };
    for (const Row& r : rows) EXPECT_EQ(r.got, r.want);
}

TEST(MeterBar, FillFollowsTheValueHeldToItsRange) {
    MeterBar bar(Qt::green);
    bar.resize(200, 6);
    struct Row {
        double value;
        int width;
    };
    for (const Row& r : {Row{-0.2, 0}, Row{0, 0}, Row{0.5, 100}, Row{1.7, 200}, Row{std::nan(""), 0}}) {
        bar.setValue(r.value);
        EXPECT_EQ(bar.fillWidth(), r.width) << r.value;
    }
    // The picture: green up to half the width, none beyond.
    bar.setValue(0.5);
    const QImage img = bar.grab().toImage();
    const QColor inside = img.pixelColor(50, 3), outside = img.pixelColor(150, 3);
    EXPECT_GT(inside.green() - inside.red(), 150);
    EXPECT_LT(std::abs(outside.green() - outside.red()), 20);  // the grey track
}

TEST(AudioTempoView, ControlsFollowTheEngineAndWriteIt) {
    Rig rig;
    rig.inputs.set({{QStringLiteral("scheda"), QStringLiteral("Scheda USB"), 2}});
    AudioTempoView view(rig.engine, &rig.inputs, rig.time);
    view.show();

    // Analysis off: the audio meters read 0, the beat meter still pulses.
    rig.engine.start();
    rig.time.advance(0.52);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(view.meter(i)->value(), 0.0) << i;
    EXPECT_GT(view.meter(4)->value(), 0.8);  // a tick after the second beat

    // The input picker: the default first, then the devices by name.
    ASSERT_EQ(view.inputPicker()->count(), 2);
    EXPECT_EQ(view.inputPicker()->itemText(0), audioTexts::defaultInput);
    EXPECT_EQ(view.inputPicker()->itemText(1), QStringLiteral("Scheda USB"));
    view.inputPicker()->setCurrentIndex(1);
    emit view.inputPicker()->activated(1);
    EXPECT_EQ(rig.engine.inputDeviceUID(), QStringLiteral("scheda"));

    // The switch turns the analysis on and the meters move with the input.
    view.listenSwitch()->click();
    EXPECT_TRUE(rig.engine.analysisEnabled());
    ASSERT_NE(rig.input, nullptr);
    for (int i = 0; i < 20; ++i) {
        rig.input->feed({0.3, 0.3, 0.3, 0.3});
        rig.time.advance(1.0 / 60);
    }
    EXPECT_GT(view.meter(0)->value(), 0.9);

    // A problem shows in orange under the picker.
    EXPECT_FALSE(view.problemLabel()->isVisibleTo(&view));
    rig.input->fail(QStringLiteral("flusso interrotto"));
    EXPECT_TRUE(view.problemLabel()->isVisibleTo(&view));
    EXPECT_EQ(view.problemLabel()->text(), QStringLiteral("Ingresso audio non disponibile: flusso interrotto"));
    EXPECT_EQ(view.problemLabel()->palette().color(QPalette::WindowText).name(), QStringLiteral("#ff9400"));

    // Sensitivity: 1.0× at the default, 4.0× at the top of the slider.
    EXPECT_EQ(view.gainLabel()->text(), QStringLiteral("1.0×"));
    view.gainSlider()->setValue(view.gainSlider()->maximum());
    EXPECT_DOUBLE_EQ(rig.engine.gain(), 4.0);
    EXPECT_EQ(view.gainLabel()->text(), QStringLiteral("4.0×"));
    view.gainSlider()->setValue(0);
    EXPECT_DOUBLE_EQ(rig.engine.gain(), 0.25);

    // Tempo: the stepper stops at 20 and 300, the text rounds.
    view.bpmStepper()->setValue(1000);
    EXPECT_EQ(rig.engine.bpm(), 300);
    view.bpmStepper()->setValue(5);
    EXPECT_EQ(rig.engine.bpm(), 20);
    rig.engine.setBPM(120.4);
    EXPECT_EQ(view.bpmLabel()->text(), QStringLiteral("120 BPM"));
    EXPECT_EQ(rig.engine.bpm(), 120.4);  // the stepper showing 120 wrote nothing back
    rig.engine.setBPM(120.5);
    EXPECT_EQ(view.bpmLabel()->text(), QStringLiteral("121 BPM"));
    view.autoBPMSwitch()->click();
    EXPECT_TRUE(rig.engine.autoBPM());

    // A macro set from outside (OSC) moves its slider; a slider sets its macro.
    rig.engine.setMacro(2, 0.5);
    EXPECT_EQ(view.macroSlider(2)->value(), 500);
    EXPECT_EQ(view.macroLabel(2)->text(), QStringLiteral("50%"));
    view.macroSlider(0)->setValue(250);
    EXPECT_DOUBLE_EQ(rig.engine.macros()[0], 0.25);
    EXPECT_EQ(view.macroLabel(0)->text(), QStringLiteral("25%"));
}

TEST(AudioTempoView, InputsAreReadWhenTheWindowIsShown) {
    Rig rig;
    rig.engine.setInputDeviceUID(QStringLiteral("sparita"));
    AudioTempoView view(rig.engine, &rig.inputs, rig.time);
    view.show();
    // A chosen device that is not listed leaves the picker without a selection.
    EXPECT_EQ(view.inputPicker()->currentIndex(), -1);
    rig.inputs.set({{QStringLiteral("nuova"), QStringLiteral("Nuova"), 1}});
    EXPECT_EQ(view.inputPicker()->count(), 1);  // not while it stays open
    view.hide();
    view.show();
    EXPECT_EQ(view.inputPicker()->count(), 2);
}

TEST(TapButton, TapsSetTheTempoAndTheDotFlashesOnEachBeat) {
    Rig rig;
    TapButton tap(rig.engine, rig.time);
    tap.show();
    rig.engine.setBPM(90);
    rig.engine.start();
    EXPECT_EQ(tap.text(), QStringLiteral("TAP 90"));
    tap.click();
    rig.time.advance(0.5);
    tap.click();
    EXPECT_EQ(rig.engine.bpm(), 120);
    EXPECT_EQ(tap.text(), QStringLiteral("TAP 120"));
    EXPECT_EQ(tap.toolTip(), audioTexts::tapHelp);
    // The beat restarted on the tap: the next beat is 0.5 s later, and the dot lights for 0.1 s.
    rig.time.advance(0.45);
    EXPECT_FALSE(tap.flashing());
    rig.time.advance(0.07);
    EXPECT_TRUE(tap.flashing());
    rig.time.advance(0.11);
    EXPECT_FALSE(tap.flashing());
}

// The section as the inspector uses it: every write builds it again from the written list.
struct SectionRig {
    Rig rig;
    std::vector<Modulation> list;
    int writes = 0;
    std::unique_ptr<ModulationSection> section;
    explicit SectionRig(std::vector<Modulation> start = {}) : list(std::move(start)) { build(); }
    void build() {
        section = std::make_unique<ModulationSection>(
            list, [this](std::vector<Modulation> l) { written = std::move(l); },
            ModulationSection::Services{&rig.engine, &rig.time, &rig.time});
        section->show();
    }
    // Takes what was written and builds the section again.
    bool rebuild() {
        if (!written) return false;
        list = *std::exchange(written, std::nullopt);
        ++writes;
        build();
        return true;
    }
    const ModulationSection::Row& row(size_t i = 0) const { return section->rows().at(i); }
    std::optional<std::vector<Modulation>> written;
};

TEST(ModulationSection, AddingAndEditingARowWritesTheWholeList) {
    SectionRig s;
    EXPECT_TRUE(s.section->rows().empty());
    s.section->addButton()->click();
    ASSERT_TRUE(s.rebuild());
    ASSERT_EQ(s.section->rows().size(), 1u);
    EXPECT_TRUE(s.row().enabled->isChecked());
    EXPECT_EQ(s.row().source->currentText(), QStringLiteral("Audio: bassi"));
    EXPECT_EQ(s.row().target->currentText(), QStringLiteral("Scala"));
    EXPECT_EQ(s.row().amountText->text(), QStringLiteral("30%"));
    EXPECT_EQ(s.row().shape, nullptr);
    EXPECT_EQ(s.row().remove->toolTip(), QStringLiteral("Togli questa modulazione"));

    // The oscillator brings its lines, at the defaults.
    const int lfo = s.row().source->findText(QStringLiteral("Oscillatore"));
    s.row().source->setCurrentIndex(lfo);
    emit s.row().source->activated(lfo);
    ASSERT_TRUE(s.rebuild());
    ASSERT_NE(s.row().shape, nullptr);
    EXPECT_EQ(s.row().shape->currentText(), QStringLiteral("Sinusoide"));
    EXPECT_TRUE(s.row().sync->isChecked());
    EXPECT_EQ(s.row().cycle->currentText(), QStringLiteral("1 battito"));

    // Free-running: the same number, now cycles a second, in the operator's locale.
    s.row().sync->click();
    ASSERT_TRUE(s.rebuild());
    ASSERT_NE(s.row().hz, nullptr);
    EXPECT_EQ(s.row().hz->text(), QStringLiteral("1"));
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    s.row().hz->setText(QStringLiteral("1,5"));
    emit s.row().hz->editingFinished();
    ASSERT_TRUE(s.rebuild());
    EXPECT_EQ(s.list[0].rate, 1.5);
    EXPECT_EQ(s.row().hz->text(), QStringLiteral("1,5"));
    // Any number typed is taken; text that is none puts the rate back; the stepper keeps to 0.01…20.
    s.row().hz->setText(QStringLiteral("35"));
    emit s.row().hz->editingFinished();
    ASSERT_TRUE(s.rebuild());
    EXPECT_EQ(s.list[0].rate, 35);
    s.row().faster->click();
    ASSERT_TRUE(s.rebuild());
    EXPECT_EQ(s.list[0].rate, 20);
    s.row().hz->setText(QStringLiteral("veloce"));
    emit s.row().hz->editingFinished();
    EXPECT_FALSE(s.rebuild());
    EXPECT_EQ(s.row().hz->text(), QStringLiteral("20"));
    QLocale::setDefault(QLocale::c());

    // Back to the tempo with a rate that is none of the seven: no selection.
    s.row().sync->click();
    ASSERT_TRUE(s.rebuild());
    EXPECT_EQ(s.row().cycle->currentIndex(), -1);
    const int four = s.row().cycle->findText(QStringLiteral("4 battiti"));
    s.row().cycle->setCurrentIndex(four);
    emit s.row().cycle->activated(four);
    ASSERT_TRUE(s.rebuild());
    EXPECT_EQ(s.list[0].rate, 4);

    // The amount is written when the drag ends, not on every step of it.
    s.row().amount->setSliderDown(true);
    s.row().amount->setValue(-50);
    EXPECT_EQ(s.row().amountText->text(), QStringLiteral("-50%"));
    EXPECT_FALSE(s.written.has_value());
    s.row().amount->setSliderDown(false);
    ASSERT_TRUE(s.rebuild());
    EXPECT_EQ(s.list[0].amount, -0.5);
}

TEST(ModulationSection, ASwitchedOffRowIsDimmedAndItsBarKeepsMoving) {
    Modulation saw = modulationEditing::made();
    saw.source = ModSource::lfo;
    saw.shape = LFOShape::saw;
    saw.syncToBPM = false;
    saw.rate = 0.5;
    SectionRig s({saw});
    s.row().enabled->click();
    ASSERT_TRUE(s.rebuild());
    EXPECT_FALSE(s.list[0].enabled);
    auto* dim = qobject_cast<QGraphicsOpacityEffect*>(s.row().widget->graphicsEffect());
    ASSERT_NE(dim, nullptr);
    EXPECT_EQ(dim->opacity(), 0.5);
    const double before = s.row().live->value();
    s.rig.time.advance(0.5);  // a quarter of a cycle: the saw has risen by 0.25
    EXPECT_NEAR(s.row().live->value() - before, 0.25, 1.0 / 30);
}

TEST(ModulationSection, RemovingARowRemovesOnlyThatModulation) {
    const Modulation a = modulationEditing::made(), b = modulationEditing::made(), c = modulationEditing::made();
    SectionRig s({a, b, c});
    ASSERT_EQ(s.section->rows().size(), 3u);
    s.row(1).remove->click();
    ASSERT_TRUE(s.rebuild());
    ASSERT_EQ(s.list.size(), 2u);
    EXPECT_EQ(s.list[0].id, a.id);
    EXPECT_EQ(s.list[1].id, c.id);
    EXPECT_EQ(s.writes, 1);
}

}  // namespace
}  // namespace zevor
