// The "Audio e tempo" window, the meter bar and the tap button on the
// offscreen platform, over a modulation engine on virtual time.
#include "audio/AudioTexts.h"
#include "audio/ModulationEngine.h"
#include "audio/views/AudioTempoView.h"
#include "audio/views/MeterBar.h"
#include "audio/views/TapButton.h"
#include "platform/FakeTime.h"

#include <QCheckBox>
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

}  // namespace
}  // namespace zevor
