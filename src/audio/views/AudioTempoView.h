#pragma once
// The content of the "Audio e tempo" window: the analysed input and its
// sensitivity with live meters, the tempo (stepper, tap, from the bass) with
// a beat meter, and the four macro faders. Every control reads and writes the
// modulation engine; the window keeps only the input list, read when shown.

#include "audio/AudioInputs.h"
#include "platform/Time.h"

#include <QWidget>

#include <array>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class QSpinBox;

namespace zevor {

class MeterBar;
class ModulationEngine;
class TapButton;

class AudioTempoView final : public QWidget {
    Q_OBJECT
public:
    // The gain slider's steps: 0.25…4.0 by 0.05.
    static constexpr int kGainSteps = 75;
    AudioTempoView(ModulationEngine& engine, AudioInputList* inputs, Scheduler& scheduler, QWidget* parent = nullptr);

    // What the tests read.
    QCheckBox* listenSwitch() const { return listen_; }
    QComboBox* inputPicker() const { return input_; }
    QLabel* problemLabel() const { return problem_; }
    QSlider* gainSlider() const { return gain_; }
    QLabel* gainLabel() const { return gainText_; }
    MeterBar* meter(int i) const { return meters_[size_t(i)]; }  // 0 level … 3 high, 4 beat
    QLabel* bpmLabel() const { return bpm_; }
    QSpinBox* bpmStepper() const { return stepper_; }
    TapButton* tapButton() const { return tap_; }
    QCheckBox* autoBPMSwitch() const { return autoBPM_; }
    QSlider* macroSlider(int i) const { return macros_[size_t(i)]; }
    QLabel* macroLabel(int i) const { return macroTexts_[size_t(i)]; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void fillInputs();
    void showSettings();
    void showLevels();
    void showTempo();
    void showMacros();

    ModulationEngine& engine_;
    AudioInputList* inputs_;
    std::vector<AudioInputDevice> listed_;
    QCheckBox* listen_ = nullptr;
    QComboBox* input_ = nullptr;
    QLabel* problem_ = nullptr;
    QSlider* gain_ = nullptr;
    QLabel* gainText_ = nullptr;
    std::array<MeterBar*, 5> meters_{};
    QLabel* bpm_ = nullptr;
    QSpinBox* stepper_ = nullptr;
    TapButton* tap_ = nullptr;
    QCheckBox* autoBPM_ = nullptr;
    std::array<QSlider*, 4> macros_{};
    std::array<QLabel*, 4> macroTexts_{};
};

}  // namespace zevor
