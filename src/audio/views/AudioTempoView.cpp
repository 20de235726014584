/*
 * Builds the controls for audio analysis, tempo and macros and keeps them in step with one
 * ModulationEngine. An edit goes from a control to an engine setter; the engine's signals then run
 * the show methods, which copy its state back into the controls. The engine therefore holds the
 * truth, including limits it applied to a value and changes made elsewhere. While a show method
 * writes to an editable control, that control's signals are blocked, otherwise the refresh would
 * come back to the engine as a user edit.
 */
#include "audio/views/AudioTempoView.h"

#include "shell/MidiLearn.h"
#include "shell/Theme.h"
#include "audio/AudioTexts.h"
#include "audio/ModulationEngine.h"
#include "audio/views/MeterBar.h"
#include "audio/views/TapButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace zevor {

namespace {

// Small print: 85 percent of the label's usual size, in its own text colour at 60 percent opacity,
// so it suits light and dark palettes alike.
QLabel* caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    l->setFont(f);
    QPalette p = l->palette();
    QColor c = p.color(QPalette::WindowText);
    c.setAlphaF(0.6f);
    p.setColor(QPalette::WindowText, c);
    l->setPalette(p);
    return l;
}

// Digits of equal width, a fixed width for numbers that change.
QLabel* figure(QWidget* parent, int width) {
    // A width of 0 leaves the label free to grow, as the tempo needs because its font is enlarged
    // after this call.
    auto* l = new QLabel(parent);
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(l->font().pointSizeF());
    l->setFont(f);
    if (width > 0) l->setFixedWidth(width);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

}  // namespace

AudioTempoView::AudioTempoView(ModulationEngine& engine, AudioInputList* inputs, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), engine_(engine), inputs_(inputs) {
    setMinimumSize(520, 640);
    auto* root = new QVBoxLayout(this);

    // ---- Analisi audio ----
    auto* analysis = new QGroupBox(audioTexts::analysisSection, this);
    auto* af = new QFormLayout(analysis);
    listen_ = new QCheckBox(audioTexts::listen, analysis);
    af->addRow(listen_);
    input_ = new QComboBox(analysis);
    af->addRow(audioTexts::input, input_);
    problem_ = caption(QString(), analysis);
    QPalette pp = problem_->palette();
    pp.setColor(QPalette::WindowText, Theme::preview);
    problem_->setPalette(pp);
    af->addRow(problem_);
    auto* gainRow = new QHBoxLayout;
    gain_ = new QSlider(Qt::Horizontal, analysis);
    // Whole steps 0…75 stand for gains 0.25…4.0; the two conversions, in the gain connection and
    // in showSettings, must stay inverse to each other.
    gain_->setRange(0, kGainSteps);
    gainText_ = figure(analysis, 40);
    gainRow->addWidget(gain_, 1);
    gainRow->addWidget(gainText_);
    af->addRow(audioTexts::sensitivity, gainRow);
    const QString names[] = {audioTexts::level, audioTexts::bass, audioTexts::mid, audioTexts::high};
    for (int i = 0; i < 4; ++i) {
        meters_[size_t(i)] = new MeterBar(Theme::program, analysis);
        af->addRow(names[i], meters_[size_t(i)]);
    }
    af->addRow(caption(audioTexts::analysisFooter, analysis));
    root->addWidget(analysis);

    // ---- Tempo ----
    auto* tempo = new QGroupBox(audioTexts::tempoSection, this);
    auto* tf = new QFormLayout(tempo);
    auto* tempoRow = new QHBoxLayout;
    bpm_ = figure(tempo, 0);
    QFont big = bpm_->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    bpm_->setFont(big);
    stepper_ = new QSpinBox(tempo);
    // The limits match those of setBPM, so the engine does not alter a tempo entered here.
    stepper_->setRange(int(ModulationEngine::kMinBPM), int(ModulationEngine::kMaxBPM));
    stepper_->setAccessibleName(QStringLiteral("BPM"));
    tap_ = new TapButton(engine, scheduler, tempo);
    MidiLearn::attach(tap_, QStringLiteral("tapTempo"), 4);
    tempoRow->addWidget(bpm_);
    tempoRow->addWidget(stepper_);
    tempoRow->addStretch(1);
    tempoRow->addWidget(tap_);
    tf->addRow(tempoRow);
    meters_[4] = new MeterBar(Theme::preview, tempo);
    tf->addRow(audioTexts::beat, meters_[4]);
    autoBPM_ = new QCheckBox(audioTexts::autoBPM, tempo);
    tf->addRow(autoBPM_);
    root->addWidget(tempo);

    // ---- Macro ----
    auto* macro = new QGroupBox(audioTexts::macroSection, this);
    auto* mf = new QVBoxLayout(macro);
    for (int i = 0; i < 4; ++i) {
        auto* row = new QWidget(macro);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(4, 2, 4, 2);
        h->addWidget(new QLabel(audioTexts::macro(i + 1), row));
        auto* s = new QSlider(Qt::Horizontal, row);
        s->setRange(0, 1000);
        macros_[size_t(i)] = s;
        macroTexts_[size_t(i)] = figure(row, 40);
        h->addWidget(s, 1);
        h->addWidget(macroTexts_[size_t(i)]);
        MidiLearn::attach(row, QStringLiteral("macro%1").arg(i + 1), 4);
        mf->addWidget(row);
        // The slider's 0…1000 becomes 0…1, so 250 sets 0.25. Macros count from 0 here but from 1
        // in the label and the MIDI key.
        connect(s, &QSlider::valueChanged, this, [this, i](int v) { engine_.setMacro(i, v / 1000.0); });
    }
    mf->addWidget(caption(audioTexts::macroFooter, macro));
    root->addWidget(macro);
    root->addStretch(1);

    connect(listen_, &QCheckBox::toggled, this, [this](bool on) { engine_.setAnalysisEnabled(on); });
    // activated comes only from a choice by the user, so filling the list or restoring the
    // selection does not change the engine's input.
    connect(input_, &QComboBox::activated, this, [this](int index) {
        // The first entry was added without data; its invalid QVariant stands for the default
        // input and becomes nullopt.
        const QVariant uid = input_->itemData(index);
        engine_.setInputDeviceUID(uid.isValid() ? std::optional<QString>(uid.toString()) : std::nullopt);
    });
    // Step 0 gives 0.25, step 15 gives 1.0 and step 75 gives 4.0.
    connect(gain_, &QSlider::valueChanged, this, [this](int step) { engine_.setGain(0.25 + step * 0.05); });
    connect(stepper_, &QSpinBox::valueChanged, this, [this](int v) {
        // The box holds whole numbers only. With a tempo of 127.6 shown as 128, a value of 128
        // sets nothing, so the fraction found by tapping or analysis survives.
        if (v != audioTexts::rounded(engine_.bpm())) engine_.setBPM(v);
    });
    connect(autoBPM_, &QCheckBox::toggled, this, [this](bool on) { engine_.setAutoBPM(on); });

    connect(&engine, &ModulationEngine::settingsChanged, this, &AudioTempoView::showSettings);
    connect(&engine, &ModulationEngine::problemChanged, this, &AudioTempoView::showSettings);
    connect(&engine, &ModulationEngine::levelsChanged, this, &AudioTempoView::showLevels);
    connect(&engine, &ModulationEngine::beatChanged, this, &AudioTempoView::showLevels);
    connect(&engine, &ModulationEngine::tempoChanged, this, &AudioTempoView::showTempo);
    connect(&engine, &ModulationEngine::macrosChanged, this, &AudioTempoView::showMacros);
    // The engine's signals report only later changes, so the present state is fetched once by
    // hand.
    fillInputs();
    showSettings();
    showLevels();
    showTempo();
    showMacros();
}

void AudioTempoView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Devices may have come or gone while the window was hidden, so the list is read again at each
    // showing.
    fillInputs();
}

void AudioTempoView::fillInputs() {
    listed_ = inputs_ ? inputs_->inputDevices() : std::vector<AudioInputDevice>{};
    const QSignalBlocker block(input_);
    input_->clear();
    input_->addItem(audioTexts::defaultInput);
    for (const auto& d : listed_) input_->addItem(d.name, d.uid);
    // clear() dropped the selection and the first added entry took it; this selects the engine's
    // device again.
    showSettings();
}

void AudioTempoView::showSettings() {
    const QSignalBlocker b1(listen_), b2(input_), b3(gain_), b4(autoBPM_);
    listen_->setChecked(engine_.analysisEnabled());
    const auto& uid = engine_.inputDeviceUID();
    // A device no longer listed leaves the picker without a selection.
    input_->setCurrentIndex(uid ? input_->findData(*uid) : 0);
    problem_->setText(engine_.problem().value_or(QString()));
    problem_->setVisible(engine_.problem().has_value());
    // The inverse of the slider's formula: gain 1.0 gives 0.75 / 0.05 = 15. The engine accepts
    // 0…16, so a gain outside the slider's range parks it at an end while the label gets the real
    // figure.
    gain_->setValue(int(std::lround((std::clamp(engine_.gain(), 0.25, 4.0) - 0.25) / 0.05)));
    gainText_->setText(audioTexts::gain(engine_.gain()));
    autoBPM_->setChecked(engine_.autoBPM());
}

void AudioTempoView::showLevels() {
    meters_[0]->setValue(engine_.level());
    meters_[1]->setValue(engine_.bass());
    meters_[2]->setValue(engine_.mid());
    meters_[3]->setValue(engine_.high());
    meters_[4]->setValue(engine_.beatPulse());
}

void AudioTempoView::showTempo() {
    bpm_->setText(audioTexts::bpm(engine_.bpm()));
    const QSignalBlocker b(stepper_);
    stepper_->setValue(int(audioTexts::rounded(engine_.bpm())));
}

void AudioTempoView::showMacros() {
    for (int i = 0; i < 4; ++i) {
        const double v = engine_.macros()[size_t(i)];
        const QSignalBlocker b(macros_[size_t(i)]);
        // Rounded, not cut off: v * 1000 may fall just below the whole number the user set, and
        // the slider would then slip back a step.
        macros_[size_t(i)]->setValue(int(std::lround(v * 1000)));
        macroTexts_[size_t(i)]->setText(audioTexts::percent(v));
    }
}

}  // namespace zevor
